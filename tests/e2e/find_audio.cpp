// Tells whether the sound a program wrote is the disc's sound.
//   find_audio OUTPUT IMAGE
//     takes a stretch from the middle of the non-silent part of OUTPUT and
//     looks for it, byte for byte, in IMAGE.
//   find_audio --whole SECONDS OUTPUT IMAGE
//     the whole non-silent part of OUTPUT, from its first sound to its last,
//     must be one unbroken stretch of IMAGE, byte for byte, at least SECONDS
//     seconds long: no gap, no repeat, no lost sample.
// Exit 0 when found, 1 when not (yet), 2 on bad input, and 3 when the whole
// sound is not one stretch of IMAGE: a recording that has left the disc
// stays broken however long it grows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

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

int FindWhole(const std::vector<char>& out, const std::vector<char>& image, double Seconds, const char* Name)
{
    // From the frame of the first sound to the frame of the last.
    const size_t first = size_t(std::find_if(out.begin(), out.end(), [](char c) { return c != 0; }) - out.begin()) / 4 * 4;
    const size_t last = size_t(std::find_if(out.rbegin(), out.rend(), [](char c) { return c != 0; }).base() - out.begin());
    const size_t end = std::min(out.size(), (last + 3) / 4 * 4);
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
        std::fprintf(stderr, "find_audio: %s leaves the image at its byte %zu (%.3f s into the sound, image byte %zu)\n",
                     Name, where, double(where - first) / BytesPerSecond, start + (where - first));
        return 3;
    }
    std::printf("find_audio: %zu bytes (%.2f s) of sound, one unbroken stretch from image byte %zu\n", length,
                double(length) / BytesPerSecond, start);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3)
        return FindMiddle(ReadFile(argv[1]), ReadFile(argv[2]), argv[1]);
    if (argc == 5 && std::strcmp(argv[1], "--whole") == 0)
        return FindWhole(ReadFile(argv[3]), ReadFile(argv[4]), std::atof(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: find_audio OUTPUT IMAGE\n       find_audio --whole SECONDS OUTPUT IMAGE\n");
    return 2;
}
