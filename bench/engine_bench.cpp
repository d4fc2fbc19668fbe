// Plays the first virtual drive through the real engine (reading thread,
// overlap search, ring, wave block queue) into the capture device on an
// unthrottled clock, and reports how fast that is.
//
//   engine-bench [--seconds N] [--capture FILE]
//
// TONVIK_VIRTUAL_DRIVES names the disc image (TONVIK_REAL_DRIVES=0 is set
// here). Without --seconds the whole disc is played, up to the point where
// the player stops by itself. --capture writes what was played as raw 16-bit
// little-endian stereo at 44100 Hz.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>

#include "engine/digital_playback.h"
#include "engine/scsi_access.h"
#include "platform/main_thread.h"
#include "platform/wave/null_wave_device.h"

namespace {

double CpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the calling thread: here the main thread, which runs the
// output's side (the block queue, the capture) and the benchmark's loop.
double ThreadCpuSeconds()
{
    timespec Time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
    return Time.tv_sec + Time.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    int Seconds = -1;
    std::string CapturePath;
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Arg == "--seconds" && i + 1 < argc)
            Seconds = std::atoi(argv[++i]);
        else if (Arg == "--capture" && i + 1 < argc)
            CapturePath = argv[++i];
        else {
            std::fprintf(stderr, "usage: engine-bench [--seconds N] [--capture FILE]\n");
            return 2;
        }
    }
    const char* Drives = std::getenv("TONVIK_VIRTUAL_DRIVES");
    if (Drives == nullptr || *Drives == 0) {
        std::fprintf(stderr, "engine-bench: set TONVIK_VIRTUAL_DRIVES to a disc image\n");
        return 2;
    }
    setenv("TONVIK_REAL_DRIVES", "0", 1);

    TManualMainQueue Queue;
    SetMainThreadPoster(&Queue);
    InitializeAspi();
    if (CdDeviceCount < 1) {
        std::fprintf(stderr, "engine-bench: no drive: %s\n", AspiLastError().c_str());
        return 1;
    }
    SelectCdDevice(CdDeviceList[0].Host, CdDeviceList[0].Target, CdDeviceList[0].Lun);
    InitializeEngine();
    // As fast as the drive goes: the quiet reading speed would pace it.
    QuietReadSpeed = MaxReadSpeed;
    auto Device = std::make_shared<TCaptureWaveDevice>(TNullWaveDevice::TClock::Manual, CapturePath, false);
    if (!Device->FileOk()) {
        std::fprintf(stderr, "engine-bench: cannot write %s\n", CapturePath.c_str());
        return 1;
    }
    InjectWaveDevice(Device);

    // Without --seconds the playback runs to the disc's end.
    const int64_t Target = Seconds >= 0 ? static_cast<int64_t>(Seconds) * BytesPerSecond : INT64_MAX;

    const double CpuBegin = CpuSeconds();
    const double MainCpuBegin = ThreadCpuSeconds();
    const auto Begin = std::chrono::steady_clock::now();

    // Play, as the window does it.
    ResetBufferCounters();
    NextSector = DiscStartSector;
    if (!OpenWaveOutput())
        return 1;
    PlayerState = psBuffering;
    StartReadingThread(DiscStartSector);

    // The reader and the output run side by side, as in the player, but the
    // output's clock does not wait: each round wakes the reader, takes the
    // finished blocks back, queues every block the output takes and plays
    // them all at once, until the player would stop by itself. While there is
    // nothing to play the round waits for the reader; a drive that delivers
    // nothing for ten seconds ends the run.
    const auto Playable = [] {
        if (ReaderReachedDiscEnd())
            return true;
        if (PlayerState == psBuffering)
            return BytesBuffered > PrebufferSeconds * BytesPerSecond;
        return BytesQueued > 0 || BytesWaiting() > 100;
    };
    auto LastProgress = std::chrono::steady_clock::now();
    bool ReachedEnd = false;
    while (!(ReachedEnd = CheckPlaybackEnd().Stop) && static_cast<int64_t>(Device->BytesPlayed()) < Target &&
           std::chrono::steady_clock::now() - LastProgress < std::chrono::seconds(10)) {
        SignalReadEvent();
        Queue.Pump();
        if (!Playable()) {
            // Until the reader appends (a verdict or the disc's end come
            // without an append: those are looked at every 10 ms).
            WaitForRingChange(BytesAppended(), 10);
            continue;
        }
        if (PlayerState == psBuffering)
            PlayerState = psPlaying;
        for (int32_t Block = WaveBlockCount; Block < WaveBlockLimit; ++Block)
            QueueWaveBlock(ReaderReachedDiscEnd());
        const int64_t Room = Target - static_cast<int64_t>(Device->BytesPlayed());
        if (Device->AdvanceBytes(static_cast<size_t>(std::min<int64_t>(Room, std::max(BytesQueued, 4)))) > 0)
            LastProgress = std::chrono::steady_clock::now();
    }

    // Stop.
    PlayerState = psStopped;
    StopReadingThread();
    CloseWaveOutput();
    const auto End = std::chrono::steady_clock::now();
    const double CpuUsed = CpuSeconds() - CpuBegin;
    const double MainCpuUsed = ThreadCpuSeconds() - MainCpuBegin;
    FinalizeEngine();
    Queue.Pump();
    InjectWaveDevice(nullptr);
    FinalizeAspi();

    const double Wall = std::chrono::duration<double>(End - Begin).count();
    const double Audio = static_cast<double>(Device->BytesPlayed()) / BytesPerSecond;
    std::printf("audio played      %.1f s\n", Audio);
    std::printf("wall time         %.3f s\n", Wall);
    std::printf("x real time       %.1f\n", Audio / Wall);
    std::printf("CPU s per audio s %.5f\n", CpuUsed / Audio);
    std::printf("  reader          %.5f\n", (CpuUsed - MainCpuUsed) / Audio);
    std::printf("  output, bench   %.5f\n", MainCpuUsed / Audio);
    std::printf("gaps              %llu (%llu sectors)\n", static_cast<unsigned long long>(ReaderStatistics.Gaps.load()),
                static_cast<unsigned long long>(ReaderStatistics.SectorsConcealed.load()));
    std::printf("reads             %llu\n", static_cast<unsigned long long>(ReaderStatistics.Reads.load()));
    std::printf("failed reads      %llu\n", static_cast<unsigned long long>(ReaderStatistics.FailedReads.load()));
    std::printf("failed searches   %llu\n", static_cast<unsigned long long>(ReaderStatistics.FailedSearches.load()));
    std::printf("played to the end %s\n", ReachedEnd && ReaderVerdict() == TReaderVerdict::None ? "yes" : "no");
    return 0;
}
