// Tests of the PulseAudio wave device against a private PulseAudio server
// with a null sink, recorded from the sink's monitor with parec.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pulse/stream.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "platform/wave/pulse_wave_device.h"
#include "platform/wave/wave_out.h"

namespace {

constexpr size_t Second = WaveBytesPerSecond;

// A server whose word that the stream started never reaches the player, a
// fault no real server shows on demand: while set, the player's callback for
// it is not passed on to the library.
bool SwallowStarted = false;

} // namespace

extern "C" void pa_stream_set_started_callback(pa_stream* Stream, pa_stream_notify_cb_t Callback, void* UserData)
{
    using TReal = void (*)(pa_stream*, pa_stream_notify_cb_t, void*);
    static const auto Real = reinterpret_cast<TReal>(dlsym(RTLD_NEXT, "pa_stream_set_started_callback"));
    Real(Stream, SwallowStarted ? nullptr : Callback, UserData);
}

namespace {

bool OnPath(const char* Program)
{
    return std::system((std::string("command -v ") + Program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs Argv with standard output to OutPath (when given) and standard error
// to ErrPath; returns its process id.
pid_t Spawn(const std::vector<std::string>& Argv, const std::string& OutPath, const std::string& ErrPath)
{
    const pid_t Pid = fork();
    if (Pid != 0)
        return Pid;
    // Ends with the test, however the test ends, and never holds its output.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int Out = open(OutPath.empty() ? "/dev/null" : OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(Out, 1);
    const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(Err, 2);
    std::vector<char*> Args;
    for (const std::string& Arg : Argv)
        Args.push_back(const_cast<char*>(Arg.c_str()));
    Args.push_back(nullptr);
    execvp(Args[0], Args.data());
    _exit(127);
}

std::string ReadFile(const std::string& Path)
{
    std::ifstream File(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
}

// A private PulseAudio server with one null sink, "tonvik_test", at 44.1 kHz:
// its socket and state live in a folder of its own, and PULSE_SERVER names it
// for the device under test. The recorder writes the sink's monitor to a file.
// The sink never rewinds: a rewind renders anew what the monitor has already
// passed on, and the recording would lose it, though a listener would not.
class TPrivatePulse {
public:
    TPrivatePulse()
    {
        char Template[] = "/tmp/tonvik-pulse-XXXXXX";
        FDir = mkdtemp(Template);
        FServer = "unix:" + FDir + "/native";
    }
    ~TPrivatePulse()
    {
        StopRecording();
        Kill(SIGTERM);
        std::error_code Ignored;
        std::filesystem::remove_all(FDir, Ignored);
    }

    bool Start()
    {
        const pid_t Pid = fork();
        if (Pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
            setenv("HOME", FDir.c_str(), 1);
            const std::string Err = FDir + "/pulse.log";
            const int Log = open(Err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(Log, 2);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            const std::string Socket = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + FDir + "/native";
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--realtime=no", "--high-priority=no", "--log-target=stderr",
                   "--load=module-null-sink sink_name=tonvik_test rate=44100 format=s16le channels=2 norewinds=1",
                   Socket.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        FPid = Pid;
        setenv("PULSE_SERVER", FServer.c_str(), 1);
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < Deadline) {
            if (std::system(("pactl -s " + FServer + " info >/dev/null 2>&1").c_str()) == 0)
                return true;
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1;
                return false;
            }
        }
        return false;
    }

    void Kill(int Signal)
    {
        if (FPid <= 0)
            return;
        kill(FPid, Signal);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    void Record()
    {
        FRecorder = Spawn({"parec", "-s", FServer, "-d", "tonvik_test.monitor", "--raw", "--format=s16le",
                           "--rate=44100", "--channels=2", "--latency-msec=50"},
                          RecordingPath(), FDir + "/parec.log");
        // The sink's monitor passes on only what it renders while the
        // recorder listens.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Pactl("list short source-outputs").empty() && std::chrono::steady_clock::now() < Deadline)
            usleep(10000);
    }
    void StopRecording()
    {
        if (FRecorder <= 0)
            return;
        kill(FRecorder, SIGTERM);
        waitpid(FRecorder, nullptr, 0);
        FRecorder = -1;
    }
    std::string RecordingPath() const { return FDir + "/recording.raw"; }

    // The recording without its silent frames, and how many silent frames
    // follow its last sound.
    std::vector<uint8_t> Sound(size_t* TrailingSilence = nullptr) const
    {
        const std::string Raw = ReadFile(RecordingPath());
        std::vector<uint8_t> Kept;
        size_t Silent = 0;
        for (size_t At = 0; At + 4 <= Raw.size(); At += 4) {
            if (Raw.compare(At, 4, std::string(4, '\0')) == 0) {
                ++Silent;
                continue;
            }
            Silent = 0;
            Kept.insert(Kept.end(), Raw.begin() + At, Raw.begin() + At + 4);
        }
        if (TrailingSilence != nullptr)
            *TrailingSilence = Silent;
        return Kept;
    }

    std::string Pactl(const std::string& Arguments) const
    {
        const std::string Out = FDir + "/pactl.out";
        std::system(("pactl -s " + FServer + " " + Arguments + " >" + Out + " 2>&1").c_str());
        return ReadFile(Out);
    }
    // What the server and the recorder said, and what was recorded.
    std::string Log() const
    {
        return ReadFile(FDir + "/pulse.log") + ReadFile(FDir + "/parec.log") + "recorded " +
               std::to_string(ReadFile(RecordingPath()).size()) + " bytes, " + std::to_string(Sound().size()) +
               " of sound\n";
    }

private:
    std::string FDir;
    std::string FServer;
    pid_t FPid = -1;
    pid_t FRecorder = -1;
};

// Sound that never holds a silent frame, so that the recording's silences
// (before, between, after) can be told from it; Seed tells two apart.
std::vector<uint8_t> Music(size_t Bytes, uint32_t Seed)
{
    std::vector<uint8_t> Data(Bytes);
    for (size_t Frame = 0; Frame < Bytes / 4; ++Frame) {
        const auto Left = static_cast<int16_t>(1 + (Frame * 7 + Seed) % 20011);
        const auto Right = static_cast<int16_t>(-1 - static_cast<int32_t>((Frame * 13 + Seed) % 17003));
        std::memcpy(&Data[Frame * 4], &Left, 2);
        std::memcpy(&Data[Frame * 4 + 2], &Right, 2);
    }
    return Data;
}

class PulseWaveDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OnPath("pulseaudio") || !OnPath("parec") || !OnPath("pactl"))
            GTEST_SKIP() << "pulseaudio, parec and pactl are needed";
        SetMainThreadPoster(&Queue);
        ASSERT_TRUE(Pulse.Start()) << Pulse.Log();
        Pulse.Record();
    }
    void TearDown() override
    {
        Output.reset();
        Queue.Pump();
        SetMainThreadPoster(nullptr);
        unsetenv("TONVIK_WAVE_DEVICE");
        unsetenv("PULSE_SERVER");
    }

    void Open(const char* Choice)
    {
        if (Choice != nullptr)
            setenv("TONVIK_WAVE_DEVICE", Choice, 1);
        else
            unsetenv("TONVIK_WAVE_DEVICE");
        std::string Error;
        Output = TWaveOut::Open([this](TWaveHeader*, uint64_t) { ++Done; }, Error);
        ASSERT_TRUE(Output) << Error;
    }
    // Writes Data in blocks of a second.
    void Write(const std::vector<uint8_t>& Data)
    {
        for (size_t At = 0; At < Data.size(); At += Second) {
            Headers.push_back(std::make_unique<TWaveHeader>());
            TWaveHeader* Header = Headers.back().get();
            Header->Data = const_cast<uint8_t*>(Data.data() + At);
            Header->BufferLength = static_cast<uint32_t>(std::min(Second, Data.size() - At));
            ASSERT_EQ(Output->Prepare(Header), TWaveResult::Ok);
            ASSERT_EQ(Output->Write(Header), TWaveResult::Ok);
        }
    }
    // Pumps the main thread's work until Condition holds, for at most 20 s.
    bool WaitUntil(const std::function<bool()>& Condition)
    {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Condition()) {
            if (std::chrono::steady_clock::now() > Deadline)
                return false;
            Queue.WaitAndPump(20);
        }
        return true;
    }
    bool Heard(size_t Bytes)
    {
        return WaitUntil([&] { return Pulse.Sound().size() >= Bytes; });
    }
    // Every block back, nothing left unheard, and a second of silence recorded after it.
    bool PlayedOut(size_t Blocks)
    {
        return WaitUntil([&] {
            size_t Silence = 0;
            Pulse.Sound(&Silence);
            return Done == Blocks && Output->UnheardBytes() == 0 && Silence >= WaveSamplesPerSecond;
        });
    }
    std::string State() const
    {
        return Pulse.Log() + std::to_string(Done) + " blocks back, " + std::to_string(Output->UnheardBytes()) +
               " bytes unheard\n";
    }
    uint32_t PositionMs() const
    {
        uint32_t Ms = 0;
        EXPECT_TRUE(Output->GetPositionMs(Ms));
        return Ms;
    }

    TManualMainQueue Queue;
    TPrivatePulse Pulse;
    std::unique_ptr<TWaveOut> Output;
    std::vector<std::unique_ptr<TWaveHeader>> Headers;
    size_t Done = 0;
};

TEST_F(PulseWaveDevice, IsTheDefaultPlaysEveryByteAndTellsWhatWasHeard)
{
    SetWaveStreamTitle("TONVIK DEMO-DRIVE");
    Open(nullptr);
    SetWaveStreamTitle("");
    const std::vector<uint8_t> Data = Music(3 * Second, 1);
    Write(Data);
    // The server takes two seconds at once: the first block is back long
    // before it has been heard, and the position tells the sound heard.
    ASSERT_TRUE(WaitUntil([&] { return Done >= 1; }));
    EXPECT_LT(PositionMs(), 800u);
    EXPECT_GT(Output->UnheardBytes(), Second);

    const std::string Streams = Pulse.Pactl("list sink-inputs");
    EXPECT_NE(Streams.find("application.name = \"Tonvik\""), std::string::npos) << Streams;
    EXPECT_NE(Streams.find("application.icon_name = \"tonvik\""), std::string::npos) << Streams;
    EXPECT_NE(Streams.find("media.role = \"music\""), std::string::npos) << Streams;
    EXPECT_NE(Streams.find("media.name = \"TONVIK DEMO-DRIVE\""), std::string::npos) << Streams;

    ASSERT_TRUE(PlayedOut(3)) << State();
    EXPECT_EQ(PositionMs(), 3000u);
    EXPECT_TRUE(Pulse.Sound() == Data) << "recorded " << Pulse.Sound().size() << " bytes of sound";
    EXPECT_FALSE(Output->DeviceLost());
}

// Whether Heard is Played at Volume: every sample scaled, give or take the
// server's rounding of one step.
::testing::AssertionResult AtVolume(const std::vector<uint8_t>& Heard, const std::vector<uint8_t>& Played,
                                    double Volume)
{
    if (Heard.size() != Played.size())
        return ::testing::AssertionFailure() << Heard.size() << " bytes heard of " << Played.size();
    for (size_t At = 0; At + 2 <= Played.size(); At += 2) {
        int16_t H, P;
        std::memcpy(&H, &Heard[At], 2);
        std::memcpy(&P, &Played[At], 2);
        if (std::abs(H - P * Volume) > 1.01)
            return ::testing::AssertionFailure() << "sample " << At / 2 << " is " << H << ", played " << P;
    }
    return ::testing::AssertionSuccess();
}

// The player's volume is its stream's on the server: set before the open
// (the stream starts at it) or while open, the server scales the samples.
TEST_F(PulseWaveDevice, WithoutTheStartedWordThePlaceHeardFollowsTheLibrarysTiming)
{
    SwallowStarted = true;
    Open("pulse");
    SwallowStarted = false;
    const std::vector<uint8_t> Data = Music(4 * Second, 3);
    Write(Data);
    // A second after the first sound was written the library's own timing
    // counts: the place heard moves with the sound the monitor records.
    ASSERT_TRUE(Heard(2 * Second)) << State();
    const uint32_t Ms = PositionMs();
    const double RecordedMs = Pulse.Sound().size() * 1000.0 / Second;
    EXPECT_GT(Ms, 1000u) << "recorded " << RecordedMs << " ms";
    EXPECT_NEAR(Ms, RecordedMs, 400) << State();
    ASSERT_TRUE(PlayedOut(4)) << State();
    EXPECT_EQ(PositionMs(), 4000u);
}

TEST_F(PulseWaveDevice, TheVolumeIsTheStreamsOnTheServer)
{
    for (const bool WhileOpen : {false, true}) {
        SCOPED_TRACE(WhileOpen ? "set while open" : "set before the open");
        if (!WhileOpen)
            SetWaveVolume(0.5);
        Open("pulse");
        if (WhileOpen)
            SetWaveVolume(0.5);
        // The server takes the stream's new volume before the sound that
        // follows on the same connection.
        const std::vector<uint8_t> Data = Music(2 * Second, WhileOpen ? 2 : 1);
        const size_t Before = Pulse.Sound().size();
        Write(Data);
        ASSERT_TRUE(PlayedOut(Headers.size())) << State();
        const std::vector<uint8_t> All = Pulse.Sound();
        EXPECT_TRUE(AtVolume({All.begin() + long(Before), All.end()}, Data, 0.5));
        Output.reset();
        Queue.Pump();
        SetWaveVolume(1.0);
    }
}

TEST_F(PulseWaveDevice, PauseSilencesSoonAndResumeLosesNothing)
{
    Open("pulse");
    const std::vector<uint8_t> Data = Music(4 * Second, 2);
    Write(Data);
    ASSERT_TRUE(Heard(Second / 2)) << Pulse.Log();
    ASSERT_EQ(Output->Pause(), TWaveResult::Ok);
    const uint32_t PausedAt = PositionMs();
    size_t Silence = 0;
    ASSERT_TRUE(WaitUntil([&] {
        Pulse.Sound(&Silence);
        return Silence >= WaveSamplesPerSecond;
    }));
    // What the server held stays there: little more is heard after the
    // pause than the position said, and the position stands still.
    const size_t HeardWhilePausing = Pulse.Sound().size();
    EXPECT_LT(HeardWhilePausing, PausedAt * (Second / 1000) + Second / 2) << "paused at " << PausedAt << " ms";
    EXPECT_LT(HeardWhilePausing, 3 * Second);
    EXPECT_NEAR(PositionMs(), PausedAt, 100);

    ASSERT_EQ(Output->Restart(), TWaveResult::Ok);
    ASSERT_TRUE(PlayedOut(4)) << State();
    EXPECT_TRUE(Pulse.Sound() == Data) << "recorded " << Pulse.Sound().size() << " bytes of sound";
    EXPECT_EQ(PositionMs(), 4000u);
}

TEST_F(PulseWaveDevice, ResetDropsWhatTheServerHolds)
{
    Open("pulse");
    const std::vector<uint8_t> First = Music(4 * Second, 3);
    const std::vector<uint8_t> Then = Music(Second, 4);
    Write(First);
    ASSERT_TRUE(Heard(Second / 2)) << Pulse.Log();
    ASSERT_EQ(Output->Reset(), TWaveResult::Ok);
    size_t Silence = 0;
    ASSERT_TRUE(WaitUntil([&] {
        Pulse.Sound(&Silence);
        return Done == 4 && Silence >= WaveSamplesPerSecond / 2;
    }));
    Write(Then);
    ASSERT_TRUE(PlayedOut(5)) << State();
    EXPECT_EQ(PositionMs(), 1000u);

    // A stretch from the start of the first sound, then all of the second.
    const std::vector<uint8_t> Sound = Pulse.Sound();
    ASSERT_GE(Sound.size(), Then.size());
    const size_t Kept = Sound.size() - Then.size();
    EXPECT_GE(Kept, Second / 2);
    EXPECT_LE(Kept, First.size() - Second) << "the server's two seconds were not dropped";
    EXPECT_TRUE(std::equal(Sound.begin(), Sound.begin() + Kept, First.begin()));
    EXPECT_TRUE(std::equal(Sound.begin() + Kept, Sound.end(), Then.begin()));
}

TEST_F(PulseWaveDevice, AKilledServerIsLostAndOnlyTheDefaultFallsBackWithoutOne)
{
    Open("pulse");
    const std::vector<uint8_t> Before = Music(3 * Second, 5);
    Write(Before);
    ASSERT_TRUE(Heard(Second / 4)) << Pulse.Log();
    Pulse.StopRecording();
    Pulse.Kill(SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return Output->DeviceLost(); }));
    Output.reset();
    Queue.Pump();

    // No server: the PulseAudio device says so, the default plays through
    // SDL (its dummy driver here).
    std::string Error;
    setenv("TONVIK_WAVE_DEVICE", "pulse", 1);
    EXPECT_FALSE(TWaveOut::Open([](TWaveHeader*, uint64_t) {}, Error));
    EXPECT_NE(Error.find("PulseAudio"), std::string::npos) << Error;
    unsetenv("TONVIK_WAVE_DEVICE");
    Output = TWaveOut::Open([](TWaveHeader*, uint64_t) {}, Error);
    EXPECT_TRUE(Output) << Error;
    Output.reset();

    // A server that comes back is used at the next open.
    ASSERT_TRUE(Pulse.Start()) << Pulse.Log();
    Pulse.Record();
    Done = 0;
    Open("pulse");
    const std::vector<uint8_t> Data = Music(Second, 6);
    Write(Data);
    ASSERT_TRUE(PlayedOut(1)) << State();
    EXPECT_TRUE(Pulse.Sound() == Data);
}

} // namespace
