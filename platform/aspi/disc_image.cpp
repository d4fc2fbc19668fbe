// Tonvik: a disc image of raw 2352-byte CD-DA sectors, read from its files on demand.
#include "platform/aspi/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string Lowered(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
    return Text;
}

bool EndsWith(const std::string& Text, const std::string& Tail)
{
    return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

// Reads the next word of a CUE line; a word in double quotes may hold spaces.
bool NextWord(std::istringstream& Line, std::string* Word)
{
    Line >> std::ws;
    if (Line.peek() == '"') {
        Line.get();
        std::getline(Line, *Word, '"');
        return true;
    }
    return static_cast<bool>(Line >> *Word);
}

// A CUE time mm:ss:ff (75 frames a second) as a sector count; -1 when malformed.
int64_t CueTimeSectors(const std::string& Text)
{
    int minutes, seconds, frames;
    char tail;
    if (std::sscanf(Text.c_str(), "%d:%d:%d%c", &minutes, &seconds, &frames, &tail) != 3 || minutes < 0 ||
        seconds < 0 || seconds > 59 || frames < 0 || frames > 74)
        return -1;
    return (static_cast<int64_t>(minutes) * 60 + seconds) * 75 + frames;
}

} // namespace

TDiscImage::~TDiscImage()
{
    for (TPart& part : FParts)
        if (part.Handle >= 0)
            close(part.Handle);
}

bool TDiscImage::Open(const std::string& Path, std::string* Error)
{
    std::string lowered = Lowered(Path);
    bool ok;
    if (EndsWith(lowered, ".cue"))
        ok = ParseCue(Path, Error);
    else if (EndsWith(lowered, ".bin") || EndsWith(lowered, ".raw")) {
        ok = AddFile(Path, Error);
        FTrackStarts.assign(1, 0);
    }
    else {
        *Error = "unknown image type (expected .cue, .bin or .raw)";
        ok = false;
    }
    if (ok && FSize == 0) {
        *Error = "the image holds no sectors";
        ok = false;
    }
    return ok;
}

bool TDiscImage::AddFile(const std::string& Path, std::string* Error)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever;
    // a regular file reads the same either way.
    int handle = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        *Error = "cannot open " + Path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(handle);
        *Error = Path + " is not a regular file";
        return false;
    }
    if (info.st_size % RawSectorSize != 0) {
        close(handle);
        *Error = Path + " is " + std::to_string(info.st_size) + " bytes, not a whole number of " +
                 std::to_string(RawSectorSize) + "-byte sectors";
        return false;
    }
    FParts.push_back(TPart{handle, FSize, info.st_size});
    FSize += info.st_size;
    return true;
}

bool TDiscImage::ParseCue(const std::string& Path, std::string* Error)
{
    // A pipe, a device or a folder is refused before it is opened: reading one
    // could wait for ever or never end.
    struct stat info;
    if (stat(Path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *Error = Path + " is not a regular file";
        return false;
    }
    std::ifstream sheet(Path);
    if (!sheet) {
        *Error = std::string("cannot open the CUE sheet: ") + std::strerror(errno);
        return false;
    }
    std::string folder;
    size_t slash = Path.rfind('/');
    if (slash != std::string::npos)
        folder = Path.substr(0, slash + 1);

    int lineNumber = 0;
    int files = 0, tracks = 0;
    bool trackSinceFile = true;
    // The first sector of the current FILE, and whether the current track's
    // INDEX 01 has been seen.
    int64_t fileFirst = 0;
    bool trackStarted = true;
    std::string text;
    while (std::getline(sheet, text)) {
        ++lineNumber;
        // Some programs start the sheet with a UTF-8 byte order mark.
        if (lineNumber == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        std::istringstream line(text);
        std::string command;
        if (!(line >> command))
            continue;
        command = Lowered(command);
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (command == "file") {
            std::string name, type;
            if (!NextWord(line, &name) || !(line >> type)) {
                *Error = where + "FILE needs a file name and a type";
                return false;
            }
            if (Lowered(type) != "binary") {
                *Error = where + "FILE type " + type + " is not supported (only BINARY)";
                return false;
            }
            if (!trackSinceFile) {
                *Error = where + "the previous FILE has no TRACK";
                return false;
            }
            std::string full = !name.empty() && name[0] == '/' ? name : folder + name;
            fileFirst = FSize / RawSectorSize;
            if (!AddFile(full, Error)) {
                *Error = where + *Error;
                return false;
            }
            ++files;
            trackSinceFile = false;
        } else if (command == "track") {
            std::string number, type;
            if (!(line >> number >> type)) {
                *Error = where + "TRACK needs a number and a type";
                return false;
            }
            if (files == 0) {
                *Error = where + "TRACK comes before any FILE";
                return false;
            }
            std::string lowType = Lowered(type);
            if (lowType != "audio" && !EndsWith(lowType, "/2352")) {
                *Error = where + "track type " + type + " is not raw 2352-byte sectors";
                return false;
            }
            if (++tracks > 99) {
                *Error = where + "a CD holds at most 99 tracks";
                return false;
            }
            trackSinceFile = true;
            // Until its INDEX 01 names it, the track starts with its file.
            FTrackStarts.push_back(fileFirst);
            trackStarted = false;
        } else if (command == "index") {
            std::string number, time;
            if (!(line >> number >> time)) {
                *Error = where + "INDEX needs a number and a time";
                return false;
            }
            const int64_t offset = CueTimeSectors(time);
            if (offset < 0) {
                *Error = where + "INDEX time " + time + " is not mm:ss:ff";
                return false;
            }
            if (!FTrackStarts.empty() && !trackStarted && number == "01") {
                FTrackStarts.back() = fileFirst + offset;
                trackStarted = true;
            }
        }
        // PREGAP, REM, TITLE and the other commands do not change which bytes
        // the drive returns for a sector, so they are not needed here.
    }
    if (files == 0) {
        *Error = "the CUE sheet names no FILE";
        return false;
    }
    if (tracks == 0 || !trackSinceFile) {
        *Error = "the CUE sheet has a FILE without a TRACK";
        return false;
    }
    for (size_t t = 0; t < FTrackStarts.size(); ++t)
        if (FTrackStarts[t] >= FSize / RawSectorSize || (t > 0 && FTrackStarts[t] <= FTrackStarts[t - 1])) {
            *Error = "track " + std::to_string(t + 1) + " does not start inside the image after the one before";
            return false;
        }
    return true;
}

bool TDiscImage::ReadBytes(int64_t Offset, int64_t Length, uint8_t* Out) const
{
    // A read of no sectors may come without a buffer.
    if (Length <= 0)
        return true;
    // The files cover the image without a gap, so only what lies before its
    // start or past its end is silence to fill in.
    if (Offset < 0)
        std::memset(Out, 0, static_cast<size_t>(std::min(Length, -Offset)));
    if (Offset + Length > FSize) {
        const int64_t From = std::max<int64_t>(FSize - Offset, 0);
        std::memset(Out + From, 0, static_cast<size_t>(Length - From));
    }
    for (const TPart& part : FParts) {
        int64_t begin = std::max(Offset, part.First);
        int64_t end = std::min(Offset + Length, part.First + part.Size);
        while (begin < end) {
            ssize_t got = pread(part.Handle, Out + (begin - Offset), static_cast<size_t>(end - begin),
                                begin - part.First);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            begin += got;
        }
    }
    return true;
}
