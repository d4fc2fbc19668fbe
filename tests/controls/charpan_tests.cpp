/*
 * Checks how TCharPanel deals a caption out, one letter per cell, over a row of TCharacter
 * children. Shown and Lefts read the text and positions back from the cells, and Pitch builds the
 * evenly spaced row to compare with. The order of the setter calls is part of what is tested: the
 * cell count can grow only from zero, and some settings wait for the next placing of the row. The
 * tests that grab or click the window first show it and wait until it is exposed.
 */
#include "controls/charpan.h"
#include "tests/support/picture.h"

#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The text the characters show, one byte per character.
std::string Shown(const TCharPanel& Panel)
{
    std::string s;
    for (int i = 0; i < Panel.CharacterCount(); ++i)
        s += Panel.Characters(i)->Character();
    return s;
}

std::vector<int> Lefts(const TCharPanel& Panel)
{
    std::vector<int> lefts;
    for (int i = 0; i < Panel.CharacterCount(); ++i)
        lefts.push_back(Panel.Characters(i)->Left());
    return lefts;
}

// Builds the left edges of an even row: Pitch(3, 4, 16) gives 4, 20 and 36. Step covers the cell
// and the space after it, so 16 is 14 + 2.
std::vector<int> Pitch(int Count, int Start, int Step)
{
    std::vector<int> lefts;
    for (int i = 0; i < Count; ++i)
        lefts.push_back(Start + i * Step);
    return lefts;
}

TEST(CharPanel, NewPanelIsEmptyWithItsDefaults)
{
    TCharPanel p;
    EXPECT_EQ(p.CharacterCount(), 0);
    EXPECT_EQ(p.CharsPresent(), 0);
    EXPECT_EQ(p.Color(), clBlack);
    EXPECT_EQ(p.ColorChild(), clBlack);
    EXPECT_EQ(p.CharWidth(), 14);
    EXPECT_EQ(p.XStart(), 4);
    EXPECT_EQ(p.YStart(), 4);
    EXPECT_EQ(p.CharSpace(), 2);
    EXPECT_EQ(p.Alignment(), taLeftJustify);
    EXPECT_EQ(p.Font.Color, clBlack);
    EXPECT_TRUE(p.TPanel::Caption().isEmpty());
    EXPECT_TRUE(p.ColorStored());
}

// One caption dealt over Cells characters. Expected has exactly Cells bytes, because spare cells
// show spaces and surplus letters are dropped.
struct DealCase {
    int Cells;
    TAlignment Alignment;
    std::string Caption;
    std::string Expected;
};

// Centring puts half the spare cells, rounded down, on the left: 10 letters in 27 cells leave 17,
// split into 8 and 9. A caption that is too long keeps its beginning when centred or left-aligned
// and its end when right-aligned, so "abcdefg" becomes "cdefg".
TEST(CharPanel, CaptionIsFittedToTheCells)
{
    const std::vector<DealCase> cases{
        {27, taCenter, "Artist Name", std::string(8, ' ') + "Artist Name" + std::string(8, ' ')},
        {27, taCenter, "0123456789", std::string(8, ' ') + "0123456789" + std::string(9, ' ')},
        {5, taCenter, "ab", " ab  "},
        {5, taCenter, "abcd", "abcd "},
        {5, taCenter, "abcdefg", "abcde"},
        {5, taLeftJustify, "ab", "ab   "},
        {5, taLeftJustify, "abcdefg", "abcde"},
        {5, taRightJustify, "ab", "   ab"},
        {5, taRightJustify, "abcdefg", "cdefg"},
        {5, taRightJustify, "", "     "},
        {5, taCenter, "", "     "},
        {1, taCenter, "xyz", "x"},
    };
    for (const DealCase& c : cases) {
        // Each case needs a fresh panel, because a higher count is ignored once cells exist. With
        // the cells made first, alignment and caption both have to reach existing characters.
        TCharPanel p;
        p.SetCharsPresent(c.Cells);
        p.SetAlignment(c.Alignment);
        p.SetCaption(c.Caption);
        EXPECT_EQ(Shown(p), c.Expected) << c.Cells << " cells, alignment " << int(c.Alignment) << ", \"" << c.Caption
                                        << "\"";
    }
}

TEST(CharPanel, ArtistNamePanelOfTheMainWindow)
{
    TCharPanel p;
    // Here the text and alignment meet an empty panel and must be remembered until the cells
    // appear.
    p.SetCaption("Artist Name");
    p.SetAlignment(taCenter);
    p.SetCharsPresent(27);
    ASSERT_EQ(p.CharacterCount(), 27);
    EXPECT_EQ(Shown(p), "        Artist Name        ");
    EXPECT_EQ(Lefts(p), Pitch(27, 4, 16));
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(p.Characters(i)->Top(), 4);
        EXPECT_EQ(p.Characters(i)->Width(), 14);
    }
    p.SetAutoSize(true);
    // The last cell starts at 4 + 26 * 16 = 420 and is 14 wide, which with 4 more on the right
    // gives 438. The height is 4 + 23 + 4.
    EXPECT_EQ(p.Width(), 438);
    EXPECT_EQ(p.Height(), 31);
    // AutoSize works as a command: writing true fits the panel once, and the property reads false
    // afterwards.
    EXPECT_FALSE(p.AutoSize());
}

TEST(CharPanel, CharactersDrawTheirGlyphsOverThePanel)
{
    // A two-cell panel showing "-": the bar of the dash is lit in the first
    // cell, the second cell is blank; between and around them the panel's
    // ground shows.
    TCharPanel p;
    p.SetBevelOuter(bvNone);
    p.SetCharsPresent(2);
    p.SetCaption("-");
    p.SetAutoSize(true);
    ASSERT_EQ(p.Width(), 38);
    p.SetColor(clNavy);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const QImage image = p.grab().toImage();
    EXPECT_TRUE(PictureMatches(image, 0, 10,
                               {
                                   // x: 0..3 ground, 4..17 the dash, 18..19 gap, 20..33 blank
                                   "nnnnGkkGkkGkkGkkGknnGkkGkkGkkGkkGknnnn",
                                   "nnnnkGkkGkkGkkGkkGnnkGkkGkkGkkGkkGnnnn",
                                   "nnnnkkkkkkkkkkkkkknnkkkkkkkkkkkkkknnnn",
                                   "nnnnLLkLLkLLkLLkLLnnGkkGkkGkkGkkGknnnn",
                                   "nnnnLLkLLkLLkLLkLLnnkGkkGkkGkkGkkGnnnn",
                               }));
}

// A larger count is ignored as a whole while cells exist: CharsPresent reads 27, not 30, and the
// first cell stays the same object.
TEST(CharPanel, GrowsOnlyFromEmpty)
{
    TCharPanel p;
    p.SetCharsPresent(27);
    TCharacter* first = p.Characters(0);
    p.SetCharsPresent(30);
    EXPECT_EQ(p.CharacterCount(), 27);
    EXPECT_EQ(p.CharsPresent(), 27);
    EXPECT_EQ(p.Characters(0), first);
}

// The cells that remain must be the same objects at the same places. In 20 cells, 11 letters leave
// 9 spare, 4 on the left and 5 on the right.
TEST(CharPanel, ShrinkingRemovesFromTheEndAndDealsTheTextAgain)
{
    TCharPanel p;
    p.SetAlignment(taCenter);
    p.SetCaption("Artist Name");
    p.SetCharsPresent(27);
    std::vector<TCharacter*> before;
    for (int i = 0; i < 27; ++i)
        before.push_back(p.Characters(i));

    p.SetCharsPresent(20);
    ASSERT_EQ(p.CharacterCount(), 20);
    EXPECT_EQ(p.CharsPresent(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p.Characters(i), before[size_t(i)]) << i;
    EXPECT_EQ(Lefts(p), Pitch(20, 4, 16));
    EXPECT_EQ(Shown(p), "    Artist Name     ");

    // Emptied, the panel may grow again, with fresh characters.
    p.SetCharsPresent(0);
    EXPECT_EQ(p.CharacterCount(), 0);
    p.SetCharsPresent(3);
    EXPECT_EQ(p.CharacterCount(), 3);
    EXPECT_EQ(Shown(p), "Art");
}

TEST(CharPanel, OneCharacterOnAnEmptyPanelStandsAtTheStart)
{
    TCharPanel p;
    p.SetXStart(9);
    p.SetYStart(2);
    p.SetAlignment(taRightJustify);
    p.SetCaption("xyz");
    p.SetCharsPresent(1);
    ASSERT_EQ(p.CharacterCount(), 1);
    EXPECT_EQ(p.Characters(0)->Left(), 9);
    EXPECT_EQ(p.Characters(0)->Top(), 2);
    EXPECT_EQ(p.Characters(0)->Character(), 'z');
}

// Counts are clamped to 0..255, not wrapped: 300 gives 255 where its low eight bits would give 44,
// and -1 gives 0. The 300 is accepted only because the panel is empty at that point.
TEST(CharPanel, CountStaysWithinEightBits)
{
    TCharPanel p;
    p.SetCharsPresent(-3);
    EXPECT_EQ(p.CharsPresent(), 0);
    EXPECT_EQ(p.CharacterCount(), 0);
    p.SetCharsPresent(300);
    EXPECT_EQ(p.CharsPresent(), 255);
    EXPECT_EQ(p.CharacterCount(), 255);
    p.SetCharsPresent(-1);
    EXPECT_EQ(p.CharsPresent(), 0);
    EXPECT_EQ(p.CharacterCount(), 0);
}

TEST(CharPanel, CaptionIsAShortString)
{
    TCharPanel p;
    p.SetCaption(std::string(300, 'a'));
    EXPECT_EQ(p.Caption().size(), 255u);
}

// With no cells there is nothing to place or to fit around, so AutoSize keeps the 100 by 50 bounds
// and no child is created.
TEST(CharPanel, WritesWithoutCharactersChangeNothingVisible)
{
    TCharPanel p;
    p.SetBounds(0, 0, 100, 50);
    p.SetCaption("text");
    p.SetAlignment(taCenter);
    p.SetArrange(true);
    p.SetAutoSize(true);
    EXPECT_EQ(p.Width(), 100);
    EXPECT_EQ(p.Height(), 50);
    EXPECT_EQ(p.ControlCount(), 0);
}

// The wide font needs 8 * 2 + 7 * 1 = 23 pixels. The cells take that size at once but keep the
// pitch of 16, and so overlap, until Arrange places them at 23 + 2 = 25.
TEST(CharPanel, FontChangeResizesCharactersWithoutMovingThem)
{
    TCharPanel p;
    p.SetCharsPresent(27);
    p.SetFontType(Font_8x8);
    EXPECT_EQ(p.CharWidth(), 23);
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(p.Characters(i)->Width(), 23);
        EXPECT_EQ(p.Characters(i)->Height(), 23);
    }
    EXPECT_EQ(Lefts(p), Pitch(27, 4, 16));
    p.SetArrange(true);
    EXPECT_EQ(Lefts(p), Pitch(27, 4, 25));
    EXPECT_FALSE(p.Arrange());
}

// Each cell grows to 5 * 3 + 4 * 2 = 23 while the panel still counts with 14, so the row keeps its
// pitch.
TEST(CharPanel, DotSettingsReachEveryCharacterButNotTheCellWidth)
{
    TCharPanel p;
    p.SetCharsPresent(3);
    p.SetDotSize(3);
    p.SetDotColor(clRed);
    p.SetShadeColor(clGray);
    p.SetSpaceSize(2);
    EXPECT_EQ(p.CharWidth(), 14);
    for (int i = 0; i < 3; ++i) {
        const TCharacter* c = p.Characters(i);
        EXPECT_EQ(c->DotSize(), 3);
        EXPECT_EQ(c->DotColor(), clRed);
        EXPECT_EQ(c->ShadeColor(), clGray);
        EXPECT_EQ(c->SpaceSize(), 2);
        EXPECT_EQ(c->Width(), 23);
    }
    EXPECT_EQ(Lefts(p), Pitch(3, 4, 16));
    // The cell width follows the dots only when the font is written again.
    p.SetFontType(Font_8x5);
    EXPECT_EQ(p.CharWidth(), 23);
}

TEST(CharPanel, CharSpaceTakesEffectAtTheNextPlacing)
{
    TCharPanel p;
    p.SetCharsPresent(4);
    // The snapshot paints the panel and leaves no paint pending. After it, writing the present
    // value 2 must request nothing, while 5 must request a paint.
    p.Snapshot();
    p.SetCharSpace(2);
    EXPECT_FALSE(p.PaintPending());
    p.SetCharSpace(5);
    EXPECT_TRUE(p.PaintPending());
    EXPECT_EQ(Lefts(p), Pitch(4, 4, 16));
    p.SetXStart(0);
    EXPECT_EQ(Lefts(p), Pitch(4, 4, 16));
    p.SetArrange(true);
    EXPECT_EQ(Lefts(p), Pitch(4, 0, 19));
}

TEST(CharPanel, ColorChildColoursPanelAndCharactersColorOnlyThePanel)
{
    TCharPanel p;
    p.SetCharsPresent(2);
    p.SetColorChild(clNavy);
    EXPECT_EQ(p.Color(), clNavy);
    EXPECT_EQ(p.Characters(0)->Color(), clNavy);
    EXPECT_EQ(p.Characters(1)->Color(), clNavy);
    p.SetColor(clGray);
    EXPECT_EQ(p.Color(), clGray);
    EXPECT_EQ(p.Characters(0)->Color(), clNavy);
}

TEST(CharPanel, CharCursorReachesEveryCharacter)
{
    TCharPanel p;
    p.SetCharsPresent(3);
    p.SetCharCursor(crHandUp);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.Characters(i)->Cursor(), crHandUp);
    EXPECT_EQ(p.Cursor(), crDefault);
}

TEST(CharPanel, OtherChildrenAreSkipped)
{
    // A windowless box and a windowed panel share the child list with the
    // characters; they are neither placed, given text nor removed.
    TCharPanel p;
    auto* box = new TPaintBox(&p);
    box->SetParent(&p);
    box->SetBounds(1, 1, 2, 2);
    p.SetCaption("abcd");
    p.SetCharsPresent(4);
    auto* inner = new TPanel(&p);
    inner->SetParent(&p);
    inner->SetBounds(3, 3, 5, 5);
    EXPECT_EQ(p.ControlCount(), 6);
    EXPECT_EQ(Shown(p), "abcd");
    p.SetArrange(true);
    EXPECT_EQ(Lefts(p), Pitch(4, 4, 16));
    EXPECT_EQ(box->Left(), 1);
    EXPECT_EQ(inner->Left(), 3);

    TCharacter* first = p.Characters(0);
    TCharacter* second = p.Characters(1);
    // Removal has to pick the last characters, not the last children: the inner panel was added
    // after them and stays.
    p.SetCharsPresent(2);
    EXPECT_EQ(p.ControlCount(), 4);
    ASSERT_EQ(p.CharacterCount(), 2);
    EXPECT_EQ(p.Characters(0), first);
    EXPECT_EQ(p.Characters(1), second);
    EXPECT_EQ(Shown(p), "ab");
}

TEST(CharPanel, StoredDescriptionAppliesInItsOrder)
{
    // As the main window's panels are stored: everything before CharsPresent
    // reaches an empty panel, so the characters keep the narrow font but are
    // placed at the wide font's pitch.
    TCharPanel p;
    TCharPanelDescription d;
    d.Alignment = taCenter;
    d.Caption = "Song Name";
    d.ColorChild = clBlack;
    d.FontType = Font_8x8;
    d.DotSize = 2;
    d.DotColor = clLime;
    d.ShadeColor = clGreen;
    d.SpaceSize = 1;
    d.CharSpace = 2;
    d.Arrange = false;
    d.AutoSize = true;
    d.CharsPresent = 27;
    d.XStart = 4;
    d.YStart = 4;
    d.CharCursor = crHandDown;
    // The sequence in which the fields were filled above has no effect; ApplyDescription decides
    // the order of the writes.
    ApplyDescription(p, d);

    ASSERT_EQ(p.CharacterCount(), 27);
    EXPECT_EQ(p.Color(), clBlack);
    EXPECT_EQ(Lefts(p), Pitch(27, 4, 25));
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(p.Characters(i)->FontType(), Font_8x5);
        EXPECT_EQ(p.Characters(i)->Width(), 14);
        EXPECT_EQ(p.Characters(i)->Cursor(), crHandDown);
    }
    EXPECT_EQ(Shown(p), "         Song Name         ");
}

// The default left out of storage is clBtnFace, not the black a new panel starts with.
TEST(CharPanel, StoredColorIsLeftOutAtItsDefault)
{
    TCharPanel p;
    p.SetColor(clBtnFace);
    EXPECT_FALSE(p.ColorStored());
    // A description without Color leaves the panel black from creation.
    TCharPanel q;
    TCharPanelDescription d;
    d.CharsPresent = 1;
    ApplyDescription(q, d);
    EXPECT_EQ(q.Color(), clBlack);
}

// The panel's handler runs in both cases, but Sender is the character that was hit, or the panel
// itself for a click on bare ground.
TEST(CharPanel, ClicksOnCharactersReachThePanelHandler)
{
    TCharPanel p;
    p.SetCharsPresent(3);
    p.SetAutoSize(true);
    std::vector<TObject*> senders;
    p.OnClick = [&](TObject* Sender) { senders.push_back(Sender); };
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    // The third character spans x 36..49.
    QTest::mouseClick(p.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QTest::mouseClick(p.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], p.Characters(2));
    EXPECT_EQ(senders[1], &p);
}

} // namespace
