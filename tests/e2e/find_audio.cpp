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
//   find_audio --order FROM OUTPUT IMAGE START...
//     prints the tracks heard in OUTPUT from its byte FROM on, in the order
//     heard: IMAGE's tracks start at the sectors START (the first is track 1).
//     Each stretch of the disc heard names the tracks it passes through; a
//     stretch that goes on where the one before it stopped (after a gap of
//     silence) names no track again. Every stretch counts, however short
//     (down to the 4096 bytes by which stretches are found): where the
//     player jumps to the next entry of its order, nothing of the track that
//     follows on the disc may be heard before the jump. The seconds heard of
//     each go to stderr.
//   find_audio --jump FROM WITHIN_MS TARGET LENGTH_MS SLACK OUTPUT IMAGE
//     the sound after OUTPUT's byte FROM (where a key was clicked) leaves the
//     place heard then and is the disc from TARGET on, starting within
//     WITHIN_MS and going on unbroken for LENGTH_MS. TARGET: =N the disc's
//     sector N; +N or -N N sectors on from or back from the sector heard at
//     FROM; ~ no jump: the sound heard at FROM goes on; . the sound at FROM,
//     or the first after it within WITHIN_MS, goes on. A drive that starts
//     its reads up to SLACK bytes away from the sector asked for starts a
//     playback that far away: the place heard is that sector's when it is
//     within SLACK bytes of the sector's start.
//   find_audio --scan FROM UNTIL COUNT SLACK OUTPUT IMAGE
//     between OUTPUT's bytes FROM and UNTIL (0: its end) at least COUNT pieces
//     of the disc are heard apart from the one heard at FROM, each from a
//     sector's start (within SLACK bytes), each further on than the one before.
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
//     shown within 100 ms of that second being heard; at least three are.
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

int FindOrder(const std::vector<char>& Out, size_t From, const std::vector<char>& Image,
              const std::vector<long>& Starts)
{
    constexpr size_t Block = 4096;
    const auto TrackAt = [&](size_t Byte) {
        int Track = 0;
        while (Track < int(Starts.size()) && size_t(Starts[size_t(Track)]) * 2352 <= Byte)
            ++Track;
        return Track;
    };
    std::vector<std::pair<int, size_t>> Heard; // track, bytes
    size_t LastEnd = size_t(-1);
    size_t p = From / 4 * 4;
    while (p + Block <= Out.size()) {
        // Silence between stretches.
        if (std::all_of(Out.begin() + long(p), Out.begin() + long(p) + 4, [](char c) { return c == 0; })) {
            p += 4;
            continue;
        }
        const auto Start = Out.begin() + long(p);
        const auto At = std::search(Image.begin(), Image.end(), Start, Start + long(Block));
        if (At == Image.end()) {
            p += 4;
            continue;
        }
        size_t q = size_t(At - Image.begin()), n = 0;
        while (p + n < Out.size() && q + n < Image.size() && Out[p + n] == Image[q + n])
            ++n;
        n = n / 4 * 4;
        for (size_t b = q; b < q + n;) {
            const int Track = TrackAt(b);
            const size_t TrackEnd = Track < int(Starts.size()) ? size_t(Starts[size_t(Track)]) * 2352 : Image.size();
            const size_t Bytes = std::min(TrackEnd, q + n) - b;
            if (b == LastEnd && !Heard.empty() && Heard.back().first == Track)
                Heard.back().second += Bytes;
            else
                Heard.push_back({Track, Bytes});
            b += Bytes;
            LastEnd = b;
        }
        p += std::max<size_t>(n, 4);
    }
    bool First = true;
    for (const auto& [Track, Bytes] : Heard) {
        std::fprintf(stderr, "find_audio: track %d, %.2f s\n", Track, double(Bytes) / BytesPerSecond);
        std::printf(First ? "%d" : " %d", Track);
        First = false;
    }
    std::printf("\n");
    return 0;
}

// A stretch of the image heard in the output: from the output's byte Out,
// Length bytes, the image's bytes from Image on (NoImage: sound that is not
// in the image).
struct TPiece {
    size_t Out, Length, Image;
};
constexpr size_t NoImage = size_t(-1);
constexpr size_t PieceProbe = 1024;

bool SilentFrame(const std::vector<char>& Out, size_t At)
{
    return Out[At] == 0 && Out[At + 1] == 0 && Out[At + 2] == 0 && Out[At + 3] == 0;
}

// The stretches of the image in Out from its byte From on, silence between
// them skipped. Each is found by its first bytes and followed for as long as
// it goes on byte for byte (through silence that the image holds too). The
// last one may still grow.
std::vector<TPiece> Pieces(const std::vector<char>& Out, const std::vector<char>& Image, size_t From)
{
    std::vector<TPiece> Found;
    size_t At = From / 4 * 4;
    while (At + 4 <= Out.size()) {
        if (SilentFrame(Out, At)) {
            At += 4;
            continue;
        }
        if (At + PieceProbe > Out.size())
            break; // too little to tell yet
        // A read that started an odd number of samples away begins in the
        // middle of a frame, after one sample of whatever lay before it.
        auto Probe = Out.begin() + long(At);
        auto Where = std::search(Image.begin(), Image.end(), Probe, Probe + long(PieceProbe));
        if (Where == Image.end() && At + 2 + PieceProbe <= Out.size()) {
            Probe += 2;
            Where = std::search(Image.begin(), Image.end(), Probe, Probe + long(PieceProbe));
        }
        if (Where == Image.end()) {
            Found.push_back({At, PieceProbe, NoImage});
            At += PieceProbe;
            continue;
        }
        const auto Differ = std::mismatch(Probe, Out.end(), Where, Image.end());
        const size_t Length = size_t(Differ.first - Probe) / 2 * 2;
        Found.push_back({size_t(Probe - Out.begin()), Length, size_t(Where - Image.begin())});
        At = size_t(Probe - Out.begin()) + Length;
    }
    return Found;
}

double Ms(size_t Bytes) { return double(Bytes) * 1000 / BytesPerSecond; }

// The sector whose start is within Slack bytes of the image's byte At; -1
// when none is.
long NearSector(size_t At, size_t Slack)
{
    const long Sector = long((At + 2352 / 2) / 2352);
    const long Apart = std::labs(long(At) - Sector * 2352);
    return size_t(Apart) <= Slack ? Sector : -1;
}

int FindJump(const std::vector<char>& Out, const std::vector<char>& Image, size_t From, double WithinMs,
             const std::string& Target, double LengthMs, size_t Slack)
{
    From = From / 4 * 4;
    const size_t Within = size_t(WithinMs * BytesPerSecond / 1000), Length = size_t(LengthMs * BytesPerSecond / 1000);
    // Begin a little before the click, to know the place heard then.
    const std::vector<TPiece> Found = Pieces(Out, Image, From > BytesPerSecond / 4 ? From - BytesPerSecond / 4 : 0);
    const TPiece* Old = nullptr;
    const TPiece* New = nullptr;
    for (const TPiece& P : Found) {
        if (P.Out <= From && From < P.Out + P.Length)
            Old = &P;
        else if (P.Out >= From && !New)
            New = &P;
    }
    for (const TPiece& P : Found)
        if (P.Image == NoImage && P.Out >= From) {
            std::fprintf(stderr, "find_audio: sound that is not the disc's at output byte %zu (%.0f ms after the "
                                 "click)\n", P.Out, Ms(P.Out - From));
            return 3;
        }
    // Whether a piece still grows (it reaches the recording's end) or ended.
    const auto Grows = [&](const TPiece& P) { return P.Out + P.Length + 4 > Out.size(); };
    if (Target == "~") {
        if (!Old) {
            std::fprintf(stderr, "find_audio: no sound of the disc at the click (output byte %zu)\n", From);
            return Out.size() > From + PieceProbe ? 3 : 1;
        }
        if (Old->Out + Old->Length >= From + Length) {
            std::printf("find_audio: the sound went on unbroken for %.0f ms from the click\n", LengthMs);
            return 0;
        }
        if (Grows(*Old))
            return 1;
        std::fprintf(stderr, "find_audio: the sound broke off %.0f ms after the click\n",
                     Ms(Old->Out + Old->Length - From));
        return 3;
    }
    const TPiece* Heard = New;
    if (Target == ".") {
        // The first piece from the click on that lasts: the ones before it
        // (the place heard at the click, or the last jumps of a scan) end
        // and it starts within WITHIN_MS.
        Heard = nullptr;
        for (const TPiece& P : Found) {
            if (P.Out + P.Length <= From)
                continue;
            if (P.Out > From + Within) {
                std::fprintf(stderr, "find_audio: the sound still moves %.0f ms after the click\n", Ms(P.Out - From));
                return 3;
            }
            Heard = &P;
            if (P.Out + P.Length >= std::max(P.Out, From) + Length || Grows(P))
                break;
        }
    }
    if (!Heard) {
        if (Out.size() > From + Within + PieceProbe) {
            const std::string Tail =
                Old ? ", the old place goes on for " + std::to_string(int(Ms(Old->Out + Old->Length - From))) + " ms"
                    : "";
            std::fprintf(stderr, "find_audio: nothing new heard within %.0f ms of the click%s\n", WithinMs,
                         Tail.c_str());
            return 3;
        }
        return 1;
    }
    const size_t Delay = Heard->Out > From ? Heard->Out - From : 0;
    if (Delay > Within) {
        std::fprintf(stderr, "find_audio: heard %.0f ms after the click, not within %.0f ms\n", Ms(Delay), WithinMs);
        return 3;
    }
    std::printf("find_audio: heard %.0f ms after the click\n", Ms(Delay));
    if (Heard != Old) {
        const long Sector = NearSector(Heard->Image, Slack);
        if (Sector < 0) {
            std::fprintf(stderr, "find_audio: the new place (image byte %zu) is not near a sector's start\n",
                         Heard->Image);
            return 3;
        }
        if (Target[0] == '=' && Sector != std::atol(Target.c_str() + 1)) {
            std::fprintf(stderr, "find_audio: heard from sector %ld, not %s\n", Sector, Target.c_str() + 1);
            return 3;
        }
        if (Target[0] == '+' || Target[0] == '-') {
            // The place heard at the click, between what was heard at it and
            // the last of the old sound.
            if (!Old) {
                std::fprintf(stderr, "find_audio: no sound of the disc at the click to move from\n");
                return 3;
            }
            const long Place = Sector - std::atol(Target.c_str());
            const long First = long((Old->Image + (From - Old->Out)) / 2352);
            const long Last = long((Old->Image + Old->Length) / 2352);
            if (Place < First || Place > Last) {
                std::fprintf(stderr, "find_audio: heard from sector %ld, %s sectors from %ld, but sectors %ld to %ld "
                                     "were heard at the click\n", Sector, Target.c_str(), Place, First, Last);
                return 3;
            }
        }
    }
    const size_t Lasted = Heard->Out + Heard->Length - std::max(Heard->Out, From);
    if (Lasted < Length) {
        if (Grows(*Heard))
            return 1;
        // The first piece that lasts may still begin after a gap of silence
        // that the disc holds, until the time it may begin by has passed.
        if (Target == "." && Out.size() <= From + Within + PieceProbe)
            return 1;
        std::fprintf(stderr, "find_audio: the sound from image byte %zu broke off after %.0f ms\n", Heard->Image,
                     Ms(Lasted));
        return 3;
    }
    std::printf("find_audio: heard %.0f ms after the click from sector %ld (image byte %zu), %.0f ms unbroken\n",
                Ms(Delay), NearSector(Heard->Image, Slack), Heard->Image, Ms(Lasted));
    return 0;
}

int FindScan(const std::vector<char>& Out, const std::vector<char>& Image, size_t From, size_t Until, size_t Count,
             size_t Slack)
{
    From = From / 4 * 4;
    const std::vector<TPiece> Found = Pieces(Out, Image, From);
    size_t Heard = 0, Last = 0;
    for (const TPiece& P : Found) {
        if (P.Out == From || (Until && P.Out >= Until))
            continue; // the place heard at the start
        if (P.Image == NoImage || NearSector(P.Image, Slack) < 0 || (Heard && P.Image <= Last)) {
            std::fprintf(stderr, "find_audio: a piece at output byte %zu is image byte %zu, after image byte %zu\n",
                         P.Out, P.Image, Last);
            return 3;
        }
        Last = P.Image;
        ++Heard;
    }
    if (Heard < Count)
        return 1;
    std::printf("find_audio: %zu pieces heard, the last from sector %ld\n", Heard, NearSector(Last, Slack));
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

int Tail(const std::vector<char>& Out, const std::string& Kind, double Ms)
{
    const size_t Frames = Out.size() / 4, Want = size_t(Ms * 44.1);
    if (Frames < Want)
        return 1;
    size_t Run = 0;
    for (size_t f = Frames - Want; f < Frames; ++f) {
        const bool Silent = SilentFrame(Out, f * 4);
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
        while (f < Frames && SilentFrame(Out, f * 4))
            ++f;
        if (f == Frames)
            break;
        TStretch s{f, f};
        size_t Run = 0;
        for (; f < Frames; ++f) {
            if (!SilentFrame(Out, f * 4)) {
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
        if (Second < 1 || Byte < ImageFirst || Byte >= ImageFirst + Length)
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
    if (argc >= 6 && std::strcmp(argv[1], "--order") == 0) {
        std::vector<long> Starts;
        for (int i = 5; i < argc; ++i)
            Starts.push_back(std::atol(argv[i]));
        return FindOrder(ReadFile(argv[3]), size_t(std::atol(argv[2])), ReadFile(argv[4]), Starts);
    }
    if (argc == 3)
        return FindMiddle(ReadFile(argv[1]), ReadFile(argv[2]), argv[1]);
    if (argc == 5 && std::strcmp(argv[1], "--whole") == 0)
        return FindWhole(ReadFile(argv[3]), ReadFile(argv[4]), std::atof(argv[2]), argv[3]);
    if (argc == 9 && std::strcmp(argv[1], "--jump") == 0)
        return FindJump(ReadFile(argv[7]), ReadFile(argv[8]), std::strtoul(argv[2], nullptr, 10), std::atof(argv[3]),
                        argv[4], std::atof(argv[5]), std::strtoul(argv[6], nullptr, 10));
    if (argc == 8 && std::strcmp(argv[1], "--scan") == 0)
        return FindScan(ReadFile(argv[6]), ReadFile(argv[7]), std::strtoul(argv[2], nullptr, 10),
                        std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10),
                        std::strtoul(argv[5], nullptr, 10));
    std::fprintf(stderr, "usage: find_audio OUTPUT IMAGE\n       find_audio --whole SECONDS OUTPUT IMAGE\n"
                         "       find_audio --all OUTPUT IMAGE\n"
                         "       find_audio --gap FIRST END JITTER OUTPUT IMAGE\n"
                         "       find_audio --order FROM OUTPUT IMAGE START...\n"
                         "       find_audio --jump FROM WITHIN_MS TARGET LENGTH_MS SLACK OUTPUT IMAGE\n"
                         "       find_audio --scan FROM UNTIL COUNT SLACK OUTPUT IMAGE\n"
                         "       find_audio --clock OUTPUT\n       find_audio --tail silent|sound MS OUTPUT\n"
                         "       find_audio --transport CLOCK OUTPUT IMAGE pause:NS|resume:NS|stop:NS...\n"
                         "       find_audio --shown CLOCK OUTPUT IMAGE LOG\n");
    return 2;
}
