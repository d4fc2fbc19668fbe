// Tonvik: the titles of a disc image, from its CUE sheet to the CD-Text packs a drive hands out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The title and performer of the disc or of one track, in UTF-8.
struct TDiscText {
    std::string Title, Performer;
    bool operator==(const TDiscText&) const = default;
};

// Whether Text is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
bool IsUtf8(const std::string& Text);
// Windows-1252 to UTF-8; its five unassigned bytes become U+FFFD.
std::string Windows1252ToUtf8(const std::string& Text);
// UTF-8 to ISO-8859-1, the code of CD-Text packs: characters beyond it become
// their nearest Latin-1 spelling (a letter without its accent, straight
// quotes, "-" for dashes, "..." for an ellipsis, "EUR" for the euro sign) or
// '?'. Control characters are left out; bytes that are not UTF-8 become '?'.
std::string Utf8ToLatin1(const std::string& Text);

// The CD-Text a drive holds for a disc of tracks 1 to LastTrack whose texts
// are Texts (Texts[0] the disc, Texts[n] track n; missing ones are empty):
// one block (block 0, English, ISO-8859-1) of TITLE packs and PERFORMER packs
// for each kind that has any text, then the three size packs, every pack with
// its check word. A text equal to the one of the track before is written as a
// TAB. Texts that do not fit in the block's 256 packs are cut off at its end.
// Empty when no text is set.
std::vector<uint8_t> MakeCdTextPacks(const std::vector<TDiscText>& Texts, int LastTrack);
