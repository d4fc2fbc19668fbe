// Tonvik: a disc image of raw 2352-byte CD-DA sectors, read from its files on demand.
#include "platform/aspi/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The rest of a CUE line as one text: what stands in double quotes, or the
// words up to the end of the line.
std::string TextValue(std::istringstream& Line)
{
    Line >> std::ws;
    std::string rest;
    std::getline(Line, rest);
    if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
        rest.pop_back();
    return rest;
}

bool ParseWhole(const std::string& Text, long long* Value)
{
    char* end = nullptr;
    errno = 0;
    *Value = std::strtoll(Text.c_str(), &end, 10);
    return !Text.empty() && errno == 0 && *end == 0;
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

// The path of a FILE of a sheet: as written, or, when nothing has that name,
// the one file in its folder whose name differs from it only in case (sheets
// made on Windows often name "CDDA.BIN" for cdda.bin). False with a reason when
// two files match.
bool FindFile(const std::string& Path, std::string* Found, std::string* Error)
{
    *Found = Path;
    struct stat info;
    if (stat(Path.c_str(), &info) == 0 || errno != ENOENT)
        return true;
    const size_t slash = Path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
    const std::string name = Lowered(Path.substr(folder.size()));
    std::vector<std::string> matches;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error))
        if (Lowered(entry.path().filename().string()) == name)
            matches.push_back(folder + entry.path().filename().string());
    std::sort(matches.begin(), matches.end());
    if (matches.size() > 1) {
        *Error = "FILE " + Path.substr(folder.size()) + " is both " + matches[0] + " and " + matches[1] +
                 " (names that differ only in case)";
        return false;
    }
    if (matches.size() == 1)
        *Found = matches[0];
    return true;
}

} // namespace

TDiscImage::~TDiscImage()
{
    for (TPart& part : FParts)
        if (part.Handle >= 0)
            close(part.Handle);
}

bool TDiscImage::IsImageName(const std::string& Path, std::string* Error)
{
    const std::string lowered = Lowered(Path);
    if (EndsWith(lowered, ".cue") || EndsWith(lowered, ".bin") || EndsWith(lowered, ".raw"))
        return true;
    *Error = "unknown image type (expected .cue, .bin or .raw)";
    return false;
}

bool TDiscImage::Open(const std::string& Path, std::string* Error)
{
    bool ok;
    if (!IsImageName(Path, Error))
        ok = false;
    else if (EndsWith(Lowered(Path), ".cue"))
        ok = ParseCue(Path, Error);
    else {
        ok = AddFile(Path, Error);
        FTracks.assign(1, TDiscTrack{1, 1, 0, 0, 0, 0, {}});
    }
    if (ok && FSize == 0) {
        *Error = "the image holds no sectors";
        ok = false;
    }
    return ok && LayOut(Error);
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
    std::ifstream file(Path, std::ios::binary);
    if (!file) {
        *Error = std::string("cannot open the CUE sheet: ") + std::strerror(errno);
        return false;
    }
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Some programs start the sheet with a UTF-8 byte order mark.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        content.erase(0, 3);
    // Sheets are written in UTF-8 or, by older Windows programs, in
    // Windows-1252; a sheet that is not UTF-8 throughout is taken as the latter.
    const bool utf8 = IsUtf8(content);
    std::istringstream sheet(content);
    FTexts.assign(1, TDiscText{});
    std::string folder;
    size_t slash = Path.rfind('/');
    if (slash != std::string::npos)
        folder = Path.substr(0, slash + 1);

    int lineNumber = 0;
    int files = 0;
    int session = 1; // from the last REM SESSION
    bool trackSinceFile = true;
    // The first sector of the current FILE. Until LayOut, a track's First is
    // -1 while it has no INDEX 00, and its Start is its file's first sector
    // until its INDEX 01 names it.
    int64_t fileFirst = 0;
    bool trackStarted = true;
    std::string text;
    while (std::getline(sheet, text)) {
        ++lineNumber;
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
            std::string full;
            fileFirst = FSize / RawSectorSize;
            if (!FindFile(!name.empty() && name[0] == '/' ? name : folder + name, &full, Error) ||
                !AddFile(full, Error)) {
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
            if (FTracks.size() >= 99) {
                *Error = where + "a CD holds at most 99 tracks";
                return false;
            }
            // Sessions follow each other from 1 on, each with a track.
            const int previous = FTracks.empty() ? 0 : FTracks.back().Session;
            if (session != previous + 1 && (previous == 0 || session != previous)) {
                *Error = where + "a track of session " + std::to_string(session) +
                         (previous == 0 ? " comes first" : " follows session " + std::to_string(previous));
                return false;
            }
            trackSinceFile = true;
            FTexts.emplace_back();
            // MODE1/2352, MODE2/2352 and the like hold data.
            FTracks.push_back(TDiscTrack{static_cast<int>(FTracks.size() + 1), session,
                                         lowType == "audio" ? uint8_t(0) : TocDataTrack, -1, fileFirst, 0, {}});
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
            if (FTracks.empty() || trackStarted)
                continue;
            if (number == "00" || number == "0")
                FTracks.back().First = fileFirst + offset;
            else if (number == "01" || number == "1") {
                FTracks.back().Start = fileFirst + offset;
                trackStarted = true;
            }
        } else if (command == "flags") {
            if (FTracks.empty()) {
                *Error = where + "FLAGS comes before any TRACK";
                return false;
            }
            std::string flag;
            while (line >> flag) {
                const std::string low = Lowered(flag);
                if (low == "pre")
                    FTracks.back().Control |= TocPreEmphasis;
                else if (low == "dcp")
                    FTracks.back().Control |= TocCopyPermitted;
                else if (low == "4ch")
                    FTracks.back().Control |= TocFourChannels;
                else if (low != "scms") { // serial copy management: not in the table of contents
                    *Error = where + "unknown flag " + flag + " (expected PRE, DCP, 4CH or SCMS)";
                    return false;
                }
            }
        } else if (command == "title" || command == "performer") {
            // Before the first TRACK the disc's, after it the track's.
            std::string value = TextValue(line);
            TDiscText& entry = FTexts[FTracks.size()];
            (command == "title" ? entry.Title : entry.Performer) = utf8 ? value : Windows1252ToUtf8(value);
        } else if (command == "catalog") {
            std::string number;
            if (!(line >> number) || number.size() != 13 ||
                number.find_first_not_of("0123456789") != std::string::npos) {
                *Error = where + "CATALOG needs a catalogue number of 13 digits";
                return false;
            }
            FCatalog = number;
        } else if (command == "isrc") {
            // Two letters of the country, three letters or digits of the
            // owner, then the year and the recording's number in seven digits.
            std::string code;
            bool valid = bool(line >> code) && code.size() == 12;
            for (size_t i = 0; valid && i < code.size(); ++i) {
                const bool digit = std::isdigit(static_cast<unsigned char>(code[i])) != 0;
                const bool letter = code[i] >= 'A' && code[i] <= 'Z';
                valid = i < 2 ? letter : i < 5 ? (letter || digit) : digit;
            }
            if (!valid) {
                *Error = where + "ISRC needs a code of 12 characters, e.g. USRC17607839";
                return false;
            }
            if (FTracks.empty()) {
                *Error = where + "ISRC comes before any TRACK";
                return false;
            }
            FTracks.back().Isrc = code;
        } else if (command == "rem") {
            std::string word, number;
            if (line >> word && Lowered(word) == "session") {
                long long value;
                if (!(line >> number) || !ParseWhole(number, &value) || value < 1 || value > 99) {
                    *Error = where + "REM SESSION needs a session number from 1 to 99";
                    return false;
                }
                session = static_cast<int>(value);
            }
        }
        // PREGAP, SONGWRITER and the other commands do not change which bytes the
        // drive returns for a sector, so they are not needed here.
    }
    if (files == 0) {
        *Error = "the CUE sheet names no FILE";
        return false;
    }
    if (FTracks.empty() || !trackSinceFile) {
        *Error = "the CUE sheet has a FILE without a TRACK";
        return false;
    }
    return true;
}

bool TDiscImage::LayOut(std::string* Error)
{
    const int64_t sectors = SectorCount();
    for (size_t t = 0; t < FTracks.size(); ++t) {
        TDiscTrack& track = FTracks[t];
        if (track.First < 0)
            track.First = track.Start;
        const std::string name = "track " + std::to_string(track.Number);
        if (track.First > track.Start) {
            *Error = name + " has its INDEX 00 after its INDEX 01";
            return false;
        }
        if (track.Start >= sectors || (t > 0 && track.First <= FTracks[t - 1].Start)) {
            *Error = name + " does not start inside the image after the one before";
            return false;
        }
    }
    // Session by session, the image's sectors move to their drive addresses:
    // a later session's first track starts SessionGapSectors after the lead-out
    // of the one before, with the part of its pregap that the image holds just
    // before it.
    FSessions.clear();
    int64_t shift = 0;
    for (size_t t = 0; t < FTracks.size(); ++t) {
        TDiscTrack& track = FTracks[t];
        if (t == 0 || track.Session != FSessions.back().Number) {
            if (t > 0) {
                FSessions.back().End = track.First + shift;
                shift = FSessions.back().End + SessionGapSectors - track.Start;
                if (track.First + shift <= FSessions.back().End) {
                    *Error = "track " + std::to_string(track.Number) + " has a pregap longer than the " +
                             std::to_string(SessionGapSectors) + " sectors between sessions";
                    return false;
                }
            }
            FSessions.push_back(TDiscSession{track.Session, t == 0 ? 0 : track.First + shift, 0, shift});
        }
        track.First += shift;
        track.Start += shift;
    }
    FSessions.back().End = sectors + shift;
    for (size_t t = 0; t < FTracks.size(); ++t)
        FTracks[t].End = t + 1 < FTracks.size() && FTracks[t + 1].Session == FTracks[t].Session
                             ? FTracks[t + 1].First
                             : FSessions[static_cast<size_t>(FTracks[t].Session - 1)].End;
    return true;
}

bool TDiscImage::Holds(int64_t Lba, int64_t Count) const
{
    if (Count <= 0)
        return Lba >= 0 && Lba <= LeadOut();
    for (const TDiscSession& session : FSessions)
        if (Lba >= session.First && Lba < session.End)
            return Lba + Count <= session.End;
    return false;
}

bool TDiscImage::TouchesData(int64_t Lba, int64_t Count) const
{
    for (const TDiscTrack& track : FTracks)
        if (track.Data() && Lba < track.End && Lba + Count > track.First)
            return true;
    return false;
}

bool TDiscImage::ReadBytes(int64_t Offset, int64_t Length, uint8_t* Out) const
{
    // A read of no sectors may come without a buffer.
    if (Length <= 0)
        return true;
    // Walk the sessions in order: what lies before, between or after them is
    // silence to fill in, what lies in one is read from the image.
    const int64_t end = Offset + Length;
    int64_t at = Offset;
    for (const TDiscSession& session : FSessions) {
        const int64_t first = std::min(session.First * RawSectorSize, end);
        const int64_t last = std::min(session.End * RawSectorSize, end);
        if (at < first) {
            std::memset(Out + (at - Offset), 0, static_cast<size_t>(first - at));
            at = first;
        }
        if (at < last) {
            if (!ReadImageBytes(at - session.Shift * RawSectorSize, last - at, Out + (at - Offset)))
                return false;
            at = last;
        }
    }
    if (at < end)
        std::memset(Out + (at - Offset), 0, static_cast<size_t>(end - at));
    return true;
}

bool TDiscImage::ReadImageBytes(int64_t Offset, int64_t Length, uint8_t* Out) const
{
    // The files cover the image without a gap.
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
