// Tests of playbacks of every kind of disc and drive: data tracks and
// sessions, no disc, a drive spinning up, a disc taken out or changed, bad
// spots, the quiet reading speed and pre-emphasised tracks. Each plays through
// the real engine into the capture device, from a virtual drive and, where the
// drive's answers matter, also from a drive of the emulated machine (SG_IO).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/disc_lookup.h"
#include "engine/scsi_access.h"
#include "tests/engine/digital_playback_support.h"
#include "tests/engine/playback_disc.h"
#include "tests/engine/sox_reference.h"
#include "tests/platform/aspi/emulated_aspi.h"
#include "tests/support/gap_check.h"

namespace {

namespace fs = std::filesystem;

// One track of a disc made by a test: its type in the CUE sheet, its length,
// the pregap (INDEX 00) it holds before its INDEX 01, its flags, and whether a
// new session begins with it.
struct TTrack {
    const char* Type; // "AUDIO", "MODE1/2352"
    int32_t Sectors;
    int32_t Pregap = 0;
    const char* Flags = nullptr;
    int Session = 0; // a REM SESSION line before the track; 0: none
};

// A line of a virtual drive's command log.
struct TLogLine {
    int Operation = -1;
    int64_t Lba = -1, Count = -1, Speed = -1, Format = -1;
    bool Ok = false;
    std::string Sense;
};

std::vector<TLogLine> ReadLog(const fs::path& Path)
{
    std::vector<TLogLine> Lines;
    std::ifstream File(Path);
    for (std::string Text; std::getline(File, Text);) {
        std::istringstream Words(Text);
        TLogLine Line;
        std::string Word;
        Words >> std::hex >> Line.Operation >> std::dec;
        while (Words >> Word) {
            const auto Value = [&Word](const char* Key) { return std::stoll(Word.substr(std::strlen(Key))); };
            if (Word.rfind("lba=", 0) == 0)
                Line.Lba = Value("lba=");
            else if (Word.rfind("count=", 0) == 0)
                Line.Count = Value("count=");
            else if (Word.rfind("speed=", 0) == 0)
                Line.Speed = Value("speed=");
            else if (Word.rfind("format=", 0) == 0)
                Line.Format = Value("format=");
            else if (Word == "ok")
                Line.Ok = true;
            else if (Word.rfind("sense=", 0) == 0)
                Line.Sense = Word.substr(6);
        }
        Lines.push_back(Line);
    }
    return Lines;
}

std::string CueTime(int32_t Sectors)
{
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%02d:%02d:%02d", Sectors / 4500, Sectors / 75 % 60, Sectors % 75);
    return Text;
}

// How a test reaches its drive: as a virtual drive, or as a drive of the
// emulated machine through the SG_IO path.
enum class TPath { Virtual, Emulated };

class DiscPlayback : public EngineFixture, public ::testing::WithParamInterface<TPath> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadPlaybackDisc(77, 80, Music)); }
    static void TearDownTestSuite() { Music.Image.clear(); }
    void SetUp() override
    {
        EngineFixture::SetUp();
        std::string Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(Name.begin(), Name.end(), '/', '_');
        Folder = fs::temp_directory_path() / ("tonvik_discs_" + std::to_string(getpid()) + "_" + Name);
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        FinalizeAspi();
        Aspi.reset();
        unsetenv("TONVIK_VIRTUAL_DRIVES");
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }

    // Writes Name.cue with its own Name.bin: the tracks in order, audio from
    // the demo music (from its byte MusicFrom on), data tracks of noise.
    // Returns the image's bytes.
    std::vector<uint8_t> WriteDisc(const std::string& Name, const std::vector<TTrack>& Tracks, int64_t MusicFrom = 0)
    {
        std::vector<uint8_t> Image;
        std::ostringstream Cue;
        Cue << "FILE \"" << Name << ".bin\" BINARY\n";
        int32_t Sector = 0;
        int Number = 0;
        uint32_t Noise = 0x9E3779B9u;
        for (const TTrack& Track : Tracks) {
            if (Track.Session > 0)
                Cue << "REM SESSION " << (Track.Session < 10 ? "0" : "") << Track.Session << "\n";
            ++Number;
            Cue << "  TRACK " << (Number < 10 ? "0" : "") << Number << " " << Track.Type << "\n";
            if (Track.Flags != nullptr)
                Cue << "    FLAGS " << Track.Flags << "\n";
            if (Track.Pregap > 0)
                Cue << "    INDEX 00 " << CueTime(Sector) << "\n";
            Cue << "    INDEX 01 " << CueTime(Sector + Track.Pregap) << "\n";
            const size_t Bytes = size_t(Track.Sectors) * CdSectorSize;
            if (std::string(Track.Type) == "AUDIO") {
                const auto From = Music.Image.begin() + MusicFrom + int64_t(Image.size());
                Image.insert(Image.end(), From, From + int64_t(Bytes));
            } else {
                for (size_t i = 0; i < Bytes; ++i) {
                    Noise ^= Noise << 13, Noise ^= Noise >> 17, Noise ^= Noise << 5;
                    Image.push_back(static_cast<uint8_t>(Noise));
                }
            }
            Sector += Track.Sectors;
        }
        std::ofstream(Folder / (Name + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(Image.data()), static_cast<std::streamsize>(Image.size()));
        std::ofstream(Folder / (Name + ".cue")) << Cue.str();
        return Image;
    }
    fs::path CuePath(const std::string& Name) const { return Folder / (Name + ".cue"); }
    fs::path LogPath() const { return Folder / "drive.log"; }

    // Lists the drive whose disc is the file Disc, with Options after "?" and
    // the command log in LogPath(), on the test's path; selects it.
    void UseDrive(const fs::path& Disc, const std::string& Options = "")
    {
        const std::string Entry = Disc.string() + "?log=" + LogPath().string() + (Options.empty() ? "" : "&" + Options);
        // A stopped player's reader may still be giving the old drive its
        // speed back: the drives change only once it has ended.
        ASSERT_TRUE(EndReadingThread(10000));
        FinalizeAspi();
        if (GetParam() == TPath::Virtual) {
            setenv("TONVIK_REAL_DRIVES", "0", 1);
            setenv("TONVIK_VIRTUAL_DRIVES", Entry.c_str(), 1);
            InitializeAspi();
        } else {
            Aspi = std::make_unique<TEmulatedAspi>(EMULATED_ASPI);
            Aspi->AddDrive(1, 0, 0, 0, "sr0", Entry);
            setenv("TONVIK_REAL_DRIVES", "1", 1);
            unsetenv("TONVIK_VIRTUAL_DRIVES");
            InitializeAspiFrom(Aspi->Path());
        }
        ASSERT_EQ(CdDeviceCount, 1) << AspiLastError();
        SelectCdDevice(CdDeviceList[0].Host, CdDeviceList[0].Target, CdDeviceList[0].Lun);
    }

    // Play, then Seconds seconds of the player.
    void PlayFor(int Seconds)
    {
        Play();
        for (int Second = 0; Second < Seconds; ++Second)
            RunSecond(true);
    }
    // Whether the player plays, and what it played from byte From on is Disc
    // from its start.
    ::testing::AssertionResult PlaysFromTheStart(size_t From, const std::vector<uint8_t>& Disc) const
    {
        if (PlayerState != psPlaying)
            return ::testing::AssertionFailure() << "the player does not play";
        const auto Played = Device->Captured();
        if (Played.size() < From + BytesPerSecond)
            return ::testing::AssertionFailure() << "less than a second played";
        if (!std::equal(Played.begin() + int64_t(From), Played.end(), Disc.begin()))
            return ::testing::AssertionFailure() << "what was played is not the disc from its start";
        return ::testing::AssertionSuccess();
    }

    // Plays until the player stops by itself, for at most Seconds.
    void PlayToTheEnd(int Seconds)
    {
        Play();
        for (int Second = 0; Second < Seconds && PlayerState != psStopped; ++Second)
            RunSecond(true);
        EXPECT_EQ(PlayerState, psStopped) << "the player plays on after the music's end";
    }

    // Runs the window's ticks (without playing any sound) until the player
    // has stopped, for at most TimeoutMs; true when it has.
    bool TicksUntilStopped(int TimeoutMs)
    {
        return WaitFor(
            [this] {
                CheckEnd();
                return PlayerState == psStopped;
            },
            TimeoutMs);
    }

    // The reads of sectors the drive was sent, as ranges [Lba, Lba + Count).
    std::vector<TLogLine> Reads() const
    {
        std::vector<TLogLine> Result;
        for (const TLogLine& Line : ReadLog(LogPath()))
            if (Line.Operation == 0xBE)
                Result.push_back(Line);
        return Result;
    }

    static inline TPlaybackDisc Music;
    fs::path Folder;
    std::unique_ptr<TEmulatedAspi> Aspi;
};

INSTANTIATE_TEST_SUITE_P(Paths, DiscPlayback, ::testing::Values(TPath::Virtual, TPath::Emulated),
                         [](const auto& Info) { return Info.param == TPath::Virtual ? "Virtual" : "SgIo"; });

TEST_P(DiscPlayback, AnEnhancedCdPlaysItsMusicToTheEndAndNeverReadsTheDataSession)
{
    // Music in the first session; a data track opens the second.
    const auto Image = WriteDisc("extra", {{"AUDIO", 600, 0, nullptr, 1}, {"AUDIO", 500}, {"MODE1/2352", 300, 0, nullptr, 2}});
    const int32_t MusicEnd = 1100;
    UseDrive(CuePath("extra"), "jitter=-6..0&seed=3");
    PlayToTheEnd(40);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    const std::vector<uint8_t> MusicBytes(Image.begin(), Image.begin() + MusicEnd * CdSectorSize);
    int64_t Start = 0;
    const auto Played = Device->Captured();
    EXPECT_TRUE(IsOneStretch(MusicBytes, Played, 0, 6, Start));
    EXPECT_NEAR(static_cast<double>(Start + int64_t(Played.size())), MusicEnd * CdSectorSize, 8);
    for (const TLogLine& Read : Reads()) {
        EXPECT_GE(Read.Lba, 0);
        EXPECT_LE(Read.Lba + Read.Count, MusicEnd) << "a read of the gap or of the data session";
        EXPECT_TRUE(Read.Ok) << Read.Lba << " " << Read.Sense;
    }
}

// A device in front of a sound server: it holds sound it has taken and not
// yet played out, as much as a test says.
class THoldingDevice : public TCaptureWaveDevice {
public:
    uint64_t Unheard() const override { return Holding.load(); }
    std::atomic<uint64_t> Holding{0};
};

TEST_P(DiscPlayback, TheMusicEndsWhenItsLastSoundIsHeardNotWhenTheDeviceHasTakenIt)
{
    WriteDisc("short", {{"AUDIO", 300}});
    UseDrive(CuePath("short"));
    auto Held = std::make_shared<THoldingDevice>();
    Device = Held;
    InjectWaveDevice(Device);
    Held->Holding = BytesPerSecond;
    Play();
    // A reader quicker than the first second may have read the whole disc
    // before anything is queued: the player must have begun to play.
    for (int Second = 0;
         Second < 20 && !(PlayerState == psPlaying && ReaderReachedDiscEnd() && WaveBlockCount == 0); ++Second)
        RunSecond(true);
    ASSERT_EQ(WaveBlockCount, 0) << "the device has not taken the whole disc";
    EXPECT_EQ(Device->Captured().size(), size_t(300 * CdSectorSize));
    for (int Tick = 0; Tick < 5; ++Tick)
        CheckEnd();
    EXPECT_EQ(PlayerState, psPlaying) << "the player stopped while its last second was still to be heard";
    uint32_t Ms = 0;
    ASSERT_TRUE(WaveOutputPositionMs(Ms));
    EXPECT_EQ(Ms, 3000u) << "the position is the sound heard";

    Held->Holding = 0;
    CheckEnd();
    CheckEnd();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_P(DiscPlayback, AMixedModeDiscPlaysFromItsFirstAudioTrackToTheEnd)
{
    // A data track 1, then music: a track with a pregap, another track.
    const auto Image = WriteDisc("mixed", {{"MODE1/2352", 400}, {"AUDIO", 500, 150}, {"AUDIO", 400}});
    const int32_t First = 400 + 150;
    UseDrive(CuePath("mixed"));
    PlayToTheEnd(40);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    const auto Played = Device->Captured();
    EXPECT_EQ(Played, std::vector<uint8_t>(Image.begin() + First * CdSectorSize, Image.end()))
        << "the music from its first sector to its last, byte for byte";
    for (const TLogLine& Read : Reads())
        EXPECT_GE(Read.Lba, First) << "a read of the data track or before the music";
}

TEST_P(DiscPlayback, ADiscWithoutMusicSaysSo)
{
    WriteDisc("data", {{"MODE1/2352", 600}});
    UseDrive(CuePath("data"));
    Play();
    ASSERT_TRUE(TicksUntilStopped(10000));
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The disc in the CD-ROM drive has no audio tracks.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Reads().empty());
}

TEST_P(DiscPlayback, NoDiscSaysSoAndStaysStopped)
{
    UseDrive(CuePath("nothing-here"));
    Play();
    ASSERT_TRUE(TicksUntilStopped(10000));
    EXPECT_FALSE(WaveOutput);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "There is no disc in the CD-ROM drive.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_TRUE(Reads().empty());
}

TEST_P(DiscPlayback, ADriveSpinningUpIsWaitedForAndThenPlays)
{
    const auto Image = WriteDisc("disc", {{"AUDIO", 1500}});
    UseDrive(CuePath("disc"), "spinup=5000");
    Play();
    // While the drive says it is becoming ready, the player buffers.
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > 0; }, 30000));
    EXPECT_TRUE(Dialogs.Boxes.empty());
    for (int Second = 0; Second < 6; ++Second)
        RunSecond(true);
    EXPECT_TRUE(PlaysFromTheStart(0, Image));
    // The table of contents is asked for while the drive spins up, with
    // pauses between the tries, and never again once the reads begin.
    int TocTries = 0;
    bool Reading = false, NotReadySeen = false;
    for (const TLogLine& Line : ReadLog(LogPath())) {
        NotReadySeen = NotReadySeen || Line.Sense == "2/04/01";
        Reading = Reading || Line.Operation == 0xBE;
        if (Line.Operation == 0x43) {
            ++TocTries;
            EXPECT_FALSE(Reading) << "the table of contents asked for again while reading";
        }
    }
    EXPECT_TRUE(NotReadySeen) << "the drive was asked while it spun up";
    EXPECT_GT(TocTries, 5);
    EXPECT_LT(TocTries, 100) << "five seconds of spinning up asked without pauses";
}

TEST_P(DiscPlayback, ADriveThatNeverBecomesReadySaysSo)
{
    NotReadyGiveUpMs = 1500;
    WriteDisc("disc", {{"AUDIO", 1500}});
    UseDrive(CuePath("disc"), "spinup=600000");
    Play();
    ASSERT_TRUE(TicksUntilStopped(20000));
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The CD-ROM drive did not become ready.");
}

TEST_P(DiscPlayback, TheDiscLookUpReadsTheTableOnlyWhileNoReaderHoldsTheDrive)
{
    const auto Image = WriteDisc("three", {{"AUDIO", 1000}, {"AUDIO", 1000}, {"AUDIO", 1000}});
    UseDrive(CuePath("three"));
    const uint64_t Before = KnownDisc().Generation;
    LookUpDisc();
    ASSERT_TRUE(WaitFor([&] { return KnownDisc().Generation > Before; }, 10000));
    const TKnownDisc Disc = KnownDisc();
    EXPECT_TRUE(Disc.Known);
    EXPECT_EQ(Disc.Toc.Tracks.size(), 3u);
    EXPECT_EQ(Disc.Toc.LeadOut, 3000);

    // While a reader plays, the look-up leaves the drive to it: the reader
    // tells of the table it reads itself, and plays on undisturbed.
    const uint64_t BeforeReader = KnownDisc().Generation;
    Play();
    ASSERT_TRUE(WaitFor([&] { return KnownDisc().Generation > BeforeReader; }, 10000));
    LookUpDisc();
    for (int Second = 0; Second < 4; ++Second)
        RunSecond(true);
    EXPECT_TRUE(PlaysFromTheStart(0, Image));
    int TableReads = 0, TextReads = 0;
    for (const TLogLine& Line : ReadLog(LogPath())) {
        TableReads += Line.Operation == 0x43 && Line.Format == 0;
        TextReads += Line.Operation == 0x43 && Line.Format == 5;
    }
    EXPECT_EQ(TableReads, 2) << "the look-up's and the reader's";
    EXPECT_EQ(TextReads, 1) << "the look-up's, which the drive answers that the disc has no CD-Text";

    // Without a disc in the drive, none is known.
    Stop();
    fs::rename(CuePath("three"), Folder / "away.cue");
    LookUpDisc();
    EXPECT_TRUE(WaitFor([] { return !KnownDisc().Known; }, 10000));
}

TEST_P(DiscPlayback, ADiscTakenOutStopsThePlayerAtOnceAndPlaysAgainOncePutBack)
{
    const auto Image = WriteDisc("disc", {{"AUDIO", 3000}});
    UseDrive(CuePath("disc"));
    PlayFor(4);
    ASSERT_EQ(PlayerState, psPlaying);
    // The ring is full: the reader sleeps, and asks the drive each second.
    ASSERT_TRUE(WaitFor([] { return ReadBufferSize - BytesBuffered - 1 <= SectorsPerRead * CdSectorSize; }, 30000));
    const size_t Played = Device->Captured().size();
    fs::rename(CuePath("disc"), Folder / "away.cue");
    ASSERT_TRUE(TicksUntilStopped(10000)) << "the player plays on without its disc";
    EXPECT_EQ(Device->Captured().size(), Played) << "the ring is not played out";
    EXPECT_FALSE(WaveOutput);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The disc was taken out of the CD-ROM drive.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    bool AskedWhileAsleep = false;
    for (const TLogLine& Line : ReadLog(LogPath()))
        AskedWhileAsleep = AskedWhileAsleep || (Line.Operation == 0x00 && Line.Sense == "2/3A/00");
    EXPECT_TRUE(AskedWhileAsleep) << "the sleeping reader's question found the drive empty";

    // Put back: Play plays it from its start.
    fs::rename(Folder / "away.cue", CuePath("disc"));
    PlayFor(4);
    EXPECT_TRUE(PlaysFromTheStart(Played, Image));
    EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

TEST_P(DiscPlayback, AnotherDiscPutInStopsThePlayerAndPlayPlaysTheNewOneFromItsStart)
{
    WriteDisc("disc", {{"AUDIO", 3000}});
    const auto Other = WriteDisc("other", {{"AUDIO", 2000}}, 3000 * CdSectorSize);
    UseDrive(CuePath("disc"));
    PlayFor(4);
    ASSERT_EQ(PlayerState, psPlaying);
    const size_t Played = Device->Captured().size();
    fs::rename(CuePath("other"), CuePath("disc"));
    ASSERT_TRUE(TicksUntilStopped(10000));
    EXPECT_TRUE(Dialogs.Boxes.empty()) << "a disc changed is no failure";
    PlayFor(4);
    EXPECT_TRUE(PlaysFromTheStart(Played, Other));
}

// Whether Played is a playback of Image with one gap for the unreadable
// sectors [Bad, BadEnd), from at most Before sectors before them to at most
// After sectors after them (see CheckDiscAroundGap).
::testing::AssertionResult IsTheDiscAroundAGap(const std::vector<uint8_t>& Image, const std::vector<uint8_t>& Played,
                                               int32_t Bad, int32_t BadEnd, int Jitter, int32_t Before = 0,
                                               int32_t After = 0)
{
    const std::string Why = CheckDiscAroundGap(Image, Played, TGapCheck{Bad, BadEnd, Jitter, Before, After, FadeFrames * 4});
    if (Why.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Why;
}

struct TBadSpotCase {
    const char* Name;
    int32_t Bad, BadEnd; // sectors; BadEnd is past the last bad one
    const char* Options;
    int Jitter; // the drive's offset, either way, in bytes
};

TEST_P(DiscPlayback, BadSpotsAreSilenceBetweenFadesAndEveryOtherByteIsTheDisc)
{
    constexpr int32_t DiscSectors = 1500;
    const auto Image = WriteDisc("scratched", {{"AUDIO", 700}, {"AUDIO", DiscSectors - 700}});
    const TBadSpotCase Cases[] = {
        // Half a second of music in the middle, each failing read taking 300 ms,
        // on a drive whose reads start up to 400 bytes early or late.
        {"Middle", 600, 638, "badtime=300&jitter=-400..400&seed=11", 400},
        {"FirstSecond", 0, 75, "", 0},
        {"LastSecond", DiscSectors - 75, DiscSectors, "jitter=-6..0&seed=12", 6},
    };
    for (const TBadSpotCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Dialogs.Boxes.clear();
        const size_t Before = Device->Captured().size();
        UseDrive(CuePath("scratched"), std::string("bad=") + std::to_string(Case.Bad) + ".." +
                                           std::to_string(Case.BadEnd - 1) + (*Case.Options ? "&" : "") + Case.Options);
        PlayToTheEnd(60);
        EXPECT_TRUE(Dialogs.Boxes.empty());
        const auto All = Device->Captured();
        const std::vector<uint8_t> Played(All.begin() + int64_t(Before), All.end());
        EXPECT_TRUE(IsTheDiscAroundAGap(Image, Played, Case.Bad, Case.BadEnd, Case.Jitter));
        EXPECT_TRUE(SyncMissed.exchange(false)) << "the lamp shows the gap";
    }
}

TEST_P(DiscPlayback, AFourTimesDriveNeverRunsDryThroughASecondOfBadSectors)
{
    // In real time: the output plays at its pace while the drive reads at 4x
    // and each failing read takes half a second.
    const auto Image = WriteDisc("scratched", {{"AUDIO", 1200}});
    UseDrive(CuePath("scratched"), "speed=4&bad=600..674&badtime=500");
    QuietReadSpeed = 706;
    const int64_t Short = PlayInRealTime(30);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(Short, 0) << "the output ran dry";
    const auto Played = Device->Captured();
    // Short of time the reader may give up sectors after the bad ones, never before them.
    EXPECT_TRUE(IsTheDiscAroundAGap(Image, Played, 600, 675, 0, 0, 75));
}

TEST_P(DiscPlayback, TheDriveIsAskedForAQuietSpeedAndGetsItsMaximumBack)
{
    WriteDisc("disc", {{"AUDIO", 1200}});
    QuietReadSpeed = 706;
    const auto Speeds = [this](size_t From) {
        std::vector<int64_t> Asked;
        const auto Log = ReadLog(LogPath());
        for (size_t i = From; i < Log.size(); ++i)
            if (Log[i].Operation == 0xBB)
                Asked.push_back(Log[i].Speed);
        return Asked;
    };
    UseDrive(CuePath("disc"), "speed=8");
    // Stop: the quiet speed before the first read, the maximum after Stop.
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > 0; }, 10000));
    Stop();
    ASSERT_TRUE(ReadingThread->WaitForEnd(10000));
    auto Log = ReadLog(LogPath());
    size_t FirstRead = 0, FirstSpeed = 0;
    while (FirstRead < Log.size() && Log[FirstRead].Operation != 0xBE)
        ++FirstRead;
    while (FirstSpeed < Log.size() && Log[FirstSpeed].Operation != 0xBB)
        ++FirstSpeed;
    EXPECT_LT(FirstSpeed, FirstRead) << "the speed is set before the first read";
    EXPECT_EQ(Speeds(0), (std::vector<int64_t>{706, 65535}));
    // The disc's end: the maximum once the last sector is in.
    size_t Mark = ReadLog(LogPath()).size();
    PlayToTheEnd(40);
    EXPECT_EQ(Speeds(Mark), (std::vector<int64_t>{706, 65535}));
    // Exit while playing: the reader's end gives the maximum back.
    Mark = ReadLog(LogPath()).size();
    Play();
    ASSERT_TRUE(WaitFor([] { return BytesBuffered > 0; }, 10000));
    PlayerState = psStopped;
    CloseWaveOutput();
    ASSERT_TRUE(EndReadingThread(10000));
    EXPECT_EQ(Speeds(Mark), (std::vector<int64_t>{706, 65535}));

    // A drive that refuses the command plays as any other.
    UseDrive(CuePath("disc"), "setspeed=refuse");
    PlayToTheEnd(40);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_GT(Device->Captured().size(), 0u);
}

TEST_P(DiscPlayback, APreEmphasisedTrackIsDeemphasisedAndTheOthersStayBitExact)
{
    const auto Image = WriteDisc("early", {{"AUDIO", 375}, {"AUDIO", 750, 0, "PRE"}, {"AUDIO", 375}});
    UseDrive(CuePath("early"));
    PlayToTheEnd(40);
    const auto Played = Device->Captured();
    ASSERT_EQ(Played.size(), Image.size());
    const int64_t From = 375 * CdSectorSize, To = 1125 * CdSectorSize;
    EXPECT_TRUE(std::equal(Played.begin(), Played.begin() + From, Image.begin())) << "track 1 bit-exact";
    EXPECT_TRUE(std::equal(Played.begin() + To, Played.end(), Image.begin() + To)) << "track 3 bit-exact";
    std::vector<uint8_t> Reference;
    ASSERT_TRUE(SoxDeemph(std::vector<uint8_t>(Image.begin() + From, Image.begin() + To), Reference));
    const double Db = DecibelsBelow(Reference, std::vector<uint8_t>(Played.begin() + From, Played.begin() + To));
    EXPECT_GE(Db, 50) << "track 2 against sox's deemph";
    EXPECT_NE(std::vector<uint8_t>(Played.begin() + From, Played.begin() + To),
              std::vector<uint8_t>(Image.begin() + From, Image.begin() + To));
}

} // namespace
