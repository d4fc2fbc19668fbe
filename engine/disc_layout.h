// Tonvik: which sectors of a disc are music, read from its table of contents.
#pragma once

// Pure rules over the table of contents, kept apart from the drive so that
// they can be checked as a table of layouts. Addresses are logical block
// addresses (sector 0 is the first after the disc's two-second lead-in gap).

#include <cstdint>
#include <vector>

#include "platform/aspi/aspi.h"

// The pregap a data track keeps after audio tracks of the same session.
constexpr int32_t DataTrackPregapSectors = 150;

struct TTocTrack {
    uint8_t Number = 0;
    uint8_t Control = 0;
    int32_t Start = 0;
};

// What READ TOC says of a disc: its tracks in order (format 0), where the last
// session's lead-out begins, and the first track of the last session (format 1;
// 0 when not asked or not known). Without it, a data track after the music is
// taken to open a later session, as it does on every Enhanced CD.
struct TDiscToc {
    std::vector<TTocTrack> Tracks;
    int32_t LeadOut = 0;
    uint8_t LastSessionFirstTrack = 0;

    bool HasDataTrack() const;
};

// The music a playback reads: sectors First to End - 1. Empty when the disc
// has no audio track.
struct TAudioRange {
    int32_t First = 0;
    int32_t End = 0;
    bool Empty() const { return End <= First; }
};

// The disc's first run of audio tracks: from sector 0 when track 1 is audio
// (so that music hidden before its index 1 plays too), else from the start of
// the first audio track; up to the first data track after it, less the gap
// between sessions when the disc has more than one (an Enhanced CD's data
// session), less the data track's pregap within one session, or up to the
// lead-out when no data track follows.
TAudioRange AudioRange(const TDiscToc& Toc);

// The stretches of Range whose tracks are flagged as pre-emphasised, in order,
// each as a range of sectors [First, End).
std::vector<TAudioRange> PreEmphasisedRanges(const TDiscToc& Toc, const TAudioRange& Range);
