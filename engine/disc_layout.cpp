// Tonvik: which sectors of a disc are music, read from its table of contents.
#include "engine/disc_layout.h"

#include <algorithm>

namespace {

bool IsAudio(const TTocTrack& Track)
{
    return (Track.Control & TocDataTrack) == 0;
}

} // namespace

bool TDiscToc::HasDataTrack() const
{
    return std::any_of(Tracks.begin(), Tracks.end(), [](const TTocTrack& Track) { return !IsAudio(Track); });
}

TAudioRange AudioRange(const TDiscToc& Toc)
{
    const auto& Tracks = Toc.Tracks;
    const auto FirstAudio = std::find_if(Tracks.begin(), Tracks.end(), IsAudio);
    if (FirstAudio == Tracks.end())
        return {};
    // A disc whose last session does not begin with its first track has
    // several; the music ends where a data track or the last session begins.
    const bool SeveralSessions = Toc.LastSessionFirstTrack > Tracks.front().Number;
    const auto OpensLastSession = [&](const TTocTrack& Track) {
        return SeveralSessions && Track.Number == Toc.LastSessionFirstTrack;
    };
    const auto Boundary = std::find_if(std::next(FirstAudio), Tracks.end(), [&](const TTocTrack& Track) {
        return !IsAudio(Track) || OpensLastSession(Track);
    });
    TAudioRange Range;
    Range.First = FirstAudio == Tracks.begin() ? 0 : FirstAudio->Start;
    if (Boundary == Tracks.end()) {
        Range.End = Toc.LeadOut;
    } else {
        // A data track that follows the music opens a later session on a disc
        // of several (an Enhanced CD); within one session it keeps a pregap.
        const bool SessionsUnknown = Toc.LastSessionFirstTrack == 0;
        const bool LaterSession =
            OpensLastSession(*Boundary) || ((SeveralSessions || SessionsUnknown) && !IsAudio(*Boundary));
        Range.End = Boundary->Start - (LaterSession ? SessionGapSectors : DataTrackPregapSectors);
        // A table that leaves the last track of the music no sector of its
        // own contradicts itself; the next track's own start is the one sure end.
        if (Range.End <= std::prev(Boundary)->Start)
            Range.End = Boundary->Start;
    }
    if (Range.End < Range.First)
        Range.End = Range.First;
    return Range;
}

std::vector<TAudioRange> PreEmphasisedRanges(const TDiscToc& Toc, const TAudioRange& Range)
{
    std::vector<TAudioRange> Ranges;
    const auto& Tracks = Toc.Tracks;
    for (size_t i = 0; i < Tracks.size(); ++i) {
        if (!IsAudio(Tracks[i]) || (Tracks[i].Control & TocPreEmphasis) == 0)
            continue;
        // Music before track 1's index 1 belongs to track 1.
        TAudioRange Track{i == 0 ? Range.First : Tracks[i].Start,
                          i + 1 < Tracks.size() ? Tracks[i + 1].Start : Toc.LeadOut};
        Track.First = std::max(Track.First, Range.First);
        Track.End = std::min(Track.End, Range.End);
        if (Track.Empty())
            continue;
        if (!Ranges.empty() && Ranges.back().End == Track.First)
            Ranges.back().End = Track.End;
        else
            Ranges.push_back(Track);
    }
    return Ranges;
}
