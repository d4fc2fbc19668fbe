// Plays a disc with one bad spot through the real engine, in real time, into
// the capture device, and reports how long the sound took to begin after
// Play, how long the reader took from the bad spot's first failing read to
// disc sound flowing into the ring again, how many sectors it gave up to the
// gap (and how many of those the drive could have read), and whether the
// output ever ran dry.
//
//   bad-spot-bench [--seconds N] [--at SECONDS] [--length SECTORS] [--options OPTIONS]
//
// The disc is a demo disc of N seconds (default 40) made in a temporary
// folder; the bad spot starts AT seconds into it (default 25, when the ring is
// full; a fraction such as 3.5 is allowed) and lasts LENGTH sectors (default 75, one second; 0 for none). OPTIONS are the
// virtual drive's further options (default "speed=4&badtime=500": a drive at
// 4x whose failing reads take half a second).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/digital_playback.h"
#include "engine/scsi_access.h"
#include "platform/main_thread.h"
#include "platform/wave/null_wave_device.h"
#include "tools/demo_disc.h"

int main(int argc, char** argv)
{
    int Seconds = 40, Length = 75;
    double At = 25;
    std::string Options = "speed=4&badtime=500";
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Arg == "--seconds" && i + 1 < argc)
            Seconds = std::atoi(argv[++i]);
        else if (Arg == "--at" && i + 1 < argc)
            At = std::atof(argv[++i]);
        else if (Arg == "--length" && i + 1 < argc)
            Length = std::atoi(argv[++i]);
        else if (Arg == "--options" && i + 1 < argc)
            Options = argv[++i];
        else {
            std::fprintf(stderr, "usage: bad-spot-bench [--seconds N] [--at SECONDS] [--length SECTORS] "
                                 "[--options OPTIONS]\n");
            return 2;
        }
    }
    const auto Folder = std::filesystem::temp_directory_path() / ("tonvik_bad_spot_" + std::to_string(getpid()));
    std::string Cue, Error;
    if (!WriteDemoDisc(Folder.string(), 3, Seconds, &Cue, &Error)) {
        std::fprintf(stderr, "bad-spot-bench: %s\n", Error.c_str());
        return 1;
    }
    const int First = static_cast<int>(At * 75 + 0.5);
    // No bad spot at all with a length of 0: a drive's other faults alone.
    std::string Entry = Cue + "?";
    if (Length > 0)
        Entry += "bad=" + std::to_string(First) + ".." + std::to_string(First + Length - 1) + "&";
    Entry += Options;
    setenv("TONVIK_REAL_DRIVES", "0", 1);
    setenv("TONVIK_VIRTUAL_DRIVES", Entry.c_str(), 1);

    TManualMainQueue Queue;
    SetMainThreadPoster(&Queue);
    InitializeAspi();
    if (CdDeviceCount < 1) {
        std::fprintf(stderr, "bad-spot-bench: no drive: %s\n", AspiLastError().c_str());
        return 1;
    }
    SelectCdDevice(CdDeviceList[0].Host, CdDeviceList[0].Target, CdDeviceList[0].Lun);
    InitializeEngine();
    auto Device = std::make_shared<TCaptureWaveDevice>(TNullWaveDevice::TClock::Manual, "", false);
    // Advanced on the wall clock below: a sound card's pace.
    Device->SetPacedByOwner(true);
    InjectWaveDevice(Device);

    // Play, as the window does it, then its ticks on the wall clock: the
    // output takes what a second of sound is worth every second.
    ResetBufferCounters();
    NextSector = DiscStartSector;
    if (!OpenWaveOutput())
        return 1;
    PlayerState = psBuffering;
    StartReadingThread(DiscStartSector);
    int64_t Short = 0, LeastBuffered = INT64_MAX;
    const auto Start = std::chrono::steady_clock::now();
    double SoundAfter = -1;
    auto Last = Start;
    for (int Tick = 0; PlayerState != psStopped && Tick < (Seconds + 60) * 20; ++Tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto Now = std::chrono::steady_clock::now();
        const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now - Last).count();
        Last += std::chrono::milliseconds(Ms);
        Queue.Pump();
        if (Tick % 20 == 19)
            PlaybackSecondTick();
        if (PlayerState == psPlaying) {
            if (SoundAfter < 0)
                SoundAfter = std::chrono::duration<double>(Now - Start).count();
            const size_t Asked = size_t(Ms) * 1764 / 10 / 4 * 4;
            const size_t Taken = Device->Advance(static_cast<uint32_t>(Ms));
            if (!ReaderReachedDiscEnd() && Taken < Asked)
                Short += int64_t(Asked - Taken);
            if (!ReaderReachedDiscEnd())
                LeastBuffered = std::min<int64_t>(LeastBuffered, BytesUnplayed());
        }
        Queue.Pump();
        const TPlaybackEnd End = CheckPlaybackEnd();
        if (End.Stop) {
            PlayerState = psStopped;
            if (!End.Box.empty())
                std::printf("box               %s\n", End.Box.c_str());
        }
    }
    PlayerState = psStopped;
    StopReadingThread();
    CloseWaveOutput();
    FinalizeEngine();
    Queue.Pump();
    InjectWaveDevice(nullptr);
    FinalizeAspi();
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);

    const auto Troubles = ReaderStatistics.Troubles.load();
    std::printf("drive             %s\n", Entry.substr(Entry.find('?') + 1).c_str());
    std::printf("sound began       %.2f s after Play\n", SoundAfter);
    std::printf("bad spots met     %llu\n", static_cast<unsigned long long>(Troubles));
    std::printf("to sound again    %.2f s each\n", Troubles ? ReaderStatistics.TroubleNs.load() / 1e9 / Troubles : 0.0);
    std::printf("failed reads      %llu\n", static_cast<unsigned long long>(ReaderStatistics.FailedReads.load()));
    std::printf("gaps              %llu, %llu sectors (%d bad)\n",
                static_cast<unsigned long long>(ReaderStatistics.Gaps.load()),
                static_cast<unsigned long long>(ReaderStatistics.SectorsConcealed.load()), Length);
    // Every sector given up beyond the bad ones could have been read.
    std::printf("readable lost     %lld sectors\n",
                std::max(0LL, static_cast<long long>(ReaderStatistics.SectorsConcealed.load()) - Length));
    std::printf("least in the ring %.2f s\n", LeastBuffered == INT64_MAX ? 0.0 : LeastBuffered / 176400.0);
    std::printf("ran dry           %.3f s\n", Short / 176400.0);
    return Short > 0 ? 1 : 0;
}
