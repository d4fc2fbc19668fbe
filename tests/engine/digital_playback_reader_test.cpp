// Tests of the reading thread and of whole playbacks: virtual drives with
// jitter, failures and throttling, through the real engine into the capture
// device, compared byte for byte with the disc image.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/scsi_access.h"
#include "tests/engine/digital_playback_support.h"
#include "tools/demo_disc.h"

namespace {

constexpr int DiscSeconds = 80;

class Playback : public EngineFixture {
protected:
    static void SetUpTestSuite()
    {
        // Every test runs in a process of its own under CTest, and making the
        // disc is the slow part under the sanitizers, so the disc is made once
        // per user and seed and kept: written to a fresh folder and renamed
        // into place, so that parallel tests never see half a disc.
        const auto Base = std::filesystem::temp_directory_path();
        Folder = Base / ("tonvik_playback_disc_" + std::to_string(::getuid()) + "_77_" + std::to_string(DiscSeconds));
        if (!std::filesystem::exists(Folder / "demo.cue")) {
            const auto Fresh = Base / ("tonvik_playback_disc_new_" + std::to_string(::getpid()));
            std::string Made, Error;
            ASSERT_TRUE(WriteDemoDisc(Fresh.string(), 77, DiscSeconds, &Made, &Error)) << Error;
            std::error_code Ignored;
            std::filesystem::rename(Fresh, Folder, Ignored);
            std::filesystem::remove_all(Fresh, Ignored);
        }
        Cue = (Folder / "demo.cue").string();
        std::ifstream Bin(Folder / "demo.bin", std::ios::binary);
        Image.resize(std::filesystem::file_size(Folder / "demo.bin"));
        Bin.read(reinterpret_cast<char*>(Image.data()), static_cast<std::streamsize>(Image.size()));
        ASSERT_GT(Image.size(), 60u * BytesPerSecond);
    }
    static void TearDownTestSuite() { Image.clear(); }
    void TearDown() override
    {
        EngineFixture::TearDown();
        FinalizeAspi();
        unsetenv("TONVIK_VIRTUAL_DRIVES");
    }

    // Lists the demo disc as the only drive, with Options after "?", and selects it.
    void UseDrive(const std::string& Options)
    {
        FinalizeAspi();
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        setenv("TONVIK_VIRTUAL_DRIVES", (Cue + (Options.empty() ? "" : "?" + Options)).c_str(), 1);
        InitializeAspi();
        ASSERT_EQ(CdDeviceCount, 1) << AspiLastError();
        CurrentHost = CdDeviceList[0].Host;
        CurrentTarget = CdDeviceList[0].Target;
        CurrentLun = CdDeviceList[0].Lun;
    }

    // True when the capture is one unbroken stretch of the image that starts
    // at an even offset in [Low, High]; the offset found goes to Start.
    ::testing::AssertionResult IsOneStretch(const std::vector<uint8_t>& Played, int64_t Low, int64_t High,
                                            int64_t& Start)
    {
        if (Played.size() < 4096)
            return ::testing::AssertionFailure() << "only " << Played.size() << " bytes played";
        for (Start = Low; Start <= High; Start += 2) {
            if (Start + Played.size() > Image.size() || std::memcmp(&Image[Start], Played.data(), 4096) != 0)
                continue;
            if (std::memcmp(&Image[Start], Played.data(), Played.size()) == 0)
                return ::testing::AssertionSuccess();
            for (size_t i = 0; i < Played.size(); ++i)
                if (Image[Start + i] != Played[i])
                    return ::testing::AssertionFailure()
                           << "the capture leaves the image at byte " << i << " of " << Played.size()
                           << " (started at image byte " << Start << ")";
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the capture's start is not at image bytes " << Low << ".." << High;
    }

    static inline std::filesystem::path Folder;
    static inline std::string Cue;
    static inline std::vector<uint8_t> Image;
};

struct TDriveCase {
    const char* Name;
    const char* Options;
    int JitterMin, JitterMax;
    int WallMsPerSecond; // 0: the drive keeps up
    int Seconds;
};

class PlaybackEndToEnd : public Playback, public ::testing::WithParamInterface<TDriveCase> {};

TEST_P(PlaybackEndToEnd, TheCaptureIsOneUnbrokenStretchOfTheDisc)
{
    const TDriveCase& Case = GetParam();
    UseDrive(Case.Options);
    const uint64_t FailedSearches = ReaderStatistics.FailedSearches;
    const uint64_t Searches = ReaderStatistics.Searches;
    Play();
    ASSERT_EQ(PlayerState, psBuffering);
    for (int Second = 0; Second < Case.Seconds; ++Second)
        RunSecond(Case.WallMsPerSecond == 0, Case.WallMsPerSecond);
    EXPECT_EQ(PlayerState, psPlaying);
    Stop();

    // The first read starts at sector 0 and drops its first five sectors; a
    // drive that started early by j bytes puts the stretch j bytes earlier.
    int64_t Start = 0;
    const auto Played = Device->Captured();
    EXPECT_TRUE(IsOneStretch(Played, 11760 - Case.JitterMax, 11760 - Case.JitterMin, Start));
    EXPECT_GT(ReaderStatistics.Searches - Searches, 20u);
    EXPECT_EQ(ReaderStatistics.FailedSearches - FailedSearches, 0u);
    EXPECT_EQ(SyncState, -1);
    if (Case.WallMsPerSecond == 0)
        EXPECT_GE(Played.size(), static_cast<size_t>(Case.Seconds - 4) * BytesPerSecond);
    else
        EXPECT_LT(Played.size(), static_cast<size_t>(Case.Seconds - 4) * BytesPerSecond)
            << "the slow drive was meant to leave the output short of audio";
}

// Jitter is safe while successive reads differ by -9408 .. 11752 bytes (a read
// that starts up to 9408 bytes later than the one before joins on the late
// side of the search), which any range at most 9408 bytes wide guarantees.
INSTANTIATE_TEST_SUITE_P(
    Drives, PlaybackEndToEnd,
    ::testing::Values(TDriveCase{"Exact", "", 0, 0, 0, 50},
                      TDriveCase{"LateByUpTo6", "jitter=-6..0&seed=1", -6, 0, 0, 30},
                      TDriveCase{"EarlyBy1000", "jitter=1000..1006&seed=2", 1000, 1006, 0, 30},
                      TDriveCase{"EarlyByUpTo11752", "jitter=11746..11752&seed=3", 11746, 11752, 0, 30},
                      TDriveCase{"EitherWayBy400", "jitter=-400..400&seed=7", -400, 400, 0, 30},
                      TDriveCase{"EitherWayBy2000", "jitter=-2000..2000&seed=8", -2000, 2000, 0, 30},
                      TDriveCase{"LateByUpTo9408", "jitter=-9408..0&seed=9", -9408, 0, 0, 30},
                      TDriveCase{"FailingReads", "fail=0.05&jitter=0..6&seed=4", 0, 6, 0, 30},
                      TDriveCase{"SlowerThanRealTime", "speed=20&jitter=0..4&seed=5", 0, 4, 20, 40}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Playback, JitterBeyondTheSearchMarksSyncLost)
{
    // Reads that start up to 12000 bytes later (or earlier) than the one
    // before often fall outside the search, which follows 9408 bytes late
    // and 11752 early.
    UseDrive("jitter=-12000..0&seed=6");
    const uint64_t FailedSearches = ReaderStatistics.FailedSearches;
    Play();
    for (int Second = 0; Second < 5; ++Second)
        RunSecond(true);
    Stop();
    EXPECT_GT(ReaderStatistics.FailedSearches - FailedSearches, 0u);
    EXPECT_NE(SyncState, 0);
}

TEST_F(Playback, TheReaderFillsTheRingSleepsAndStopEndsItAtOnce)
{
    UseDrive("");
    Play();
    ASSERT_TRUE(WaitFor([] { return ReaderStatistics.Sleeps.load() > 0 && BytesBuffered >= 3464495; }));
    const auto Sleeps = ReaderStatistics.Sleeps.load();
    ASSERT_TRUE(WaitFor([&] { return ReaderStatistics.Sleeps.load() > Sleeps; }));
    const auto Reads = ReaderStatistics.Reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReaderStatistics.Reads.load(), Reads) << "a full ring is not read into";
    EXPECT_GT(ReadBufferSize - BytesBuffered - 1, 0);
    EXPECT_LE(ReadBufferSize - BytesBuffered - 1, 63504);

    // The reader sleeps for up to a second; Stop must end it well before.
    TReadingThread* Reader = ReadingThread.get();
    Stop();
    EXPECT_TRUE(Reader->WaitForEnd(500));
    EXPECT_EQ(NextSector, 0);
    EXPECT_EQ(BytesBuffered, 0);
    EXPECT_EQ(WritePos, 0);
    EXPECT_EQ(FillPos, 0);
}

TEST_F(Playback, ADriveThatFailsEveryReadKeepsTryingTheSameSectorWithoutSpinning)
{
    UseDrive("fail=1");
    const auto Failed = ReaderStatistics.FailedReads.load();
    Play();
    ASSERT_TRUE(WaitFor([&] { return ReaderStatistics.FailedReads.load() > Failed + 5; }));
    // The retries go on, but with pauses: a second holds a few dozen of them
    // at most, not the many thousands a retry loop without pauses makes.
    const auto Before = ReaderStatistics.FailedReads.load();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto InOneSecond = ReaderStatistics.FailedReads.load() - Before;
    EXPECT_GE(InOneSecond, 3u);
    EXPECT_LE(InOneSecond, 40u);
    EXPECT_EQ(NextSector, 0);
    EXPECT_EQ(BytesBuffered, 0);
    TReadingThread* Reader = ReadingThread.get();
    Stop();
    EXPECT_TRUE(Reader->WaitForEnd(2000));
}

TEST_F(Playback, PlayRightAfterStopStartsACleanPlaybackFromTheFirstSector)
{
    UseDrive("speed=200");
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > 400000; }));
    TReadingThread* Old = ReadingThread.get();
    Stop();
    Play(); // the old reader may still be inside a read
    EXPECT_NE(ReadingThread.get(), Old);
    EXPECT_EQ(PlayerState, psBuffering);
    for (int Second = 0; Second < 12; ++Second)
        RunSecond(false, 60);
    Stop();
    int64_t Start = 0;
    EXPECT_TRUE(IsOneStretch(Device->Captured(), 11760, 11760, Start));
}

// The threads of this process, counted by the kernel.
size_t ThreadCount()
{
    size_t Count = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++Count;
    return Count;
}

TEST_F(Playback, QuickPlayStopPlayStopPlayNeverLetsTwoReadersSendCommands)
{
    // A read of this drive takes 360 ms. The second reader waits for the
    // first; asked to end while waiting, it must go on waiting, or the third
    // reader would send its read while the first one's is still in the shared
    // request block (the first reader then never sees its own command end).
    UseDrive("speed=1");
    // A sanitizer may start a helper thread of its own with the first thread.
    std::thread([] {}).join();
    const size_t Threads = ThreadCount();
    Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Stop();
    Play();
    Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > 0; }, 5000));
    EXPECT_EQ(std::memcmp(ReadBuffer, &Image[11760], 51744), 0);
    Stop();
    ASSERT_TRUE(ReadingThread->WaitForEnd(3000));
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= Threads; }, 3000))
        << ThreadCount() - Threads << " reader thread(s) still hang in a read";
}

TEST_F(Playback, AFailedWriteAsksTheReaderToEndAndShowsTheText)
{
    UseDrive("");
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > PrebufferSeconds * BytesPerSecond; }));
    Device->SetFailWrites(true, "The card fell out.");
    SecondTick();
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The card fell out.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    ASSERT_TRUE(ReadingThread);
    EXPECT_TRUE(ReadingThread->Terminated());
    EXPECT_TRUE(ReadingThread->WaitForEnd(2000));
    Device->SetFailWrites(false);
}

TEST_F(Playback, PauseHoldsTheSoundWhileTheReaderFillsTheRing)
{
    UseDrive("");
    Play();
    for (int Second = 0; Second < 3; ++Second)
        RunSecond(true);
    ASSERT_EQ(PlayerState, psPlaying);
    Pause();
    EXPECT_EQ(PlayerState, psPaused);
    const size_t Before = Device->Captured().size();
    Device->Advance(3000);
    SecondTick(); // nothing happens while paused
    Queue.Pump();
    EXPECT_EQ(Device->Captured().size(), Before);
    Pause();
    EXPECT_EQ(PlayerState, psPlaying);
    for (int Second = 0; Second < 3; ++Second)
        RunSecond(true);
    Stop();
    int64_t Start = 0;
    EXPECT_TRUE(IsOneStretch(Device->Captured(), 11760, 11760, Start));
}

} // namespace
