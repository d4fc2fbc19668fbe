// Tonvik: the identifiers by which disc databases know a disc, from its table of contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/disc_layout.h"

// The music of a disc as MusicBrainz counts it: its tracks from the first on
// up to the first data track after music (an Enhanced CD's data session, and
// any further data tracks after it, are left out), and where that music's
// lead-out lies (11400 sectors before such a data track, else the disc's).
// A data track before the music (a mixed-mode disc) counts.
struct TMusicToc {
    int First = 0, Last = 0;   // track numbers; 0 when the table has no track
    int32_t LeadOut = 0;       // as the table counts addresses
    std::vector<int32_t> Starts; // of tracks First to Last, in order
};
TMusicToc MusicTocOf(const TDiscToc& Toc);

// What libdiscid (the MusicBrainz project's library) makes of the music of
// Toc: the disc ID (28 characters), the table as text for a look-up by track
// lengths ("1 6 95462 150 15363 ...": first and last track, the lead-out and
// the tracks' starts, counted with the 150 sectors before sector 0) and the
// address of the page where a person adds the disc to MusicBrainz. All empty
// for a table without tracks, or one the library refuses.
struct TDiscIdentity {
    std::string Id;
    std::string TocText;
    std::string SubmissionUrl;
    bool Empty() const { return Id.empty(); }
};
TDiscIdentity DiscIdentity(const TDiscToc& Toc);

// The disc ID alone.
std::string MusicBrainzDiscId(const TDiscToc& Toc);

// Whether Text has the form of a disc ID: 28 characters of the letters,
// digits and '.', '_', '-' it is made of. Only such a text names a file.
bool IsDiscIdText(const std::string& Text);

// The freedb (CDDB) disc ID: the sum of the digits of every track's start in
// whole seconds (150 sectors added) modulo 255 in the top byte, the disc's
// length in whole seconds from the first track to the lead-out in the middle
// sixteen bits, the number of tracks in the low byte. All tracks count, data
// tracks too. 0 for a table without tracks.
uint32_t CddbDiscId(const TDiscToc& Toc);
// The ID as the databases write it: eight lower-case hexadecimal digits.
std::string CddbDiscIdText(uint32_t Id);
