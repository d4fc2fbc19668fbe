// Tonvik: the titles of a disc image, from its CUE sheet to the CD-Text packs a drive hands out.
#include "platform/aspi/disc_text.h"

#include "platform/cd_text_codes.h"

#include <algorithm>
#include <array>

namespace {

// Converts titles between Windows-1252, UTF-8 and Latin-1, and packs them into 18-byte CD-Text
// records. One UTF-8 decoder serves both the validity check and the conversion to Latin-1, so the
// two agree on what is malformed. The pack builder converts every text first, joins those of one
// kind into a byte stream, cuts that into packs and closes the block with its size information.
// Nothing is shared between calls; the running sequence number ties the packs of one result
// together.
constexpr char32_t Replacement = 0xFFFD;

// Reads the character at Text[At] and moves At past it; false (and At one
// byte on) where the bytes are not UTF-8.
bool NextCharacter(const std::string& Text, size_t& At, char32_t& Code)
{
    // The caller must make sure that At is below Text.size(). A failure skips a single byte, so
    // decoding picks up again at the next sound character: E2 82 41 gives two failures and then
    // "A".
    const unsigned char Lead = static_cast<unsigned char>(Text[At]);
    size_t Length;
    char32_t Least;
    if (Lead < 0x80) {
        Code = Lead;
        ++At;
        // Lead bytes C0 and C1 could only start overlong forms, and those from F5 on only codes
        // past U+10FFFF, so the ranges below leave them out.
        return true;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Code = Lead & 0x1F, Least = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0F, Least = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07, Least = 0x10000;
    } else {
        ++At;
        return false;
    }
    if (Text.size() - At < Length) {
        ++At;
        return false;
    }
    for (size_t i = 1; i < Length; ++i) {
        const unsigned char Next = static_cast<unsigned char>(Text[At + i]);
        if ((Next & 0xC0) != 0x80) {
            ++At;
            return false;
        }
        Code = (Code << 6) | (Next & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below the 0x800
    // a three-byte form needs, ED A0 80 to the surrogate D800, and F4 90 80 80 to 0x110000.
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
        ++At;
        return false;
    }
    At += Length;
    return true;
}

// The characters of Windows-1252 from 0x80 to 0x9F, where it differs from
// ISO-8859-1; 0 where it assigns none.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The letters of Latin Extended-A (U+0100 to U+017F) without their marks.
constexpr char LatinExtendedABase[] = "AaAaAaCcCcCcCcDd"
                                      "DdEeEeEeEeEeGgGg"
                                      "GgGgHhHhIiIiIiIi"
                                      "IiIiJjKkkLlLlLlL"
                                      "lLlNnNnNnnNnOoOo"
                                      "OoOoRrRrRrSsSsSs"
                                      "SsTtTtTtUuUuUuUu"
                                      "UuUuWwYyYZzZzZzs";
// One letter for each of the 128 codes, plus the closing zero; a letter lost or added would shift
// all those after it.
static_assert(sizeof(LatinExtendedABase) == 128 + 1);

// The nearest Latin-1 spelling of a character beyond it.
std::string Latin1Spelling(char32_t Code)
{
    // The ligatures must be caught here, before the table below, which has room for only one
    // letter each. Results are Latin-1 bytes, not UTF-8, hence the single byte B7 for the bullet.
    switch (Code) {
    case 0x0152:
        return "OE";
    case 0x0153:
        return "oe";
    case 0x0132:
        return "IJ";
    case 0x0133:
        return "ij";
    case 0x0192:
        return "f";
    case 0x02C6:
        return "^";
    case 0x02DC:
        return "~";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
        return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
        return "\"";
    case 0x2039:
        return "<";
    case 0x203A:
        return ">";
    case 0x2022:
        return "\xB7";
    case 0x2026:
        return "...";
    case 0x20AC:
        return "EUR";
    case 0x2122:
        return "TM";
    case 0x2212:
        return "-";
    default:
        break;
    }
    if (Code >= 0x0100 && Code <= 0x017F)
        return std::string(1, LatinExtendedABase[Code - 0x0100]);
    if (Code >= 0x2010 && Code <= 0x2015)
        return "-";
    if (Code >= 0x2000 && Code <= 0x200A)
        return " ";
    return "?";
}

constexpr size_t PackSize = 18;
constexpr size_t PackTextSize = 12;
// Sequence numbers are one byte, 0 to 255. Texts may use 0 to 252, which keeps the last three for
// the size packs.
constexpr int PacksPerBlock = 256;
constexpr int SizePacks = 3;
constexpr uint8_t LanguageEnglish = 0x09;

void AddPack(std::vector<uint8_t>& Out, uint8_t Type, uint8_t Track, uint8_t Sequence, uint8_t Position,
             const uint8_t* Text)
{
    // Text must have 12 readable bytes and must not point into Out, since the resize can move its
    // storage.
    const size_t At = Out.size();
    Out.resize(At + PackSize, 0);
    uint8_t* Pack = &Out[At];
    Pack[0] = Type;
    Pack[1] = Track;
    Pack[2] = Sequence;
    Pack[3] = Position; // block 0, single-byte characters
    std::copy(Text, Text + PackTextSize, Pack + 4);
    // The check word is computed once the header and text are in place, and is stored high byte
    // first.
    const uint16_t Crc = CdTextPackCrc(Pack);
    Pack[16] = static_cast<uint8_t>(Crc >> 8);
    Pack[17] = static_cast<uint8_t>(Crc);
}

} // namespace

bool IsUtf8(const std::string& Text)
{
    char32_t Code;
    for (size_t At = 0; At < Text.size();)
        if (!NextCharacter(Text, At, Code))
            return false;
    return true;
}

std::string Windows1252ToUtf8(const std::string& Text)
{
    std::string Out;
    // The unsigned type keeps bytes from 0x80 up positive, for the range test and the table index.
    // Outside 0x80 to 0x9F a byte's value is already its code point.
    for (unsigned char C : Text) {
        if (C >= 0x80 && C <= 0x9F)
            AppendUtf8(Out, Windows1252High[C - 0x80] != 0 ? Windows1252High[C - 0x80] : Replacement);
        else
            AppendUtf8(Out, C);
    }
    return Out;
}

std::string Utf8ToLatin1(const std::string& Text)
{
    std::string Out;
    char32_t Code;
    for (size_t At = 0; At < Text.size();) {
        // Dropping control characters also keeps zero bytes and TABs out of the result, which the
        // pack builder needs for itself as end mark and repeat mark.
        if (!NextCharacter(Text, At, Code))
            Out += '?';
        else if (Code < 0x20 || (Code >= 0x7F && Code < 0xA0))
            continue;
        else if (Code <= 0xFF)
            Out += static_cast<char>(Code);
        else
            Out += Latin1Spelling(Code);
    }
    return Out;
}

std::vector<uint8_t> MakeCdTextPacks(const std::vector<TDiscText>& Texts, int LastTrack)
{
    // Keeps every track number within two digits and a byte; a LastTrack of 0 is treated as 1.
    LastTrack = std::clamp(LastTrack, 1, 99);
    std::vector<uint8_t> Out;
    uint8_t Counts[16] = {};
    int Sequence = 0;
    for (const uint8_t Type : {uint8_t(0x80), uint8_t(0x81)}) {
        std::vector<std::string> Strings;
        for (int T = 0; T <= LastTrack; ++T) {
            const size_t Index = static_cast<size_t>(T);
            const TDiscText Entry = Index < Texts.size() ? Texts[Index] : TDiscText{};
            Strings.push_back(Utf8ToLatin1(Type == 0x80 ? Entry.Title : Entry.Performer));
        }
        // A kind without any text gets no packs, and its count stays 0.
        if (std::all_of(Strings.begin(), Strings.end(), [](const std::string& S) { return S.empty(); }))
            continue;
        // The texts one after the other, each ended by a zero byte, and for
        // every byte the track it belongs to and its place in that text.
        std::string Stream;
        std::vector<uint8_t> TrackOf, PlaceOf;
        for (int T = 0; T <= LastTrack; ++T) {
            const size_t Index = static_cast<size_t>(T);
            // Track 1 is never compared with the disc's own text at index 0. The comparison uses
            // the converted texts, not the TABs written for them, so three equal titles "A" become
            // "A", TAB, TAB.
            const bool Repeat = T >= 2 && !Strings[Index].empty() && Strings[Index] == Strings[Index - 1];
            const std::string Text = (Repeat ? std::string("\t") : Strings[Index]) + '\0';
            for (size_t i = 0; i < Text.size(); ++i) {
                Stream += Text[i];
                TrackOf.push_back(static_cast<uint8_t>(T));
                // The place stops at 15, the highest value a pack's position field is given here.
                PlaceOf.push_back(static_cast<uint8_t>(std::min<size_t>(i, 15)));
            }
        }
        // Each pack takes the track and place of its first byte. With disc "Album" and a single
        // track "Song One", the first pack holds "Album", a zero and "Song O" as track 0, place 0;
        // the second starts at "ne" as track 1, place 6, and is padded with zeros. Sequence runs
        // on from titles to performers, so titles are served first when room is short.
        for (size_t At = 0; At < Stream.size() && Sequence < PacksPerBlock - SizePacks; At += PackTextSize) {
            uint8_t Text[PackTextSize] = {};
            std::copy_n(Stream.begin() + static_cast<std::ptrdiff_t>(At), std::min(PackTextSize, Stream.size() - At),
                        Text);
            AddPack(Out, Type, TrackOf[At], static_cast<uint8_t>(Sequence++), PlaceOf[At], Text);
            ++Counts[Type & 0x0F];
        }
    }
    if (Out.empty())
        return Out;
    // The size information: character code, first and last track, copyright,
    // the packs of every type, the last pack of every block, the language of
    // every block; 36 bytes over three packs.
    Counts[0x0F] = SizePacks;
    uint8_t Info[3 * PackTextSize] = {};
    Info[0] = 0x00; // ISO-8859-1
    Info[1] = 1;
    Info[2] = static_cast<uint8_t>(LastTrack);
    std::copy(std::begin(Counts), std::end(Counts), Info + 4);
    // Sequence is still the number of text packs here: after four of them (0 to 3) the size packs
    // are 4 to 6, and 4 + 3 - 1 gives 6.
    Info[20] = static_cast<uint8_t>(Sequence + SizePacks - 1);
    Info[28] = LanguageEnglish;
    // In size packs the track field holds the pack's index, 0 to 2, instead of a track.
    for (int i = 0; i < SizePacks; ++i)
        AddPack(Out, 0x8F, static_cast<uint8_t>(i), static_cast<uint8_t>(Sequence++), 0,
                Info + static_cast<size_t>(i) * PackTextSize);
    return Out;
}
