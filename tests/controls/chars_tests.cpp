/*
 * Checks the glyph tables of the narrow and the wide font, and TCharacter, which draws one glyph
 * as a matrix of dots. The table tests turn bytes back into row values with GlyphRows and compare
 * them with written lists. The drawing tests set properties, take a Snapshot and match it against
 * pictures with one letter per pixel. The event tests place characters on a shown panel, send
 * mouse input to its window and look at which handlers ran and with which Sender.
 */
#include "controls/charpan.h"
#include "controls/chars.h"
#include "tests/support/picture.h"

#include <QTest>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The row values of one glyph read back from a byte table, leftmost dot in
// the highest bit used by the font.
std::vector<int> GlyphRows(TFontType Font, int Code)
{
    const int columns = Font == Font_8x5 ? 5 : 8;
    const uint8_t* table = Font == Font_8x5 ? Font8x5Table.data() : Font8x8Table.data();
    std::vector<int> rows;
    for (int j = 0; j < 8; ++j) {
        int value = 0;
        // Each dot is a byte of its own, stored code by code and row by row. Code 41 of the narrow
        // font starts at 65 * 40 = 2600, so its second row is bytes 2605 to 2609, where 0 1 0 1 0
        // is shifted together into 0A.
        for (int i = 0; i < columns; ++i)
            value = value << 1 | table[Code * columns * 8 + j * columns + i];
        rows.push_back(value);
    }
    return rows;
}

// Rows runs from top to bottom. The leftmost dot has the value 10 in the narrow font and 80 in the
// wide one, both hexadecimal.
struct GlyphCase {
    TFontType Font;
    int Code;
    std::vector<int> Rows;
};

TEST(CharacterFonts, GlyphsMatchTheDisplayTable)
{
    // Rows from every column of the printable table, and the glyphs that tell
    // the other ranges and the wide font apart.
    const std::vector<GlyphCase> cases{
        {Font_8x5, 0x23, {0x05, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x14, 0x00}},
        {Font_8x5, 0x25, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03, 0x00}},
        {Font_8x5, 0x2F, {0x01, 0x02, 0x02, 0x04, 0x04, 0x08, 0x08, 0x10}},
        {Font_8x5, 0x36, {0x07, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0x00}},
        {Font_8x5, 0x3F, {0x06, 0x09, 0x11, 0x02, 0x04, 0x00, 0x04, 0x00}},
        {Font_8x5, 0x40, {0x0E, 0x11, 0x13, 0x17, 0x13, 0x10, 0x0E, 0x00}},
        {Font_8x5, 0x42, {0x1C, 0x12, 0x12, 0x1C, 0x12, 0x11, 0x1E, 0x00}},
        {Font_8x5, 0x4B, {0x12, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0x00}},
        {Font_8x5, 0x51, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0x00}},
        {Font_8x5, 0x54, {0x1F, 0x15, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00}},
        {Font_8x5, 0x5C, {0x10, 0x08, 0x08, 0x04, 0x04, 0x02, 0x02, 0x01}},
        {Font_8x5, 0x5F, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
        {Font_8x5, 0x67, {0x00, 0x00, 0x06, 0x09, 0x0B, 0x05, 0x01, 0x0E}},
        {Font_8x5, 0x6A, {0x04, 0x00, 0x0E, 0x02, 0x02, 0x02, 0x02, 0x0C}},
        {Font_8x5, 0x72, {0x00, 0x00, 0x0B, 0x0C, 0x08, 0x08, 0x08, 0x00}},
        {Font_8x5, 0x7E, {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00, 0x00}},
        {Font_8x5, 0x7F, {0x00, 0x00, 0x04, 0x0A, 0x11, 0x1F, 0x00, 0x00}},
        {Font_8x5, 0x01, {0x0E, 0x11, 0x1B, 0x11, 0x1F, 0x15, 0x11, 0x0E}},
        {Font_8x5, 0x80, {0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}},
        {Font_8x5, 0xA0, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00}},
        {Font_8x5, 0xB0, {0x04, 0x11, 0x04, 0x11, 0x04, 0x11, 0x04, 0x11}},
        {Font_8x5, 0xF0, {0x0A, 0x1E, 0x10, 0x1C, 0x10, 0x10, 0x1F, 0x00}},
        {Font_8x8, 0x41, {0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
        {Font_8x8, 0x30, {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}},
        {Font_8x8, 0x01, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
        {Font_8x8, 0x80, {0x0E, 0x1E, 0x36, 0x66, 0xFE, 0xC6, 0xC6, 0x00}},
        {Font_8x8, 0xB0, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
    };
    for (const GlyphCase& c : cases)
        EXPECT_EQ(GlyphRows(c.Font, c.Code), c.Rows) << "font " << int(c.Font) << " code " << std::hex << c.Code;
}

TEST(CharacterFonts, EveryPrintableGlyphOfTheNarrowFontMatchesTheDisplayTable)
{
    // The whole printable range 20 to 7F, written as the display's glyph
    // sheet lists it: the code, a colon and the eight row values.
    const char* sheet =
        "20: 00 00 00 00 00 00 00 00  21: 04 04 04 04 04 00 04 00  22: 0A 0A 00 00 00 00 00 00  23: 05 0A 1F 0A 1F 0A 14 00\n"
        "24: 04 06 08 04 02 0C 04 00  25: 18 19 02 04 08 13 03 00  26: 00 0E 12 0C 14 12 0F 00  27: 04 08 00 00 00 00 00 00\n"
        "28: 02 04 08 08 08 04 02 00  29: 08 04 02 02 02 04 08 00  2A: 00 00 04 1F 04 0A 00 00  2B: 00 04 04 1F 04 04 00 00\n"
        "2C: 00 00 00 00 00 04 04 08  2D: 00 00 00 1F 00 00 00 00  2E: 00 00 00 00 00 0C 0C 00  2F: 01 02 02 04 04 08 08 10\n"
        "30: 0E 11 13 15 19 11 0E 00  31: 04 0C 04 04 04 04 1F 00  32: 0E 11 01 02 04 08 1F 00  33: 0E 11 01 02 01 11 0E 00\n"
        "34: 02 06 0A 12 1F 02 02 00  35: 1F 10 10 0E 01 11 0E 00  36: 07 08 10 1E 11 11 0E 00  37: 1F 11 02 02 04 04 08 00\n"
        "38: 0E 11 11 0E 11 11 0E 00  39: 0E 11 11 0F 01 02 1C 00  3A: 00 00 04 00 04 00 00 00  3B: 00 00 04 00 04 04 08 00\n"
        "3C: 00 02 04 08 04 02 00 00  3D: 00 00 0E 00 00 0E 00 00  3E: 00 08 04 02 04 08 00 00  3F: 06 09 11 02 04 00 04 00\n"
        "40: 0E 11 13 17 13 10 0E 00  41: 04 0A 11 11 1F 11 11 00  42: 1C 12 12 1C 12 11 1E 00  43: 0E 11 10 10 10 11 0E 00\n"
        "44: 1C 12 11 11 11 12 1C 00  45: 1F 10 10 1C 10 10 1F 00  46: 1F 11 10 1C 10 10 10 00  47: 0E 11 10 10 13 11 0E 00\n"
        "48: 11 11 11 1F 11 11 11 00  49: 0E 04 04 04 04 04 0E 00  4A: 07 02 02 02 02 12 0C 00  4B: 12 12 14 18 14 12 11 00\n"
        "4C: 10 10 10 10 10 11 1F 00  4D: 11 1B 1F 15 11 11 11 00  4E: 11 11 19 15 13 11 11 00  4F: 0E 11 11 11 11 11 0E 00\n"
        "50: 1E 11 11 1E 10 10 10 00  51: 0E 11 11 11 15 12 0D 00  52: 1E 11 11 1E 14 12 11 00  53: 0E 11 10 0E 01 11 0E 00\n"
        "54: 1F 15 04 04 04 04 04 00  55: 11 11 11 11 11 11 0E 00  56: 11 11 11 11 11 0A 04 00  57: 11 11 11 15 15 15 0A 00\n"
        "58: 11 11 0A 04 0A 11 11 00  59: 11 11 0A 0A 04 04 04 00  5A: 1F 11 02 04 08 11 1F 00  5B: 06 04 04 04 04 04 06 00\n"
        "5C: 10 08 08 04 04 02 02 01  5D: 0C 04 04 04 04 04 0C 00  5E: 04 0A 11 00 00 00 00 00  5F: 00 00 00 00 00 00 00 1F\n"
        "60: 04 02 00 00 00 00 00 00  61: 00 00 0E 01 0F 11 0F 00  62: 10 10 1E 11 11 19 16 00  63: 00 00 0E 11 10 11 0E 00\n"
        "64: 01 01 0F 11 11 13 0D 00  65: 00 00 0E 11 1E 10 0F 00  66: 03 04 04 0E 04 04 04 00  67: 00 00 06 09 0B 05 01 0E\n"
        "68: 08 08 08 0E 09 09 09 00  69: 04 00 0C 04 04 04 0E 00  6A: 04 00 0E 02 02 02 02 0C  6B: 08 09 0A 0C 0A 09 09 00\n"
        "6C: 0C 04 04 04 04 04 0E 00  6D: 00 00 1A 15 15 15 15 00  6E: 00 00 0E 09 09 09 09 00  6F: 00 00 06 09 09 09 06 00\n"
        "70: 00 00 0E 09 09 0E 08 08  71: 00 00 07 09 09 07 01 01  72: 00 00 0B 0C 08 08 08 00  73: 00 00 07 08 06 01 0E 00\n"
        "74: 04 04 04 0F 04 04 03 00  75: 00 00 09 09 09 09 07 00  76: 00 00 11 11 11 0A 04 00  77: 00 00 11 11 15 15 0A 00\n"
        "78: 00 00 11 0A 04 0A 11 00  79: 00 00 11 11 0A 04 18 00  7A: 00 00 0F 01 02 04 0F 00  7B: 02 04 04 08 04 04 02 00\n"
        "7C: 04 04 04 04 04 04 04 00  7D: 08 04 04 02 04 04 08 00  7E: 00 00 08 15 02 00 00 00  7F: 00 00 04 0A 11 1F 00 00\n";
    std::istringstream in(sheet);
    std::string code;
    int checked = 0;
    while (in >> code) {
        // Guards the reading position as well as the format. If an entry had only seven rows, the
        // next code, such as "21:", would be read as the eighth, because stoi stops at the colon;
        // the token after it has two characters and ends the test here.
        ASSERT_EQ(code.size(), 3u) << code;
        const int c = std::stoi(code.substr(0, 2), nullptr, 16);
        std::vector<int> rows(8);
        for (int& r : rows) {
            std::string value;
            in >> value;
            r = std::stoi(value, nullptr, 16);
        }
        EXPECT_EQ(GlyphRows(Font_8x5, c), rows) << "code " << code;
        // The codes must rise one by one from 20, so a repeated or left-out entry fails even where
        // its rows match.
        EXPECT_EQ(c, 0x20 + checked);
        ++checked;
    }
    EXPECT_EQ(checked, 96);
}

// The comparison works both ways: the three blank codes may not have a lit dot, and each of the
// other 253 must have at least one.
TEST(CharacterFonts, BlankCodesAreBlankAndEveryOtherCodeShowsSomething)
{
    for (TFontType font : {Font_8x5, Font_8x8}) {
        for (int code = 0; code < 256; ++code) {
            const std::vector<int> rows = GlyphRows(font, code);
            const bool blank = std::all_of(rows.begin(), rows.end(), [](int r) { return r == 0; });
            EXPECT_EQ(blank, code == 0x00 || code == 0x20 || code == 0xFF)
                << "font " << int(font) << " code " << std::hex << code;
        }
    }
}

TEST(CharacterFonts, SymbolsDifferBetweenTheFontsAndFEIsAFilledSquare)
{
    // The wide font has arrows where the narrow one has comparison signs.
    EXPECT_NE(GlyphRows(Font_8x8, 0xF2), GlyphRows(Font_8x8, 0xF3));
    // A filled square: its lit rows are all the same run of dots, with at
    // least as many rows as dots in a row.
    for (TFontType font : {Font_8x5, Font_8x8}) {
        std::vector<int> lit;
        for (int r : GlyphRows(font, 0xFE))
            if (r)
                lit.push_back(r);
        // The blank rows around the square were skipped above. The assertion is fatal because
        // front() may not be called on an empty vector.
        ASSERT_FALSE(lit.empty());
        EXPECT_TRUE(std::all_of(lit.begin(), lit.end(), [&](int r) { return r == lit.front(); }));
        EXPECT_GE(int(lit.size()), __builtin_popcount(lit.front())) << int(font);
    }
}

// A new character: the blank glyph, 40 shade marks of two pixels on black.
const TPicture BlankPicture{
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG", "kkkkkkkkkkkkkk",
    "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG",
};

// The size is the narrow matrix without a margin: 5 * 2 + 4 * 1 = 14 wide and 8 * 2 + 7 * 1 = 23
// high.
TEST(Character, NewCharacterShowsTheBlankGlyph)
{
    TCharacter c;
    EXPECT_EQ(c.Width(), 14);
    EXPECT_EQ(c.Height(), 23);
    EXPECT_EQ(c.Color(), clBlack);
    EXPECT_EQ(c.FontType(), Font_8x5);
    EXPECT_EQ(c.Character(), ' ');
    EXPECT_TRUE(PictureMatches(c.Snapshot(), 0, 0, BlankPicture));
}

// A glyph row takes two picture lines and a gap line, except the last, which has no gap below it.
// Dots start 3 pixels apart, so the third dot, the only one lit in row 04, fills x 6 and 7.
TEST(Character, LitDotsAreSolidSquaresAndUnlitDotsDiagonals)
{
    TCharacter c;
    c.SetCharacter('A');
    EXPECT_TRUE(PictureMatches(c.Snapshot(), 0, 0,
                               {
                                   "GkkGkkLLkGkkGk", "kGkkGkLLkkGkkG", "kkkkkkkkkkkkkk", // 04
                                   "GkkLLkGkkLLkGk", "kGkLLkkGkLLkkG", "kkkkkkkkkkkkkk", // 0A
                                   "LLkGkkGkkGkkLL", "LLkkGkkGkkGkLL", "kkkkkkkkkkkkkk", // 11
                                   "LLkGkkGkkGkkLL", "LLkkGkkGkkGkLL", "kkkkkkkkkkkkkk", // 11
                                   "LLkLLkLLkLLkLL", "LLkLLkLLkLLkLL", "kkkkkkkkkkkkkk", // 1F
                                   "LLkGkkGkkGkkLL", "LLkkGkkGkkGkLL", "kkkkkkkkkkkkkk", // 11
                                   "LLkGkkGkkGkkLL", "LLkkGkkGkkGkLL", "kkkkkkkkkkkkkk", // 11
                                   "GkkGkkGkkGkkGk", "kGkkGkkGkkGkkG",                   // 00
                               }));
}

TEST(Character, ColoursAndGeometryComeFromTheProperties)
{
    // Dots of one pixel with one-pixel gaps, in other colours; the descender
    // of "g" in the bottom row.
    TCharacter c;
    // The matrix shrinks to 5 + 4 = 9 by 8 + 7 = 15 pixels, and a diagonal in a one-pixel dot is
    // just that pixel.
    c.SetDotSize(1);
    c.SetSpaceSize(1);
    c.SetDotColor(clWhite);
    c.SetShadeColor(clGray);
    c.SetColor(clNavy);
    c.SetCharacter('g');
    EXPECT_TRUE(PictureMatches(c.Snapshot(), 0, 0,
                               {
                                   "gngngngng", "nnnnnnnnn", "gngngngng", "nnnnnnnnn", // 00 00
                                   "gngnwnwng", "nnnnnnnnn", "gnwngngnw", "nnnnnnnnn", // 06 09
                                   "gnwngnwnw", "nnnnnnnnn", "gngnwngnw", "nnnnnnnnn", // 0B 05
                                   "gngngngnw", "nnnnnnnnn", "gnwnwnwng",              // 01 0E
                               }));

    // Touching dots: every unlit dot is then a single shade pixel.
    c.SetSpaceSize(0);
    // The dot size of 1 and the colours carry over from above, so the wide glyph comes out as 8 by
    // 8 pixels.
    c.SetFontType(Font_8x8);
    c.SetCharacter('A');
    EXPECT_TRUE(PictureMatches(c.Snapshot(), 0, 0,
                               {"ggwwwggg", "gwwgwwgg", "wwgggwwg", "wwgggwwg", "wwwwwwwg", "wwgggwwg",
                                "wwgggwwg", "gggggggg"}));
}

// Dots of size 0 leave only the gaps, 4 wide and 7 high, and neither lit nor unlit dots may leave
// a pixel there.
TEST(Character, ZeroDotSizeShowsOnlyTheGround)
{
    TCharacter c;
    c.SetCharacter('H');
    c.SetDotSize(0);
    ASSERT_EQ(c.Width(), 4);
    ASSERT_EQ(c.Height(), 7);
    EXPECT_TRUE(PictureMatches(c.Snapshot(), 0, 0, TPicture(7, std::string(4, 'k'))));
}

struct SizeCase {
    TFontType Font;
    uint8_t Dot, Space;
    int Width, Height;
};

// Width is columns * Dot + (columns - 1) * Space, and height is the same sum over 8 rows. The wide
// font with dot 1 and space 3 gives 8 + 21 = 29 both ways.
TEST(Character, SizeFollowsFontAndDotGeometry)
{
    const std::vector<SizeCase> cases{
        {Font_8x5, 2, 1, 14, 23}, {Font_8x8, 2, 1, 23, 23}, {Font_8x5, 3, 1, 19, 31},
        {Font_8x5, 0, 1, 4, 7},   {Font_8x5, 2, 0, 10, 16}, {Font_8x8, 1, 3, 29, 29},
        {Font_8x8, 20, 10, 230, 230},
    };
    for (const SizeCase& s : cases) {
        TCharacter c;
        c.SetFontType(s.Font);
        c.SetDotSize(s.Dot);
        c.SetSpaceSize(s.Space);
        EXPECT_EQ(c.Width(), s.Width) << int(s.Font) << " " << int(s.Dot) << " " << int(s.Space);
        EXPECT_EQ(c.Height(), s.Height) << int(s.Font) << " " << int(s.Dot) << " " << int(s.Space);
    }
}

// One property write and its allowed effects. Repaints is compared with PaintPending after the
// write, Resizes with whether the width has left 40.
struct SetterCase {
    const char* Name;
    std::function<void(TCharacter&)> Write;
    bool Repaints;
    bool Resizes; // undoes a size set by hand
};

// SetFontType repaints and resizes on every write here, even for the present or an unknown value.
// The other setters do nothing when the value is unchanged. Dot and space sizes alter the geometry
// and so resize; colours and the character alter only the picture.
TEST(Character, SettersRepaintAndResizeOnlyAsTheirRulesSay)
{
    const std::vector<SetterCase> cases{
        {"FontType unchanged", [](TCharacter& c) { c.SetFontType(Font_8x5); }, true, true},
        {"FontType changed", [](TCharacter& c) { c.SetFontType(Font_8x8); }, true, true},
        {"unknown FontType", [](TCharacter& c) { c.SetFontType(TFontType(7)); }, true, true},
        {"DotSize unchanged", [](TCharacter& c) { c.SetDotSize(2); }, false, false},
        {"DotSize changed", [](TCharacter& c) { c.SetDotSize(3); }, true, true},
        {"SpaceSize unchanged", [](TCharacter& c) { c.SetSpaceSize(1); }, false, false},
        {"SpaceSize changed", [](TCharacter& c) { c.SetSpaceSize(0); }, true, true},
        {"DotColor unchanged", [](TCharacter& c) { c.SetDotColor(clLime); }, false, false},
        {"DotColor changed", [](TCharacter& c) { c.SetDotColor(clRed); }, true, false},
        {"ShadeColor unchanged", [](TCharacter& c) { c.SetShadeColor(clGreen); }, false, false},
        {"ShadeColor changed", [](TCharacter& c) { c.SetShadeColor(clGray); }, true, false},
        {"Character unchanged", [](TCharacter& c) { c.SetCharacter(' '); }, false, false},
        {"Character changed", [](TCharacter& c) { c.SetCharacter('\xFE'); }, true, false},
    };
    for (const SetterCase& s : cases) {
        TCharacter c;
        c.Snapshot();
        c.SetBounds(0, 0, 40, 40); // a size set by hand
        // Painting again after the manual resize leaves nothing pending, so a paint that is
        // pending later comes from Write alone.
        c.Snapshot();
        ASSERT_FALSE(c.PaintPending());
        s.Write(c);
        EXPECT_EQ(c.PaintPending(), s.Repaints) << s.Name;
        // A width of 40 can only be the manual one, since the sizes computed in these cases are
        // 14, 23, 19 and 10 wide.
        EXPECT_EQ(c.Width() != 40, s.Resizes) << s.Name;
    }
}

// The unknown value is stored and reads back, yet the matrix and glyphs of the font before it stay
// in use. What is drawn therefore depends on the last known font, not on FontType alone.
TEST(Character, UnknownFontKeepsTheMatrixAndTable)
{
    TCharacter c;
    c.SetFontType(Font_8x8);
    c.SetCharacter('0');
    const QImage wide = c.Snapshot();
    c.SetFontType(TFontType(2));
    EXPECT_EQ(c.FontType(), TFontType(2));
    EXPECT_EQ(c.Columns(), 8);
    EXPECT_EQ(c.Width(), 23);
    EXPECT_EQ(c.Snapshot(), wide);
}

TEST(Character, HighCodesAreLookedUpAsTheyAre)
{
    // Code 80 is the Cyrillic capital A, the same shape as the Latin one in
    // the narrow font; code DB is the full block.
    TCharacter latin, cyrillic, block;
    latin.SetCharacter('A');
    // Where char is signed this character has the value -128, so the lookup has to take it as the
    // unsigned byte 128 before indexing the table.
    cyrillic.SetCharacter('\x80');
    EXPECT_EQ(latin.Snapshot(), cyrillic.Snapshot());
    block.SetCharacter('\xDB');
    // Without gaps the lit dots touch, and the block becomes a solid 10 by 16 picture.
    block.SetSpaceSize(0);
    EXPECT_TRUE(PictureMatches(block.Snapshot(), 0, 0, TPicture(16, std::string(10, 'L'))));
}

// Records which handler ran with which Sender and coordinates.
struct EventLog {
    std::vector<std::string> Entries;
    std::string Name(TObject* Sender, const TCharacter* A, const TCharacter* B) const
    {
        return Sender == A ? "a" : Sender == B ? "b" : "other";
    }
};

// Puts two characters on a shown TCharPanel and logs handler calls as text such as "panel down a
// 6,8": whose handler ran, the event, the Sender and the position. A test sets the handlers, sends
// mouse input and then compares Log.
class CharacterEvents : public ::testing::Test {
protected:
    // The characters get the places that two default cells would have: x 4..17 and 20..33, both at
    // y 4..26.
    void SetUp() override
    {
        Panel.SetBounds(0, 0, 60, 40);
        A = new TCharacter(&Panel);
        A->SetParent(&Panel);
        A->SetBounds(4, 4, 14, 23);
        B = new TCharacter(&Panel);
        B->SetParent(&Panel);
        B->SetBounds(20, 4, 14, 23);
        Panel.show();
        // ClickAt needs the window handle that show creates. If the wait fails, the fatal
        // assertion keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    }

    // The handlers capture Owner by value because they outlive this call; a captured reference to
    // a temporary argument would dangle. It tells whose handler ran, which Sender alone does not.
    void HookPanel(const std::string& Owner)
    {
        Panel.OnClick = [this, Owner](TObject* s) { Log.push_back(Owner + " click " + Who(s)); };
        Panel.OnMouseDown = [this, Owner](TObject* s, TMouseButton, TShiftState, int x, int y) {
            Log.push_back(Owner + " down " + Who(s) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        Panel.OnMouseUp = [this, Owner](TObject* s, TMouseButton, TShiftState, int x, int y) {
            Log.push_back(Owner + " up " + Who(s) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        Panel.OnMouseMove = [this, Owner](TObject* s, TShiftState, int x, int y) {
            Log.push_back(Owner + " move " + Who(s) + " " + std::to_string(x) + "," + std::to_string(y));
        };
    }

    std::string Who(TObject* s) const { return s == A ? "a" : s == B ? "b" : s == &Panel ? "panel" : "?"; }

    // The click goes to the panel's window, not to a character, so finding the control under the
    // point is part of each test.
    void ClickAt(QPoint WindowPoint)
    {
        QTest::mouseClick(Panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, WindowPoint);
    }

    TCharPanel Panel;
    TCharacter* A = nullptr;
    TCharacter* B = nullptr;
    std::vector<std::string> Log;
};

// Positions are the window point less the character's corner: 10,12 less 4,4 gives 6,8, and 25,8
// less 20,4 gives 5,4. The click is reported between press and release.
TEST_F(CharacterEvents, PanelHandlersServeCharactersWithoutTheirOwn)
{
    HookPanel("panel");
    B->OnClick = [this](TObject* s) { Log.push_back("own click " + Who(s)); };
    ClickAt(QPoint(10, 12));
    ClickAt(QPoint(25, 8));
    // The first character has no handlers: every event reaches the panel with
    // the character as Sender in the character's coordinates. The second has
    // its own click handler, which replaces the panel's for clicks only.
    const std::vector<std::string> clicks{"panel down a 6,8", "panel click a", "panel up a 6,8",
                                          "panel down b 5,4", "own click b",   "panel up b 5,4"};
    // Moves are filtered out so that the result does not depend on how many of them a simulated
    // click brings; the remaining order must match exactly.
    std::vector<std::string> withoutMoves;
    for (const std::string& e : Log)
        if (e.find(" move ") == std::string::npos)
            withoutMoves.push_back(e);
    EXPECT_EQ(withoutMoves, clicks);

    Log.clear();
    // Both points lie in the second character. Only the last entry is compared, 31,21 less 20,4
    // giving 11,17, so the number of earlier move entries does not matter.
    QTest::mouseMove(Panel.windowHandle(), QPoint(30, 20));
    QTest::mouseMove(Panel.windowHandle(), QPoint(31, 21));
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "panel move b 11,17");
}

// Press, click and release find no handler on the character or on the panel, so each step of the
// forwarding has to cope with an unset one.
TEST_F(CharacterEvents, NothingHappensWithoutAnyHandler)
{
    ClickAt(QPoint(10, 12));
    EXPECT_TRUE(Log.empty());
}

// Forwarding depends on the parent being a TCharPanel. The point 10,10 lies inside the character,
// so this plain TPanel must see nothing although its click, press and release handlers are set.
TEST(CharacterEventsElsewhere, ACharacterOnAnotherPanelNeverForwards)
{
    TPanel panel;
    panel.SetBounds(0, 0, 40, 40);
    auto* c = new TCharacter(&panel);
    c->SetParent(&panel);
    c->SetBounds(4, 4, 14, 23);
    int panelEvents = 0;
    panel.OnClick = [&](TObject*) { ++panelEvents; };
    panel.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++panelEvents; };
    panel.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++panelEvents; };
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(panelEvents, 0);
}

// Left and Top are kept, but the stored 30 by 30 is replaced by the 14 by 23 that the font and
// dots need. Color is not filled in, so the character stays black.
TEST(CharacterDescription, StoredSizeGivesWayToTheFontAndColorKeepsItsValueWhenLeftOut)
{
    TCharacter c;
    TCharacterDescription d;
    d.Left = 100;
    d.Top = 50;
    d.Width = 30;
    d.Height = 30;
    d.FontType = Font_8x5;
    d.DotSize = 2;
    d.DotColor = clLime;
    d.ShadeColor = clGreen;
    d.SpaceSize = 1;
    d.Character = '-';
    ApplyDescription(c, d);
    EXPECT_EQ(c.Left(), 100);
    EXPECT_EQ(c.Top(), 50);
    EXPECT_EQ(c.Width(), 14);
    EXPECT_EQ(c.Height(), 23);
    EXPECT_EQ(c.Color(), clBlack);
    EXPECT_EQ(c.Character(), '-');

    // The value left out of storage is clWindow, not the black that a new character starts with.
    c.SetColor(clWindow);
    EXPECT_FALSE(c.ColorStored());
    c.SetColor(clBlack);
    EXPECT_TRUE(c.ColorStored());
}

} // namespace
