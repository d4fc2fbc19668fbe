#include "controls/charpan.h"
#include "controls/chars.h"
#include "tests/support/picture.h"

#include <QTest>
#include <functional>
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
        for (int i = 0; i < columns; ++i)
            value = value << 1 | table[Code * columns * 8 + j * columns + i];
        rows.push_back(value);
    }
    return rows;
}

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
    c.SetFontType(Font_8x8);
    c.SetCharacter('A');
    EXPECT_TRUE(PictureMatches(c.Snapshot(), 0, 0,
                               {"ggwwwggg", "gwwgwwgg", "wwgggwwg", "wwgggwwg", "wwwwwwwg", "wwgggwwg",
                                "wwgggwwg", "gggggggg"}));
}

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

struct SetterCase {
    const char* Name;
    std::function<void(TCharacter&)> Write;
    bool Repaints;
    bool Resizes; // undoes a size set by hand
};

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
        c.Snapshot();
        ASSERT_FALSE(c.PaintPending());
        s.Write(c);
        EXPECT_EQ(c.PaintPending(), s.Repaints) << s.Name;
        EXPECT_EQ(c.Width() != 40, s.Resizes) << s.Name;
    }
}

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
    cyrillic.SetCharacter('\x80');
    EXPECT_EQ(latin.Snapshot(), cyrillic.Snapshot());
    block.SetCharacter('\xDB');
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

class CharacterEvents : public ::testing::Test {
protected:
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    }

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

    void ClickAt(QPoint WindowPoint)
    {
        QTest::mouseClick(Panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, WindowPoint);
    }

    TCharPanel Panel;
    TCharacter* A = nullptr;
    TCharacter* B = nullptr;
    std::vector<std::string> Log;
};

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
    std::vector<std::string> withoutMoves;
    for (const std::string& e : Log)
        if (e.find(" move ") == std::string::npos)
            withoutMoves.push_back(e);
    EXPECT_EQ(withoutMoves, clicks);

    Log.clear();
    QTest::mouseMove(Panel.windowHandle(), QPoint(30, 20));
    QTest::mouseMove(Panel.windowHandle(), QPoint(31, 21));
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "panel move b 11,17");
}

TEST_F(CharacterEvents, NothingHappensWithoutAnyHandler)
{
    ClickAt(QPoint(10, 12));
    EXPECT_TRUE(Log.empty());
}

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

    c.SetColor(clWindow);
    EXPECT_FALSE(c.ColorStored());
    c.SetColor(clBlack);
    EXPECT_TRUE(c.ColorStored());
}

} // namespace
