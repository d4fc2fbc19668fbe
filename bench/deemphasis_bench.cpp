// Times the de-emphasis filter on a few minutes of the demo music, and on the
// silence after it (the filter's decay passes through subnormal numbers, slow
// on many processors, for some 80 samples before it reaches zero), in the
// 2048-frame pieces the sound device asks for.
//
//   deemphasis-bench [--seconds N] [--rounds N]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/deemphasis.h"
#include "tools/demo_disc.h"

namespace {

constexpr size_t BytesPerSecond = 176400;
constexpr size_t FramesPerCall = 2048;

double ThreadCpuSeconds()
{
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// Filters a fresh copy of Audio Rounds times, after Lead (filtered first,
// untimed, on the same filter); returns CPU seconds per second of audio.
double CpuPerAudioSecond(const std::vector<uint8_t>& Lead, const std::vector<uint8_t>& Audio, int Rounds)
{
    std::vector<uint8_t> Work;
    double Cpu = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        TDeemphasis Filter;
        Work = Lead;
        Filter.Process(Work.data(), Work.size() / 4);
        Work = Audio;
        const size_t Frames = Work.size() / 4;
        const double Begin = ThreadCpuSeconds();
        for (size_t Frame = 0; Frame < Frames; Frame += FramesPerCall)
            Filter.Process(Work.data() + Frame * 4, std::min(FramesPerCall, Frames - Frame));
        Cpu += ThreadCpuSeconds() - Begin;
    }
    return Cpu / (static_cast<double>(Rounds) * static_cast<double>(Audio.size()) / BytesPerSecond);
}

void Report(const char* Name, double CpuPerSecond)
{
    std::printf("%-22s %12.3g %10.4f %%\n", Name, CpuPerSecond, CpuPerSecond * 100);
}

} // namespace

int main(int argc, char** argv)
{
    int Seconds = 180, Rounds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Arg == "--seconds" && i + 1 < argc)
            Seconds = std::atoi(argv[++i]);
        else if (Arg == "--rounds" && i + 1 < argc)
            Rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: deemphasis-bench [--seconds N] [--rounds N]\n");
            return 2;
        }
    }
    if (Seconds < 1 || Rounds < 1) {
        std::fprintf(stderr, "deemphasis-bench: --seconds and --rounds take a positive number\n");
        return 2;
    }

    const auto Folder = std::filesystem::temp_directory_path() / ("tonvik_deemphasis_bench_" + std::to_string(getpid()));
    std::string Cue, Error;
    if (!WriteDemoDisc(Folder.string(), 1, Seconds, &Cue, &Error)) {
        std::fprintf(stderr, "deemphasis-bench: no demo disc: %s\n", Error.c_str());
        return 1;
    }
    std::ifstream Bin(Folder / "demo.bin", std::ios::binary);
    const std::vector<uint8_t> Music{std::istreambuf_iterator<char>(Bin), std::istreambuf_iterator<char>()};
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
    const std::vector<uint8_t> Silence(Music.size(), 0);

    std::printf("%.1f s of audio, %d rounds, %zu frames a call\n",
                static_cast<double>(Music.size()) / BytesPerSecond, Rounds, FramesPerCall);
    std::printf("%-22s %12s %12s\n", "audio", "CPU s / s", "of a core");
    Report("demo music", CpuPerAudioSecond({}, Music, Rounds));
    Report("silence after music", CpuPerAudioSecond(Music, Silence, Rounds));
    return 0;
}
