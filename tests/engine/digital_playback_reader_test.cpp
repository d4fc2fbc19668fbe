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
#include <new>
#include <thread>

#include "engine/scsi_access.h"
#include "tests/engine/digital_playback_support.h"
#include "tests/engine/playback_disc.h"
#include "tests/support/gap_check.h"

namespace {

constexpr int DiscSeconds = 80;

class Playback : public EngineFixture {
protected:
    static void SetUpTestSuite()
    {
        TPlaybackDisc Disc;
        ASSERT_TRUE(LoadPlaybackDisc(77, DiscSeconds, Disc));
        Cue = Disc.Cue;
        Image = std::move(Disc.Image);
        ASSERT_GT(Image.size(), 60u * BytesPerSecond);
    }
    static void TearDownTestSuite() { Image.clear(); }
    void TearDown() override
    {
        EngineFixture::TearDown();
        FinalizeAspi();
        unsetenv("TONVIK_VIRTUAL_DRIVES");
    }

    // A disc of random bytes, on which no stretch of audio repeats anywhere.
    // Like the demo disc it is written once per user and kept, through a
    // fresh file renamed into place.
    static const std::string& NoiseDisc()
    {
        static const std::string Path = [] {
            NoiseImage.resize(static_cast<size_t>(NoiseSeconds) * BytesPerSecond);
            uint64_t X = 0x243F6A8885A308D3ull;
            for (uint8_t& Byte : NoiseImage) {
                X ^= X << 13;
                X ^= X >> 7;
                X ^= X << 17;
                Byte = static_cast<uint8_t>(X >> 24);
            }
            const auto Base = std::filesystem::temp_directory_path();
            const auto File = Base / ("tonvik_noise_disc_" + std::to_string(::getuid()) + "_" +
                                      std::to_string(NoiseSeconds) + ".bin");
            if (!std::filesystem::exists(File)) {
                const auto Fresh = Base / ("tonvik_noise_disc_new_" + std::to_string(::getpid()) + ".bin");
                std::ofstream(Fresh, std::ios::binary)
                    .write(reinterpret_cast<const char*>(NoiseImage.data()),
                           static_cast<std::streamsize>(NoiseImage.size()));
                std::error_code Ignored;
                std::filesystem::rename(Fresh, File, Ignored);
                std::filesystem::remove(Fresh, Ignored);
            }
            return File.string();
        }();
        return Path;
    }

    // Lists the demo disc (or Disc) as the only drive, with Options after "?",
    // and selects it.
    void UseDrive(const std::string& Options, const std::string& Disc = "")
    {
        // A stopped player's reader may still be giving the old drive its
        // speed back: the drives change only once it has ended.
        ASSERT_TRUE(EndReadingThread(10000));
        FinalizeAspi();
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        setenv("TONVIK_VIRTUAL_DRIVES",
               ((Disc.empty() ? Cue : Disc) + (Options.empty() ? "" : "?" + Options)).c_str(), 1);
        InitializeAspi();
        ASSERT_EQ(CdDeviceCount, 1) << AspiLastError();
        SelectCdDevice(CdDeviceList[0].Host, CdDeviceList[0].Target, CdDeviceList[0].Lun);
    }

    // True when the capture is the image from an even offset in [Low, High]
    // to within Slack bytes of the image's end, unbroken. A drive that starts
    // its first read early returns silence before the first sector, one that
    // starts its last read late silence after the last; that silence may come
    // first or follow, nothing else.
    static ::testing::AssertionResult IsOneStretchToTheEnd(const std::vector<uint8_t>& Played,
                                                           const std::vector<uint8_t>& Disc, int64_t Low,
                                                           int64_t High, int64_t Slack)
    {
        int64_t Start = 0;
        const ::testing::AssertionResult Stretch = IsOneStretch(Disc, Played, Low, High, Start);
        if (!Stretch)
            return Stretch;
        const int64_t End = Start + static_cast<int64_t>(Played.size());
        const int64_t Size = static_cast<int64_t>(Disc.size());
        if (End < Size - Slack || End > Size + Slack)
            return ::testing::AssertionFailure() << "the capture ends at image byte " << End << ", the image at " << Size;
        return ::testing::AssertionSuccess();
    }

    static inline std::string Cue;
    static inline std::vector<uint8_t> Image;
    static constexpr int NoiseSeconds = 30;
    static inline std::vector<uint8_t> NoiseImage;
};

struct TDriveCase {
    const char* Name;
    const char* Options;
    int JitterMin, JitterMax;
    int WallMsPerSecond; // 0: the drive keeps up
    bool Noise;          // the disc of random bytes instead of the demo disc
};

class PlaybackEndToEnd : public Playback, public ::testing::WithParamInterface<TDriveCase> {};

TEST_P(PlaybackEndToEnd, TheCaptureIsTheWholeDiscUnbrokenAndThePlayerStopsAtItsEnd)
{
    const TDriveCase& Case = GetParam();
    UseDrive(Case.Options, Case.Noise ? NoiseDisc() : "");
    const std::vector<uint8_t>& Disc = Case.Noise ? NoiseImage : Image;
    const uint64_t FailedSearches = ReaderStatistics.FailedSearches;
    const uint64_t Searches = ReaderStatistics.Searches;
    const uint64_t FailedReads = ReaderStatistics.FailedReads;
    const uint64_t Gaps = ReaderStatistics.Gaps;
    Play();
    ASSERT_EQ(PlayerState, psBuffering);
    // A drive that keeps up plays the disc in about its length; a slow one
    // lets the output run dry now and then, so it gets many more seconds.
    const int Limit = static_cast<int>(Disc.size() / BytesPerSecond) * (Case.WallMsPerSecond == 0 ? 1 : 4) + 20;
    int Seconds = 0;
    while (PlayerState != psStopped && Seconds++ < Limit)
        RunSecond(Case.WallMsPerSecond == 0, Case.WallMsPerSecond);
    EXPECT_EQ(PlayerState, psStopped) << "the player plays on after the disc's end";
    EXPECT_FALSE(WaveOutput) << "the output is closed as Stop closes it";
    EXPECT_TRUE(Dialogs.Boxes.empty());

    // The first read starts at sector 0 and is played whole; a drive that
    // started early by j bytes puts j bytes of silence before the disc. The
    // last read ends as far from the disc's end as that read's jitter.
    const auto Played = Device->Captured();
    EXPECT_TRUE(IsOneStretchToTheEnd(Played, Disc, -Case.JitterMax, -Case.JitterMin,
                                     std::max(std::abs(Case.JitterMin), std::abs(Case.JitterMax)) + 4));
    EXPECT_GT(ReaderStatistics.Searches - Searches, 20u);
    EXPECT_EQ(ReaderStatistics.FailedSearches - FailedSearches, 0u);
    EXPECT_EQ(SyncState, -1);
    // Reads that fail now and then are tried again: nothing is concealed.
    EXPECT_EQ(ReaderStatistics.Gaps - Gaps, 0u);
    // Knowing where the disc ends, the reader never asked for a sector past it.
    if (std::string(Case.Options).find("fail=") == std::string::npos) {
        EXPECT_EQ(ReaderStatistics.FailedReads - FailedReads, 0u);
    }
    EXPECT_EQ(VirtualReadsPastEnd(), 0u);
}

// Jitter is safe while successive reads differ by -9408 .. 11752 bytes (a read
// that starts up to 9408 bytes later than the one before joins on the late
// side of the search), which any range at most 9408 bytes wide guarantees.
INSTANTIATE_TEST_SUITE_P(
    Drives, PlaybackEndToEnd,
    ::testing::Values(
        // On the demo disc's music and on the disc of noise alike.
        TDriveCase{"LateByUpTo6", "jitter=-6..0&seed=1", -6, 0, 0, false},
        TDriveCase{"LateByUpTo6Noise", "jitter=-6..0&seed=1", -6, 0, 0, true},
        TDriveCase{"EitherWayBy400", "jitter=-400..400&seed=7", -400, 400, 0, false},
        TDriveCase{"EitherWayBy400Noise", "jitter=-400..400&seed=7", -400, 400, 0, true},
        TDriveCase{"EitherWayBy2000", "jitter=-2000..2000&seed=8", -2000, 2000, 0, false},
        TDriveCase{"EitherWayBy2000Noise", "jitter=-2000..2000&seed=8", -2000, 2000, 0, true},
        TDriveCase{"EarlyBy4000FailingReads", "jitter=0..4000&fail=0.1&seed=10", 0, 4000, 0, false},
        TDriveCase{"EarlyBy4000FailingReadsNoise", "jitter=0..4000&fail=0.1&seed=10", 0, 4000, 0, true},
        TDriveCase{"SlowerThanRealTime", "speed=20&jitter=-400..400&seed=5", -400, 400, 20, false},
        TDriveCase{"SlowerThanRealTimeNoise", "speed=20&jitter=-400..400&seed=5", -400, 400, 20, true},
        // Reads that fail often, on drives that jitter, keep a steady offset,
        // or are slower than the output: the output waits, nothing is lost.
        TDriveCase{"EitherWayBy4000FailingReads", "jitter=-4000..4000&fail=0.1&seed=12", -4000, 4000, 0, false},
        TDriveCase{"SteadyOftenFailingReads", "jitter=2..2&fail=0.3&seed=13", 2, 2, 0, false},
        TDriveCase{"SlowerThanTheOutputFailingReads", "speed=20&fail=0.2&jitter=-6..2000&seed=14", -6, 2000, 20,
                   false},
        // The edges of what the search follows.
        TDriveCase{"Exact", "", 0, 0, 0, false},
        TDriveCase{"EarlyByUpTo11752", "jitter=11746..11752&seed=3", 11746, 11752, 0, false},
        TDriveCase{"LateByUpTo9408", "jitter=-9408..0&seed=9", -9408, 0, 0, true}),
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

TEST_F(Playback, ADiscOfWhichNothingCanBeReadStopsThePlayerWithABoxWithoutSpinning)
{
    UnreadableGiveUpMs = 3000;
    UseDrive("fail=1");
    const auto Failed = ReaderStatistics.FailedReads.load();
    Play();
    ASSERT_TRUE(WaitFor([&] { return ReaderStatistics.FailedReads.load() > Failed + 5; }));
    // The tries go on, but with pauses: a second holds a few dozen of them
    // at most, not the many thousands a loop without pauses makes.
    const auto Before = ReaderStatistics.FailedReads.load();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto InOneSecond = ReaderStatistics.FailedReads.load() - Before;
    EXPECT_GE(InOneSecond, 3u);
    EXPECT_LE(InOneSecond, 40u);
    TReadingThread* Reader = ReadingThread.get();
    for (int Second = 0; Second < 20 && PlayerState != psStopped; ++Second)
        RunSecond(false, 1000);
    EXPECT_EQ(PlayerState, psStopped);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The disc cannot be read.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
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
    EXPECT_TRUE(IsOneStretch(Image, Device->Captured(), 0, 0, Start));
}

TEST_F(Playback, ANewPlaybackStartsWherePlaySaysWhateverTheSharedSectorHolds)
{
    // The reader before may store its next sector after Play has set it (it
    // was preempted between its append and the store): the new playback
    // still starts at the disc's start.
    UseDrive("");
    ResetBufferCounters();
    ASSERT_TRUE(OpenWaveOutput());
    PlayerState = psBuffering;
    NextSector = 22;
    StartReadingThread(DiscStartSector);
    for (int Second = 0; Second < 4; ++Second)
        RunSecond(true);
    EXPECT_EQ(PlayerState, psPlaying);
    int64_t Start = 0;
    EXPECT_TRUE(IsOneStretch(Image, Device->Captured(), 0, 0, Start));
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
    EXPECT_EQ(std::memcmp(ReadBuffer, &Image[0], SectorsPerRead * CdSectorSize), 0);
    Stop();
    ASSERT_TRUE(ReadingThread->WaitForEnd(3000));
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= Threads; }, 3000))
        << ThreadCount() - Threads << " reader thread(s) still hang in a read";
}

TEST_F(Playback, AWriteRefusedWhenQueueingStopsThePlayerWithTheDevicesText)
{
    UseDrive("");
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > PrebufferSeconds * BytesPerSecond; }));
    Device->SetFailWrites(true, "The card fell out.");
    TReadingThread* Reader = ReadingThread.get();
    SecondTick();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_FALSE(WaveOutput);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The card fell out.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Reader->WaitForEnd(5000));
    Device->SetFailWrites(false);
}

TEST_F(Playback, ARefillRefusedMidwayStopsThePlayerAndNoBytesStayCountedAsQueued)
{
    UseDrive("");
    Play();
    for (int Second = 0; Second < 6; ++Second)
        RunSecond(true);
    ASSERT_EQ(PlayerState, psPlaying);
    ASSERT_GE(WaveBlockCount, 3);
    const size_t Before = Device->Captured().size();

    // The device refuses the refill of the next block that finishes: the
    // player plays out what it has queued (blocks may run to the ring's end,
    // up to 20 s) and refills nothing more.
    Device->SetFailWrites(true, "The sound server refused the block.");
    for (int Step = 0; Step < 60 && WaveBlockCount > 1; ++Step) {
        // The reader keeps the ring full, so a finished block has audio to be refilled with.
        SignalReadEvent();
        WaitFor([] { return ReadBufferSize - BytesBuffered - 1 <= SectorsPerRead * CdSectorSize; }, 30000);
        Device->Advance(500);
        Queue.Pump();
        EXPECT_GE(BytesBuffered, 0);
        EXPECT_LE(BytesQueued, BytesBuffered);
        EXPECT_EQ(PlayerState, psPlaying) << "the window stops it on its next tick, not the output";
    }
    // Only the refused header is left, and none of its bytes count as queued.
    EXPECT_EQ(WaveBlockCount, 1);
    EXPECT_EQ(BytesQueued, 0);
    EXPECT_GT(Device->Captured().size(), Before);
    SecondTick();
    EXPECT_EQ(PlayerState, psStopped);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The sound server refused the block.");
    Device->SetFailWrites(false);
    int64_t Start = 0;
    EXPECT_TRUE(IsOneStretch(Image, Device->Captured(), 0, 0, Start)) << "what was played is still the disc";
}

TEST_F(Playback, AVanishedDeviceStopsThePlayerWithABoxAndPlayFindsADeviceAgain)
{
    UseDrive("");
    Play();
    for (int Second = 0; Second < 4; ++Second)
        RunSecond(true);
    ASSERT_EQ(PlayerState, psPlaying);
    Device->Vanish();
    const size_t Before = Device->Captured().size();
    RunSecond(true);
    EXPECT_EQ(Device->Captured().size(), Before) << "a vanished device takes nothing";
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_FALSE(WaveOutput);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_NE(Dialogs.Boxes[0].Text.find("sound device has gone away"), std::string::npos) << Dialogs.Boxes[0].Text;
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");

    // Play opens whatever device there is now and plays from the first sector again.
    Play();
    ASSERT_EQ(PlayerState, psBuffering);
    for (int Second = 0; Second < 5; ++Second)
        RunSecond(true);
    EXPECT_EQ(PlayerState, psPlaying);
    EXPECT_GT(Device->Captured().size(), Before + BytesPerSecond);
    EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

TEST_F(Playback, ADiscShorterThanThePrebufferPlaysAndStops)
{
    // One second of noise: the ring never holds the two seconds the output
    // waits for, so the end of the disc starts the output.
    const auto File = std::filesystem::temp_directory_path() / ("tonvik_short_" + std::to_string(getpid()) + ".bin");
    NoiseDisc();
    std::vector<uint8_t> Short(NoiseImage.begin(), NoiseImage.begin() + 75 * CdSectorSize);
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char*>(Short.data()), static_cast<std::streamsize>(Short.size()));
    UseDrive("", File.string());
    Play();
    for (int Second = 0; Second < 10 && PlayerState != psStopped; ++Second)
        RunSecond(true);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_TRUE(IsOneStretchToTheEnd(Device->Captured(), Short, 0, 0, 4));
    EXPECT_EQ(VirtualReadsPastEnd(), 0u);
    std::filesystem::remove(File);
}


// Where the player sets an end before the music's, the reader stops there:
// the output plays the disc up to that sector and not one sample past it,
// and the player stops as at the disc's end. An end moved on before the
// reader gets there is read on to; one moved on after it stopped wakes it to
// read on from where it stopped, and the sound follows without a gap.
TEST_F(Playback, TheReaderStopsAtTheEndThePlayerSetsAndReadsOnWhenItMovesInTime)
{
    constexpr int32_t SectorsPerSecond = 75;
    // At 8x the reader takes more than half a second for five seconds of the
    // disc: the end moved at once comes long before the reader gets there.
    UseDrive("speed=8");
    const auto PlayUntil = [&](int32_t End, int32_t MovedTo) {
        const size_t Before = Device->Captured().size();
        ResetBufferCounters();
        ASSERT_TRUE(OpenWaveOutput());
        PlayerState = psBuffering;
        StartReadingThread(DiscStartSector, false, End);
        if (MovedTo != End) {
            SetReaderEnd(MovedTo);
        }
        for (int Second = 0; Second < 30 && PlayerState != psStopped; ++Second)
            RunSecond(true);
        EXPECT_EQ(PlayerState, psStopped);
        const std::vector<uint8_t> Part(Image.begin(), Image.begin() + int64_t(MovedTo) * CdSectorSize);
        const std::vector<uint8_t> Captured = Device->Captured();
        EXPECT_TRUE(IsOneStretchToTheEnd(std::vector<uint8_t>(Captured.begin() + long(Before), Captured.end()), Part,
                                         0, 0, 0))
            << "end at sector " << MovedTo;
    };
    PlayUntil(5 * SectorsPerSecond, 5 * SectorsPerSecond);
    PlayUntil(5 * SectorsPerSecond, 7 * SectorsPerSecond);

    // Stopped at its end, the reader reads on when the end moves on.
    const size_t Before = Device->Captured().size();
    ResetBufferCounters();
    ASSERT_TRUE(OpenWaveOutput());
    PlayerState = psBuffering;
    StartReadingThread(DiscStartSector, false, SectorsPerSecond);
    ASSERT_TRUE(WaitFor([] { return ReaderReachedDiscEnd(); }, 10000));
    SetReaderEnd(3 * SectorsPerSecond);
    for (int Second = 0; Second < 30 && PlayerState != psStopped; ++Second)
        RunSecond(true);
    EXPECT_EQ(PlayerState, psStopped);
    const std::vector<uint8_t> Captured = Device->Captured();
    EXPECT_TRUE(IsOneStretchToTheEnd(std::vector<uint8_t>(Captured.begin() + long(Before), Captured.end()),
                                     std::vector<uint8_t>(Image.begin(), Image.begin() + 3 * SectorsPerSecond * CdSectorSize),
                                     0, 0, 0));
}

// Writes Bytes as a bare disc image (one track) named Name in the temporary
// folder, for this process; returns its path.
std::string WriteBareDisc(const std::string& Name, const std::vector<uint8_t>& Bytes)
{
    const auto File = std::filesystem::temp_directory_path() / ("tonvik_" + Name + "_" + std::to_string(getpid()) + ".bin");
    std::ofstream(File, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    return File.string();
}

// The stretches [Begin, End) of Disc that are not digital silence, apart by
// at least a second of zeros.
std::vector<std::pair<int64_t, int64_t>> SoundStretches(const std::vector<uint8_t>& Disc)
{
    std::vector<std::pair<int64_t, int64_t>> Stretches;
    const int64_t Size = static_cast<int64_t>(Disc.size());
    for (int64_t At = 0; At < Size;) {
        while (At < Size && Disc[At] == 0)
            ++At;
        if (At == Size)
            break;
        int64_t End = At, Zeros = 0;
        for (int64_t i = At; i < Size && Zeros < BytesPerSecond; ++i) {
            Zeros = Disc[i] == 0 ? Zeros + 1 : 0;
            if (Disc[i] != 0)
                End = i + 1;
        }
        Stretches.emplace_back(At, End);
        At = End;
    }
    return Stretches;
}

// Whether Played is Disc with every stretch of sound bit-exact and nothing
// but zeros between them, where the first read started between Low and High
// bytes into the disc (negative: early) and each silence's length is kept to
// within Spread bytes: a drive whose every read starts somewhere else leaves
// nothing in digital silence to tell where it stands. With Spread 0 that is
// the whole disc, bit-exact, of its own length.
::testing::AssertionResult SilencesKeptWithin(const std::vector<uint8_t>& Disc, const std::vector<uint8_t>& Played,
                                              int64_t Low, int64_t High, int64_t Spread)
{
    const auto Stretches = SoundStretches(Disc);
    if (Stretches.empty())
        return ::testing::AssertionFailure() << "a disc without sound";
    // Played[i] is Disc[i + Shift]; the shift may change by Spread in a silence.
    int64_t Shift = 0, PlayedAt = 0;
    const int64_t Size = static_cast<int64_t>(Played.size());
    for (size_t k = 0; k < Stretches.size(); ++k) {
        const auto [Begin, End] = Stretches[k];
        const int64_t From = k == 0 ? Low : Shift - Spread, To = k == 0 ? High : Shift + Spread;
        // A first read that starts late leaves out the disc's first bytes,
        // one that starts early its last.
        const bool First = k == 0, Last = k + 1 == Stretches.size();
        bool Found = false;
        for (int64_t Try = From; Try <= To && !Found; Try += 2) {
            const int64_t At = Begin - Try;
            const int64_t Cut = First ? std::max<int64_t>(0, -At) : 0;
            const int64_t Length = Last ? std::min(End - Begin - Cut, Size - At - Cut) : End - Begin - Cut;
            Found = At + Cut >= PlayedAt && Length > 0 && At + Cut + Length <= Size &&
                    End - Begin - Cut - Length <= std::max<int64_t>(0, -Try) &&
                    std::memcmp(&Played[At + Cut], &Disc[Begin + Cut], static_cast<size_t>(Length)) == 0;
            if (Found)
                Shift = Try;
        }
        if (!Found)
            return ::testing::AssertionFailure() << "the sound at disc byte " << Begin << " is not played where it belongs";
        for (int64_t i = PlayedAt; i < Begin - Shift; ++i)
            if (Played[i] != 0)
                return ::testing::AssertionFailure() << "sound in the silence before disc byte " << Begin;
        PlayedAt = End - Shift;
    }
    for (int64_t i = PlayedAt; i < Size; ++i)
        if (Played[i] != 0)
            return ::testing::AssertionFailure() << "sound after the disc's last sound";
    const int64_t Length = Size + Shift - static_cast<int64_t>(Disc.size());
    if (std::llabs(Length) > Spread + std::max(std::llabs(Low), std::llabs(High)))
        return ::testing::AssertionFailure() << "the playback's end is " << Length << " bytes off the disc's";
    return ::testing::AssertionSuccess();
}

TEST_F(Playback, DigitalSilenceKeepsItsLengthOnEveryDrive)
{
    // Tracks parted by two seconds of zeros and a track hidden after thirty,
    // and a disc whose sound ends after 53 sectors, silence following to its
    // end. On a drive whose reads start where they are asked or at a steady
    // offset, each plays bit-exact to its last byte.
    const auto Music = [](int From, int Seconds) {
        return std::vector<uint8_t>(Image.begin() + int64_t(From) * BytesPerSecond,
                                    Image.begin() + int64_t(From + Seconds) * BytesPerSecond);
    };
    std::vector<uint8_t> Album;
    for (const auto& Part : {Music(0, 6), std::vector<uint8_t>(2 * BytesPerSecond), Music(10, 6),
                             std::vector<uint8_t>(2 * BytesPerSecond), Music(20, 3),
                             std::vector<uint8_t>(30 * BytesPerSecond), Music(30, 4)})
        Album.insert(Album.end(), Part.begin(), Part.end());
    std::vector<uint8_t> Ending = Music(40, 1);
    Ending.resize(53 * CdSectorSize);
    Ending.resize(303 * CdSectorSize, 0);
    const std::pair<std::string, const std::vector<uint8_t>*> Discs[] = {
        {WriteBareDisc("album", Album), &Album}, {WriteBareDisc("ending", Ending), &Ending}};
    struct TCase {
        const char* Options;
        int JitterMin, JitterMax;
    };
    for (const TCase& Case : {TCase{"", 0, 0}, TCase{"jitter=400..400", 400, 400},
                              TCase{"jitter=-2000..-2000", -2000, -2000}, TCase{"jitter=-400..400&seed=5", -400, 400}})
        for (const auto& [Path, Disc] : Discs) {
            SCOPED_TRACE(testing::Message() << Path << "?" << Case.Options);
            UseDrive(Case.Options, Path);
            const size_t Before = Device->Captured().size();
            const uint64_t FailedSearches = ReaderStatistics.FailedSearches;
            Play();
            for (int Second = 0; Second < 80 && PlayerState != psStopped; ++Second)
                RunSecond(true);
            ASSERT_EQ(PlayerState, psStopped);
            const auto All = Device->Captured();
            const std::vector<uint8_t> Played(All.begin() + int64_t(Before), All.end());
            EXPECT_TRUE(SilencesKeptWithin(*Disc, Played, -Case.JitterMax, -Case.JitterMin,
                                           Case.JitterMax - Case.JitterMin));
            EXPECT_EQ(ReaderStatistics.FailedSearches, FailedSearches) << "the lamp counts no join in silence as missed";
        }
    for (const auto& Disc : Discs)
        std::filesystem::remove(Disc.first);
}

TEST_F(Playback, AnAttentionMidwayIsReadAgainAndADriveThatKeepsSayingOneIsGivenUp)
{
    // The drive reset (06/29/00) in the middle of the disc: read again, nothing lost.
    UseDrive("attention=29/00@1000..1000");
    const uint64_t Gaps = ReaderStatistics.Gaps;
    Play();
    for (int Second = 0; Second < DiscSeconds + 10 && PlayerState != psStopped; ++Second)
        RunSecond(true);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(IsOneStretchToTheEnd(Device->Captured(), Image, 0, 0, 4));
    EXPECT_EQ(ReaderStatistics.Gaps, Gaps);

    // A drive that answers every command with one is not played for ever in silence.
    UnreadableGiveUpMs = 1500;
    UseDrive("attention=2A/01");
    Play();
    for (int Second = 0; Second < 20 && PlayerState != psStopped; ++Second)
        RunSecond(false, 500);
    EXPECT_EQ(PlayerState, psStopped);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The disc cannot be read.");
}

TEST_F(Playback, InRealTimeADriveBarelyFasterThanTheMusicTriesFailingReadsAgainWithoutAGap)
{
    // Right after Play the ring holds little; a read that fails in no more
    // time than one that succeeds is read again, however little is left.
    const std::vector<uint8_t> Disc(Image.begin(), Image.begin() + 8 * BytesPerSecond);
    const std::string Path = WriteBareDisc("barely", Disc);
    UseDrive("speed=1.5&fail=0.3&seed=21", Path);
    QuietReadSpeed = 706;
    const uint64_t Gaps = ReaderStatistics.Gaps;
    PlayInRealTime(40);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(ReaderStatistics.Gaps, Gaps);
    EXPECT_TRUE(IsOneStretchToTheEnd(Device->Captured(), Disc, 0, 0, 4));
    std::filesystem::remove(Path);
}

TEST_F(Playback, InRealTimeABadSpotMetSoonAfterPlayCostsOnlyItsOwnSectorsWithoutRunningDry)
{
    // Ten bad sectors met soon after Play on a drive at 4x, while the ring
    // holds only a few seconds: exactly those ten become silence between
    // fades, every sector around them is heard, and the output never waits.
    struct TCase {
        const char* Name;
        int32_t Bad;    // the first of the ten
        int BadTimeMs;  // how long each failing read takes
    };
    const TCase Cases[] = {
        {"ThreeSecondsInFailingIn300Ms", 225, 300},
        {"TenSecondsInFailingIn500Ms", 730, 500},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BadEnd = Case.Bad + 10;
        const std::vector<uint8_t> Disc(Image.begin(), Image.begin() + int64_t(BadEnd + 4 * 75) * CdSectorSize);
        const std::string Path = WriteBareDisc("spot", Disc);
        UseDrive("speed=4&bad=" + std::to_string(Case.Bad) + ".." + std::to_string(BadEnd - 1) +
                     "&badtime=" + std::to_string(Case.BadTimeMs),
                 Path);
        QuietReadSpeed = 706;
        const uint64_t Concealed = ReaderStatistics.SectorsConcealed;
        const size_t Before = Device->Captured().size();
        EXPECT_EQ(PlayInRealTime(40), 0) << "the output ran dry";
        EXPECT_EQ(PlayerState, psStopped);
        EXPECT_TRUE(Dialogs.Boxes.empty());
        EXPECT_EQ(ReaderStatistics.SectorsConcealed - Concealed, 10u) << "sectors given up to the gap";
        const auto All = Device->Captured();
        const std::string Why = CheckDiscAroundGap(Disc, std::vector<uint8_t>(All.begin() + int64_t(Before), All.end()),
                                                   TGapCheck{Case.Bad, BadEnd, 0, 0, 0, FadeFrames * 4});
        EXPECT_TRUE(Why.empty()) << Why;
        std::filesystem::remove(Path);
    }
}

TEST_F(Playback, ANotReadyWhileNarrowingShortOfSoundGoesOnAfterTheSilenceAlreadyPutIn)
{
    // A ring of under three seconds keeps the reader short of sound at the
    // bad spot; the drive says it is not ready at a probe beyond it, after
    // silence has gone in for the first bad sectors. The reading goes on
    // after that silence: nothing repeated, no silence twice.
    ASSERT_TRUE(EndReadingThread(10000));
    AllocateReadBuffer(480000);
    const std::vector<uint8_t> Disc(Image.begin(), Image.begin() + 8 * BytesPerSecond);
    const std::string Path = WriteBareDisc("notready", Disc);
    UseDrive("speed=4&bad=300..374&badtime=400&notready=376..450", Path);
    PlayInRealTime(60);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    // Short of sound the reader may give up readable sectors after the bad ones.
    const std::string Why = CheckDiscAroundGap(Disc, Device->Captured(), TGapCheck{300, 375, 0, 0, 75, FadeFrames * 4});
    EXPECT_TRUE(Why.empty()) << Why;
    std::filesystem::remove(Path);
}

// Posts nothing: every post fails as a full memory would make it fail.
class TFailingPoster : public TMainThreadPoster {
public:
    void Post(std::function<void()>) override { throw std::bad_alloc(); }
};

TEST_F(Playback, AnErrorEscapingTheReaderStopsThePlayerWithABoxNamingIt)
{
    // Without a ring the append fails and its box is posted to the window; the
    // post itself fails. The reader ends, the player stops and says why; the
    // program goes on.
    UseDrive("");
    TFailingPoster Failing;
    uint8_t* Ring = ReadBuffer;
    ReadBuffer = nullptr;
    SetMainThreadPoster(&Failing);
    Play();
    ASSERT_TRUE(ReadingThread);
    const bool Ended = ReadingThread->WaitForEnd(10000);
    SetMainThreadPoster(&Queue);
    ReadBuffer = Ring;
    EXPECT_TRUE(Ended);
    SecondTick();
    EXPECT_EQ(PlayerState, psStopped);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "Reading the disc failed: std::bad_alloc.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    // The next playback reads as usual.
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > 0; }, 10000));
    Stop();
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
    EXPECT_TRUE(IsOneStretch(Image, Device->Captured(), 0, 0, Start));
}

} // namespace
