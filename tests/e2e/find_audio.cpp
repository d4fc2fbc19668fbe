// Tells whether the sound a program wrote is the disc's sound.
//   find_audio OUTPUT IMAGE
//     takes a stretch from the middle of the non-silent part of OUTPUT and
//     looks for it, byte for byte, in IMAGE.
//   find_audio --whole SECONDS OUTPUT IMAGE
//     the whole non-silent part of OUTPUT, from its first sound to its last,
//     must be one unbroken stretch of IMAGE, byte for byte, at least SECONDS
//     seconds long: no gap, no repeat, no lost sample.
//   find_audio --all OUTPUT IMAGE
//     the non-silent part of OUTPUT is the non-silent part of IMAGE, byte for
//     byte: the whole disc from its first sound to its last, nothing more.
//   find_audio --gap FIRST END JITTER OUTPUT IMAGE
//     OUTPUT is the whole of IMAGE with one gap of silence for its unreadable
//     sectors FIRST to END - 1, faded out before and in after, and silence
//     before and after the disc; reads may start JITTER bytes away from their
//     sector: no other gap (the output never ran dry), no lost sample.
//   find_audio --clock OUTPUT
//     prints when OUTPUT, a recording that grows at 176400 bytes a second
//     from a sink that never stops (a monitor recorded with parec), began:
//     the wall time (ns since the epoch) of its byte 0, taken from many
//     looks at its size over a quarter of a second, each of which can only
//     lag behind the sound recorded.
//   find_audio --tail silent|sound MS OUTPUT
//     the last MS milliseconds of OUTPUT are digital silence, or sound
//     without a gap of silence.
//   find_audio --transport CLOCK OUTPUT IMAGE EVENT...
//     with the recording's start CLOCK (from --clock) and the wall times of
//     the clicks as pause:NS, resume:NS and stop:NS: the sound, its silences
//     taken out, is one unbroken stretch of IMAGE, byte for byte; the sound
//     stops within 100 ms of each pause and of the stop, and comes back
//     within 250 ms of each resume.
//   find_audio --shown CLOCK OUTPUT IMAGE LOG
//     with the player's log of the times shown ("time shown NUMBER at NS",
//     the disc's time, whose music starts at IMAGE's first byte): each
//     second shown while the recording's first stretch of sound played was
//     shown within 100 ms of that second being heard, from the second
//     second on; at least three are.
// Exit 0 when found, 1 when not (yet), 2 on bad input, and 3 when the whole
// sound is not one stretch of IMAGE: a recording that has left the disc
// stays broken however long it grows.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tests/support/gap_check.h"

namespace {

constexpr size_t BytesPerSecond = 176400;

// A recording may still grow while it is read: whatever is there now.
std::vector<char> ReadFile(const char* Path)
{
    std::ifstream file(Path, std::ios::binary | std::ios::ate);
    std::vector<char> data(file ? size_t(file.tellg()) : 0);
    file.seekg(0);
    data.resize(size_t(file.read(data.data(), std::streamsize(data.size())).gcount()));
    return data;
}

int FindMiddle(const std::vector<char>& out, const std::vector<char>& image, const char* Name)
{
    constexpr size_t Stretch = 64 * 1024;
    const auto first = std::find_if(out.begin(), out.end(), [](char c) { return c != 0; });
    const auto last = std::find_if(out.rbegin(), out.rend(), [](char c) { return c != 0; }).base();
    if (first >= last || size_t(last - first) < 2 * Stretch) {
        std::fprintf(stderr, "find_audio: only %zu bytes of sound in %s\n", size_t(std::max(last - first, 0L)), Name);
        return 1;
    }
    // Whole frames from the middle of what was played.
    const size_t middle = (size_t(first - out.begin()) + size_t(last - first) / 2) / 4 * 4;
    const auto from = out.begin() + long(middle);
    const auto at = std::search(image.begin(), image.end(), from, from + long(Stretch));
    if (at == image.end()) {
        std::fprintf(stderr, "find_audio: the sound at byte %zu is not in the image\n", middle);
        return 1;
    }
    std::printf("find_audio: %zu bytes of sound; output byte %zu is image byte %zu\n", size_t(last - first), middle,
                size_t(at - image.begin()));
    return 0;
}

// Ends the line about a recording that left the image at its byte Where,
// where the image went on at Expected: with what follows, so that a failure
// says whether sound went missing (the disc again further on), silence came
// in between (the disc again where it left off) or something else.
void DescribeBreak(const std::vector<char>& out, size_t End, size_t Where, const std::vector<char>& image,
                   size_t Expected)
{
    // Back to the start of the sample, then over the silence that follows.
    size_t next = Where / 2 * 2;
    while (next < End && out[next] == 0 && out[next + 1] == 0)
        next += 2;
    constexpr size_t Probe = 4096;
    if (End - next < Probe) {
        std::fprintf(stderr, "; then %zu bytes of silence and no more than %zu bytes\n", next - Where / 2 * 2,
                     End - next);
        return;
    }
    const auto at = std::search(image.begin(), image.end(), out.begin() + long(next), out.begin() + long(next + Probe));
    if (at == image.end()) {
        std::fprintf(stderr, "; then %zu bytes of silence and sound that is not in the image\n", next - Where / 2 * 2);
        return;
    }
    // 0: silence came in and the disc went on where it had left off; the
    // silence's length: silence took the place of sound; more: sound is lost.
    const long long resumed = at - image.begin(), moved = resumed - static_cast<long long>(Expected);
    std::fprintf(stderr, "; then %zu bytes of silence and the image again from its byte %lld, %+lld bytes from where "
                         "it left off\n", next - Where / 2 * 2, resumed, moved);
}

int FindWhole(const std::vector<char>& out, const std::vector<char>& image, double Seconds, const char* Name)
{
    // From the sample of the first sound to the sample of the last. (A drive
    // that started its first read early puts silence before the disc's first
    // byte, so the disc need not begin on a frame of the output.)
    const size_t first = size_t(std::find_if(out.begin(), out.end(), [](char c) { return c != 0; }) - out.begin()) / 2 * 2;
    const size_t last = size_t(std::find_if(out.rbegin(), out.rend(), [](char c) { return c != 0; }).base() - out.begin());
    const size_t end = std::min(out.size(), (last + 1) / 2 * 2);
    if (first >= end || double(end - first) < Seconds * BytesPerSecond) {
        std::fprintf(stderr, "find_audio: only %zu bytes of sound in %s, %.0f wanted\n", first < end ? end - first : 0,
                     Name, Seconds * BytesPerSecond);
        return 1;
    }
    const size_t probe = std::min<size_t>(4096, end - first);
    const auto at = std::search(image.begin(), image.end(), out.begin() + long(first), out.begin() + long(first + probe));
    if (at == image.end()) {
        std::fprintf(stderr, "find_audio: the first sound of %s (byte %zu) is not in the image\n", Name, first);
        return 3;
    }
    const size_t start = size_t(at - image.begin());
    const size_t length = end - first;
    const size_t common = std::min(length, image.size() - start);
    const auto differ = std::mismatch(out.begin() + long(first), out.begin() + long(first + common), at);
    if (differ.first != out.begin() + long(first + common) || common < length) {
        const size_t where = size_t(differ.first - out.begin());
        std::fprintf(stderr, "find_audio: %s leaves the image at its byte %zu (%.3f s into the sound, image byte %zu)",
                     Name, where, double(where - first) / BytesPerSecond, start + (where - first));
        DescribeBreak(out, end, where, image, start + (where - first));
        return 3;
    }
    std::printf("find_audio: %zu bytes (%.2f s) of sound, one unbroken stretch from image byte %zu\n", length,
                double(length) / BytesPerSecond, start);
    return 0;
}

// From the first non-zero byte to the last, rounded out to whole samples.
std::vector<char> Sound(const std::vector<char>& Bytes)
{
    const size_t First = size_t(std::find_if(Bytes.begin(), Bytes.end(), [](char c) { return c != 0; }) - Bytes.begin()) / 2 * 2;
    const size_t Last = size_t(std::find_if(Bytes.rbegin(), Bytes.rend(), [](char c) { return c != 0; }).base() - Bytes.begin());
    const size_t End = std::min(Bytes.size(), (Last + 1) / 2 * 2);
    return First < End ? std::vector<char>(Bytes.begin() + long(First), Bytes.begin() + long(End)) : std::vector<char>();
}

int FindAll(const std::vector<char>& Out, const std::vector<char>& Image, const char* Name)
{
    const std::vector<char> Heard = Sound(Out), Disc = Sound(Image);
    const auto Differ = std::mismatch(Heard.begin(), Heard.end(), Disc.begin(), Disc.end());
    if (Differ.first != Heard.end() || Differ.second != Disc.end()) {
        std::fprintf(stderr, "find_audio: the sound of %s (%zu bytes) leaves the disc's (%zu bytes) at its byte %zu\n",
                     Name, Heard.size(), Disc.size(), size_t(Differ.first - Heard.begin()));
        return 1;
    }
    std::printf("find_audio: %s holds the whole disc, %zu bytes of sound\n", Name, Heard.size());
    return 0;
}

int FindGap(const std::vector<char>& Out, const std::vector<char>& Image, const TGapCheck& Gap, const char* Name)
{
    const std::string Why = CheckDiscAroundGap(std::vector<uint8_t>(Image.begin(), Image.end()),
                                               std::vector<uint8_t>(Out.begin(), Out.end()), Gap);
    if (!Why.empty()) {
        std::fprintf(stderr, "find_audio: %s is not the disc around a gap: %s\n", Name, Why.c_str());
        return 1;
    }
    std::printf("find_audio: %s is the whole disc with one gap for sectors %d to %d\n", Name, Gap.Bad, Gap.BadEnd - 1);
    return 0;
}

int64_t WallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int Clock(const char* Name)
{
    // Each look finds the bytes recorded so far, or fewer while the recorder
    // has yet to write its latest: the earliest start any look implies is
    // the truest.
    int64_t Start = INT64_MAX;
    for (int i = 0; i < 100; ++i) {
        struct stat Info {};
        // Read before the size: a time that errs on the early side.
        const int64_t Now = WallNs();
        if (stat(Name, &Info) != 0)
            return 2;
        Start = std::min<int64_t>(Start, Now - int64_t(Info.st_size) * 1000000000 / int64_t(BytesPerSecond));
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    std::printf("%lld\n", static_cast<long long>(Start));
    return 0;
}

// Frames of silence that part two stretches of sound: 10 ms. The disc's own
// sound never holds so long a run of digital silence.
constexpr size_t GapFrames = 441;

bool SilentFrame(const std::vector<char>& Out, size_t Frame)
{
    const char* p = Out.data() + Frame * 4;
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

int Tail(const std::vector<char>& Out, const std::string& Kind, double Ms)
{
    const size_t Frames = Out.size() / 4, Want = size_t(Ms * 44.1);
    if (Frames < Want)
        return 1;
    size_t Run = 0;
    for (size_t f = Frames - Want; f < Frames; ++f) {
        const bool Silent = SilentFrame(Out, f);
        if (Kind == "silent" && !Silent)
            return 1;
        Run = Silent ? Run + 1 : 0;
        if (Kind == "sound" && Run >= GapFrames)
            return 1;
    }
    return Kind == "silent" || Kind == "sound" ? 0 : 2;
}

struct TStretch {
    size_t First, End; // frames of the recording
};

// The stretches of sound in the recording, parted by GapFrames of silence.
std::vector<TStretch> Stretches(const std::vector<char>& Out)
{
    std::vector<TStretch> Result;
    const size_t Frames = Out.size() / 4;
    size_t f = 0;
    while (f < Frames) {
        while (f < Frames && SilentFrame(Out, f))
            ++f;
        if (f == Frames)
            break;
        TStretch s{f, f};
        size_t Run = 0;
        for (; f < Frames; ++f) {
            if (!SilentFrame(Out, f)) {
                Run = 0;
                s.End = f + 1;
            } else if (++Run >= GapFrames) {
                break;
            }
        }
        Result.push_back(s);
    }
    return Result;
}

int Transport(int64_t Start, const std::vector<char>& Out, const std::vector<char>& Image, char** Events, int Count,
              const char* Name)
{
    const std::vector<TStretch> Parts = Stretches(Out);
    if (Parts.empty()) {
        std::fprintf(stderr, "find_audio: no sound in %s\n", Name);
        return 1;
    }
    // The sound, its silences taken out, against the disc, byte for byte. A
    // stretch may begin or end where the disc itself has silent frames; those
    // were taken for the gap, and the disc's are skipped over.
    const size_t Probe = std::min<size_t>(4096, (Parts[0].End - Parts[0].First) * 4);
    const auto At = std::search(Image.begin(), Image.end(), Out.begin() + long(Parts[0].First * 4),
                                Out.begin() + long(Parts[0].First * 4 + Probe));
    if (At == Image.end()) {
        std::fprintf(stderr, "find_audio: the first sound of %s is not in the image\n", Name);
        return 1;
    }
    size_t ImageAt = size_t(At - Image.begin());
    size_t Total = 0;
    for (size_t i = 0; i < Parts.size(); ++i) {
        const size_t Bytes = (Parts[i].End - Parts[i].First) * 4;
        if (i > 0)
            for (size_t Skip = 0; Skip < GapFrames * 4 && ImageAt + 4 <= Image.size() &&
                                  std::all_of(Image.begin() + long(ImageAt), Image.begin() + long(ImageAt + 4),
                                              [](char c) { return c == 0; });
                 Skip += 4)
                ImageAt += 4;
        if (ImageAt + Bytes > Image.size() ||
            !std::equal(Out.begin() + long(Parts[i].First * 4), Out.begin() + long(Parts[i].End * 4),
                        Image.begin() + long(ImageAt))) {
            std::fprintf(stderr,
                         "find_audio: stretch %zu of the sound of %s (recording bytes %zu to %zu) is not the disc "
                         "from its byte %zu on\n",
                         i + 1, Name, Parts[i].First * 4, Parts[i].End * 4, ImageAt);
            return 1;
        }
        ImageAt += Bytes;
        Total += Bytes;
    }
    // The wall time of a frame of the recording, in ms after the click.
    const auto Ms = [Start](size_t Frame, int64_t Click) {
        return double(Start + int64_t(Frame) * 1000000000 / 44100 - Click) / 1e6;
    };
    int Failed = 0;
    std::vector<int64_t> Pauses, Resumes;
    int64_t Stop = 0;
    for (int i = 0; i < Count; ++i) {
        const std::string Event = Events[i];
        const size_t Colon = Event.find(':');
        const int64_t Ns = Colon == std::string::npos ? 0 : std::atoll(Event.c_str() + Colon + 1);
        const std::string Kind = Event.substr(0, Colon);
        if (Kind == "pause")
            Pauses.push_back(Ns);
        else if (Kind == "resume")
            Resumes.push_back(Ns);
        else if (Kind == "stop")
            Stop = Ns;
        else
            return 2;
    }
    if (Pauses.size() != Resumes.size())
        return 2;
    // Each pause is the gap that holds the moment halfway to its resume.
    for (size_t p = 0; p < Pauses.size(); ++p) {
        const int64_t Middle = (Pauses[p] + Resumes[p]) / 2;
        size_t Gap = 0;
        while (Gap + 1 < Parts.size() && Ms(Parts[Gap + 1].First, Middle) < 0)
            ++Gap;
        if (Gap + 1 >= Parts.size() || Ms(Parts[Gap].End, Middle) > 0) {
            std::fprintf(stderr, "find_audio: no silence in %s while paused (pause %zu)\n", Name, p + 1);
            return 1;
        }
        const double Silent = Ms(Parts[Gap].End, Pauses[p]), Heard = Ms(Parts[Gap + 1].First, Resumes[p]);
        std::printf("find_audio: pause %zu silent %.1f ms after the click, resumed sound heard %.1f ms after it\n",
                    p + 1, Silent, Heard);
        if (Silent > 100 || Silent < -20 || Heard > 250 || Heard < -20)
            Failed = 1;
    }
    if (Stop != 0) {
        const double Silent = Ms(Parts.back().End, Stop);
        std::printf("find_audio: stop silent %.1f ms after the click\n", Silent);
        if (Silent > 100 || Silent < -20)
            Failed = 1;
    }
    std::printf("find_audio: %zu bytes (%.2f s) of sound in %zu stretches, one unbroken stretch of the disc\n", Total,
                double(Total) / BytesPerSecond, Parts.size());
    if (Failed)
        std::fprintf(stderr, "find_audio: %s: the sound did not follow the clicks in time\n", Name);
    return Failed;
}

int Shown(int64_t Start, const std::vector<char>& Out, const std::vector<char>& Image, const char* LogName,
          const char* Name)
{
    const std::vector<TStretch> Parts = Stretches(Out);
    if (Parts.empty())
        return 1;
    const size_t First = Parts[0].First * 4, Length = (Parts[0].End - Parts[0].First) * 4;
    const size_t Probe = std::min<size_t>(4096, Length);
    const auto At = std::search(Image.begin(), Image.end(), Out.begin() + long(First), Out.begin() + long(First + Probe));
    if (At == Image.end()) {
        std::fprintf(stderr, "find_audio: the first sound of %s is not in the image\n", Name);
        return 1;
    }
    const size_t ImageFirst = size_t(At - Image.begin());
    std::ifstream Log(LogName);
    std::string Line;
    int Checked = 0, Failed = 0, Last = -1;
    const std::string Key = "time shown ";
    while (std::getline(Log, Line)) {
        const size_t p = Line.find(Key);
        if (p == std::string::npos || Line.size() < p + Key.size() + 12)
            continue;
        const std::string Number = Line.substr(p + Key.size(), 8);
        const auto Digit = [&Number](size_t i) { return Number[i] == '*' ? 0 : Number[i] - '0'; };
        const int Second = (Digit(0) * 10 + Digit(1)) * 60 + Digit(2) * 10 + Digit(3);
        const int64_t ShownNs = std::atoll(Line.c_str() + Line.rfind(' ') + 1);
        // Each second once, when it was first shown, and only while the
        // first stretch of sound played.
        if (Second <= Last)
            continue;
        Last = Second;
        const size_t Byte = size_t(Second) * BytesPerSecond;
        // The first second is left out: right after the start the position
        // the sound server's timing gives can still run up to a second ahead
        // (a fault not mended yet).
        if (Second < 2 || Byte < ImageFirst || Byte >= ImageFirst + Length)
            continue;
        const size_t Frame = (First + Byte - ImageFirst) / 4;
        const double Late = double(ShownNs - (Start + int64_t(Frame) * 1000000000 / 44100)) / 1e6;
        std::printf("find_audio: second %d shown %.1f ms after it was heard\n", Second, Late);
        ++Checked;
        if (Late > 100 || Late < -100)
            Failed = 1;
    }
    if (Checked < 3) {
        std::fprintf(stderr, "find_audio: only %d seconds shown while %s played\n", Checked, Name);
        return 1;
    }
    if (Failed)
        std::fprintf(stderr, "find_audio: the time shown did not follow the sound heard in %s\n", Name);
    return Failed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--shown") == 0)
        return Shown(std::atoll(argv[2]), ReadFile(argv[3]), ReadFile(argv[4]), argv[5], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--clock") == 0)
        return Clock(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--tail") == 0)
        return Tail(ReadFile(argv[4]), argv[2], std::atof(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "--transport") == 0)
        return Transport(std::atoll(argv[2]), ReadFile(argv[3]), ReadFile(argv[4]), argv + 5, argc - 5, argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--all") == 0)
        return FindAll(ReadFile(argv[2]), ReadFile(argv[3]), argv[2]);
    if (argc == 7 && std::strcmp(argv[1], "--gap") == 0) {
        TGapCheck Gap;
        Gap.Bad = std::atoi(argv[2]);
        Gap.BadEnd = std::atoi(argv[3]);
        Gap.Jitter = std::atoi(argv[4]);
        return FindGap(ReadFile(argv[5]), ReadFile(argv[6]), Gap, argv[5]);
    }
    if (argc == 3)
        return FindMiddle(ReadFile(argv[1]), ReadFile(argv[2]), argv[1]);
    if (argc == 5 && std::strcmp(argv[1], "--whole") == 0)
        return FindWhole(ReadFile(argv[3]), ReadFile(argv[4]), std::atof(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: find_audio OUTPUT IMAGE\n       find_audio --whole SECONDS OUTPUT IMAGE\n"
                         "       find_audio --all OUTPUT IMAGE\n"
                         "       find_audio --gap FIRST END JITTER OUTPUT IMAGE\n"
                         "       find_audio --clock OUTPUT\n       find_audio --tail silent|sound MS OUTPUT\n"
                         "       find_audio --transport CLOCK OUTPUT IMAGE pause:NS|resume:NS|stop:NS...\n"
                         "       find_audio --shown CLOCK OUTPUT IMAGE LOG\n");
    return 2;
}
