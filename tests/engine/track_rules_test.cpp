// Tests of the track rules: which track a position is in, the four times it
// shows, where the track keys go and what the keypad makes of digits, each as
// a table over a few layouts of real discs.
#include <gtest/gtest.h>

#include <string>

#include "engine/track_rules.h"

namespace {

constexpr uint8_t Audio = 0;
constexpr uint8_t Data = TocDataTrack;

// Three tracks at 0, 1000 and 5000; the music ends at 9000.
const TDiscToc AudioOnly{{{1, Audio, 0}, {2, Audio, 1000}, {3, Audio, 5000}}, 9000, 0};
// Music hidden before track 1's index 1.
const TDiscToc Hidden{{{1, Audio, 2000}, {2, Audio, 5000}}, 9000, 0};
// A data track 1, then music from track 2.
const TDiscToc MixedMode{{{1, Data, 0}, {2, Audio, 10150}, {3, Audio, 15000}}, 20000, 1};
// Music, then a data session: the music ends 11400 sectors before it.
const TDiscToc Enhanced{{{1, Audio, 0}, {2, Audio, 1000}, {3, Audio, 5000}, {4, Data, 20400}}, 30000, 4};
// No tracks and no end, as when no table of contents has been read.
const TDiscToc Unknown{};

// Gives tracks 1 to Count, each 1000 sectors long from sector 0, for the keypad cases, where only
// the highest number matters. Count must fit the uint8_t track number.
TDiscToc Numbered(int Count)
{
    TDiscToc Toc;
    for (int i = 1; i <= Count; ++i)
        Toc.Tracks.push_back({uint8_t(i), Audio, (i - 1) * 1000});
    Toc.LeadOut = Count * 1000;
    return Toc;
}

// A track ends where the next kept one starts, and the last one where the music ends. Data tracks
// are left out but still bound the music: in Enhanced, track 3 ends at 20400 - 11400 = 9000, not
// at the data track's start.
TEST(TrackList, HoldsTheAudioTracksOfTheMusic)
{
    struct TCase {
        const char* Name;
        TDiscToc Toc;
        std::vector<TTrack> Tracks;
    } Cases[] = {
        {"AudioOnly", AudioOnly, {{1, 0, 1000}, {2, 1000, 5000}, {3, 5000, 9000}}},
        {"Hidden", Hidden, {{1, 2000, 5000}, {2, 5000, 9000}}},
        {"MixedMode", MixedMode, {{2, 10150, 15000}, {3, 15000, 20000}}},
        {"Enhanced", Enhanced, {{1, 0, 1000}, {2, 1000, 5000}, {3, 5000, 9000}}},
        // A table whose tracks go backwards keeps only those that follow on.
        {"Disordered", {{{1, Audio, 0}, {2, Audio, 3000}, {3, Audio, 2000}, {4, Audio, 3000}}, 9000, 0},
         {{1, 0, 3000}, {2, 3000, 9000}}},
        {"Unknown", Unknown, {}},
        {"DataOnly", {{{1, Data, 0}}, 5000, 1}, {}},
    };
    for (const TCase& Case : Cases) {
        const TTrackList List(Case.Toc);
        // ASSERT rather than EXPECT, because the loop below indexes the list by the expected count
        // and would read past the end of a shorter one.
        ASSERT_EQ(List.Count(), int(Case.Tracks.size())) << Case.Name;
        for (size_t i = 0; i < Case.Tracks.size(); ++i) {
            EXPECT_EQ(List.Tracks()[i].Number, Case.Tracks[i].Number) << Case.Name << " " << i;
            EXPECT_EQ(List.Tracks()[i].Start, Case.Tracks[i].Start) << Case.Name << " " << i;
            EXPECT_EQ(List.Tracks()[i].End, Case.Tracks[i].End) << Case.Name << " " << i;
        }
    }
}

// Times are whole seconds of 75 sectors, with heard rounded down and left rounded up. At sector
// 999 of AudioOnly, 999 / 75 = 13.32 shows as 13 heard, and the one sector left of the track shows
// as 1. The disc has 8001 / 75 = 106.68 left, shown as 107. So a time left reaches 0 only at the
// very end.
TEST(TrackList, GivesTheTrackAndTheFourTimesOfAPosition)
{
    struct TCase {
        const char* Name;
        TDiscToc Toc;
        int32_t Sector;
        int Track; // its number; 0: none
        // In the order track heard, track left, disc heard, disc left.
        TTrackTimes Times;
    } Cases[] = {
        {"FirstSector", AudioOnly, 0, 1, {0, 14, 0, 120}},
        {"LastOfTrackOne", AudioOnly, 999, 1, {13, 1, 13, 107}},
        {"StartOfTrackTwo", AudioOnly, 1000, 2, {0, 54, 13, 107}},
        {"LastSector", AudioOnly, 8999, 3, {53, 1, 119, 1}},
        {"PastTheEnd", AudioOnly, 9000, 3, {53, 0, 120, 0}},
        // Before track 1's index 1 the track has heard nothing yet.
        {"HiddenMusic", Hidden, 500, 1, {0, 60, 6, 114}},
        // The disc's time counts from the music's start, not the disc's.
        {"MixedMode", MixedMode, 10150, 2, {0, 65, 0, 132}},
        {"EnhancedLastTrack", Enhanced, 8925, 3, {52, 1, 119, 1}},
        {"Unknown", Unknown, 750, 0, {0, 0, 10, 0}},
    };
    for (const TCase& Case : Cases) {
        const TTrackList List(Case.Toc);
        // A negative index means no track, as on an unknown disc; it must be tested before it is
        // used as a subscript. The table writes that case as track 0.
        const int Index = List.IndexAt(Case.Sector);
        EXPECT_EQ(Index < 0 ? 0 : List.Tracks()[Index].Number, Case.Track) << Case.Name;
        const TTrackTimes Times = List.Times(Case.Sector);
        EXPECT_EQ(Times.TrackHeard, Case.Times.TrackHeard) << Case.Name;
        EXPECT_EQ(Times.TrackLeft, Case.Times.TrackLeft) << Case.Name;
        EXPECT_EQ(Times.DiscHeard, Case.Times.DiscHeard) << Case.Name;
        EXPECT_EQ(Times.DiscLeft, Case.Times.DiscLeft) << Case.Name;
    }
}

// The cases sit on both sides of each limit. Prev restarts the track only when more than 225
// sectors (three seconds) in: from 1226 it goes to 1000, from 1225 to track 1's start. Forw moves
// 375 sectors: from 8624 it lands on 8999, the last sector, while from 8625 it would reach the end
// at 9000 and acts as Next, which stops on the last track. Back is held at the music's start,
// which is 10150 on MixedMode but 0 on Hidden.
TEST(TrackList, SendsTheTrackKeysWhereAPlayerDoes)
{
    enum TKey { Next, Prev, Back, Forw, ScanBack, ScanForw };
    constexpr TTrackMove End{true, 0};
    struct TCase {
        const char* Name;
        TDiscToc Toc;
        TKey Key;
        int32_t Sector;
        TTrackMove Move; // End: the music ends (its sector is not compared)
    } Cases[] = {
        {"NextFromAStart", AudioOnly, Next, 0, {false, 1000}},
        {"NextFromATracksLastSector", AudioOnly, Next, 999, {false, 1000}},
        {"NextOnTheLastTrack", AudioOnly, Next, 5000, End},
        {"PrevAfterMoreThanThreeSeconds", AudioOnly, Prev, 1226, {false, 1000}},
        {"PrevAfterThreeSeconds", AudioOnly, Prev, 1225, {false, 0}},
        {"PrevAtAStart", AudioOnly, Prev, 5000, {false, 1000}},
        {"PrevEarlyOnTrackOne", AudioOnly, Prev, 100, {false, 0}},
        {"PrevLateOnTrackOne", AudioOnly, Prev, 900, {false, 0}},
        {"PrevInHiddenMusic", Hidden, Prev, 500, {false, 2000}},
        {"PrevOnTheFirstAudioTrack", MixedMode, Prev, 10200, {false, 10150}},
        {"BackFiveSeconds", AudioOnly, Back, 1375, {false, 1000}},
        {"BackNoFurtherThanTheStart", AudioOnly, Back, 300, {false, 0}},
        {"BackToTheMusicsStart", MixedMode, Back, 10200, {false, 10150}},
        {"BackIntoHiddenMusic", Hidden, Back, 2100, {false, 1725}},
        {"ForwFiveSeconds", AudioOnly, Forw, 8000, {false, 8375}},
        {"ForwToTheLastSector", AudioOnly, Forw, 8624, {false, 8999}},
        {"ForwPastTheEndActsAsNext", AudioOnly, Forw, 8625, End},
        {"ForwPastTheEndOfTheMusicNotTheDisc", Enhanced, Forw, 8700, End},
        {"ScanBackOneSecond", AudioOnly, ScanBack, 1375, {false, 1300}},
        {"ScanBackNoFurtherThanTheStart", MixedMode, ScanBack, 10200, {false, 10150}},
        {"ScanForwOneSecondAcrossATrack", AudioOnly, ScanForw, 950, {false, 1025}},
        {"ScanForwToTheLastSector", AudioOnly, ScanForw, 8924, {false, 8999}},
        {"ScanForwPastTheEndActsAsNext", AudioOnly, ScanForw, 8925, End},
        {"NextWithoutTracks", Unknown, Next, 500, {false, 500}},
        {"PrevWithoutTracks", Unknown, Prev, 500, {false, 500}},
        {"BackWithoutTracks", Unknown, Back, 100, {false, 0}},
        {"ForwWithoutTracks", Unknown, Forw, 100, {false, 475}},
    };
    for (const TCase& Case : Cases) {
        const TTrackList List(Case.Toc);
        TTrackMove Move;
        switch (Case.Key) {
        case Next: Move = List.Next(Case.Sector); break;
        case Prev: Move = List.Prev(Case.Sector); break;
        case Back: Move = List.Back(Case.Sector); break;
        case Forw: Move = List.Forw(Case.Sector); break;
        // The explicit step of one second replaces the five seconds that Back and Forw use by
        // default, so scanning obeys the same limits as the keys.
        case ScanBack: Move = List.Back(Case.Sector, ScanStepSectors); break;
        case ScanForw: Move = List.Forw(Case.Sector, ScanStepSectors); break;
        }
        EXPECT_EQ(Move.Stop, Case.Move.Stop) << Case.Name;
        // A stop leaves no place to go to, so the sector counts only when the music goes on.
        if (!Case.Move.Stop) {
            EXPECT_EQ(Move.Sector, Case.Move.Sector) << Case.Name;
        }
    }
}

// Keys: a digit, or T for the wait after the last digit. Expected: one
// letter a key: w (wait), g (go), r (refuse), n (nothing); a g is followed
// by the track's number and a space.
TEST(TrackKeypad, TurnsDigitsIntoTracks)
{
    // A digit is acted on at once when no track on the disc could have a longer number beginning
    // with it. With 12 tracks, 2 goes straight to track 2, as 20 is too high, but 1 waits because
    // 10 to 12 may follow. With 25 tracks, 253 becomes 25 and then 3 by itself. A leading zero
    // waits too, and the timeout refuses it if nothing follows. A number whose track is not in the
    // list is refused, such as the data track 1 of MixedMode.
    struct TCase {
        const char* Name;
        TDiscToc Toc;
        const char* Keys;
        const char* Expected;
    } Cases[] = {
        {"OneDigitOfNine", Numbered(9), "5", "g5 "},
        {"LeadingZero", Numbered(9), "05", "wg5 "},
        {"ZeroAlone", Numbered(9), "0T", "wr"},
        {"TrackTenOfNine", Numbered(9), "1", "g1 "},
        {"OneOfTwelveWaits", Numbered(12), "1T", "wg1 "},
        {"TwelveOfTwelve", Numbered(12), "12", "wg12 "},
        {"ThirteenOfTwelve", Numbered(12), "13", "wr"},
        {"NoTwentiesOnTwelve", Numbered(12), "2", "g2 "},
        {"TwoNumbersInARow", Numbered(25), "253", "wg25 g3 "},
        {"AfterARefusalAFreshEntry", Numbered(12), "137", "wrg7 "},
        {"WaitWithoutEntry", Numbered(12), "T", "n"},
        {"NoTrackOne", MixedMode, "1", "r"},
        {"TrackThreeOfAMixedDisc", MixedMode, "3", "g3 "},
        {"UnknownDisc", Unknown, "1", "r"},
    };
    for (const TCase& Case : Cases) {
        const TTrackList List(Case.Toc);
        // One keypad takes all the keys of a case, since the pending digit lives in it between
        // calls; a new one for each case keeps entries from leaking into the next.
        TTrackKeypad Keypad;
        std::string Got;
        for (const char* Key = Case.Keys; *Key; ++Key) {
            const TTrackKeypad::TResult Result =
                *Key == 'T' ? Keypad.Timeout(List) : Keypad.Digit(*Key - '0', List);
            // Track is read only for kvGo, the one verdict that names a track.
            switch (Result.Verdict) {
            case TTrackKeypad::kvNothing: Got += "n"; break;
            case TTrackKeypad::kvWait: Got += "w"; break;
            case TTrackKeypad::kvRefuse: Got += "r"; break;
            case TTrackKeypad::kvGo: Got += "g" + std::to_string(Result.Track) + " "; break;
            }
        }
        EXPECT_EQ(Got, Case.Expected) << Case.Name;
        // Each row ends with a go, a refusal or nothing, and after any of these no digit may be
        // left pending. A new row must not end on a wait, or this check fails.
        EXPECT_FALSE(Keypad.Entering()) << Case.Name;
    }
}

} // namespace
