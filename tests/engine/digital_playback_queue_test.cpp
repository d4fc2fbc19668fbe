// Tests of the wave block queue: block lengths, the queue's limits, releasing
// headers, closing with late notifications, and playing only appended audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/engine/digital_playback_support.h"

namespace {

// Sets the ring counters by hand, queues blocks of the ring to a capture device and checks which
// bytes each block covers and when its header is refilled or released. Playing is simulated:
// advancing the device finishes blocks, and their notifications wait in Queue until Pump runs
// them. A test must therefore pump before it looks at counters that a finished block changes. The
// fixture opens the output and marks the player as playing without calling Play, so tests supply
// the audio themselves.
class WaveQueue : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(OpenWaveOutput());
        PlayerState = psPlaying;
    }
    void TearDown() override
    {
        // The buffered count was set by hand, so it is cleared before the base class tears the
        // engine down.
        BytesBuffered = 0;
        EngineFixture::TearDown();
    }
    // Sets the ring counters as if Buffered bytes up to Write had been appended.
    void SetRing(int32_t Fill, int32_t Write, int32_t Buffered)
    {
        FillPos = Fill;
        WritePos = Write;
        BytesBuffered = Buffered;
    }
};

// Buffered includes the bytes already in queued blocks, so what a new block may take is Buffered -
// Queued. Length and FillAfter are the expected results.
struct TFillCase {
    const char* Name;
    int32_t Fill, Write, Buffered, Queued;
    int32_t Length, FillAfter;
};

class FillDataLengths : public WaveQueue, public ::testing::WithParamInterface<TFillCase> {};

TEST_P(FillDataLengths, BlockLengthAndNextFillPosition)
{
    const TFillCase& Case = GetParam();
    SetRing(Case.Fill, Case.Write, Case.Buffered);
    BytesQueued = Case.Queued;
    TWaveHeader Header;
    // User and Flags get odd values first, so the checks below can tell a field left alone from
    // one that was cleared: User must survive and Flags must become 0.
    Header.User = 7;
    Header.Flags = 99;
    FillData(&Header);
    EXPECT_EQ(static_cast<int32_t>(Header.BufferLength), Case.Length);
    EXPECT_EQ(FillPos, Case.FillAfter);
    // A fill position equal to the ring's size is one past its last byte, so the block must start
    // at offset 0.
    EXPECT_EQ(Header.Data, ReadBuffer + (Case.Fill == ReadBufferSize ? 0 : Case.Fill));
    EXPECT_EQ(Header.User, 7u);
    EXPECT_EQ(Header.Flags, 0u);
    // The case's queued bytes belong to no real block, so nothing else would take them off the
    // count again.
    BytesQueued = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillDataLengths,
    ::testing::Values(
        TFillCase{"Normal", 0, 500000, 500000, 0, 294000, 294000},
        TFillCase{"WrapRunsToTheEnd", 2646000, 100000, 1000000, 0, 882000, 0},
        TFillCase{"EndsAtTheRingsEnd", 3400000, 3450000, 1000000, 0, 128000, 0},
        TFillCase{"FillAtSizeStartsAtZero", 3528000, 400000, 400000, 0, 294000, 294000},
        TFillCase{"ShortRoundedToFrames", 0, 1002, 1002, 0, 1000, 1000},
        // Queued blocks hold 300000 of the 400000 bytes: only 100000 wait.
        TFillCase{"QueuedBytesAreNotPlayedTwice", 300000, 400000, 400000, 300000, 100000, 400000},
        TFillCase{"NothingWaits", 400000, 400000, 300000, 300000, 0, 400000}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// At 101 bytes a block is made but holds only 100, because lengths are cut to whole 4-byte frames.
// In the second half nine blocks take 2646000 of 3000000 bytes, so the tenth call is stopped by
// the block limit and not by a lack of audio.
TEST_F(WaveQueue, QueueNeedsMoreThan100BytesAndStopsAtNineBlocks)
{
    SetRing(0, 100, 100);
    QueueWaveBlock();
    EXPECT_EQ(WaveBlockCount, 0);
    EXPECT_TRUE(OutputActive);
    SetRing(0, 101, 101);
    QueueWaveBlock();
    ASSERT_EQ(WaveBlockCount, 1);
    EXPECT_EQ(WaveBlocks[0]->BufferLength, 100u);

    CloseWaveOutput();
    ASSERT_TRUE(OpenWaveOutput());
    SetRing(0, 3000000, 3000000);
    for (int i = 0; i < 10; ++i)
        QueueWaveBlock();
    ASSERT_EQ(WaveBlockCount, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(WaveBlocks[i]->User, static_cast<uintptr_t>(i));
        EXPECT_EQ(WaveBlocks[i]->Data, ReadBuffer + i * 294000);
    }
    EXPECT_EQ(FillPos, 9 * 294000);
    EXPECT_EQ(BytesQueued, 9 * 294000);
}

// The minimum of more than 100 bytes holds for new blocks only; a header that comes back is used
// again for as little as one 4-byte frame.
TEST_F(WaveQueue, AFinishedBlockIsRefilledOnlyWhenFourBytesWait)
{
    for (int32_t Left : {3, 4}) {
        // Reopening gives each round an output without blocks left from the one before.
        CloseWaveOutput();
        ASSERT_TRUE(OpenWaveOutput());
        SetRing(0, 294000 + Left, 294000 + Left);
        QueueWaveBlock();
        ASSERT_EQ(WaveBlockCount, 1);
        Device->AdvanceBytes(294000);
        Queue.Pump();
        EXPECT_EQ(BytesBuffered, Left);
        if (Left == 3) {
            EXPECT_EQ(WaveBlockCount, 0) << "3 bytes left: the header is released";
        } else {
            ASSERT_EQ(WaveBlockCount, 1) << "4 bytes left: the header is refilled";
            EXPECT_EQ(WaveBlocks[0]->BufferLength, 4u);
        }
    }
}

TEST_F(WaveQueue, ReleasingTheThirdOfFiveRenumbersTheRest)
{
    SetRing(0, 2000000, 2000000);
    for (int i = 0; i < 5; ++i)
        QueueWaveBlock();
    // Index 2 is left out: the old block 3 must move to index 2 and take User 2, since User has to
    // match the header's place in the list.
    TWaveHeader* Kept[4] = {WaveBlocks[0], WaveBlocks[1], WaveBlocks[3], WaveBlocks[4]};
    WaveOutput->Reset();
    FreeWaveBlock(WaveBlocks[2]);
    ASSERT_EQ(WaveBlockCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(WaveBlocks[i], Kept[i]);
        EXPECT_EQ(WaveBlocks[i]->User, static_cast<uintptr_t>(i));
    }
    EXPECT_EQ(WaveBlocks[4], nullptr);
}

TEST_F(WaveQueue, CloseReleasesEveryHeaderAndLateNotificationsChangeNothing)
{
    SetRing(0, 3000000, 3000000);
    for (int i = 0; i < 9; ++i)
        QueueWaveBlock();
    CloseWaveOutput();
    EXPECT_EQ(WaveBlockCount, 0);
    EXPECT_FALSE(OutputActive);
    EXPECT_FALSE(WaveOutput);
    EXPECT_EQ(Queue.Pending(), 9u);
    // A new output may put new headers at the freed addresses meanwhile.
    ASSERT_TRUE(OpenWaveOutput());
    // Two blocks take 588000 of these bytes. If one of the nine old notifications were taken for a
    // new block's, BytesBuffered would fall by 294000 or the queue would change.
    SetRing(0, 600000, 600000);
    QueueWaveBlock();
    QueueWaveBlock();
    EXPECT_EQ(Queue.Pump(), 9u);
    EXPECT_EQ(BytesBuffered, 600000);
    EXPECT_EQ(WaveBlockCount, 2);
    EXPECT_EQ(BytesQueued, 588000);
}

TEST_F(WaveQueue, PauseThenStopReleasesEverything)
{
    SetRing(0, 1000000, 1000000);
    QueueWaveBlock();
    QueueWaveBlock();
    Pause();
    EXPECT_EQ(PlayerState, psPaused);
    EXPECT_EQ(Device->Advance(1000), 0u);
    // Starting from 1 shows that the call itself wrote the 0.
    uint32_t Ms = 1;
    ASSERT_TRUE(WaveOutputPositionMs(Ms));
    EXPECT_EQ(Ms, 0u);
    Pause();
    EXPECT_EQ(PlayerState, psPlaying);
    // One second is 44100 frames of 4 bytes, 176400 in all; the second spent paused adds nothing.
    EXPECT_EQ(Device->Advance(1000), 176400u);
    Pause();
    Stop();
    EXPECT_EQ(WaveBlockCount, 0);
    EXPECT_FALSE(WaveOutputPositionMs(Ms));
    // Notifications still waiting after Stop run here, when the headers are already gone.
    Queue.Pump();
}

TEST_F(WaveQueue, OnlyAppendedAudioIsPlayedWhenReadingFallsBehind)
{
    // Stale bytes of an earlier playback fill the ring; the "reader" (this
    // test) appends less than the output plays. Every byte played must be one
    // that was appended, in order, and none twice.
    std::memset(ReadBuffer, 0xEE, ReadBufferSize);
    ResetBufferCounters();
    std::vector<uint8_t> Appended;
    std::vector<uint8_t> Read(SectorsPerRead * CdSectorSize);
    uint32_t Counter = 0;
    for (int Second = 0; Second < 40; ++Second) {
        // One read a second: 51744 bytes, far less than the 176400 played.
        for (size_t i = 0; i < Read.size(); i += 4) {
            // Each frame carries its own number, so a repeated, skipped or stale frame shows up in
            // the final comparison.
            ++Counter;
            std::memcpy(&Read[i], &Counter, 4);
        }
        const int32_t Before = WritePos;
        AddSectors(Read.data()); // the search finds nothing in counting data
        // Adding the ring's size before the remainder keeps the count right across a wrap: from
        // 3500000 to 23744 in a ring of 3528000 gives 51744.
        const int32_t Added = (WritePos - Before + ReadBufferSize) % ReadBufferSize;
        for (int32_t k = 0; k < Added; ++k)
            Appended.push_back(ReadBuffer[(Before + k) % ReadBufferSize]);
        if (Second >= 3)
            RunSecond(false);
        Queue.Pump();
    }
    const auto Played = Device->Captured();
    // The output played more than a few seconds' worth, so it ran dry more than once.
    ASSERT_GT(Played.size(), 10u * 51744);
    // This must hold before std::equal runs, which reads Played.size() bytes from Appended without
    // checking its end.
    ASSERT_LE(Played.size(), Appended.size());
    EXPECT_TRUE(std::equal(Played.begin(), Played.end(), Appended.begin()));
}

TEST_F(WaveQueue, AFailedOpenShowsTheDevicesTextAndPlayStaysStopped)
{
    // The fixture's output is closed first, so that Play has to open one and meets the error.
    CloseWaveOutput();
    PlayerState = psStopped;
    Device->SetOpenError("No sound card here.");
    Play();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_FALSE(ReadingThread);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "No sound card here.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    Device->SetOpenError("");
}

} // namespace
