// Tests of the wave output: order, notifications, pause, reset and the devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/main_thread.h"
#include "platform/wave/null_wave_device.h"
#include "platform/wave/wave_out.h"

namespace {

// Drives TWaveOut through two fixtures. The first injects a capture device whose time moves only
// when a test advances it, so byte counts and positions can be checked exactly; the second picks a
// device through TONVIK_WAVE_DEVICE and waits on the clock. In both, a finished block is reported
// through the main thread poster to a manual queue, so a test sees it come back only after
// pumping. A block goes through Prepare and then Write, and its memory and header must stay alive
// until it has come back.
struct TDone {
    TWaveHeader* Header;
    uint64_t Ticket;
};

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadPoster(&Queue);
        InjectWaveDevice(Device);
    }
    void TearDown() override
    {
        // The output goes first, while the poster is still set, and the pump then runs what its
        // closing posted while Done and Headers still exist. Only after that are the device and
        // the queue detached.
        Output.reset();
        Queue.Pump();
        InjectWaveDevice(nullptr);
        SetMainThreadPoster(nullptr);
    }
    void Open()
    {
        std::string Error;
        Output = TWaveOut::Open([this](TWaveHeader* H, uint64_t T) { Done.push_back({H, T}); }, Error);
        ASSERT_TRUE(Output) << Error;
    }
    // A header over Count bytes whose values count up from First.
    TWaveHeader* Block(std::vector<uint8_t>& Memory, size_t Count, uint8_t First)
    {
        // The header only points into Memory, which the caller owns: it must not be resized or
        // destroyed while the block is queued.
        Memory.resize(Count);
        // The values wrap at 256: counting from 100, byte 155 is 255 and byte 156 is 0.
        std::iota(Memory.begin(), Memory.end(), First);
        // Each header is allocated on its own, so its address holds while Headers grows.
        Headers.push_back(std::make_unique<TWaveHeader>());
        TWaveHeader* H = Headers.back().get();
        H->Data = Memory.data();
        H->BufferLength = static_cast<uint32_t>(Count);
        return H;
    }
    void Queue1(TWaveHeader* H)
    {
        ASSERT_EQ(Output->Prepare(H), TWaveResult::Ok);
        ASSERT_EQ(Output->Write(H), TWaveResult::Ok);
    }

    TManualMainQueue Queue;
    // Shared with the injection, so a test can advance the device and read its capture across
    // several opens.
    std::shared_ptr<TCaptureWaveDevice> Device = std::make_shared<TCaptureWaveDevice>();
    std::unique_ptr<TWaveOut> Output;
    std::vector<TDone> Done;
    std::vector<std::unique_ptr<TWaveHeader>> Headers;
};

TEST_F(WaveOut, BlocksPlayInOrderAndComeBackOnTheMainThreadWhenTaken)
{
    Open();
    std::vector<uint8_t> A, B;
    TWaveHeader* HA = Block(A, 1764, 0);
    TWaveHeader* HB = Block(B, 1764, 100);
    Queue1(HA);
    Queue1(HB);
    EXPECT_NE(HA->Ticket, HB->Ticket);

    // 10 ms is 1764 bytes: the first block is taken and its notification
    // waits for the main thread.
    EXPECT_EQ(Device->Advance(10), 1764u);
    EXPECT_TRUE(Done.empty());
    EXPECT_EQ(Queue.Pump(), 1u);
    ASSERT_EQ(Done.size(), 1u);
    EXPECT_EQ(Done[0].Header, HA);
    EXPECT_EQ(Done[0].Ticket, HA->Ticket);
    // HB is still queued, so it can't be unprepared yet; the same call succeeds at the end, once
    // HB has come back.
    EXPECT_EQ(Output->Unprepare(HB), TWaveResult::StillPlaying);

    // More time than audio: the rest of B plays, then silence that is not captured.
    EXPECT_EQ(Device->Advance(1000), 1764u);
    Queue.Pump();
    ASSERT_EQ(Done.size(), 2u);
    EXPECT_EQ(Done[1].Header, HB);
    std::vector<uint8_t> Expected(A);
    Expected.insert(Expected.end(), B.begin(), B.end());
    EXPECT_EQ(Device->Captured(), Expected);
    uint32_t Ms = 0;
    ASSERT_TRUE(Output->GetPositionMs(Ms));
    // The two blocks make 3528 bytes, which is 20 ms at 1764 bytes per 10 ms. The silence that
    // filled the rest of the second doesn't count.
    EXPECT_EQ(Ms, 20u);
    EXPECT_EQ(Output->Unprepare(HB), TWaveResult::Ok);
}

TEST_F(WaveOut, PauseHoldsTheSoundAndThePosition)
{
    Open();
    std::vector<uint8_t> A;
    // 17640 bytes last 100 ms, so the pause after 50 ms falls in the middle of the block, at byte
    // 8820.
    TWaveHeader* HA = Block(A, 17640, 0);
    Queue1(HA);
    Device->Advance(50);
    ASSERT_EQ(Output->Pause(), TWaveResult::Ok);
    EXPECT_EQ(Device->Advance(1000), 0u);
    uint32_t Ms = 0;
    Output->GetPositionMs(Ms);
    EXPECT_EQ(Ms, 50u);
    ASSERT_EQ(Output->Restart(), TWaveResult::Ok);
    EXPECT_EQ(Device->Advance(1000), 17640u - 8820u);
    Queue.Pump();
    EXPECT_EQ(Done.size(), 1u);
    // Equality with the whole block shows that the pause neither dropped nor repeated a byte at
    // the place where it cut in.
    EXPECT_EQ(Device->Captured(), A);
}

TEST_F(WaveOut, ResetHandsBackEveryBlockAfterItReturns)
{
    Open();
    std::vector<uint8_t> A, B, C;
    TWaveHeader* H[3] = {Block(A, 4000, 0), Block(B, 4000, 1), Block(C, 4000, 2)};
    for (TWaveHeader* Each : H)
        Queue1(Each);
    // Leaves the first block partly taken and the other two untouched; Reset has to hand back both
    // kinds, in the order written.
    Device->AdvanceBytes(1000);
    ASSERT_EQ(Output->Reset(), TWaveResult::Ok);
    EXPECT_TRUE(Done.empty()) << "notifications come later, never from inside Reset";
    Queue.Pump();
    ASSERT_EQ(Done.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Done[i].Header, H[i]);
    // Starts at a value other than 0, so that the 0 below can only come from the call.
    uint32_t Ms = 99;
    Output->GetPositionMs(Ms);
    EXPECT_EQ(Ms, 0u);
    EXPECT_EQ(Device->AdvanceBytes(4000), 0u);
    // A header can be written again after it came back.
    Queue1(H[1]);
    // H[1] was never unprepared, so this also shows that Prepare accepts a header that is already
    // prepared.
    EXPECT_EQ(Device->AdvanceBytes(4000), 4000u);
}

TEST_F(WaveOut, WriteChecksTheHeaderAndTheDevice)
{
    Open();
    std::vector<uint8_t> A;
    TWaveHeader* HA = Block(A, 400, 0);
    EXPECT_EQ(Output->Write(HA), TWaveResult::Unprepared);
    ASSERT_EQ(Output->Prepare(HA), TWaveResult::Ok);
    // A failed write must leave the header prepared and out of the queue: the write after the
    // failure is lifted succeeds without another Prepare.
    Device->SetFailWrites(true, "The card fell out.");
    EXPECT_EQ(Output->Write(HA), TWaveResult::DeviceError);
    EXPECT_EQ(Output->ErrorText(TWaveResult::DeviceError), "The card fell out.");
    // The second argument limits the text to that many characters.
    EXPECT_EQ(Output->ErrorText(TWaveResult::DeviceError, 8), "The card");
    Device->SetFailWrites(false);
    ASSERT_EQ(Output->Write(HA), TWaveResult::Ok);
    EXPECT_EQ(Output->Write(HA), TWaveResult::StillPlaying);
    // Closing gives the queued block back, like a reset; then every call says so.
    ASSERT_EQ(Output->Close(), TWaveResult::Ok);
    Queue.Pump();
    EXPECT_EQ(Done.size(), 1u);
    EXPECT_EQ(Output->Write(HA), TWaveResult::NotOpen);
    uint32_t Ms;
    EXPECT_FALSE(Output->GetPositionMs(Ms));
}

// A device without a volume of its own gets its samples scaled; the setting
// holds for later opens and is kept within 0 to 1.
TEST_F(WaveOut, TheVolumeScalesTheSamplesOfADeviceWithoutOne)
{
    // Scaled samples are cut toward zero: -1001 at 0.5 is -500.5 and is heard as -500, and 32767
    // at 0.25 is 8191.75 and is heard as 8191.
    const struct {
        double Set, Kept;
        int16_t Played, Heard;
    } Rows[] = {{0.5, 0.5, 1000, 500}, {0.5, 0.5, -1001, -500}, {0.25, 0.25, 32767, 8191},
                {0.0, 0.0, -32768, 0},  {1.5, 1.0, -32768, -32768}, {-2.0, 0.0, 1234, 0}};
    for (const auto& Row : Rows) {
        SetWaveVolume(Row.Set);
        EXPECT_EQ(WaveVolume(), Row.Kept);
        Open();
        std::vector<uint8_t> Sound(4);
        std::memcpy(&Sound[0], &Row.Played, 2);
        std::memcpy(&Sound[2], &Row.Played, 2);
        Headers.push_back(std::make_unique<TWaveHeader>());
        Headers.back()->Data = Sound.data();
        Headers.back()->BufferLength = 4;
        Queue1(Headers.back().get());
        // The capture keeps growing over the rows, since they share one device; each row looks
        // only at the four bytes past this point.
        const size_t Before = Device->Captured().size();
        Device->AdvanceBytes(4);
        const std::vector<uint8_t> Captured = Device->Captured();
        ASSERT_EQ(Captured.size(), Before + 4);
        int16_t Left, Right;
        std::memcpy(&Left, &Captured[Before], 2);
        std::memcpy(&Right, &Captured[Before + 2], 2);
        EXPECT_EQ(Left, Row.Heard) << Row.Set << " of " << Row.Played;
        EXPECT_EQ(Right, Row.Heard) << Row.Set << " of " << Row.Played;
        // Closed inside the loop because the header points into Sound, which ends with this row.
        Output.reset();
        Queue.Pump();
    }
    // The open output follows a new volume at once.
    SetWaveVolume(1.0);
    Open();
    std::vector<uint8_t> A;
    Queue1(Block(A, 8, 2));
    // Set after the write but before the device takes the bytes, so the scaling has to happen when
    // they are taken.
    SetWaveVolume(0.5);
    Device->AdvanceBytes(8);
    const std::vector<uint8_t> Captured = Device->Captured();
    int16_t First;
    std::memcpy(&First, &Captured[Captured.size() - 8], 2);
    // The bytes count up from 2, so the first little-endian sample is 2 + 3 * 256 = 770, heard as
    // 385.
    EXPECT_EQ(First, int16_t((2 | 3 << 8) / 2));
    // The volume outlives the output and the fixture, so it is put back for the tests that follow.
    SetWaveVolume(1.0);
}

TEST_F(WaveOut, AFailedOpenGivesTheDevicesText)
{
    Device->SetOpenError("No sound card here.");
    std::string Error;
    EXPECT_FALSE(TWaveOut::Open([](TWaveHeader*, uint64_t) {}, Error));
    EXPECT_EQ(Error, "No sound card here.");
}

// The devices chosen by the environment run on real time; each plays 50 ms.
class WaveDeviceChoice : public ::testing::Test {
protected:
    void SetUp() override { SetMainThreadPoster(&Queue); }
    void TearDown() override
    {
        unsetenv("TONVIK_WAVE_DEVICE");
        SetMainThreadPoster(nullptr);
    }
    // Plays 8820 bytes and waits up to 5 s for the block to come back.
    bool PlayShortBlock(std::unique_ptr<TWaveOut>& Output, std::vector<uint8_t>& Memory)
    {
        Memory.resize(8820);
        std::iota(Memory.begin(), Memory.end(), 7);
        Header.Data = Memory.data();
        Header.BufferLength = 8820;
        Output->Prepare(&Header);
        if (Output->Write(&Header) != TWaveResult::Ok)
            return false;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Back is set by the callback that runs inside this pump, on the same thread, so a plain
        // bool is enough. The short waits let the deadline be checked in between.
        while (!Back && std::chrono::steady_clock::now() < Deadline)
            Queue.WaitAndPump(50);
        return Back;
    }
    TManualMainQueue Queue;
    TWaveHeader Header;
    // Nothing clears this, so a fixture serves one block: a second PlayShortBlock would report
    // success without waiting.
    bool Back = false;
};

TEST_F(WaveDeviceChoice, CaptureFileReceivesEveryBytePlayed)
{
    const auto Path = std::filesystem::temp_directory_path() / "tonvik_wave_capture_test.raw";
    setenv("TONVIK_WAVE_DEVICE", ("capture:" + Path.string()).c_str(), 1);
    std::string Error;
    auto Output = TWaveOut::Open([this](TWaveHeader*, uint64_t) { Back = true; }, Error);
    ASSERT_TRUE(Output) << Error;
    std::vector<uint8_t> Memory;
    ASSERT_TRUE(PlayShortBlock(Output, Memory));
    // The output is closed before the file is read, so the comparison doesn't race with a device
    // still writing.
    Output.reset();
    std::ifstream File(Path, std::ios::binary);
    std::vector<uint8_t> Written((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Written, Memory);
    std::filesystem::remove(Path);
}

TEST_F(WaveDeviceChoice, SdlDummyDriverPlaysAndAnUnknownDriverGivesSdlsText)
{
    setenv("TONVIK_WAVE_DEVICE", "sdl", 1);
    std::string Error;
    auto Output = TWaveOut::Open([this](TWaveHeader*, uint64_t) { Back = true; }, Error);
    ASSERT_TRUE(Output) << Error;
    std::vector<uint8_t> Memory;
    EXPECT_TRUE(PlayShortBlock(Output, Memory));
    Output.reset();

    const char* Saved = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer from getenv; Saved is afterwards used only
    // to tell an unset variable from an empty one.
    const std::string Keep = Saved ? Saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Output = TWaveOut::Open([](TWaveHeader*, uint64_t) {}, Error);
    EXPECT_FALSE(Output);
    EXPECT_FALSE(Error.empty());
    if (Saved)
        setenv("SDL_AUDIODRIVER", Keep.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST_F(WaveDeviceChoice, AnUnknownDeviceNameIsNamedInTheError)
{
    setenv("TONVIK_WAVE_DEVICE", "tape", 1);
    std::string Error;
    EXPECT_FALSE(TWaveOut::Open([](TWaveHeader*, uint64_t) {}, Error));
    EXPECT_NE(Error.find("\"tape\""), std::string::npos) << Error;
}

} // namespace
