// Tonvik: tonvik-demodisc DIR [--seed N] [--seconds N] writes a demo disc image.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/demo_disc.h"

// Exits with 0 on success, 1 when writing fails and 2 for bad arguments.
int main(int argc, char** argv)
{
    std::string dir;
    unsigned long seed = 1;
    long seconds = 240;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        char* end = nullptr;
        // An option given last, without a value, fails this test and ends in the usage message.
        if ((arg == "--seed" || arg == "--seconds") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--seed")
                seed = std::strtoul(value, &end, 10);
            else
                seconds = std::strtol(value, &end, 10);
            // The first test catches an empty value, where end also points at the terminator; the
            // second catches trailing text, as in "12x".
            if (*value == 0 || *end != 0) {
                std::fprintf(stderr, "tonvik-demodisc: %s needs a whole number, not '%s'\n", arg.c_str(), value);
                return 2;
            }
        } else if (dir.empty() && !arg.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            // An empty dir is the signal for the usage message below, so a directory already
            // accepted is dropped too.
            dir.clear();
            break;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: tonvik-demodisc DIR [--seed N] [--seconds N]\n");
        return 2;
    }
    std::string cue, error;
    if (!WriteDemoDisc(dir, static_cast<uint32_t>(seed), static_cast<int>(seconds), &cue, &error)) {
        std::fprintf(stderr, "tonvik-demodisc: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", cue.c_str());
    return 0;
}
