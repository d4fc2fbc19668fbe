// Tonvik: the identifiers by which disc databases know a disc, from its table of contents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/disc_layout.h"

// The SHA-1 digest of Length bytes.
std::array<uint8_t, 20> Sha1(const void* Data, size_t Length);

// The MusicBrainz disc ID: 28 characters, the Base64 of the SHA-1 of the
// table in hexadecimal text (first and last track in two digits each, then
// the lead-out and 99 track addresses in eight, counted with the 150 sectors
// before sector 0, 0 for a track the disc lacks), with '.', '_' and '-' in
// place of '+', '/' and '='. On a disc whose last session is data (an
// Enhanced CD) only the music counts: the last track is the last one before
// the data session and the lead-out lies 11400 sectors before that session.
// Empty for a table without tracks.
std::string MusicBrainzDiscId(const TDiscToc& Toc);

// The freedb (CDDB) disc ID: the sum of the digits of every track's start in
// whole seconds (150 sectors added) modulo 255 in the top byte, the disc's
// length in whole seconds from the first track to the lead-out in the middle
// sixteen bits, the number of tracks in the low byte. All tracks count, data
// tracks too. 0 for a table without tracks.
uint32_t CddbDiscId(const TDiscToc& Toc);
// The ID as the databases write it: eight lower-case hexadecimal digits.
std::string CddbDiscIdText(uint32_t Id);
