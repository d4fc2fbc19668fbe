// Tests of the play order: which track follows which under the play modes,
// as tables of key presses and track ends over a disc of four tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/play_order.h"

namespace {

// Four tracks at 0, 1000, 2000 and 3000 (track 2 is shorter than a scan);
// the music ends at 4000.
const TTrackList Disc(TDiscToc{{{1, 0, 0}, {2, 0, 1000}, {3, 0, 1500}, {4, 0, 3000}}, 4000, 0});

int32_t StartOf(int Number)
{
    return Disc.Find(Number)->Start;
}

// A step: a key (or the end of the entry playing) from a place in a track,
// and the track it goes to (0: the music ends).
enum TKey { Next, Prev, End };
struct TStep {
    TKey Key;
    int From;         // the track heard
    int32_t Into = 0; // sectors heard of it
    int To = 0;
};

std::string Name(const TStep& Step, int Index)
{
    const char* Keys[] = {"Next", "Prev", "End"};
    return std::string(Keys[Step.Key]) + " from " + std::to_string(Step.From) + " (step " + std::to_string(Index) + ")";
}

// Runs Steps and checks where each goes. At End the place heard is the
// entry's end as EntryEnd says (or the music's end where the disc just plays
// on), which Next then leaves.
void Walk(TPlayOrder& Order, const TPlayModes& Modes, const std::vector<TStep>& Steps)
{
    for (size_t i = 0; i < Steps.size(); ++i) {
        const TStep& Step = Steps[i];
        int32_t Sector = StartOf(Step.From) + Step.Into;
        if (Step.Key == End) {
            const int32_t EntryEnd = Order.EntryEnd(Disc, Modes, Sector);
            Sector = EntryEnd < 0 ? Disc.Range().End : EntryEnd;
        }
        const TTrackMove Move = Step.Key == Prev ? Order.Prev(Disc, Modes, Sector) : Order.Next(Disc, Modes, Sector);
        if (Step.To == 0) {
            EXPECT_TRUE(Move.Stop) << Name(Step, int(i));
        } else {
            EXPECT_EQ(Move, (TTrackMove{false, StartOf(Step.To)})) << Name(Step, int(i));
        }
    }
}

TEST(PlayOrder, RepeatGoesRoundAfterTheLastTrack)
{
    TPlayOrder Order;
    Walk(Order, {}, {{Next, 3, 0, 4}, {Next, 4, 0, 0}, {End, 4, 0, 0}, {Prev, 1, 0, 1}});
    const TPlayModes Repeat{.Repeat = true};
    Walk(Order, Repeat, {{Next, 3, 0, 4}, {Next, 4, 0, 1}, {End, 4, 0, 1}, {Prev, 2, 100, 1}, {Prev, 1, 0, 1}});
    // In the disc's order nothing jumps before the music's end.
    EXPECT_EQ(Order.EntryEnd(Disc, Repeat, 10), -1);
    EXPECT_FALSE(Order.Ordered(Disc, Repeat));
    EXPECT_EQ(Order.First(Disc, Repeat), (TTrackMove{false, 0}));
}

TEST(PlayOrder, ShuffleDrawsEachTrackOnceAndTheKeysWalkIt)
{
    std::mt19937 Random(7);
    std::set<std::vector<uint8_t>> Drawn;
    for (int i = 0; i < 20; ++i) {
        TPlayOrder Order;
        Order.Shuffle(Disc, Random);
        std::vector<uint8_t> Sorted = Order.Shuffled();
        std::sort(Sorted.begin(), Sorted.end());
        EXPECT_EQ(Sorted, (std::vector<uint8_t>{1, 2, 3, 4}));
        Drawn.insert(Order.Shuffled());
    }
    EXPECT_GT(Drawn.size(), 5u) << "the orders hardly differ";

    // Switched on while track 3 plays: it leads the order.
    TPlayOrder Order;
    Order.Shuffle(Disc, Random, 3);
    const std::vector<uint8_t> S = Order.Shuffled();
    ASSERT_EQ(S.front(), 3);
    const TPlayModes Shuffle{.Shuffle = true};
    EXPECT_TRUE(Order.Ordered(Disc, Shuffle));
    EXPECT_EQ(Order.Sequence(Disc, Shuffle), S);
    // Each track's end goes on to the next of the order, and the last ends
    // the music; Prev goes back along it.
    Walk(Order, Shuffle,
         {{End, S[0], 0, S[1]}, {End, S[1], 0, S[2]}, {Prev, S[2], 10, S[1]}, {Next, S[1], 0, S[2]},
          {Next, S[2], 0, S[3]}, {End, S[3], 0, 0}, {Prev, S[3], 300, S[3]}});
    EXPECT_EQ(Order.EntryEnd(Disc, Shuffle, StartOf(S[3])), Disc.Find(S[3])->End);
    // With Repeat the last goes round to the first of the same order.
    Walk(Order, {.Repeat = true, .Shuffle = true}, {{Next, S[3], 0, S[0]}, {Prev, S[0], 0, S[3]}});
    // Switched off, the disc's order plays on from the track heard.
    EXPECT_FALSE(Order.Ordered(Disc, {}));
    Walk(Order, {}, {{Next, 2, 0, 3}});
    // An order drawn for another disc is none of this one.
    const TTrackList Other(TDiscToc{{{1, 0, 0}, {2, 0, 1000}}, 2000, 0});
    EXPECT_FALSE(Order.Ordered(Other, Shuffle));
}

// A seed draws the same orders again, and the two seeds that the
// whole-program test sets draw other orders of a disc of three tracks in
// their first three draws (the disc known, the label switched on, Play), so
// that the orders heard under the two differ.
TEST(PlayOrder, ASeedDrawsItsOwnOrders)
{
    EXPECT_EQ(ShuffleSeed("3"), 3u);
    EXPECT_EQ(ShuffleSeed("4294967295"), 4294967295u);
    const TTrackList Three(TDiscToc{{{1, 0, 0}, {2, 0, 225}, {3, 0, 450}}, 675, 0});
    const auto Draws = [&](const char* Seed) {
        std::mt19937 Random(ShuffleSeed(Seed));
        std::set<std::vector<uint8_t>> Orders;
        TPlayOrder Order;
        for (int i = 0; i < 3; ++i) {
            Order.Shuffle(Three, Random);
            Orders.insert(Order.Shuffled());
        }
        return Orders;
    };
    EXPECT_EQ(Draws("1"), Draws("1"));
    const std::set<std::vector<uint8_t>> One = Draws("1"), Other = Draws("11");
    for (const std::vector<uint8_t>& Drawn : One)
        EXPECT_EQ(Other.count(Drawn), 0u) << "both seeds draw " << int(Drawn[0]) << int(Drawn[1]) << int(Drawn[2]);
}

TEST(PlayOrder, ProgramPlaysItsEntriesInOrder)
{
    TPlayOrder Order;
    const TPlayModes Program{.Program = true};
    // Without entries the disc's order plays.
    EXPECT_FALSE(Order.Ordered(Disc, Program));
    for (uint8_t n : {4, 2, 4, 1})
        ASSERT_TRUE(Order.Add(n));
    EXPECT_EQ(Order.First(Disc, Program), (TTrackMove{false, StartOf(4)}));
    // A track may come twice: the order, not the track, says what follows.
    Walk(Order, Program, {{End, 4, 0, 2}, {End, 2, 0, 4}, {Next, 4, 0, 1}, {End, 1, 0, 0}, {Prev, 1, 0, 4}});
    // Clear takes the last entry away.
    EXPECT_TRUE(Order.RemoveLast());
    EXPECT_EQ(Order.Programme(), (std::vector<uint8_t>{4, 2, 4}));
    // A track chosen outside the programme plays to its end, then the first entry.
    Order.Follow(Disc, Program, 3);
    EXPECT_EQ(Order.Position(), -1);
    Walk(Order, Program, {{End, 3, 0, 4}});
    // A track chosen that is in it plays as that entry.
    Order.Follow(Disc, Program, 2);
    EXPECT_EQ(Order.Position(), 1);
    // Program off: its entries wait, the disc's order plays.
    EXPECT_FALSE(Order.Ordered(Disc, {}));
    EXPECT_EQ(Order.EntryEnd(Disc, {}, 10), -1);

    // At most 99 entries.
    TPlayOrder Full;
    for (int i = 0; i < MaxProgramEntries; ++i)
        ASSERT_TRUE(Full.Add(1));
    EXPECT_FALSE(Full.Add(2));
    EXPECT_EQ(int(Full.Programme().size()), MaxProgramEntries);
    Full.ClearProgramme();
    EXPECT_FALSE(Full.RemoveLast());
}

TEST(PlayOrder, IntroscanEndsEachEntryAfterItsFirstSeconds)
{
    TPlayOrder Order;
    const TPlayModes Scan{.Introscan = true};
    const int32_t Scan10 = IntroScanSeconds * SectorsPerSecond;
    const struct {
        TPlayModes Modes;
        int32_t Sector;
        int32_t End;
    } Rows[] = {
        {Scan, StartOf(1) + 5, StartOf(1) + Scan10},
        // A track shorter than the scan ends at its own end.
        {Scan, StartOf(2) + 5, Disc.Find(2)->End},
        {Scan, StartOf(4), StartOf(4) + Scan10},
        {{}, StartOf(4), -1},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(Order.EntryEnd(Disc, Row.Modes, Row.Sector), Row.End) << Row.Sector;
    Walk(Order, Scan, {{End, 1, 0, 2}, {End, 4, 0, 0}});
    Walk(Order, {.Repeat = true, .Introscan = true}, {{End, 4, 0, 1}});
    // With a programme the scan follows the programme's order.
    ASSERT_TRUE(Order.Add(3));
    ASSERT_TRUE(Order.Add(1));
    const TPlayModes Both{.Introscan = true, .Program = true};
    EXPECT_EQ(Order.First(Disc, Both), (TTrackMove{false, StartOf(3)}));
    EXPECT_EQ(Order.EntryEnd(Disc, Both, StartOf(3)), StartOf(3) + Scan10);
    Walk(Order, Both, {{End, 3, 0, 1}, {End, 1, 0, 0}});
}

// The reader reads on through entries that follow one another on the disc
// and stops at the end of the first after which the player goes elsewhere.
TEST(PlayOrder, TheReaderStopsWhereTheOrderLeavesTheDisc)
{
    const int32_t Scan10 = IntroScanSeconds * SectorsPerSecond;
    const struct {
        std::vector<uint8_t> Programme;
        TPlayModes Modes;
        int From; // the entry playing, by its index in the programme (or the track heard)
        int32_t End;
    } Rows[] = {
        {{}, {}, 2, -1},
        {{}, {.Repeat = true}, 4, -1},
        {{3, 1, 3}, {.Program = true}, 0, Disc.Find(3)->End},
        {{3, 1, 3}, {.Program = true}, 1, Disc.Find(1)->End},
        // 1 and 2 play on from one another; after 2 comes 4.
        {{1, 2, 4}, {.Program = true}, 0, Disc.Find(2)->End},
        {{1, 2, 4}, {.Program = true}, 2, Disc.Find(4)->End},
        {{1, 2, 4}, {.Repeat = true, .Program = true}, 2, Disc.Find(4)->End},
        {{4, 1}, {.Program = true, .RepeatM = true}, 1, Disc.Find(1)->End},
        // A scan: track 2 is shorter than a scan, so 3's scan follows it at once.
        {{}, {.Introscan = true}, 1, StartOf(1) + Scan10},
        {{}, {.Introscan = true}, 2, StartOf(3) + Scan10},
    };
    for (const auto& Row : Rows) {
        TPlayOrder Order;
        Order.SetProgramme(Row.Programme);
        int32_t Sector = Row.Programme.empty() ? StartOf(Row.From) : StartOf(Row.Programme[size_t(Row.From)]);
        if (!Row.Programme.empty()) {
            for (int i = 0; i < Row.From; ++i)
                Order.Next(Disc, Row.Modes, Sector);
        }
        EXPECT_EQ(Order.ReadEnd(Disc, Row.Modes, Sector + 5), Row.End)
            << "from entry " << Row.From << " of " << Row.Programme.size();
        // The walk ahead leaves the order where it was.
        EXPECT_EQ(Order.Position(), Row.Programme.empty() ? 0 : Row.From);
    }
}

TEST(PlayOrder, AnUnknownDiscHasNoOrder)
{
    TPlayOrder Order;
    const TTrackList None;
    std::mt19937 Random(1);
    Order.Shuffle(None, Random, 3);
    EXPECT_TRUE(Order.Shuffled().empty());
    ASSERT_TRUE(Order.Add(2));
    const TPlayModes All{true, true, true, true};
    EXPECT_FALSE(Order.Ordered(None, All));
    EXPECT_EQ(Order.EntryEnd(None, All, 0), -1);
    // The keys move nowhere.
    EXPECT_EQ(Order.Next(None, All, 5), (TTrackMove{false, 5}));
    EXPECT_EQ(Order.Prev(None, All, 5), (TTrackMove{false, 5}));
}

TEST(PlayOrder, RepeatMHandsTheEndOfEachDiscsOrderToTheNextDrive)
{
    const int32_t Scan10 = IntroScanSeconds * SectorsPerSecond;
    // To: the track played next (0: none); NextDisc: the next drive's turn.
    const struct {
        TPlayModes Modes;
        std::vector<uint8_t> Programme;
        int32_t Sector; // the place heard when the entry ended
        int To;
        bool NextDisc;
    } Rows[] = {
        // Within the disc's order the tracks play on; its end is the next disc's turn.
        {{.RepeatM = true}, {}, StartOf(2) + 10, 3, false},
        {{.RepeatM = true}, {}, Disc.Range().End, 0, true},
        // With Repeat too the drives go round, not this disc.
        {{.Repeat = true, .RepeatM = true}, {}, Disc.Range().End, 0, true},
        {{.Repeat = true}, {}, Disc.Range().End, 1, false},
        {{}, {}, Disc.Range().End, 0, false},
        // A programme's last entry and a scan's last track end the disc too.
        {{.Program = true, .RepeatM = true}, {3, 1}, Disc.Find(3)->End, 1, false},
        {{.Repeat = true, .Program = true, .RepeatM = true}, {1}, Disc.Find(1)->End, 0, true},
        {{.Introscan = true, .RepeatM = true}, {}, StartOf(4) + Scan10, 0, true},
    };
    for (const auto& Row : Rows) {
        TPlayOrder Order;
        for (uint8_t n : Row.Programme)
            ASSERT_TRUE(Order.Add(n));
        Order.First(Disc, Row.Modes);
        const TPlayOrder::TEndMove Move = Order.AfterEntry(Disc, Row.Modes, Row.Sector);
        const std::string Where = "Repeat " + std::to_string(Row.Modes.Repeat) + " at " + std::to_string(Row.Sector);
        EXPECT_EQ(Move.NextDisc, Row.NextDisc) << Where;
        if (Row.To == 0)
            EXPECT_TRUE(Move.Move.Stop) << Where;
        else
            EXPECT_EQ(Move.Move, (TTrackMove{false, StartOf(Row.To)})) << Where;
    }
}

TEST(PlayOrder, RepeatMGoesToTheNextDriveWithMusicAndRoundOnlyUnderRepeat)
{
    // Which drives hold a disc with music, and where the turn goes from each.
    const struct {
        std::vector<bool> Music;
        int Current;
        bool Repeat;
        int Next;
        int Asked; // drives asked
    } Rows[] = {
        {{true, true}, 0, false, 1, 1},
        {{true, true}, 1, false, -1, 0},
        {{true, true}, 1, true, 0, 1},
        // Drives without a disc or without music are passed over.
        {{true, false, false, true}, 0, false, 3, 3},
        {{false, true, false, true}, 3, true, 1, 2},
        {{true, false, false}, 0, false, -1, 2},
        // The only disc with music plays again under Repeat.
        {{true, false, false}, 0, true, 0, 3},
        {{false, false}, 0, true, -1, 2},
        {{}, 0, true, -1, 0},
    };
    for (const auto& Row : Rows) {
        int Asked = 0;
        const int Next = NextDiscDrive(int(Row.Music.size()), Row.Current, Row.Repeat, [&](int i) {
            ++Asked;
            return Row.Music.at(size_t(i));
        });
        EXPECT_EQ(Next, Row.Next) << "from " << Row.Current << " of " << Row.Music.size();
        EXPECT_EQ(Asked, Row.Asked) << "from " << Row.Current << " of " << Row.Music.size();
    }
}

} // namespace
