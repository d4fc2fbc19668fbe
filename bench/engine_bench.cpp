// Plays the first virtual drive through the real engine (reading thread,
// overlap search, ring, wave block queue) into the capture device on an
// unthrottled clock, and reports how fast that is.
//
//   engine-bench [--seconds N] [--capture FILE]
//
// TONVIK_VIRTUAL_DRIVES names the disc image (TONVIK_REAL_DRIVES=0 is set
// here). Without --seconds the whole disc is played. --capture writes what was
// played as raw 16-bit little-endian stereo at 44100 Hz.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/digital_playback.h"
#include "engine/scsi_access.h"
#include "platform/main_thread.h"
#include "platform/wave/null_wave_device.h"

namespace {

// The bytes of audio on the image named first in TONVIK_VIRTUAL_DRIVES: the
// size of a bare image, or the sum of the BINARY files a CUE sheet names.
int64_t ImageBytes(const std::string& Drives)
{
    std::string Path = Drives.substr(0, Drives.find(':'));
    Path = Path.substr(0, Path.find('?'));
    const std::filesystem::path Image(Path);
    std::error_code Error;
    if (Image.extension() != ".cue" && Image.extension() != ".CUE")
        return static_cast<int64_t>(std::filesystem::file_size(Image, Error));
    std::ifstream Sheet(Image);
    int64_t Total = 0;
    for (std::string Line; std::getline(Sheet, Line);) {
        const size_t Open = Line.find('"');
        const size_t Close = Line.rfind('"');
        if (Line.find("FILE") == std::string::npos || Open == std::string::npos || Close <= Open)
            continue;
        const auto Bin = Image.parent_path() / Line.substr(Open + 1, Close - Open - 1);
        const auto Size = std::filesystem::file_size(Bin, Error);
        if (!Error)
            Total += static_cast<int64_t>(Size);
    }
    return Total;
}

double CpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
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
    CurrentHost = CdDeviceList[0].Host;
    CurrentTarget = CdDeviceList[0].Target;
    CurrentLun = CdDeviceList[0].Lun;
    InitializeEngine();
    auto Device = std::make_shared<TCaptureWaveDevice>(TNullWaveDevice::TClock::Manual, CapturePath, false);
    if (!Device->FileOk()) {
        std::fprintf(stderr, "engine-bench: cannot write %s\n", CapturePath.c_str());
        return 1;
    }
    InjectWaveDevice(Device);

    const int64_t DiscBytes = ImageBytes(Drives);
    // What one playback can deliver: the disc less the five sectors the first
    // read drops, or the requested seconds.
    int64_t Target = DiscBytes - 5 * CdSectorSize;
    if (Seconds >= 0 && static_cast<int64_t>(Seconds) * BytesPerSecond < Target)
        Target = static_cast<int64_t>(Seconds) * BytesPerSecond;
    const auto ReaderAtEnd = [&] {
        return static_cast<int64_t>(NextSector.load()) * CdSectorSize + SectorsPerRead * CdSectorSize > DiscBytes;
    };

    const double CpuBegin = CpuSeconds();
    const auto Begin = std::chrono::steady_clock::now();

    // Play, as the window does it.
    ResetBufferCounters();
    NextSector = 0;
    if (!OpenWaveOutput())
        return 1;
    PlayerState = psBuffering;
    StartReadingThread();

    // Each round: let the reader fill the ring (it is woken like the window
    // wakes it), then run the once-a-second work and play one second at once.
    int IdleRounds = 0;
    while (static_cast<int64_t>(Device->BytesPlayed()) < Target && IdleRounds < 40) {
        SignalReadEvent();
        while (!ReaderAtEnd() && ReadBufferSize - BytesBuffered - 1 > SectorsPerRead * CdSectorSize)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        Queue.Pump();
        if (PlayerState == psBuffering && BytesBuffered > PrebufferSeconds * BytesPerSecond)
            PlayerState = psPlaying;
        if (PlayerState == psPlaying)
            QueueWaveBlock();
        const int64_t Room = Target - static_cast<int64_t>(Device->BytesPlayed());
        const size_t Played = Device->AdvanceBytes(static_cast<size_t>(std::min<int64_t>(Room, BytesPerSecond)));
        IdleRounds = Played == 0 && ReaderAtEnd() ? IdleRounds + 1 : 0;
        Queue.Pump();
    }

    // Stop.
    PlayerState = psStopped;
    StopReadingThread();
    CloseWaveOutput();
    const auto End = std::chrono::steady_clock::now();
    const double CpuUsed = CpuSeconds() - CpuBegin;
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
    std::printf("reads             %llu\n", static_cast<unsigned long long>(ReaderStatistics.Reads.load()));
    std::printf("failed reads      %llu\n", static_cast<unsigned long long>(ReaderStatistics.FailedReads.load()));
    std::printf("failed searches   %llu\n", static_cast<unsigned long long>(ReaderStatistics.FailedSearches.load()));
    return 0;
}
