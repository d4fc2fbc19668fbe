// Tonvik: the order in which the play modes play a disc's tracks.
#include "engine/play_order.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Prev goes back to the entry's own start after this much of it was heard.
constexpr int32_t PrevRestartSectors = 3 * SectorsPerSecond;

} // namespace

// Number is not checked against a disc, and a repeat is kept as an entry of its own. The new entry
// goes to the end, so FPosition still names the same one.
bool TPlayOrder::Add(uint8_t Number)
{
    if (FProgramme.size() >= size_t(MaxProgramEntries))
        return false;
    FProgramme.push_back(Number);
    return true;
}

// FPosition is left alone and may then lie past the end. Next and Prev clamp it, and EntryTrack
// checks its range.
bool TPlayOrder::RemoveLast()
{
    if (FProgramme.empty())
        return false;
    FProgramme.pop_back();
    return true;
}

void TPlayOrder::ClearProgramme()
{
    FProgramme.clear();
    FPosition = 0;
}

void TPlayOrder::SetProgramme(const std::vector<uint8_t>& Entries)
{
    FProgramme.assign(Entries.begin(), Entries.begin() + long(std::min<size_t>(Entries.size(), MaxProgramEntries)));
    FPosition = 0;
}

// First is left out of the draw and put in front afterwards, so it comes once and index 0 is the
// track being heard. When First is no track, nothing is left out or put in front.
void TPlayOrder::Shuffle(const TTrackList& Tracks, std::mt19937& Random, int First)
{
    FShuffled.clear();
    for (const TTrack& Track : Tracks.Tracks())
        if (Track.Number != First)
            FShuffled.push_back(Track.Number);
    std::shuffle(FShuffled.begin(), FShuffled.end(), Random);
    if (Tracks.Find(First) != nullptr)
        FShuffled.insert(FShuffled.begin(), uint8_t(First));
    FPosition = 0;
}

// A programme with entries wins over Shuffle. A true result also means that Sequence is not empty,
// which First, Next and Prev rely on when they index it.
bool TPlayOrder::Ordered(const TTrackList& Tracks, const TPlayModes& Modes) const
{
    if (Tracks.Empty())
        return false;
    if (Modes.Program && !FProgramme.empty())
        return true;
    // A shuffled order of another disc is no order of this one.
    return Modes.Shuffle && !FShuffled.empty() && int(FShuffled.size()) == Tracks.Count() &&
           std::all_of(FShuffled.begin(), FShuffled.end(), [&](uint8_t n) { return Tracks.Find(n) != nullptr; });
}

std::vector<uint8_t> TPlayOrder::Sequence(const TTrackList& Tracks, const TPlayModes& Modes) const
{
    if (Ordered(Tracks, Modes))
        return Modes.Program && !FProgramme.empty() ? FProgramme : FShuffled;
    std::vector<uint8_t> Result;
    for (const TTrack& Track : Tracks.Tracks())
        Result.push_back(Track.Number);
    return Result;
}

void TPlayOrder::Follow(const TTrackList& Tracks, const TPlayModes& Modes, int Number)
{
    const std::vector<uint8_t> Order = Sequence(Tracks, Modes);
    // The current entry is tried before the search because a programme may repeat a track: in 5,
    // 3, 5 at index 2, following 5 stays at 2, where the search would fall back to 0.
    if (FPosition >= 0 && FPosition < int(Order.size()) && Order[size_t(FPosition)] == Number)
        return;
    const auto Found = std::find(Order.begin(), Order.end(), Number);
    FPosition = Found == Order.end() ? -1 : int(Found - Order.begin());
    FOffOrder = Found == Order.end() ? Number : 0;
}

// A programme may name a track this disc lacks; such an entry gives a stop instead of a start
// sector.
TTrackMove TPlayOrder::StartOf(const TTrackList& Tracks, int Number) const
{
    const TTrack* Track = Tracks.Find(Number);
    return Track ? TTrackMove{false, Track->Start} : TTrackMove{true, 0};
}

TTrackMove TPlayOrder::First(const TTrackList& Tracks, const TPlayModes& Modes)
{
    FPosition = 0;
    if (!Ordered(Tracks, Modes))
        return {false, Tracks.FirstStart()};
    return StartOf(Tracks, Sequence(Tracks, Modes).front());
}

TTrackMove TPlayOrder::Next(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector)
{
    // In the disc's order Sector alone decides, and FPosition is neither read nor moved.
    if (!Ordered(Tracks, Modes)) {
        const TTrackMove Move = Tracks.Next(Sector);
        if (Move.Stop && Modes.Repeat && !Tracks.Empty())
            return {false, Tracks.Tracks().front().Start};
        return Move;
    }
    const std::vector<uint8_t> Order = Sequence(Tracks, Modes);
    // With -1, a track chosen outside the order, this gives 0, so the first entry follows. The
    // clamp serves a programme that was shortened: index 2 with two entries left gives 2, which
    // counts as past the end.
    int Position = std::min(FPosition, int(Order.size()) - 1) + 1;
    if (Position >= int(Order.size())) {
        if (!Modes.Repeat)
            return {true, 0};
        Position = 0;
    }
    FPosition = Position;
    return StartOf(Tracks, Order[size_t(Position)]);
}

TTrackMove TPlayOrder::Prev(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector)
{
    if (!Ordered(Tracks, Modes))
        return Tracks.Prev(Sector);
    const std::vector<uint8_t> Order = Sequence(Tracks, Modes);
    const TTrack* Playing = EntryTrack(Tracks, Modes, Sector);
    // The test for position 0 or below also takes in a track chosen outside the order (-1):
    // without Repeat it restarts however little was heard. With Repeat, an early Prev from either
    // goes to the last entry.
    if (Playing != nullptr && (Sector - Playing->Start > PrevRestartSectors || (FPosition <= 0 && !Modes.Repeat)))
        return {false, Playing->Start};
    int Position = FPosition - 1;
    if (Position < 0)
        Position = Modes.Repeat ? int(Order.size()) - 1 : 0;
    FPosition = std::min(Position, int(Order.size()) - 1);
    return StartOf(Tracks, Order[size_t(FPosition)]);
}

// The result points into Tracks and is null for an empty list or an entry the disc lacks. In an
// order of its own FPosition decides, then FOffOrder; Sector counts only when neither gives a
// track.
const TTrack* TPlayOrder::EntryTrack(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector) const
{
    if (Tracks.Empty())
        return nullptr;
    if (Ordered(Tracks, Modes)) {
        const std::vector<uint8_t> Order = Sequence(Tracks, Modes);
        if (FPosition >= 0 && FPosition < int(Order.size()))
            return Tracks.Find(Order[size_t(FPosition)]);
        if (const TTrack* Chosen = Tracks.Find(FOffOrder))
            return Chosen;
    }
    return &Tracks.Tracks()[size_t(Tracks.IndexAt(Sector))];
}

int32_t TPlayOrder::EntryEnd(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector) const
{
    if (Tracks.Empty() || (!Modes.Introscan && !Ordered(Tracks, Modes)))
        return -1;
    const TTrack* Track = EntryTrack(Tracks, Modes, Sector);
    if (Track == nullptr)
        return -1;
    // A track shorter than the intro ends at its own end. At 75 sectors a second the intro is 750:
    // a track from 1000 to 5000 ends at 1750, one from 1000 to 1400 at 1400.
    if (Modes.Introscan)
        return std::min(Track->End, Track->Start + IntroScanSeconds * SectorsPerSecond);
    return Track->End;
}

// This moves FPosition through Next, so ReadEnd calls it on a copy.
TPlayOrder::TEndMove TPlayOrder::AfterEntry(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector)
{
    if (!Modes.RepeatM)
        return {Next(Tracks, Modes, Sector), false};
    TPlayModes OneDisc = Modes;
    // With Repeat left on, Next would go round and never report the stop that marks this disc's
    // end.
    OneDisc.Repeat = false;
    const TTrackMove Move = Next(Tracks, OneDisc, Sector);
    return {Move, Move.Stop};
}

int32_t TPlayOrder::ReadEnd(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector) const
{
    // The entries are walked on a copy, as their ends will come.
    TPlayOrder Ahead = *this;
    int32_t End = -1;
    for (int Entries = 0; Entries <= 2 * MaxProgramEntries + 256; ++Entries) {
        End = Ahead.EntryEnd(Tracks, Modes, Sector);
        if (End < 0)
            return -1;
        // The entry's last sector names it where the disc's order plays.
        const TEndMove Move = Ahead.AfterEntry(Tracks, Modes, End - 1);
        // Reading goes on only when the next entry starts exactly where this one ends. In a
        // programme 2, 3, 7 on a disc whose tracks adjoin, track 2 runs into 3, but 7 starts
        // elsewhere, so the end of 3 is returned.
        if (Move.NextDisc || Move.Move.Stop || Move.Move.Sector != End)
            return End;
        Sector = End;
    }
    return End;
}

int NextDiscDrive(int Count, int Current, bool Repeat, const std::function<bool(int)>& HasMusic)
{
    for (int i = Current + 1; i < Count; ++i)
        if (HasMusic(i))
            return i;
    // With four drives and Current 2, the order asked is 3, then 0, 1, 2 under Repeat.
    if (Repeat)
        for (int i = 0; i <= Current && i < Count; ++i)
            if (HasMusic(i))
                return i;
    return -1;
}

uint32_t ShuffleSeed(const char* Text)
{
    // strtoull by itself would accept leading spaces and a sign, and would wrap a negative number,
    // so the first character must be a digit.
    if (Text != nullptr && *Text >= '0' && *Text <= '9') {
        char* End = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an older error
        // would spoil the test below.
        errno = 0;
        const unsigned long long Value = std::strtoull(Text, &End, 10);
        // Trailing characters, as in 12a, and values above 4294967295 are refused, and a random
        // seed is drawn instead.
        if (*End == '\0' && errno == 0 && Value <= UINT32_MAX)
            return uint32_t(Value);
    }
    return std::random_device{}();
}
