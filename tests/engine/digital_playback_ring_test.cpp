// Tests of the ring buffer: allocation, appends with their wrap, and the overlap search.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tests/engine/digital_playback_support.h"

namespace {

constexpr int32_t ReadBytes = SectorsPerRead * CdSectorSize;

std::vector<uint8_t> RandomBytes(size_t Count, uint32_t Seed, int Alphabet = 256)
{
    std::mt19937 Random(Seed);
    std::vector<uint8_t> Bytes(Count);
    for (auto& Byte : Bytes)
        Byte = static_cast<uint8_t>(Random() % Alphabet);
    return Bytes;
}

// The window that a candidate end c of Data would match; bytes before the
// start of Data (an end below the last candidate) are made up.
std::vector<uint8_t> WindowEndingAt(const std::vector<uint8_t>& Data, int32_t End)
{
    std::vector<uint8_t> Window(OverlapWindow);
    for (int32_t k = 0; k < OverlapWindow; ++k) {
        const int32_t Index = End + 1 - OverlapWindow + k;
        Window[k] = Index >= 0 ? Data[Index] : 0x5A;
    }
    return Window;
}

struct TSearchCase {
    const char* Name;
    int32_t TailEnd; // where the tail is cut from the data; -1: a tail of its own
    int32_t Expected;
};

class OverlapSearch : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(OverlapSearch, FindsTheFirstCandidateInOrderLikeTheReference)
{
    const TSearchCase& Case = GetParam();
    const auto Data = RandomBytes(ReadBytes, 11);
    const auto Tail = Case.TailEnd >= 0 ? WindowEndingAt(Data, Case.TailEnd) : RandomBytes(OverlapWindow, 12);
    EXPECT_EQ(FindOverlapEnd(Tail.data(), Data.data()), Case.Expected);
    EXPECT_EQ(FindOverlapEndByCandidates(Tail.data(), Data.data()), Case.Expected);
}

// The nominal end is 11759; candidates run from 23511 down to 11753 in steps of 2.
INSTANTIATE_TEST_SUITE_P(Offsets, OverlapSearch,
                         ::testing::Values(TSearchCase{"Nominal", 11759, 11759},
                                           TSearchCase{"FirstCandidate", 23511, 23511},
                                           TSearchCase{"LastCandidate", 11753, 11753},
                                           TSearchCase{"DriveEarly", 17001, 17001},
                                           TSearchCase{"BeyondFirst", 23513, -1},
                                           TSearchCase{"BelowLast", 11751, -1},
                                           TSearchCase{"OffParity", 11760, -1},
                                           TSearchCase{"NoMatch", -1, -1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OverlapSearchShapes, SilencePeriodicAndNearMatchingDataAgreeWithTheReference)
{
    // Silence: every candidate matches, the first one wins.
    std::vector<uint8_t> Zeros(ReadBytes, 0), ZeroTail(OverlapWindow, 0);
    EXPECT_EQ(FindOverlapEnd(ZeroTail.data(), Zeros.data()), 23511);

    // The worst case: every window matches but for its first byte.
    std::vector<uint8_t> NearTail(OverlapWindow, 0);
    NearTail[0] = 1;
    EXPECT_EQ(FindOverlapEnd(NearTail.data(), Zeros.data()), -1);
    // The same, with the one match at the last candidate, long after the
    // quick comparison has handed over to the linear pass.
    std::vector<uint8_t> LateMatch = Zeros;
    LateMatch[1] = 1;
    EXPECT_EQ(FindOverlapEnd(NearTail.data(), LateMatch.data()), 11753);
    // And with the odd byte at the window's other end.
    std::vector<uint8_t> EndTail(OverlapWindow, 0);
    EndTail.back() = 1;
    EXPECT_EQ(FindOverlapEnd(EndTail.data(), Zeros.data()), -1);
    LateMatch = Zeros;
    LateMatch[11753] = 1;
    EXPECT_EQ(FindOverlapEnd(EndTail.data(), LateMatch.data()), 11753);

    // Small alphabets give many partial and several full matches.
    for (uint32_t Seed = 0; Seed < 16; ++Seed) {
        auto Data = RandomBytes(ReadBytes, Seed, Seed % 2 == 0 ? 2 : 3);
        if (Seed % 4 == 0) // a period of 4 bytes, a repeated stereo frame
            for (size_t i = 4; i < Data.size(); ++i)
                Data[i] = Data[i % 4];
        const int32_t End = 11753 + static_cast<int32_t>((Seed * 2971) % 11759);
        const auto Tail = WindowEndingAt(Data, End);
        EXPECT_EQ(FindOverlapEnd(Tail.data(), Data.data()), FindOverlapEndByCandidates(Tail.data(), Data.data()))
            << "seed " << Seed;
    }
}

// The search as plainly as it can be written: each candidate in order, the
// whole window compared at once.
int32_t PlainOverlapEnd(const std::vector<uint8_t>& Tail, const std::vector<uint8_t>& Data)
{
    for (int32_t c = 23511; c >= 11753; c -= 2)
        if (std::memcmp(Tail.data(), Data.data() + c + 1 - OverlapWindow, OverlapWindow) == 0)
            return c;
    return -1;
}

TEST(OverlapSearchFuzz, RandomAndAdversarialDataGiveThePlainSearchsResult)
{
    // A fixed seed and a fixed number of cases: the same data on every run.
    std::mt19937 Random(20240611);
    auto Below = [&Random](uint32_t Bound) { return static_cast<int32_t>(Random() % Bound); };
    int Found = 0;
    for (int Case = 0; Case < 240; ++Case) {
        std::vector<uint8_t> Data(ReadBytes);
        const int Shape = Case % 6;
        if (Shape == 0 || Shape == 1) { // music-like noise, or two symbols
            for (auto& Byte : Data)
                Byte = static_cast<uint8_t>(Shape == 0 ? Random() : Random() % 2);
        } else if (Shape == 2 || Shape == 3) { // a short period: many windows match
            const int32_t Period = 1 + Below(Shape == 2 ? 8 : 40);
            for (int32_t i = 0; i < Period; ++i)
                Data[i] = static_cast<uint8_t>(Random() % 3);
            for (size_t i = Period; i < Data.size(); ++i)
                Data[i] = Data[i - Period];
        } else { // silence with a few clicks
            for (int Clicks = Below(4); Clicks > 0; --Clicks)
                Data[Below(ReadBytes)] = static_cast<uint8_t>(1 + Below(255));
        }
        // The tail: a window of the data at any end (either parity, also outside
        // the candidates) or noise, then perhaps one or two bytes changed, which
        // on repetitive data makes every window a near miss.
        std::vector<uint8_t> Tail;
        if (Below(8) == 0)
            Tail = RandomBytes(OverlapWindow, Random());
        else
            Tail = WindowEndingAt(Data, OverlapWindow - 1 + Below(ReadBytes - OverlapWindow + 1));
        for (int Changes = Below(3); Changes > 0; --Changes) {
            // Near the front, near the back or anywhere.
            const int32_t Where = Below(3) == 0 ? Below(16) : Below(3) == 0 ? OverlapWindow - 1 - Below(16)
                                                                           : Below(OverlapWindow);
            Tail[Where] ^= static_cast<uint8_t>(1 + Below(255));
        }
        // Sometimes a second copy of the tail lower in the data: the higher one must win.
        if (Below(4) == 0) {
            const int32_t End = 11753 + 2 * Below(5880);
            std::copy(Tail.begin(), Tail.end(), Data.begin() + End + 1 - OverlapWindow);
        }
        const int32_t Expected = PlainOverlapEnd(Tail, Data);
        Found += Expected >= 0;
        ASSERT_EQ(FindOverlapEnd(Tail.data(), Data.data()), Expected) << "case " << Case << ", shape " << Shape;
    }
    // The cases must exercise both outcomes, not only misses.
    EXPECT_GT(Found, 60);
    EXPECT_LT(Found, 220);
}

class RingBuffer : public EngineFixture {
protected:
    // Puts Count bytes of Source into the ring so that they end just before End,
    // wrapping at the ring's end, and sets WritePos there.
    void FillRingEndingAt(int32_t End, const uint8_t* Source, int32_t Count)
    {
        for (int32_t k = 0; k < Count; ++k)
            ReadBuffer[((End - Count + k) % ReadBufferSize + ReadBufferSize) % ReadBufferSize] = Source[k];
        WritePos = End;
    }
    std::vector<uint8_t> RingBytes(int32_t Start, int32_t Count)
    {
        std::vector<uint8_t> Bytes(Count);
        for (int32_t k = 0; k < Count; ++k)
            Bytes[k] = ReadBuffer[(Start + k) % ReadBufferSize];
        return Bytes;
    }
};

TEST_F(RingBuffer, DefaultSizesGiveBlocksOf125SectorsTwelveToTheRing)
{
    EXPECT_EQ(ReadBufferSize, 3528000);
    EXPECT_EQ(WaveBlockSectors, 125);
    EXPECT_EQ(ReadBufferSize % (WaveBlockSectors * CdSectorSize * 12), 0);
    AllocateReadBuffer(3528001);
    EXPECT_EQ(ReadBufferSize, 3528004);
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(RingBuffer, FirstAppendSkipsTheSearchAndDropsFiveSectors)
{
    const auto Data = RandomBytes(ReadBytes, 1);
    AddSectors(Data.data());
    EXPECT_EQ(BytesBuffered, 51744);
    EXPECT_EQ(WritePos, 51744);
    EXPECT_EQ(SyncState, 0);
    EXPECT_EQ(std::memcmp(ReadBuffer, Data.data() + 11760, 51744), 0);
}

TEST_F(RingBuffer, SearchRunsOnlyAboveOneSectorBuffered)
{
    const auto Data = RandomBytes(ReadBytes, 2);
    for (int32_t Buffered : {2352, 2353}) {
        ResetBufferCounters();
        BytesBuffered = Buffered;
        const auto Searches = ReaderStatistics.Searches.load();
        AddSectors(Data.data());
        EXPECT_EQ(ReaderStatistics.Searches.load() - Searches, Buffered > 2352 ? 1u : 0u) << Buffered;
    }
}

TEST_F(RingBuffer, SilenceAppendsElevenThousandBytesLessThanNominal)
{
    std::memset(ReadBuffer, 0, ReadBufferSize);
    const std::vector<uint8_t> Zeros(ReadBytes, 0);
    WritePos = 100000;
    BytesBuffered = 100000;
    AddSectors(Zeros.data());
    EXPECT_EQ(SyncState, -1);
    EXPECT_EQ(WritePos, 100000 + 39992);
    EXPECT_EQ(BytesBuffered, 100000 + 39992);
}

TEST_F(RingBuffer, NoMatchMarksSyncAndAppendsTheDefaultLengths)
{
    const auto Old = RandomBytes(OverlapWindow, 3);
    const auto Data = RandomBytes(ReadBytes, 4);
    FillRingEndingAt(200000, Old.data(), OverlapWindow);
    BytesBuffered = 200000;
    AddSectors(Data.data());
    EXPECT_EQ(SyncState, 1);
    EXPECT_EQ(WritePos, 200000 + 51744);
    EXPECT_EQ(RingBytes(200000, 51744), std::vector<uint8_t>(Data.begin() + 11760, Data.end()));
}

TEST_F(RingBuffer, AnAppendSplitsAtTheRingsEnd)
{
    const auto Data = RandomBytes(ReadBytes, 5);
    ResetBufferCounters();
    WritePos = ReadBufferSize - 20000;
    AddSectors(Data.data()); // BytesBuffered 0: no search, 51744 bytes
    EXPECT_EQ(WritePos, 31744);
    EXPECT_EQ(RingBytes(ReadBufferSize - 20000, 51744), std::vector<uint8_t>(Data.begin() + 11760, Data.end()));

    ResetBufferCounters();
    WritePos = ReadBufferSize - 51744;
    AddSectors(Data.data());
    EXPECT_EQ(WritePos, 0) << "an append that ends at the ring's end leaves WritePos at 0";
}

TEST_F(RingBuffer, TheSearchWindowContinuesAtTheRingsEnd)
{
    // The disc: a stretch of which the ring holds the part up to Seam; the new
    // read started 300 bytes early, so the seam lies 300 bytes after nominal.
    const auto Disc = RandomBytes(200000, 6);
    const int32_t Seam = 100000;
    const int32_t Write = 5000; // below the window: 6753 bytes come from the ring's end
    FillRingEndingAt(Write, Disc.data() + Seam - OverlapWindow, OverlapWindow);
    BytesBuffered = 500000;
    const int32_t ReadStart = Seam - 11760 - 300;
    std::vector<uint8_t> Data(Disc.begin() + ReadStart, Disc.begin() + ReadStart + ReadBytes);
    AddSectors(Data.data());
    EXPECT_EQ(SyncState, -1);
    EXPECT_EQ(WritePos, Write + ReadBytes - (11760 + 300));
    EXPECT_EQ(RingBytes(Write - OverlapWindow + ReadBufferSize, OverlapWindow + 20000),
              std::vector<uint8_t>(Disc.begin() + Seam - OverlapWindow, Disc.begin() + Seam + 20000));
}

TEST_F(RingBuffer, TheSearchStillRunsWhenTheOutputDrainedTheRing)
{
    // After one append the output may give every byte back; the next read of a
    // drive that started early must still join the ring's tail, not repeat bytes.
    const auto Disc = RandomBytes(200000, 7);
    AddSectors(Disc.data());                      // appends Disc[11760 .. 63504)
    BytesBuffered = 0;                            // all played
    std::vector<uint8_t> Data(Disc.begin() + 51744 - 600, Disc.begin() + 51744 - 600 + ReadBytes);
    AddSectors(Data.data());
    EXPECT_EQ(SyncState, -1);
    EXPECT_EQ(RingBytes(0, 63504 - 11760 + 30000),
              std::vector<uint8_t>(Disc.begin() + 11760, Disc.begin() + 63504 + 30000));
}

TEST_F(RingBuffer, AFailedAppendShowsItsBoxAndKeepsTheCounters)
{
    ReleaseReadBuffer();
    const auto Data = RandomBytes(ReadBytes, 8);
    BytesBuffered = 1234;
    WritePos = 0;
    AddSectors(Data.data());
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "AddSectors");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error");
    EXPECT_EQ(BytesBuffered, 1234);
    EXPECT_EQ(WritePos, 0);
    BytesBuffered = 0;
}

TEST_F(RingBuffer, AReaderWaitsForItsBoxOnTheMainThreadUnlessAskedToEnd)
{
    ReleaseReadBuffer();
    const auto Data = RandomBytes(ReadBytes, 9);
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Returned{false};
    std::thread Reader([&] {
        AppendUnlessTerminated(Data.data(), Terminated);
        Returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.empty(); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return Returned.load(); }, 5000)) << "closing the box lets the reader go on";
    Reader.join();
    EXPECT_EQ(Dialogs.Boxes[0].Text, "AddSectors");

    // Nobody pumps the main queue now: the request to end must free the reader.
    Returned = false;
    std::thread Stuck([&] {
        AppendUnlessTerminated(Data.data(), Terminated);
        Returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Returned.load());
    Terminated = true;
    Stuck.join();
    EXPECT_TRUE(Returned.load());
    // A reader asked to end appends nothing at all.
    AllocateReadBuffer(DefaultReadBufferSize);
    EXPECT_FALSE(AppendUnlessTerminated(Data.data(), Terminated));
    EXPECT_EQ(BytesBuffered, 0);
}

void* FailAbove1000000(size_t Size)
{
    return Size > 1000000 ? nullptr : std::malloc(Size);
}
void* FailAlways(size_t)
{
    return nullptr;
}

TEST_F(RingBuffer, AllocationFallsBackTo1000KAndThenGivesUp)
{
    ReadBufferAllocator = &FailAbove1000000;
    ReleaseReadBuffer();
    ReadBufferSize = DefaultReadBufferSize;
    InitializeEngine();
    EXPECT_EQ(ReadBufferSize, 1000000);
    EXPECT_EQ(WaveBlockSectors, 125);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "Can' allocate 3445 Kb memory for reading buffer. Using 1000K buffer!");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Warning!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(Dialogs.EndRequests, 0);

    ReadBufferAllocator = &FailAlways;
    AllocateReadBuffer(DefaultReadBufferSize);
    ReadBufferAllocator = &std::malloc;
    EXPECT_EQ(ReadBuffer, nullptr);
    EXPECT_EQ(ReadBufferSize, 0);
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Text, "Can' allocate memory for reading buffer. Exiting!");
    EXPECT_EQ(Dialogs.Boxes[1].Title, "Error!");
    EXPECT_EQ(Dialogs.EndRequests, 1);
}

} // namespace
