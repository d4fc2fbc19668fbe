// Shared fixture of the playback engine tests: a recorder for message boxes,
// a main-thread queue pumped by the test, the capture device on a manual clock,
// and a headless player that calls the engine as the window does.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/digital_playback.h"
#include "platform/dialogs.h"
#include "platform/main_thread.h"
#include "platform/wave/null_wave_device.h"

// The reads past the disc's end that the virtual drives of the loaded ASPI
// library have refused since its last scan; UINT64_MAX when it cannot be asked.
inline uint64_t VirtualReadsPastEnd()
{
    void* Library = dlopen(AspiLibraryFileName, RTLD_NOW | RTLD_NOLOAD);
    if (Library == nullptr)
        return UINT64_MAX;
    auto* Count = reinterpret_cast<uint64_t (*)()>(dlsym(Library, "TonvikVirtualReadsPastEnd"));
    const uint64_t Result = Count != nullptr ? Count() : UINT64_MAX;
    dlclose(Library);
    return Result;
}

struct TRecordedBox {
    std::string Text, Title;
    TMsgIcon Icon;
};

class TDialogRecorder : public TDialogService {
public:
    void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon) override
    {
        Boxes.push_back({Text, Title, Icon});
    }
    void RequestApplicationEnd() override { ++EndRequests; }
    std::vector<TRecordedBox> Boxes;
    int EndRequests = 0;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadPoster(&Queue);
        SetDialogService(&Dialogs);
        InjectWaveDevice(Device);
        ReadBufferSize = DefaultReadBufferSize;
        InitializeEngine();
        ASSERT_NE(ReadBuffer, nullptr);
        PlayerState = psStopped;
        SyncState = 0;
        // The drives read as fast as they can unless a test asks for the quiet speed.
        QuietReadSpeed = MaxReadSpeed;
    }
    void TearDown() override
    {
        Stop();
        FinalizeEngine();
        Queue.Pump();
        EXPECT_EQ(WaveBlockCount, 0);
        ReadBufferSize = DefaultReadBufferSize;
        QuietReadSpeed = 706;
        UnreadableGiveUpMs = 15000;
        NotReadyGiveUpMs = 30000;
        InjectWaveDevice(nullptr);
        SetDialogService(nullptr);
        SetMainThreadPoster(nullptr);
    }

    // The window's commands, step by step as the player runs them.
    void Play()
    {
        if (PlayerState != psStopped)
            return;
        ResetBufferCounters();
        NextSector = DiscStartSector;
        if (!OpenWaveOutput())
            return;
        PlayerState = psBuffering;
        StartReadingThread(DiscStartSector);
    }
    void Stop()
    {
        PlayerState = psStopped;
        StopReadingThread();
        CloseWaveOutput();
    }
    void Pause()
    {
        if (PlayerState == psPlaying)
            PauseWaveOutput();
        else if (PlayerState == psPaused)
            RestartWaveOutput();
    }
    // The window's service tick as far as the engine goes: the second's work,
    // then whether the player must stop (with a box).
    void SecondTick()
    {
        uint32_t Ms;
        if (PlaybackSecondTick())
            WaveOutputPositionMs(Ms);
        CheckEnd();
    }
    void CheckEnd()
    {
        if (PlayerState == psStopped)
            return;
        const TPlaybackEnd End = CheckPlaybackEnd();
        if (!End.Stop)
            return;
        Stop();
        if (!End.Box.empty())
            Dialogs.MessageBox(End.Box, "Error!", TMsgIcon::Error);
    }

    // Presses Play and plays in real time: the output takes each moment's
    // sound as it passes, paced like a sound card, with the window's ticks,
    // until the player stops or Seconds pass. Returns the bytes the output
    // asked for and did not get before the reader had the music's end.
    int64_t PlayInRealTime(int Seconds)
    {
        // The output says at its opening that it is paced.
        Device->SetPacedByOwner(true);
        Play();
        auto Last = std::chrono::steady_clock::now();
        int64_t Short = 0;
        for (int Tick = 0; PlayerState != psStopped && Tick < Seconds * 20; ++Tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto Ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Last).count();
            Last += std::chrono::milliseconds(Ms);
            Queue.Pump();
            if (Tick % 20 == 19)
                SecondTick();
            else
                CheckEnd();
            if (PlayerState == psPlaying) {
                const size_t Asked = size_t(Ms) * 1764 / 10 / 4 * 4;
                const size_t Taken = Device->Advance(static_cast<uint32_t>(Ms));
                if (!ReaderReachedDiscEnd() && Taken < Asked)
                    Short += int64_t(Asked - Taken);
            }
            Queue.Pump();
        }
        return Short;
    }

    // One second of the player. With KeepUp the test first wakes the reader
    // and waits until it has nothing more to read (a full ring, or the disc's
    // end), so that a fast drive never lets the ring run dry however loaded
    // the machine is; otherwise it waits WallMs of real time, in which a
    // throttled drive reads what it can. Then the tick, a second of sound, and
    // the notifications that follow.
    void RunSecond(bool KeepUp, int WallMs = 0)
    {
        if (KeepUp) {
            SignalReadEvent();
            WaitFor(
                [] {
                    return ReadBufferSize - BytesBuffered - 1 <= SectorsPerRead * CdSectorSize ||
                           ReaderReachedDiscEnd();
                },
                30000);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(WallMs));
        }
        Queue.Pump();
        SecondTick();
        Device->Advance(1000);
        Queue.Pump();
    }

    // Waits up to TimeoutMs for Condition, pumping the main queue meanwhile.
    template <typename TCondition>
    bool WaitFor(TCondition Condition, int TimeoutMs = 5000)
    {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (!Condition()) {
            if (std::chrono::steady_clock::now() >= Deadline)
                return false;
            Queue.Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    TManualMainQueue Queue;
    TDialogRecorder Dialogs;
    std::shared_ptr<TCaptureWaveDevice> Device = std::make_shared<TCaptureWaveDevice>();
};
