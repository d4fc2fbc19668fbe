// Tests of the ring buffer: allocation, appends with their wrap, and the overlap search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/engine/digital_playback_support.h"
#include "tests/engine/overlap_reference.h"
#include "tools/demo_disc.h"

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
    int32_t DataBytes = ReadBytes;     // the read's length
    int32_t TailBytes = OverlapWindow; // the tail's bytes that this playback appended
};

class OverlapSearch : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(OverlapSearch, FindsTheFirstCandidateInOrderLikeTheReference)
{
    const TSearchCase& Case = GetParam();
    const auto Whole = RandomBytes(ReadBytes, 11);
    const auto Tail = Case.TailEnd >= 0 ? WindowEndingAt(Whole, Case.TailEnd) : RandomBytes(OverlapWindow, 12);
    // A read of exactly its length, so that a sanitizer sees any byte read beyond it.
    const std::vector<uint8_t> Data(Whole.begin(), Whole.begin() + Case.DataBytes);
    EXPECT_EQ(FindOverlapEnd(Tail.data(), Data.data(), Case.DataBytes, Case.TailBytes), Case.Expected);
    EXPECT_EQ(PlainOverlapEnd(Tail.data(), Data.data(), Case.DataBytes, Case.TailBytes), Case.Expected);
}

// The nominal end is 11759; candidates run from 23511 down to 11753 in steps
// of 2, then the late ones from 11751 down to 2351, whose windows are the
// ring's last c + 1 bytes. The tail cut at an end below 11752 has made-up
// bytes in front, which only the late windows leave out.
INSTANTIATE_TEST_SUITE_P(
    Offsets, OverlapSearch,
    ::testing::Values(TSearchCase{"Nominal", 11759, 11759}, TSearchCase{"FirstCandidate", 23511, 23511},
                      TSearchCase{"LastCandidate", 11753, 11753}, TSearchCase{"DriveEarly", 17001, 17001},
                      TSearchCase{"BeyondFirst", 23513, -1}, TSearchCase{"FirstLate", 11751, 11751},
                      TSearchCase{"OffParity", 11760, -1}, TSearchCase{"NoMatch", -1, -1},
                      TSearchCase{"Late4000", 7759, 7759}, TSearchCase{"LastLate", 2351, 2351},
                      TSearchCase{"BeyondLastLate", 2349, -1}, TSearchCase{"LateOffParity", 5000, -1},
                      // Short reads: only candidates that end inside the read.
                      TSearchCase{"SixSectorsNominal", 11759, 11759, 6 * CdSectorSize},
                      TSearchCase{"SixSectorsHighest", 14111, 14111, 6 * CdSectorSize},
                      TSearchCase{"SixSectorsBeyondItsEnd", 14113, -1, 6 * CdSectorSize},
                      TSearchCase{"FiveSectorsLastEarly", 11753, 11753, 5 * CdSectorSize},
                      TSearchCase{"FiveSectorsLate", 9001, 9001, 5 * CdSectorSize},
                      TSearchCase{"OneSectorLastLate", 2351, 2351, CdSectorSize},
                      TSearchCase{"OneSectorNoMatch", 11759, -1, CdSectorSize},
                      TSearchCase{"NoSectors", 11759, -1, 0},
                      // A late window must lie within the bytes this playback appended;
                      // the specified candidates compare the whole window regardless.
                      TSearchCase{"LateWithinAppended", 3999, 3999, ReadBytes, 4000},
                      TSearchCase{"LateBeyondAppended", 3999, -1, ReadBytes, 3999},
                      // The early windows compare the whole tail: they need that much of it appended.
                      TSearchCase{"EarlyNeedsAWholeWindowAppended", 11759, -1, ReadBytes, OverlapWindow - 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OverlapSearchShapes, AShortReadIsNeverSearchedBeyondItsEnd)
{
    // The read's buffer goes on with bytes that would match, as the rest of
    // SectorBuffer from an earlier read may: only the read's own bytes count.
    const auto Data = RandomBytes(ReadBytes, 13);
    for (const int32_t End : {14113, 9001, 2351}) {
        const auto Tail = WindowEndingAt(Data, End);
        for (const int32_t Sectors : {1, 3, 6}) {
            SCOPED_TRACE(testing::Message() << "end " << End << ", " << Sectors << " sectors");
            const int32_t DataBytes = Sectors * CdSectorSize;
            const int32_t Expected = End < DataBytes ? End : -1;
            EXPECT_EQ(FindOverlapEnd(Tail.data(), Data.data(), DataBytes), Expected);
            EXPECT_EQ(PlainOverlapEnd(Tail.data(), Data.data(), DataBytes), Expected);
        }
    }
}

TEST(OverlapSearchShapes, SilencePeriodicAndNearMatchingDataAgreeWithTheReference)
{
    // Silence: every candidate matches; the nominal one is where the drive's
    // offset, as the join before measured it, puts the read.
    std::vector<uint8_t> Zeros(ReadBytes, 0), ZeroTail(OverlapWindow, 0);
    EXPECT_EQ(FindOverlapEnd(ZeroTail.data(), Zeros.data()), NominalOverlapEnd);

    // The worst case: every window matches but for its first byte. The late
    // windows leave that byte out, so the first of them joins.
    std::vector<uint8_t> NearTail(OverlapWindow, 0);
    NearTail[0] = 1;
    EXPECT_EQ(FindOverlapEnd(NearTail.data(), Zeros.data()), 11751);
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

    // The late side's worst cases: every late window nearly matches, failing
    // at the read's first byte or at the ring's newest one; then the same
    // with a match at the last late candidate, long after the hand-over.
    std::vector<uint8_t> OddFirst = Zeros;
    OddFirst[0] = 1;
    EXPECT_EQ(FindOverlapEnd(NearTail.data(), OddFirst.data()), -1);
    std::vector<uint8_t> MatchLast = NearTail;
    MatchLast[OverlapWindow - CdSectorSize] = 1;
    EXPECT_EQ(FindOverlapEnd(MatchLast.data(), OddFirst.data()), 2351);
    std::vector<uint8_t> OddAtLast = Zeros;
    OddAtLast[2351] = 1;
    EXPECT_EQ(FindOverlapEnd(EndTail.data(), OddAtLast.data()), 2351);
    for (const auto* Tail : {&NearTail, &MatchLast, &EndTail})
        for (const auto* Data : {&OddFirst, &OddAtLast})
            EXPECT_EQ(FindOverlapEnd(Tail->data(), Data->data()),
                      PlainOverlapEnd(Tail->data(), Data->data()));

    // A late and an early match both: the early one wins, the late one only
    // when the early copy is spoilt.
    const auto Window = RandomBytes(OverlapWindow, 40);
    auto Both = RandomBytes(ReadBytes, 41);
    std::copy(Window.begin() + 1, Window.end(), Both.begin());           // late: c = 11751
    std::copy(Window.begin(), Window.end(), Both.begin() + 23512 - OverlapWindow); // early: c = 23511
    EXPECT_EQ(FindOverlapEnd(Window.data(), Both.data()), 23511);
    EXPECT_EQ(PlainOverlapEnd(Window.data(), Both.data()), 23511);
    Both[23511 - 100] ^= 1;
    EXPECT_EQ(FindOverlapEnd(Window.data(), Both.data()), 11751);
    EXPECT_EQ(PlainOverlapEnd(Window.data(), Both.data()), 11751);

    // Small alphabets give many partial and several full matches.
    for (uint32_t Seed = 0; Seed < 16; ++Seed) {
        auto Data = RandomBytes(ReadBytes, Seed, Seed % 2 == 0 ? 2 : 3);
        if (Seed % 4 == 0) // a period of 4 bytes, a repeated stereo frame
            for (size_t i = 4; i < Data.size(); ++i)
                Data[i] = Data[i % 4];
        const int32_t End = 11753 + static_cast<int32_t>((Seed * 2971) % 11759);
        const auto Tail = WindowEndingAt(Data, End);
        EXPECT_EQ(FindOverlapEnd(Tail.data(), Data.data()), PlainOverlapEnd(Tail.data(), Data.data()))
            << "seed " << Seed;
    }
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
        // Sometimes a second copy of the tail lower in the data: the one nearer the nominal end must win.
        if (Below(4) == 0) {
            const int32_t End = 11753 + 2 * Below(5880);
            std::copy(Tail.begin(), Tail.end(), Data.begin() + End + 1 - OverlapWindow);
        }
        const int32_t Expected = PlainOverlapEnd(Tail.data(), Data.data(), static_cast<int32_t>(Data.size()));
        Found += Expected >= 0;
        ASSERT_EQ(FindOverlapEnd(Tail.data(), Data.data()), Expected) << "case " << Case << ", shape " << Shape;
    }
    // The cases must exercise both outcomes, not only misses.
    EXPECT_GT(Found, 60);
    EXPECT_LT(Found, 220);
}

TEST(OverlapSearchFuzz, LateReadsShortReadsAndNearMissesGiveThePlainSearchsResult)
{
    // A stretch of "disc" of some shape, the ring's tail cut from it, and a
    // read that starts late (mostly) or early against the ring's end, perhaps
    // short, perhaps spoilt by a near miss; the plain search says what joins.
    std::mt19937 Random(20250117);
    auto Below = [&Random](uint32_t Bound) { return static_cast<int32_t>(Random() % Bound); };
    int Early = 0, Late = 0, None = 0;
    for (int Case = 0; Case < 360; ++Case) {
        std::vector<uint8_t> Disc(3 * ReadBytes);
        const int Shape = Case % 6;
        if (Shape == 0 || Shape == 1) { // noise, or two symbols
            for (auto& Byte : Disc)
                Byte = static_cast<uint8_t>(Shape == 0 ? Random() : Random() % 2);
        } else if (Shape == 2 || Shape == 3) { // a short period: many windows match
            const int32_t Period = 1 + Below(Shape == 2 ? 8 : 40);
            for (int32_t i = 0; i < Period; ++i)
                Disc[i] = static_cast<uint8_t>(Random() % 3);
            for (size_t i = Period; i < Disc.size(); ++i)
                Disc[i] = Disc[i - Period];
        } else if (Shape == 4) { // silence with a few clicks
            for (int Clicks = Below(6); Clicks > 0; --Clicks)
                Disc[Below(static_cast<uint32_t>(Disc.size()))] = static_cast<uint8_t>(1 + Below(255));
        } else { // quiet music: 16-bit stereo samples that wander by small steps
            int32_t Left = 0, Right = 0;
            for (size_t i = 0; i + 4 <= Disc.size(); i += 4) {
                Left = std::clamp(Left + Below(7) - 3, -200, 200);
                Right = std::clamp(Right + Below(7) - 3, -200, 200);
                const int16_t Frame[2] = {static_cast<int16_t>(Left), static_cast<int16_t>(Right)};
                std::memcpy(&Disc[i], Frame, 4);
            }
        }
        // The ring ends at RingEnd; the read starts Shift bytes after the
        // nominal place, so it joins at c = 11759 - Shift: mostly on the late
        // side, around its bounds, or anywhere an early read can be.
        const int32_t RingEnd = ReadBytes + 20000;
        const int32_t Pick = Below(8);
        const int32_t Shift = Pick < 4   ? 8 + 2 * Below(4700)
                              : Pick < 5 ? 9400 + Below(24) - 12
                              : Pick < 6 ? Below(24) - 12
                                         : Below(11752 + 9600) - 11752;
        const int32_t Sectors = Below(4) == 0 ? 1 + Below(SectorsPerRead) : SectorsPerRead;
        const int32_t ReadStart = RingEnd - OverlapSectors * CdSectorSize + Shift;
        std::vector<uint8_t> Tail(Disc.begin() + RingEnd - OverlapWindow, Disc.begin() + RingEnd);
        std::vector<uint8_t> Data(Disc.begin() + ReadStart, Disc.begin() + ReadStart + Sectors * CdSectorSize);
        // In a third of the cases near misses where the late windows end: the
        // ring's newest bytes, the read's first bytes, or anywhere in the tail.
        for (int Changes = Below(3) == 0 ? 1 + Below(2) : 0; Changes > 0; --Changes) {
            const int32_t Where = Below(3);
            if (Where == 0)
                Tail[OverlapWindow - 1 - Below(16)] ^= static_cast<uint8_t>(1 + Below(255));
            else if (Where == 1)
                Data[Below(16)] ^= static_cast<uint8_t>(1 + Below(255));
            else
                Tail[Below(OverlapWindow)] ^= static_cast<uint8_t>(1 + Below(255));
        }
        // Sometimes a copy of the whole tail at an early candidate as well:
        // the early match must win over any late one.
        if (Below(5) == 0) {
            const int32_t End = 11753 + 2 * Below(5880);
            if (End < static_cast<int32_t>(Data.size()))
                std::copy(Tail.begin(), Tail.end(), Data.begin() + End + 1 - OverlapWindow);
        }
        // Sometimes a playback that has appended fewer bytes than the tail holds.
        const int32_t TailBytes = Below(6) == 0 ? Below(OverlapWindow + 1) : OverlapWindow;
        const int32_t Expected = PlainOverlapEnd(Tail.data(), Data.data(), static_cast<int32_t>(Data.size()), TailBytes);
        (Expected >= 11753 ? Early : Expected >= 0 ? Late : None) += 1;
        ASSERT_EQ(FindOverlapEnd(Tail.data(), Data.data(), static_cast<int32_t>(Data.size()), TailBytes), Expected)
            << "case " << Case << ", shape " << Shape << ", shift " << Shift << ", sectors " << Sectors
            << ", appended " << TailBytes;
    }
    // The cases must reach every outcome.
    EXPECT_GT(Early, 40);
    EXPECT_GT(Late, 50);
    EXPECT_GT(None, 40);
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
    // Appends, as the reader does, a read of Sectors sectors that a drive
    // returned from byte Start of Disc. The read is exactly as long as that,
    // so a sanitizer sees any byte taken from beyond it.
    void AppendRead(const std::vector<uint8_t>& Disc, int32_t Start, int32_t Sectors = SectorsPerRead)
    {
        ASSERT_GE(Start, 0);
        ASSERT_LE(static_cast<size_t>(Start + Sectors * CdSectorSize), Disc.size());
        const std::vector<uint8_t> Data(Disc.begin() + Start, Disc.begin() + Start + Sectors * CdSectorSize);
        AddSectors(Data.data(), Sectors);
    }
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& Bytes, int32_t Start, int32_t Count)
{
    return std::vector<uint8_t>(Bytes.begin() + Start, Bytes.begin() + Start + Count);
}

// Four seconds of the demo disc's music, made once per test program in a
// folder of its own and read back; empty when it could not be made.
const std::vector<uint8_t>& DemoMusic()
{
    static const std::vector<uint8_t> Music = [] {
        const auto Folder =
            std::filesystem::temp_directory_path() / ("tonvik_ring_music_" + std::to_string(::getpid()));
        std::string Cue, Error;
        std::vector<uint8_t> Bytes;
        if (WriteDemoDisc(Folder.string(), 5, 4, &Cue, &Error)) {
            std::ifstream Bin(Folder / "demo.bin", std::ios::binary);
            Bytes.assign(std::istreambuf_iterator<char>(Bin), std::istreambuf_iterator<char>());
        }
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
        return Bytes;
    }();
    return Music;
}

TEST_F(RingBuffer, DefaultSizesGiveBlocksOf125SectorsTwelveToTheRing)
{
    EXPECT_EQ(ReadBufferSize, 3528000);
    EXPECT_EQ(WaveBlockSectors, 125);
    EXPECT_EQ(ReadBufferSize % (WaveBlockSectors * CdSectorSize * 12), 0);
    AllocateReadBuffer(3528001);
    EXPECT_EQ(ReadBufferSize, 3528004);
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(RingBuffer, TheFirstAppendIsWholeAndSearchesNothing)
{
    const auto Data = RandomBytes(ReadBytes, 1);
    const auto Searches = ReaderStatistics.Searches.load();
    AddSectors(Data.data());
    EXPECT_EQ(ReaderStatistics.Searches.load(), Searches);
    EXPECT_EQ(BytesBuffered, ReadBytes);
    EXPECT_EQ(WritePos, ReadBytes);
    EXPECT_EQ(SyncState, 0);
    EXPECT_EQ(std::memcmp(ReadBuffer, Data.data(), ReadBytes), 0);
}

TEST_F(RingBuffer, ReadsAfterTheFirstAreSearchedUntilAGapOfSilence)
{
    const auto Data = RandomBytes(ReadBytes, 2);
    std::atomic<bool> Terminated{false};
    const auto Searched = [&] {
        const auto Searches = ReaderStatistics.Searches.load();
        AddSectors(Data.data());
        return ReaderStatistics.Searches.load() - Searches;
    };
    EXPECT_EQ(Searched(), 0u) << "the first read";
    // Even with the ring played empty, the tail is there to join.
    BytesBuffered = 0;
    EXPECT_EQ(Searched(), 1u);
    EXPECT_EQ(SyncState, 1) << "the same bytes again do not follow the tail";
    // Silence for sectors that could not be read: the read after it is whole.
    const int32_t Before = WritePos;
    ASSERT_TRUE(AppendSilence(3 * CdSectorSize, Terminated));
    EXPECT_EQ(RingBytes(Before, 3 * CdSectorSize), std::vector<uint8_t>(3 * CdSectorSize, 0));
    EXPECT_EQ(Searched(), 0u) << "the first read after the gap";
    EXPECT_EQ(RingBytes(Before + 3 * CdSectorSize, ReadBytes), Data);
    EXPECT_EQ(Searched(), 1u);
    EXPECT_EQ(BytesAppended(), 2 * ReadBytes + 2 * 51744 + 3 * CdSectorSize);
    Terminated = true;
    EXPECT_FALSE(AppendSilence(CdSectorSize, Terminated));
}

TEST_F(RingBuffer, ReadsOfARepeatingPatternAppendWhatANominalReadBrings)
{
    // Where the window cannot tell the places apart the join keeps the
    // drive's offset: every read appends the nominal 51744 bytes, counted as
    // a found join. Silence, a constant and a period of a few frames.
    const auto Frame = RandomBytes(12, 5);
    for (const int Period : {1, 4, 12}) {
        SCOPED_TRACE(testing::Message() << "period " << Period);
        ResetBufferCounters();
        std::vector<uint8_t> Data(ReadBytes);
        for (size_t i = 0; i < Data.size(); ++i)
            Data[i] = Period == 1 ? 0 : Frame[i % Period];
        AddSectors(Data.data());
        AddSectors(Data.data());
        AddSectors(Data.data());
        EXPECT_EQ(SyncState, -1);
        EXPECT_EQ(BytesBuffered, ReadBytes + 2 * 51744);
    }
}

TEST_F(RingBuffer, NoMatchMarksSyncAndAppendsTheDefaultLengths)
{
    const auto Old = RandomBytes(ReadBytes, 3);
    const auto Data = RandomBytes(ReadBytes, 4);
    AddSectors(Old.data());
    AddSectors(Data.data());
    EXPECT_EQ(SyncState, 1);
    EXPECT_EQ(WritePos, ReadBytes + 51744);
    EXPECT_EQ(RingBytes(ReadBytes, 51744), std::vector<uint8_t>(Data.begin() + 11760, Data.end()));
}

TEST_F(RingBuffer, AnAppendSplitsAtTheRingsEnd)
{
    const auto Data = RandomBytes(ReadBytes, 5);
    ResetBufferCounters();
    WritePos = ReadBufferSize - 20000;
    AddSectors(Data.data()); // the first: whole
    EXPECT_EQ(WritePos, ReadBytes - 20000);
    EXPECT_EQ(RingBytes(ReadBufferSize - 20000, ReadBytes), Data);

    ResetBufferCounters();
    WritePos = ReadBufferSize - ReadBytes;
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
    ResetBufferCounters();
    WritePos = Write - ReadBytes + ReadBufferSize;
    AppendRead(Disc, Seam - ReadBytes);
    ASSERT_EQ(WritePos, Write);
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
    AddSectors(Disc.data());                      // appends Disc[0 .. 63504)
    BytesBuffered = 0;                            // all played
    std::vector<uint8_t> Data(Disc.begin() + 51744 - 600, Disc.begin() + 51744 - 600 + ReadBytes);
    AddSectors(Data.data());
    EXPECT_EQ(SyncState, -1);
    EXPECT_EQ(RingBytes(0, 63504 + 30000), std::vector<uint8_t>(Disc.begin(), Disc.begin() + 63504 + 30000));
}

struct TLateReadCase {
    const char* Name;
    bool Music;   // the demo disc's music, or noise
    int32_t Late; // bytes the second read starts after its sector
    bool Joins;
    int32_t FirstSector = 75; // a second into the disc, where the music plays
};

class RingLateRead : public RingBuffer, public ::testing::WithParamInterface<TLateReadCase> {};

TEST_P(RingLateRead, JoinsByteForByteAndTheReadInTimeAfterItToo)
{
    const TLateReadCase& Case = GetParam();
    const std::vector<uint8_t> Disc = Case.Music ? DemoMusic() : RandomBytes(400000, 21);
    ASSERT_GE(Disc.size(), static_cast<size_t>((Case.FirstSector + 44 + SectorsPerRead) * CdSectorSize))
        << "the demo disc could not be made";
    // Reads at the reader's steps of 22 sectors, the second one late, the
    // third in time again.
    const int32_t Base = Case.FirstSector * CdSectorSize;
    AppendRead(Disc, Base);
    ASSERT_EQ(WritePos, ReadBytes);
    AppendRead(Disc, Base + 22 * CdSectorSize + Case.Late);
    if (!Case.Joins) {
        EXPECT_EQ(SyncState, 1);
        EXPECT_EQ(WritePos, ReadBytes + 51744) << "the default lengths";
        return;
    }
    EXPECT_EQ(SyncState, -1);
    EXPECT_EQ(WritePos, ReadBytes + 51744 + Case.Late) << "the bytes up to the late read's end";
    // Against the late read's end this one started early.
    AppendRead(Disc, Base + 44 * CdSectorSize);
    EXPECT_EQ(SyncState, -1);
    const int32_t Appended = (44 + SectorsPerRead) * CdSectorSize;
    ASSERT_EQ(WritePos, Appended);
    EXPECT_EQ(RingBytes(0, Appended), Slice(Disc, Base, Appended));
}

// A read may start up to 9408 bytes late (the lowest late candidate, 2351).
// The demo disc opens with a moment of dithered near-silence, mostly zero
// bytes: reads from its first sector join through it into the music.
INSTANTIATE_TEST_SUITE_P(
    Late, RingLateRead,
    ::testing::Values(TLateReadCase{"Noise8", false, 8, true}, TLateReadCase{"Noise400", false, 400, true},
                      TLateReadCase{"Noise2000", false, 2000, true}, TLateReadCase{"Noise4000", false, 4000, true},
                      TLateReadCase{"Noise9408", false, 9408, true}, TLateReadCase{"Noise9500", false, 9500, false},
                      TLateReadCase{"Music8", true, 8, true}, TLateReadCase{"Music400", true, 400, true},
                      TLateReadCase{"Music2000", true, 2000, true}, TLateReadCase{"Music4000", true, 4000, true},
                      TLateReadCase{"Music9408", true, 9408, true}, TLateReadCase{"Music9500", true, 9500, false},
                      TLateReadCase{"LeadIn400", true, 400, true, 0}, TLateReadCase{"LeadIn9408", true, 9408, true, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(RingBuffer, AJitteringDriveStaysByteExactAcrossTheRingsEnd)
{
    // Reads at the reader's steps that start late, early and in time,
    // appended so that they wrap at the ring's end: the longest append of a
    // late join split at the end, a late window taken from both sides of it.
    // The output plays everything at once, so only the bytes appended keep
    // the search going.
    const auto Disc = RandomBytes(400000, 22);
    struct TRead {
        int32_t Step, Late, Sectors;
    };
    const TRead Reads[] = {{0, 0, 27},     {1, 8, 27},     {2, 4008, 27}, {3, 1008, 27},
                           {4, 10416, 27}, {5, 10416, 27}, {6, 10416, 10}};
    const int32_t Start = ReadBufferSize - ReadBytes - 50000;
    ResetBufferCounters();
    WritePos = Start;
    for (const TRead& Read : Reads) {
        SCOPED_TRACE(Read.Step);
        const int32_t Before = WritePos;
        const int32_t ReadStart = Read.Step * 22 * CdSectorSize + Read.Late;
        AppendRead(Disc, ReadStart, Read.Sectors);
        BytesBuffered = 0;
        if (Read.Step > 0) {
            EXPECT_EQ(SyncState, -1);
        }
        const int32_t Appended = ReadStart + Read.Sectors * CdSectorSize;
        EXPECT_EQ(WritePos, (Start + Appended) % ReadBufferSize);
        if (Read.Step == 1) {
            EXPECT_EQ(WritePos, 1752) << "8 bytes late: 51752 bytes, 1752 of them at the ring's start";
        }
        if (Read.Step == 2) {
            EXPECT_LT(Before, 7760) << "the late window of 7760 bytes continues at the ring's end";
        }
        if (Read.Step == 4) {
            EXPECT_EQ(WritePos - Before, 61152) << "9408 bytes late: the longest append";
        }
    }
    const int32_t Appended = 6 * 22 * CdSectorSize + 10416 + 10 * CdSectorSize;
    EXPECT_EQ(RingBytes(Start, Appended), Slice(Disc, 0, Appended));
}

TEST_F(RingBuffer, AShortLastReadAppendsExactlyTheBytesThatFollow)
{
    const auto Disc = RandomBytes(200000, 23);
    struct TCase {
        int32_t Sectors, Late;
        bool Joins;
    };
    // In time, started early, started late; and one whose join would lie
    // beyond its end (5000 bytes early in a read of 6 sectors): it lies wholly
    // inside what the ring holds, as when the read before the disc's last ran
    // on past its end, and adds nothing.
    for (const TCase Case : {TCase{6, 0, true}, TCase{10, 0, true}, TCase{26, 0, true}, TCase{6, -600, true},
                             TCase{26, -9000, true}, TCase{6, 2000, true}, TCase{10, 9408, true},
                             TCase{6, -5000, false}}) {
        SCOPED_TRACE(testing::Message() << Case.Sectors << " sectors, " << Case.Late << " bytes late");
        ResetBufferCounters();
        AppendRead(Disc, 0);
        const int32_t ReadStart = 22 * CdSectorSize + Case.Late;
        const std::vector<uint8_t> Last = Slice(Disc, ReadStart, Case.Sectors * CdSectorSize);
        std::atomic<bool> Terminated{false};
        ASSERT_TRUE(AddSectors(Last.data(), Case.Sectors, &Terminated));
        if (!Case.Joins) {
            EXPECT_EQ(SyncState, -1);
            EXPECT_EQ(WritePos, ReadBytes);
            EXPECT_EQ(BytesBuffered, ReadBytes);
            continue;
        }
        EXPECT_EQ(SyncState, -1);
        const int32_t Appended = ReadStart + Case.Sectors * CdSectorSize;
        EXPECT_EQ(WritePos, Appended);
        EXPECT_EQ(BytesBuffered, Appended);
        EXPECT_EQ(RingBytes(0, Appended), Slice(Disc, 0, Appended));
    }

    // A read whose own sectors follow nothing in the ring, but whose last
    // sector happens to be in the tail further back than any drive's offset
    // could put it, is not taken as lying inside the ring: it is appended
    // with the default lengths.
    ResetBufferCounters();
    AppendRead(Disc, 0);
    std::vector<uint8_t> Stray = RandomBytes(10 * CdSectorSize, 26);
    std::copy(Disc.begin() + 60000, Disc.begin() + 60000 + CdSectorSize, Stray.end() - CdSectorSize);
    AddSectors(Stray.data(), 10);
    EXPECT_EQ(SyncState, 1);
    EXPECT_EQ(WritePos, ReadBytes + 10 * CdSectorSize - 11760);
}

TEST_F(RingBuffer, ReadsOfAtMostFiveSectorsAddNothingNewAndBreakNothing)
{
    const auto Disc = RandomBytes(200000, 24);
    // The first read of a playback, short: whole, as any first read.
    AppendRead(Disc, 0, 3);
    EXPECT_EQ(WritePos, 3 * CdSectorSize);
    EXPECT_EQ(RingBytes(0, 3 * CdSectorSize), Slice(Disc, 0, 3 * CdSectorSize));

    // After a whole read: five sectors in time lie inside it; six bytes late
    // they bring the six bytes beyond it.
    struct TCase {
        int32_t Sectors, Late, Added;
    };
    for (const TCase Case : {TCase{5, 0, 0}, TCase{5, 6, 6}, TCase{1, 0, 0}, TCase{1, 9408, 0}}) {
        SCOPED_TRACE(testing::Message() << Case.Sectors << " sectors, " << Case.Late << " bytes late");
        ResetBufferCounters();
        AppendRead(Disc, 0);
        AppendRead(Disc, 22 * CdSectorSize + Case.Late, Case.Sectors);
        EXPECT_EQ(WritePos, ReadBytes + Case.Added);
        EXPECT_EQ(BytesBuffered, ReadBytes + Case.Added);
        EXPECT_EQ(RingBytes(0, ReadBytes + Case.Added), Slice(Disc, 0, ReadBytes + Case.Added));
    }
    // A read of no sectors searches nothing and changes nothing.
    const auto Searches = ReaderStatistics.Searches.load();
    const int32_t Sync = SyncState;
    AddSectors(Disc.data(), 0);
    EXPECT_EQ(ReaderStatistics.Searches.load(), Searches);
    EXPECT_EQ(SyncState, Sync);
    EXPECT_EQ(WritePos, ReadBytes);
    EXPECT_TRUE(Dialogs.Boxes.empty());

    // A count no read can have is a failure: the box, and nothing appended.
    for (int32_t Sectors : {-1, SectorsPerRead + 1}) {
        AddSectors(Disc.data(), Sectors);
        EXPECT_EQ(WritePos, ReadBytes);
        EXPECT_EQ(BytesBuffered, ReadBytes);
    }
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Text, "AddSectors");
}

TEST_F(RingBuffer, AJoinComparesOnlyBytesThisPlaybackAppended)
{
    // An earlier playback left disc bytes at the ring's end that, together
    // with this playback's short first read (3 sectors, 7056 bytes), make up
    // the ring's whole tail. Windows that need those old bytes must not
    // match: neither the early ones nor a late one reaching back into them.
    const auto Disc = RandomBytes(200000, 25);
    const int32_t First = 50000;
    struct TCase {
        const char* Name;
        int32_t ReadStart; // where the next read starts in the disc
        int32_t Appended;  // what it appends then
    };
    for (const TCase Case : {TCase{"InTime", First + 7056 - 11760, 51744},
                             TCase{"ReachingIntoOldBytes", First - 1000, 51744},
                             TCase{"WithinThisPlaybacksBytes", First + 1000, ReadBytes - 6056}}) {
        SCOPED_TRACE(Case.Name);
        FillRingEndingAt(ReadBufferSize, Disc.data() + First - 4697, 4697);
        ResetBufferCounters();
        AppendRead(Disc, First, 3);
        ASSERT_EQ(WritePos, 7056);
        AppendRead(Disc, Case.ReadStart);
        EXPECT_EQ(SyncState, Case.Appended == 51744 ? 1 : -1);
        EXPECT_EQ(WritePos, 7056 + Case.Appended);
    }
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
        AddSectors(Data.data(), SectorsPerRead, &Terminated);
        Returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.empty(); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return Returned.load(); }, 5000)) << "closing the box lets the reader go on";
    Reader.join();
    EXPECT_EQ(Dialogs.Boxes[0].Text, "AddSectors");

    // Nobody pumps the main queue now: the request to end must free the reader.
    Returned = false;
    std::thread Stuck([&] {
        AddSectors(Data.data(), SectorsPerRead, &Terminated);
        Returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Returned.load());
    Terminated = true;
    Stuck.join();
    EXPECT_TRUE(Returned.load());
    // A reader asked to end appends nothing at all.
    AllocateReadBuffer(DefaultReadBufferSize);
    EXPECT_FALSE(AddSectors(Data.data(), SectorsPerRead, &Terminated));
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
    EXPECT_EQ(Dialogs.Boxes[0].Text, "Can't allocate 3445 Kb memory for reading buffer. Using 1000K buffer!");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Warning!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(Dialogs.EndRequests, 0);

    ReadBufferAllocator = &FailAlways;
    AllocateReadBuffer(DefaultReadBufferSize);
    ReadBufferAllocator = &std::malloc;
    EXPECT_EQ(ReadBuffer, nullptr);
    EXPECT_EQ(ReadBufferSize, 0);
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Text, "Can't allocate memory for reading buffer. Exiting!");
    EXPECT_EQ(Dialogs.Boxes[1].Title, "Error!");
    EXPECT_EQ(Dialogs.EndRequests, 1);
}

TEST_F(RingBuffer, AnEngineStartedAgainAfterItsEndGetsTheUsualRingAndBlocks)
{
    InitializeEngine();
    const int32_t Blocks = WaveBlockSectors;
    ASSERT_TRUE(FinalizeEngine());
    InitializeEngine();
    EXPECT_EQ(ReadBufferSize, DefaultReadBufferSize);
    EXPECT_NE(ReadBuffer, nullptr);
    EXPECT_EQ(WaveBlockSectors, Blocks);
    EXPECT_GT(WaveBlockSectors, 0);
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

} // namespace
