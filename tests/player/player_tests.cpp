// Tests of the player behind the panel, with a fake engine (output, reader,
// drives), a fake window and a clock of the test's own: tables of commands in
// each state, and what is then heard, read and shown.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "player/player.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t SectorBytes = TPlayer::CdSectorBytes;

// The output, the reader and the drives as the player sees them. What it is
// asked to do goes into Log ("open 0", "read 300-600", "flush 300" ...).
// The sound is heard only once the output was fed after its start or flush,
// while it is not paused.
class TFakeEngine : public TPlayerEngine {
public:
    std::vector<std::string> Log;
    TTransport State = TTransport::Stopped;
    bool OpenFails = false;
    bool Open = false, Paused = false, Fed = false;
    bool Buffered = false; // the ring holds the prebuffer
    uint64_t Heard = 0;    // bytes heard since the output's start or flush
    int Opens = 0, Flushes = 0, Feeds = 0;
    int32_t ReaderStart = -1, ReaderEnd = -1;
    bool AtDiscEnd = false, Filling = false;
    TPlaybackVerdict Verdict;
    int Devices = 3, Current = 0, LookUps = 0, Drops = 0;
    uint64_t NextTicket = 0;

    void Say(const std::string& Text) { Log.push_back(Text); }
    // The output plays Bytes more, where it plays at all.
    void Hear(uint64_t Bytes)
    {
        if (Open && Fed && !Paused)
            Heard += Bytes;
    }

    void SetTransport(TTransport Value) override { State = Value; }
    bool OpenOutput(int32_t Sector) override
    {
        Say("open " + std::to_string(Sector));
        if (OpenFails)
            return false;
        ++Opens;
        Open = true, Paused = false, Fed = false, Heard = 0, Buffered = false;
        return true;
    }
    bool FlushOutput(int32_t Sector) override
    {
        Say("flush " + std::to_string(Sector));
        if (!Open)
            return false;
        ++Flushes;
        Fed = false, Heard = 0, Buffered = false;
        return true;
    }
    void CloseOutput() override
    {
        if (Open)
            Say("close");
        Open = false, Fed = false, Heard = 0;
    }
    void PauseOutput() override
    {
        Say("pause");
        Paused = true;
    }
    void ResumeOutput() override
    {
        Say("resume");
        Paused = false;
    }
    bool HeardBytes(uint64_t& Bytes) const override
    {
        Bytes = Heard;
        return Open && Fed;
    }
    bool OutputQueued() const override { return Fed; }
    bool PrebufferIn() const override { return Buffered || AtDiscEnd; }
    void FeedOutput() override
    {
        ++Feeds;
        Fed = true;
    }
    TPlaybackVerdict CheckEnd() override { return Verdict; }
    void ApplyReadSpeed() override {}
    void StartReader(int32_t Start, int32_t End) override
    {
        ReaderStart = Start, ReaderEnd = End;
        Say("read " + std::to_string(Start) + "-" + (End == INT32_MAX ? std::string("end") : std::to_string(End)));
    }
    void StopReader() override {}
    void SetReaderEnd(int32_t End) override
    {
        if (End == ReaderEnd)
            return;
        ReaderEnd = End;
        Say("end " + (End == INT32_MAX ? std::string("end") : std::to_string(End)));
    }
    bool ReaderAtDiscEnd() const override { return AtDiscEnd; }
    bool ReaderFilling() const override { return Filling; }
    int DeviceCount() const override { return Devices; }
    int Device() const override { return Current; }
    void SelectDevice(int Index) override
    {
        Current = Index;
        Say("device " + std::to_string(Index));
    }
    void LookUpDisc() override { ++LookUps; }
    uint64_t FindNextDisc(bool) override
    {
        Say("find next disc");
        return ++NextTicket;
    }
    void DropNextDisc() override { ++Drops; }
};

class TFakeHost : public TPlayerHost {
public:
    std::map<TPlayerTimer, int> Timers;
    int Beeps = 0, Changes = 0, DeviceChanges = 0;
    std::vector<std::string> Errors;

    void Changed() override { ++Changes; }
    void SetTimer(TPlayerTimer Timer, int IntervalMs) override { Timers[Timer] = IntervalMs; }
    void Beep() override { ++Beeps; }
    void ShowError(const std::string& Text) override { Errors.push_back(Text); }
    void DeviceChanged() override { ++DeviceChanges; }
    bool Armed(TPlayerTimer Timer) const
    {
        const auto Found = Timers.find(Timer);
        return Found != Timers.end() && Found->second > 0;
    }
};

// Three tracks of 4 s at 0, 300 and 600; the music ends at 900.
TTrackList ThreeTracks(int32_t End = 900)
{
    return TTrackList(TDiscToc{{{1, 0, 0}, {2, 0, 300}, {3, 0, 600}}, End, 0});
}

const char* Name(TTransport State)
{
    static const char* Names[] = {"stopped", "buffering", "playing", "paused", "paused while buffering"};
    return Names[size_t(State)];
}

// A player with its fake engine and window, on a disc of three tracks unless
// told otherwise, and the steps the tests take with it.
struct TRig {
    explicit TRig(bool DiscKnown = true)
    {
        if (DiscKnown)
            P.DiscKnown(ThreeTracks(), "disc");
    }

    TFakeEngine Engine;
    TFakeHost Host;
    TPlayer::TClock::time_point Now{};
    TPlayer P{Engine, Host, 7, Now};


    // The next look, when the player says it is due (at the latest a second on).
    void Look()
    {
        const auto Due = P.NextTickDue(Now, false);
        Now = Due && *Due > Now ? *Due : Now + TPlayer::TickMs;
        P.Tick(Now);
    }
    // The ring fills: the output starts as soon as the player looks.
    void Buffered()
    {
        Engine.Buffered = true;
        P.TimerFired(TPlayerTimer::JumpStart);
    }
    // Seconds of sound heard, the player looking as it asks to.
    void Hear(double Seconds)
    {
        const auto Until = Now + std::chrono::milliseconds(int64_t(Seconds * 1000));
        while (Now < Until) {
            const auto Due = P.NextTickDue(Now, false);
            const auto Next = std::min(Due.value_or(Until), Until);
            const auto Step = std::max(Next - Now, TPlayer::TClock::duration(1ms));
            Engine.Hear(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Step).count()) *
                        TPlayer::BytesPerSecond / 1000000);
            Now += Step;
            P.Tick(Now);
        }
    }
    void PlayUntilPlaying()
    {
        P.Play();
        Buffered();
        ASSERT_EQ(P.Transport(), TTransport::Playing);
    }
    void Into(TTransport State)
    {
        switch (State) {
        case TTransport::Stopped: break;
        case TTransport::Buffering: P.Play(); break;
        case TTransport::Playing: PlayUntilPlaying(); break;
        case TTransport::Paused:
            PlayUntilPlaying();
            Hear(1);
            P.Pause();
            break;
        case TTransport::PausedBuffering:
            P.Play();
            P.Pause();
            break;
        }
        ASSERT_EQ(P.Transport(), State);
        Engine.Log.clear();
    }
    std::string Log() const
    {
        std::string Text;
        for (const std::string& Line : Engine.Log)
            Text += (Text.empty() ? "" : ", ") + Line;
        return Text;
    }
    int Track() const { return P.View().Track; }
};

class Player : public ::testing::Test, protected TRig {};

// Each command in each state: where the player goes, and what it asks of
// the output and the reader.
TEST_F(Player, EachCommandInEachState)
{
    using enum TTransport;
    const struct {
        TTransport From;
        const char* Command;
        TTransport To;
        const char* Log; // what the engine was asked
    } Rows[] = {
        {Stopped, "Play", Buffering, "open 0, read 0-end"},
        {Stopped, "Pause", Stopped, ""},
        {Stopped, "PlayPause", Buffering, "open 0, read 0-end"},
        {Stopped, "Stop", Stopped, ""},
        {Stopped, "Next", Stopped, ""},
        {Stopped, "3", Buffering, "open 600, read 600-end"},
        {Buffering, "Play", Buffering, ""},
        {Buffering, "Pause", PausedBuffering, "pause"},
        {Buffering, "PlayPause", PausedBuffering, "pause"},
        {Buffering, "Stop", Stopped, "close"},
        {Buffering, "Next", Buffering, "flush 300, read 300-end"},
        {Buffering, "3", Buffering, "flush 600, read 600-end"},
        {Playing, "Play", Playing, ""},
        {Playing, "Pause", Paused, "pause"},
        {Playing, "PlayPause", Paused, "pause"},
        {Playing, "Stop", Stopped, "close"},
        {Playing, "Next", Buffering, "flush 300, read 300-end"},
        {Playing, "Prev", Buffering, "flush 0, read 0-end"},
        {Playing, "3", Buffering, "flush 600, read 600-end"},
        {Paused, "Play", Playing, "resume"},
        {Paused, "Pause", Playing, "resume"},
        {Paused, "PlayPause", Playing, "resume"},
        {Paused, "Stop", Stopped, "close"},
        {Paused, "Next", PausedBuffering, "flush 300, read 300-end"},
        {Paused, "3", Buffering, "flush 600, read 600-end, resume"},
        {PausedBuffering, "Play", Buffering, "resume"},
        {PausedBuffering, "Pause", Buffering, "resume"},
        {PausedBuffering, "Stop", Stopped, "close"},
        {PausedBuffering, "Next", PausedBuffering, "flush 300, read 300-end"},
        {PausedBuffering, "3", Buffering, "flush 600, read 600-end, resume"},
    };
    for (const auto& Row : Rows) {
        TRig R;
        R.Into(Row.From);
        ASSERT_FALSE(HasFatalFailure()) << Name(Row.From);
        const int Opened = R.Engine.Opens;
        const std::string Command = Row.Command;
        if (Command == "Play")
            R.P.Play();
        else if (Command == "Pause")
            R.P.Pause();
        else if (Command == "PlayPause")
            R.P.PlayPause();
        else if (Command == "Stop")
            R.P.Stop();
        else if (Command == "Next")
            R.P.Next();
        else if (Command == "Prev")
            R.P.Prev();
        else
            R.P.KeypadDigit(std::stoi(Command));
        const std::string What = std::string(Row.Command) + " while " + Name(Row.From);
        EXPECT_EQ(R.P.Transport(), Row.To) << What << ": " << Name(R.P.Transport());
        EXPECT_EQ(R.Log(), Row.Log) << What;
        // The Play key is lit while the player runs, Stop otherwise.
        EXPECT_EQ(R.P.View().PlayLit, Row.To != Stopped) << What;
        EXPECT_EQ(R.P.View().Transport, Row.To) << What;
        EXPECT_EQ(R.Engine.Opens - Opened, Row.From == Stopped && Row.To != Stopped ? 1 : 0)
            << What << ": a jump keeps the output open";
    }
}

// Play from Stop, a jump, a resume: the output starts as soon as the
// prebuffer is in, not at the next once-a-second look.
TEST_F(Player, TheSoundStartsAsSoonAsThePrebufferIsIn)
{
    P.Play();
    EXPECT_TRUE(Host.Armed(TPlayerTimer::JumpStart));
    P.TimerFired(TPlayerTimer::JumpStart);
    EXPECT_EQ(P.Transport(), TTransport::Buffering) << "nothing buffered yet";
    EXPECT_EQ(Engine.Feeds, 0);
    Engine.Buffered = true;
    P.TimerFired(TPlayerTimer::JumpStart);
    EXPECT_EQ(P.Transport(), TTransport::Playing);
    EXPECT_EQ(Engine.Feeds, 1);
    EXPECT_FALSE(Host.Armed(TPlayerTimer::JumpStart));
    // A drive that keeps the sound waiting is left to the once-a-second look.
    P.Next();
    for (int i = 0; i <= TPlayer::JumpStartLimitMs / TPlayer::JumpStartMs; ++i)
        P.TimerFired(TPlayerTimer::JumpStart);
    EXPECT_FALSE(Host.Armed(TPlayerTimer::JumpStart));
    Engine.Buffered = true;
    Look();
    EXPECT_EQ(P.Transport(), TTransport::Playing);
}

// The faults of the player's state, each as it was met.
TEST_F(Player, TheKeypadPlaysTheTrackTypedWhateverTheTransport)
{
    // Stopped: 3 plays track 3.
    P.KeypadDigit(3);
    EXPECT_EQ(P.Transport(), TTransport::Buffering);
    EXPECT_EQ(Engine.ReaderStart, 600);
    Buffered();
    Hear(1);
    EXPECT_EQ(P.View().Number, "*0090303");
    // Paused: 2 plays track 2.
    P.Pause();
    P.KeypadDigit(2);
    EXPECT_EQ(P.Transport(), TTransport::Buffering);
    EXPECT_EQ(Engine.ReaderStart, 300);
    EXPECT_FALSE(Engine.Paused);
    // A song chosen from the list plays the same way.
    P.Stop();
    P.ChooseTrack(3);
    EXPECT_EQ(P.Transport(), TTransport::Buffering);
    EXPECT_EQ(Engine.ReaderStart, 600);
    // Stopped in Program mode the digit goes into the programme instead.
    P.Stop();
    P.SetModes({.Program = true});
    P.KeypadDigit(3);
    EXPECT_EQ(P.Transport(), TTransport::Stopped);
    EXPECT_EQ(P.Order().Programme(), (std::vector<uint8_t>{3}));
    EXPECT_EQ(P.View().Number, "****0301");
}

TEST_F(Player, ShuffleSwitchedOnWhileAProgrammePlaysKeepsTheProgramme)
{
    P.SetModes({.Program = true});
    P.KeypadDigit(3);
    P.KeypadDigit(1);
    PlayUntilPlaying();
    EXPECT_EQ(Engine.ReaderStart, 600);
    EXPECT_EQ(Engine.ReaderEnd, 900) << "track 1 follows track 3: a jump";
    Hear(4.1);
    ASSERT_EQ(Track(), 1);
    ASSERT_EQ(Engine.ReaderStart, 0);
    Buffered();
    P.SetModes({.Shuffle = true, .Program = true});
    EXPECT_EQ(P.Order().Sequence(P.Tracks(), P.Modes()), (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(P.Order().Position(), 1) << "the programme keeps its place";
    EXPECT_EQ(Engine.ReaderEnd, 300);
    // Track 1 plays to its end, and the programme ends there.
    Engine.Log.clear();
    Hear(3.5);
    EXPECT_EQ(Log(), "") << "nothing is played again";
    Hear(1);
    EXPECT_EQ(P.Transport(), TTransport::Stopped);
    EXPECT_EQ(Log(), "close");
}

TEST_F(Player, ShuffleSwitchedOnOrADiscKnownDuringAPlaybackLeadsWithTheTrackHeard)
{
    PlayUntilPlaying();
    Hear(4.5);
    ASSERT_EQ(Track(), 2);
    P.SetModes({.Shuffle = true});
    const std::vector<uint8_t> Order = P.Order().Sequence(P.Tracks(), P.Modes());
    ASSERT_EQ(Order.size(), 3u);
    EXPECT_EQ(Order.front(), 2);
    EXPECT_EQ(P.Order().Position(), 0);

    // Play pressed while the disc spins up: it becomes known while playing.
    TRig R(false);
    R.P.SetModes({.Shuffle = true});
    R.P.Play();
    R.Buffered();
    R.Engine.Hear(uint64_t(5) * SectorsPerSecond * SectorBytes);
    R.P.DiscKnown(ThreeTracks(), "disc");
    const std::vector<uint8_t> Known = R.P.Order().Sequence(R.P.Tracks(), R.P.Modes());
    EXPECT_EQ(Known.front(), 2) << "the track heard leads the order";
    EXPECT_EQ(R.P.Order().Position(), 0);
}

TEST_F(Player, PauseWhileBufferingPausesAndPlayStartsFromThePlace)
{
    P.Play();
    P.Pause();
    EXPECT_EQ(P.Transport(), TTransport::PausedBuffering);
    EXPECT_TRUE(P.View().Transport == TTransport::PausedBuffering);
    // The prebuffer comes in: nothing is written, nothing heard.
    Engine.Buffered = true;
    P.TimerFired(TPlayerTimer::JumpStart);
    Look();
    Look();
    EXPECT_EQ(Engine.Feeds, 0);
    EXPECT_EQ(P.Transport(), TTransport::PausedBuffering);
    // Play plays from the start.
    P.Play();
    EXPECT_EQ(P.Transport(), TTransport::Playing);
    P.TimerFired(TPlayerTimer::JumpStart);
    EXPECT_EQ(Engine.Feeds, 1);
    EXPECT_EQ(P.PlayStart(), 0);
    EXPECT_EQ(Engine.Opens, 1);
}

// An 899-sector disc: the last sector is heard, the time left reaches 0:00,
// and the looks near the end keep 10 ms apart at the least.
TEST_F(Player, TheEndOfEveryEntryIsHeard)
{
    P.DiscKnown(TTrackList(TDiscToc{{{1, 0, 0}}, 899, 0}), "odd");
    P.SetTimeMode(tmDiscLeft);
    PlayUntilPlaying();
    Engine.AtDiscEnd = true;
    std::vector<TPlayer::TClock::time_point> Looks;
    const uint64_t All = uint64_t(899) * SectorBytes;
    while (Engine.Heard < All) {
        const auto Due = P.NextTickDue(Now, false);
        ASSERT_TRUE(Due);
        const auto Step = std::max(*Due - Now, TPlayer::TClock::duration(1ms));
        Engine.Hear(std::min<uint64_t>(All - Engine.Heard,
                                       uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Step).count()) *
                                           TPlayer::BytesPerSecond / 1000000));
        Now += Step;
        P.Tick(Now);
        Looks.push_back(Now);
    }
    EXPECT_EQ(P.View().Number, "*0000101");
    for (size_t i = 1; i < Looks.size(); ++i)
        EXPECT_GE(Looks[i] - Looks[i - 1], TPlayer::MinTickGap) << "look " << i;
}

TEST_F(Player, ModesChangedAfterTheReaderStoppedAtAnEntrysEndLetItReadOn)
{
    // Two tracks of 40 s: the scan reads the first 10 s of track 1, then jumps.
    P.DiscKnown(TTrackList(TDiscToc{{{1, 0, 0}, {2, 0, 3000}}, 6000, 0}), "long");
    P.SetModes({.Introscan = true});
    PlayUntilPlaying();
    EXPECT_EQ(Engine.ReaderEnd, IntroScanSeconds * SectorsPerSecond);
    Hear(2);
    Engine.Log.clear();
    P.SetModes({});
    EXPECT_EQ(Log(), "end end") << "no restart, no flush: the reader reads on";
}

TEST_F(Player, AChosenTracksEntryEndIsTheReadersFromTheJump)
{
    P.SetModes({.Program = true});
    P.KeypadDigit(2);
    P.KeypadDigit(1);
    PlayUntilPlaying();
    ASSERT_EQ(Engine.ReaderEnd, 600);
    Engine.Log.clear();
    P.KeypadDigit(1);
    EXPECT_EQ(Log(), "flush 0, read 0-300") << "track 1 is the programme's last entry";
}

TEST_F(Player, JumpsAndAHeldScanKeepTheOutputOpen)
{
    PlayUntilPlaying();
    P.Next();
    P.Prev();
    P.Forw();
    P.Back();
    P.GoToPlace(450);
    EXPECT_EQ(Engine.Opens, 1);
    EXPECT_EQ(Engine.Flushes, 5);
    // Forw held: after the hold, a second of music at each step.
    Buffered();
    P.ScanDown(1);
    EXPECT_EQ(Host.Timers[TPlayerTimer::Scan], TPlayer::ScanHoldMs);
    for (int i = 0; i < 3; ++i)
        P.TimerFired(TPlayerTimer::Scan);
    EXPECT_EQ(Host.Timers[TPlayerTimer::Scan], TPlayer::ScanStepMs);
    EXPECT_EQ(P.PlayStart(), 450 + 3 * SectorsPerSecond);
    P.Forw(); // the click of the release moves nothing more
    P.ScanUp();
    EXPECT_EQ(P.PlayStart(), 450 + 3 * SectorsPerSecond);
    EXPECT_EQ(Engine.Opens, 1);
    EXPECT_EQ(Engine.Flushes, 8);
    // Paused, only the digits follow the scan until the release.
    Buffered();
    Hear(0.5);
    P.Pause();
    const int Flushes = Engine.Flushes;
    P.ScanDown(-1);
    P.TimerFired(TPlayerTimer::Scan);
    P.TimerFired(TPlayerTimer::Scan);
    EXPECT_EQ(Engine.Flushes, Flushes);
    P.ScanUp();
    EXPECT_EQ(Engine.Flushes, Flushes + 1);
    EXPECT_EQ(P.Transport(), TTransport::PausedBuffering);
}

TEST_F(Player, TheDrivesStayWhileThePlayerRuns)
{
    for (TTransport State : {TTransport::Playing, TTransport::Paused}) {
        Into(State);
        P.DeviceDown();
        EXPECT_EQ(Engine.Current, 0) << Name(State);
        P.Stop();
    }
    EXPECT_EQ(Host.Beeps, 2);
    // Buffering, the new drive's disc plays from its start.
    Into(TTransport::Buffering);
    P.DeviceDown();
    EXPECT_EQ(Engine.Current, 1);
    EXPECT_EQ(P.Transport(), TTransport::Buffering);
    EXPECT_EQ(Host.DeviceChanges, 1);
    EXPECT_TRUE(P.Tracks().Empty());
    // Stopped, the arrows move through the drives and stop at the ends.
    P.Stop();
    P.DeviceDown();
    P.DeviceDown();
    EXPECT_EQ(Engine.Current, 2);
    P.DeviceUp();
    EXPECT_EQ(P.View().Device, 1);
}

TEST_F(Player, RepeatMPlaysTheNextDiscFound)
{
    P.SetModes({.RepeatM = true});
    PlayUntilPlaying();
    Hear(11.9);
    Engine.AtDiscEnd = true;
    Engine.Verdict = {true, ""};
    Hear(0.5);
    EXPECT_EQ(P.Transport(), TTransport::Stopped);
    ASSERT_EQ(P.NextDiscSearch(), Engine.NextTicket);
    EXPECT_TRUE(P.View().PlayLit) << "Play stays lit while the next disc is looked for";
    Engine.AtDiscEnd = false;
    Engine.Verdict = {};
    P.NextDiscFound(P.NextDiscSearch(), 2, ThreeTracks(450), "other");
    EXPECT_EQ(Engine.Current, 2);
    EXPECT_EQ(P.Transport(), TTransport::Buffering);
    EXPECT_EQ(Engine.ReaderStart, 0);
    // A search dropped by a key hands nothing over.
    P.Stop();
    EXPECT_EQ(P.NextDiscSearch(), 0u);
    P.NextDiscFound(Engine.NextTicket, 1, ThreeTracks(), "disc");
    EXPECT_EQ(Engine.Current, 2);
}

TEST_F(Player, APlaybackThatCannotGoOnStopsAndSaysWhy)
{
    Engine.OpenFails = true;
    P.Play();
    EXPECT_EQ(P.Transport(), TTransport::Stopped);
    EXPECT_FALSE(P.View().PlayLit);
    Engine.OpenFails = false;
    PlayUntilPlaying();
    Engine.Verdict = {true, "The disc was taken out of the CD-ROM drive."};
    Look();
    EXPECT_EQ(P.Transport(), TTransport::Stopped);
    EXPECT_EQ(Host.Errors, (std::vector<std::string>{"The disc was taken out of the CD-ROM drive."}));
    EXPECT_EQ(P.View().Number, "****0103");
}

// When the next look is due: only for what moves.
TEST_F(Player, TheLookIsDueOnlyForWhatMoves)
{
    const auto Due = [this]() -> std::optional<std::chrono::milliseconds> {
        const auto At = P.NextTickDue(Now, false);
        if (!At)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*At - Now);
    };
    EXPECT_EQ(Due(), std::nullopt) << "stopped";
    EXPECT_EQ(P.NextTickDue(Now, true), Now + TPlayer::TickMs) << "the door moves";
    // Buffering: the once-a-second look at the ring.
    P.Play();
    EXPECT_EQ(Due(), 1000ms);
    // Playing: when the next second is heard, before the once-a-second work.
    Buffered();
    Engine.Hear(TPlayer::BytesPerSecond / 2);
    Now += 500ms;
    EXPECT_EQ(Due(), 500ms + TPlayer::HeardMargin);
    // In the track's own time the marks are the same on a track from 0.
    P.SetTimeMode(tmTrackLeft);
    EXPECT_EQ(Due(), 500ms + TPlayer::HeardMargin);
    P.SetTimeMode(tmDiscTime);
    // Looks that come when due: the program wakes once a second, on the
    // second heard, and the once-a-second work rides on it.
    for (int i = 0; i < 4; ++i) {
        const std::chrono::milliseconds Wait = Due().value_or(0ms);
        ASSERT_GT(Wait, 0ms);
        Engine.Hear(uint64_t(TPlayer::BytesPerSecond) * Wait.count() / 1000);
        Now += Wait;
        EXPECT_TRUE(P.Tick(Now) || i == 0) << "look " << i;
    }
    EXPECT_EQ(Due(), 1000ms);
    // The engine asks for a look at once.
    P.LookNow();
    EXPECT_EQ(Due(), 0ms);
    P.Tick(Now);
    EXPECT_EQ(Due(), 1000ms);
    // Paused with a full ring, nothing is due; while the reader fills it, a
    // look a second.
    P.Pause();
    EXPECT_EQ(Due(), std::nullopt);
    Engine.Filling = true;
    EXPECT_TRUE(Due().has_value());
    P.Stop();
    EXPECT_EQ(Due(), std::nullopt) << "stopped again";
}

// The time modes' digits, and the keypad's entry in the Song digits.
TEST_F(Player, TheDisplayShowsTheTimeModeChosenAndTheKeypadsEntry)
{
    PlayUntilPlaying();
    Hear(5.2); // track 2, 1.2 s into it; the time left counts whole seconds up
    const struct {
        TTimeMode Mode;
        const char* Number;
    } Rows[] = {{tmTrackTime, "*0010203"}, {tmTrackLeft, "*0030203"}, {tmDiscTime, "*0050203"}, {tmDiscLeft, "*0070203"}};
    for (const auto& Row : Rows) {
        P.SetTimeMode(Row.Mode);
        EXPECT_EQ(P.View().Number, Row.Number) << int(Row.Mode);
    }
    P.NextTimeMode();
    EXPECT_EQ(P.TimeMode(), tmTrackTime);
    P.KeypadDigit(0);
    EXPECT_EQ(P.View().Number.substr(4), "*003");
    EXPECT_EQ(P.View().Typed, 0);
    P.TimerFired(TPlayerTimer::Keypad);
    EXPECT_EQ(Host.Beeps, 1) << "track 0 is none";
    EXPECT_EQ(P.View().Typed, -1);
    // Paused, then gone to track 3: nothing of it is in yet, and the digits
    // show its place in the mode chosen.
    P.Pause();
    P.Next();
    ASSERT_EQ(P.Transport(), TTransport::PausedBuffering);
    P.SetTimeMode(tmTrackLeft);
    EXPECT_EQ(P.View().Number, "*0040303");
}

} // namespace
