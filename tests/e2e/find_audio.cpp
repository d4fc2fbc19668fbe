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
//     silence) names no track again. A track heard for less than a second is
//     left out: the start of the next track on the disc that plays before the
//     player jumps to the next of its order (it looks every 0.2 s at the
//     place heard, which the output knows with its latency). The seconds
//     heard of each go to stderr.
// Exit 0 when found, 1 when not (yet), 2 on bad input, and 3 when the whole
// sound is not one stretch of IMAGE: a recording that has left the disc
// stays broken however long it grows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
        const bool Counts = Bytes >= BytesPerSecond;
        std::fprintf(stderr, "find_audio: track %d, %.2f s%s\n", Track, double(Bytes) / BytesPerSecond,
                     Counts ? "" : " (left out)");
        if (Counts)
            std::printf(First ? "%d" : " %d", Track);
        First = First && !Counts;
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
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
    std::fprintf(stderr, "usage: find_audio OUTPUT IMAGE\n       find_audio --whole SECONDS OUTPUT IMAGE\n"
                         "       find_audio --all OUTPUT IMAGE\n"
                         "       find_audio --gap FIRST END JITTER OUTPUT IMAGE\n"
                         "       find_audio --order FROM OUTPUT IMAGE START...\n");
    return 2;
}
