// Tonvik: the disc's titles and performers from its CD-Text packs.
#pragma once

// A drive hands out the CD-Text of a disc as READ TOC format 5: a 4-byte
// header and 18-byte packs. This is the pure reading of such a reply; the
// reply comes from the drive, so whatever it holds (truncated, oversized,
// garbage) gives at worst no titles.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_text_codes.h"

// The bytes of one pack and what it is made of.
constexpr size_t CdTextPackSize = 18;
constexpr size_t CdTextPackTextSize = 12;
constexpr uint8_t CdTextPackTitle = 0x80;
constexpr uint8_t CdTextPackPerformer = 0x81;
constexpr uint8_t CdTextPackSizeInfo = 0x8F;

// The character codes a block names in its size information.
constexpr uint8_t CdTextIso8859_1 = 0x00;
constexpr uint8_t CdTextAscii = 0x01;
constexpr uint8_t CdTextMsJis = 0x80;

bool CdTextPackIntact(const uint8_t* Pack);

struct TCdTextEntry {
    std::string Title, Performer; // UTF-8; empty when the disc does not say
    bool operator==(const TCdTextEntry&) const = default;
};

// The texts of the disc's first language block.
struct TCdText {
    TCdTextEntry Disc;
    // Tracks[0] is track 1; as long as the highest track with a text.
    std::vector<TCdTextEntry> Tracks;

    bool Empty() const;
    // The texts of track Number (1 to 99); empty ones for a track without.
    TCdTextEntry Track(int Number) const;
};

// Reads the TITLE and PERFORMER packs of block 0 from a READ TOC format 5
// reply of Length bytes received, as far as its stated length goes. Packs
// whose check word is wrong are skipped (unless every pack's check word is
// zero, as some drives leave them: then all are taken), and a text that lost a part with
// them is left out. A text that is a TAB (two for double-byte characters)
// is the text of the track before. The text is converted to UTF-8 from the
// block's character code (ISO-8859-1, ASCII or MS-JIS; control characters are
// left out); a block of another code gives no text. False when the reply
// holds no text at all.
bool ParseCdTextReply(const uint8_t* Reply, size_t Length, TCdText& Text);
