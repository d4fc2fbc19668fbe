// Tells whether the sound a program wrote is the disc's sound: takes a
// stretch from the middle of the non-silent part of OUTPUT and looks for it,
// byte for byte, in IMAGE. Exit 0 when found, 1 when not, 2 on bad input.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: find_audio OUTPUT IMAGE\n");
        return 2;
    }
    std::ifstream outFile(argv[1], std::ios::binary), imageFile(argv[2], std::ios::binary);
    const std::vector<char> out((std::istreambuf_iterator<char>(outFile)), {});
    const std::vector<char> image((std::istreambuf_iterator<char>(imageFile)), {});
    constexpr size_t Stretch = 64 * 1024;
    const auto first = std::find_if(out.begin(), out.end(), [](char c) { return c != 0; });
    const auto last = std::find_if(out.rbegin(), out.rend(), [](char c) { return c != 0; }).base();
    if (first >= last || size_t(last - first) < 2 * Stretch) {
        std::fprintf(stderr, "find_audio: only %zu bytes of sound in %s\n", size_t(std::max(last - first, 0L)), argv[1]);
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
