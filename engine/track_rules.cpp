// Tonvik: the tracks of a disc's music and where the track keys go.
#include "engine/track_rules.h"

#include <algorithm>

namespace {

// Comes to 225 sectors. Prev compares with a strict greater-than, so a position exactly 225
// sectors into a track still goes to the previous one.
constexpr int32_t PrevRestartSectors = 3 * SectorsPerSecond;

int32_t SecondsDown(int32_t Sectors)
{
    return std::max(Sectors, 0) / SectorsPerSecond;
}

// Adding 74 before the division rounds up: 1 sector gives 75 / 75 = 1, 75 give 1, 76 give 2.
// Negative spans count as 0.
int32_t SecondsUp(int32_t Sectors)
{
    return (std::max(Sectors, 0) + SectorsPerSecond - 1) / SectorsPerSecond;
}

} // namespace

TTrackList::TTrackList(const TDiscToc& Toc) : FRange(AudioRange(Toc))
{
    if (FRange.Empty())
        return;
    for (const TTocTrack& Entry : Toc.Tracks) {
        if ((Entry.Control & TocDataTrack) != 0 || Entry.Start < FRange.First || Entry.Start >= FRange.End)
            continue;
        // A table whose tracks do not follow one another is outside input
        // like any other: a track that starts no later than the one before
        // is left out, so that every track keeps sectors of its own.
        if (!FTracks.empty() && Entry.Start <= FTracks.back().Start)
            continue;
        // Each track is first given the music's end as its own; the next accepted track cuts it
        // back. Entries skipped above therefore leave no hole: their sectors stay with the track
        // before.
        if (!FTracks.empty())
            FTracks.back().End = Entry.Start;
        FTracks.push_back(TTrack{Entry.Number, Entry.Start, FRange.End});
    }
}

int TTrackList::IndexAt(int32_t Sector) const
{
    if (FTracks.empty())
        return -1;
    // The search relies on the strictly rising starts the constructor ensures. It finds the first
    // track starting after Sector, so the one before it is the answer; ahead of the first track
    // that would be -1, which is raised to 0.
    const auto After = std::upper_bound(FTracks.begin(), FTracks.end(), Sector,
                                        [](int32_t S, const TTrack& Track) { return S < Track.Start; });
    return std::max(0, static_cast<int>(After - FTracks.begin()) - 1);
}

const TTrack* TTrackList::Find(int Number) const
{
    const auto It =
        std::find_if(FTracks.begin(), FTracks.end(), [Number](const TTrack& Track) { return Track.Number == Number; });
    return It == FTracks.end() ? nullptr : &*It;
}

int32_t TTrackList::FirstStart() const
{
    return FTracks.empty() ? FRange.First : FTracks.front().Start;
}

TTrackTimes TTrackList::Times(int32_t Sector) const
{
    TTrackTimes Times;
    // Set before the track lookup, so a list without tracks still counts the time heard.
    Times.DiscHeard = SecondsDown(Sector - FRange.First);
    const int Index = IndexAt(Sector);
    if (Index < 0)
        return Times;
    const TTrack& Track = FTracks[Index];
    Times.TrackHeard = SecondsDown(Sector - Track.Start);
    Times.TrackLeft = SecondsUp(Track.End - Sector);
    Times.DiscLeft = SecondsUp(FRange.End - Sector);
    return Times;
}

TTrackMove TTrackList::Next(int32_t Sector) const
{
    const int Index = IndexAt(Sector);
    if (Index < 0)
        return {false, Sector};
    if (Index + 1 >= Count())
        return {true, FRange.End};
    return {false, FTracks[Index + 1].Start};
}

TTrackMove TTrackList::Prev(int32_t Sector) const
{
    const int Index = IndexAt(Sector);
    if (Index < 0)
        return {false, Sector};
    const TTrack& Track = FTracks[Index];
    if (Sector - Track.Start > PrevRestartSectors || Index == 0)
        return {false, Track.Start};
    return {false, FTracks[Index - 1].Start};
}

TTrackMove TTrackList::Back(int32_t Sector, int32_t Step) const
{
    return {false, std::max(Sector - Step, FRange.First)};
}

TTrackMove TTrackList::Forw(int32_t Sector, int32_t Step) const
{
    const int32_t Target = Sector + Step;
    // Next is asked from Sector, not Target: a step that leaps over a short last track lands on
    // that track's start instead of stopping.
    if (!FTracks.empty() && Target >= FRange.End)
        return Next(Sector);
    return {false, Target};
}

TTrackKeypad::TResult TTrackKeypad::Digit(int Value, const TTrackList& Tracks)
{
    if (Value < 0 || Value > 9)
        return {Entering() ? kvWait : kvNothing, 0};
    FEntry = FEntry * 10 + Value;
    ++FDigits;
    // Another digit could make a track number only while some track's number
    // begins with the digits typed so far (a leading 0 allows 1 to 9).
    const int Low = FEntry * 10, High = FEntry * 10 + 9;
    // With tracks 1 to 12, typing 1 waits because 10 to 12 lie in 10 to 19, while 2 is decided at
    // once. Waiting needs a track number of at least FEntry * 10, which also keeps FEntry small.
    const bool MoreCanFollow = std::any_of(Tracks.Tracks().begin(), Tracks.Tracks().end(), [&](const TTrack& Track) {
        return Track.Number >= Low && Track.Number <= High && Track.Number != FEntry;
    });
    if (MoreCanFollow)
        return {kvWait, 0};
    return Decide(Tracks);
}

TTrackKeypad::TResult TTrackKeypad::Timeout(const TTrackList& Tracks)
{
    if (!Entering())
        return {kvNothing, 0};
    return Decide(Tracks);
}

TTrackKeypad::TResult TTrackKeypad::Decide(const TTrackList& Tracks)
{
    // Copied first because Clear zeroes FEntry.
    const int Number = FEntry;
    Clear();
    if (Tracks.Find(Number) == nullptr)
        return {kvRefuse, 0};
    return {kvGo, Number};
}
