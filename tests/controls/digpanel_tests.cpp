// The digit panel: dealing Number out for the three alignments, FillSpace,
// Variant to the glyphs, passing colours on, child order and the caption.
#include "controls/Digit.h"
#include "controls/Digpanel.h"
#include "controls/Userbits.h"
#include "tests/support/picture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A panel whose child list mixes glyphs and digits, with a nested panel (a
// windowed child, so it comes last) that holds a digit of its own.
struct TEightDigits {
    TDigitPanel Panel;
    // Kept in creation order, which is the order in which the panel deals characters out:
    // Digits[0] gets the first one.
    std::vector<TDigit*> Digits;
    TUserBits* Glyph = nullptr;
    TDigitPanel* Nested = nullptr;
    TDigit* NestedDigit = nullptr;

    // The nested panel and the glyph are created before the digits, so dealing has to skip
    // children that are not digits rather than count positions in the child list.
    explicit TEightDigits(int Count = 8)
    {
        Panel.SetBounds(0, 0, 202, 48);
        Nested = new TDigitPanel(&Panel);
        Nested->SetParent(&Panel);
        Nested->SetBounds(190, 40, 10, 6); // out of the way of the digits
        NestedDigit = AddDigit(*Nested);
        Glyph = new TUserBits(&Panel);
        Glyph->SetParent(&Panel);
        for (int i = 0; i < Count; ++i)
            Digits.push_back(AddDigit(Panel));
        // '_' marks a digit that dealing has not reached. It is written after all children exist
        // and differs from the '9' a new digit starts with.
        for (TDigit* d : Digits)
            d->SetDigit('_');
        NestedDigit->SetDigit('_');
    }

    // The panel passed in becomes both the constructor argument and the parent, so the same helper
    // serves the outer and the nested panel.
    static TDigit* AddDigit(TDigitPanel& Parent)
    {
        auto* digit = new TDigit(&Parent);
        digit->SetParent(&Parent);
        return digit;
    }

    // Reads the stored characters, not pixels. The tests can therefore deal letters, which light
    // no segment but show which position received which character.
    std::string Shown() const
    {
        std::string s;
        for (const TDigit* d : Digits)
            s += d->Digit();
        return s;
    }
};

TEST(DigitPanel, DealsNumberForEachAlignment)
{
    struct TCase {
        TAlignment Alignment;
        bool FillSpace;
        std::string Number;
        std::string Shown;
    };
    // With 8 digits, a centred text of 3 starts at (8 - 3) / 2 = 2. A text that is too long loses
    // its end when left-justified and its start when right-justified; centred, 10 characters skip
    // (10 - 8) / 2 = 1 and show B to I, while 9 skip 1 / 2 = 0 and show A to H. Without FillSpace
    // the digits outside the text keep what they had, so an empty Number changes nothing.
    const TCase cases[] = {
        {taLeftJustify, false, "ABC", "ABC_____"},
        {taLeftJustify, false, "ABCDE", "ABCDE___"},
        {taLeftJustify, false, "ABCDEFGH", "ABCDEFGH"},
        {taLeftJustify, false, "ABCDEFGHI", "ABCDEFGH"},
        {taLeftJustify, false, "ABCDEFGHIJ", "ABCDEFGH"},
        {taLeftJustify, false, "", "________"},
        {taRightJustify, false, "ABC", "_____ABC"},
        {taRightJustify, false, "ABCDE", "___ABCDE"},
        {taRightJustify, false, "ABCDEFGH", "ABCDEFGH"},
        {taRightJustify, false, "ABCDEFGHI", "BCDEFGHI"},
        {taRightJustify, false, "ABCDEFGHIJ", "CDEFGHIJ"},
        {taRightJustify, false, "", "________"},
        {taCenter, false, "ABC", "__ABC___"},
        {taCenter, false, "ABCDEFGH", "ABCDEFGH"},
        {taCenter, false, "ABCDEFGHI", "ABCDEFGH"},
        {taCenter, false, "ABCDEFGHIJ", "BCDEFGHI"},
        {taCenter, false, "", "________"},
        {taLeftJustify, true, "ABC", "ABC     "},
        {taRightJustify, true, "ABCDE", "   ABCDE"},
        {taCenter, true, "ABC", "  ABC   "},
        {taCenter, true, "ABCDEFGHIJ", "BCDEFGHI"},
        {taCenter, true, "", "        "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("alignment " + std::to_string(c.Alignment) + (c.FillSpace ? " fill" : "") + " \"" + c.Number +
                     "\"");
        // A new display for each case, since without FillSpace the digits keep characters from
        // earlier dealings.
        TEightDigits display;
        // Setting these deals the (empty) Number out; with FillSpace that
        // blanks the digits, which is what a later dealing would do anyway.
        display.Panel.SetAlignment(c.Alignment);
        display.Panel.SetFillSpace(c.FillSpace);
        // With FillSpace the empty Number has already replaced the '_' marks by spaces, so the
        // untouched state can be checked only without it.
        if (!c.FillSpace) {
            EXPECT_EQ(display.Shown(), "________");
        }
        display.Panel.SetNumber(c.Number);
        EXPECT_EQ(display.Shown(), c.Shown);
        EXPECT_EQ(display.Panel.Number(), c.Number) << "Number reads back every character";
        EXPECT_EQ(display.NestedDigit->Digit(), '_') << "only direct child digits are dealt to";
    }
}

// Eight characters are dealt left-justified, so a ninth digit lies beyond the text and keeps its
// own character, hidden or not.
TEST(DigitPanel, MainWindowDisplayNeverTouchesTheNinthDigitAndBlanksTheTime)
{
    TEightDigits display(9);
    TDigit* ninth = display.Digits[8];
    ninth->SetDigit('1');
    ninth->Hide();
    display.Panel.SetNumber("0142****");
    EXPECT_EQ(display.Shown(), "0142****1");
    // Only the first four digits are written here. The last four show '*' because they still hold
    // it from the write before, as FillSpace is off.
    display.Panel.SetNumber("****");
    EXPECT_EQ(display.Shown(), "********1");
    // '*' has no lit segments, so a digit holding it looks blank even though it reads back as '*'.
    for (int n = 1; n <= 7; ++n)
        EXPECT_FALSE(display.Digits[0]->Segment(n)) << "segment " << n;
}

TEST(DigitPanel, EveryWriteDealsButOnlyChangedDigitsRedraw)
{
    TEightDigits display(2);
    display.Panel.SetNumber("12");
    TDigit* first = display.Digits[0];
    TDigit* second = display.Digits[1];
    // Both digits are painted first, so the marks go onto a finished picture and no pending paint
    // can wipe them later.
    first->Snapshot();
    second->Snapshot();
    // Marks on a segment pixel (the upper-right outer column) show which
    // digits were drawn again.
    first->Canvas()->SetPixel(12, 2, clRed);
    second->Canvas()->SetPixel(12, 2, clRed);

    // '7' also lights the upper right segment and is drawn at once, over the first mark, so the
    // mark has to be set again on the next line.
    second->SetDigit('7');
    second->Canvas()->SetPixel(12, 2, clRed);
    // Dealing "12" again gives the first digit the '1' it already holds, which draws nothing, and
    // changes the second from '7' to '2'. A '2' lights the upper right segment too, so its red
    // mark turns lime.
    display.Panel.SetNumber("12");
    EXPECT_EQ(display.Shown(), "12") << "the same Number is dealt out again";
    EXPECT_EQ(QRgbToColor(first->Snapshot().pixel(12, 2)), clRed) << "an unchanged digit is left alone";
    EXPECT_EQ(QRgbToColor(second->Snapshot().pixel(12, 2)), clLime) << "a changed digit is drawn at once";
    EXPECT_FALSE(first->PaintPending());
    EXPECT_FALSE(second->PaintPending());
}

TEST(DigitPanel, FillSpaceAndAlignmentWritesDealTheCurrentNumberAgain)
{
    TEightDigits display;
    display.Panel.SetNumber("ABC");
    // A stray character beyond the text shows that the FillSpace write deals at once: the 'x'
    // becomes a space without any write to Number.
    display.Digits[5]->SetDigit('x');
    display.Panel.SetFillSpace(true);
    EXPECT_EQ(display.Shown(), "ABC     ");
    display.Panel.SetAlignment(taRightJustify);
    EXPECT_EQ(display.Shown(), "     ABC");
    // Switching FillSpace off deals again as well, but nothing is blanked. The left-justified
    // dealing that follows writes digits 0 to 2 and leaves the two spaces and the old ABC at the
    // right, hence "ABC  ABC".
    display.Panel.SetFillSpace(false);
    display.Panel.SetAlignment(taLeftJustify);
    EXPECT_EQ(display.Shown(), "ABC  ABC");
}

// With no digits to deal to, every alignment and fill write must still cope with a count of zero;
// centring 5 characters on 0 digits is the case tried here.
TEST(DigitPanel, PanelWithoutDigitsOnlyStoresNumber)
{
    TDigitPanel panel;
    panel.SetAlignment(taCenter);
    panel.SetFillSpace(true);
    panel.SetNumber("12:34");
    EXPECT_EQ(panel.Number(), "12:34");
    panel.SetNumber("");
    EXPECT_EQ(panel.Number(), "");
}

TEST(DigitPanel, DealingReachesAtMostTheFirst256Digits)
{
    // Digits and characters both exceed MaxDigits by two, so neither of them can be what stops the
    // dealing early.
    TEightDigits display(TDigitPanel::MaxDigits + 2);
    display.Panel.SetNumber(std::string(TDigitPanel::MaxDigits + 2, '8'));
    // MaxDigits - 1 is the last index reached. The two digits after it keep their '_'.
    EXPECT_EQ(display.Digits[TDigitPanel::MaxDigits - 1]->Digit(), '8');
    EXPECT_EQ(display.Digits[TDigitPanel::MaxDigits]->Digit(), '_');
    EXPECT_EQ(display.Digits[TDigitPanel::MaxDigits + 1]->Digit(), '_');
}

TEST(DigitPanel, VariantSwitchesEveryGlyphThatHasThePicture)
{
    TDigitPanel panel;
    // Gives the glyph its number of pictures first and then selects picture 1, so both glyphs
    // start from the same variant and differ only in whether they have a second picture.
    const auto glyph = [&](uint8_t Variants) {
        auto* g = new TUserBits(&panel);
        g->SetParent(&panel);
        g->SetDVariants(Variants);
        g->SetVariant(1);
        return g;
    };
    TUserBits* single = glyph(1);
    TUserBits* pair = glyph(2);
    auto* nested = new TDigitPanel(&panel);
    nested->SetParent(&panel);
    auto* inner = new TUserBits(nested);
    inner->SetParent(nested);
    // The inner glyph has two pictures as well, so its staying at 0 below comes from its place in
    // the nested panel and not from a picture it lacks.
    inner->SetDVariants(2);
    // Clears the pending paint, so that the request checked below comes from SetVariant.
    panel.Snapshot();

    // The glyph with one picture has nothing to show for variant 2 and keeps 1, while the panel
    // itself stores 2 regardless.
    panel.SetVariant(2);
    EXPECT_EQ(single->Variant(), 1);
    EXPECT_EQ(pair->Variant(), 2);
    EXPECT_EQ(inner->Variant(), 0) << "only direct children are reached";
    EXPECT_EQ(panel.Variant(), 2);
    EXPECT_TRUE(panel.PaintPending());

    // Variant 0 is accepted by glyphs with any of the picture counts used here.
    panel.SetVariant(0);
    EXPECT_EQ(single->Variant(), 0);
    EXPECT_EQ(pair->Variant(), 0);
}

TEST(DigitPanel, ColoursReachOnlyChildrenThatFollowThePanel)
{
    TEightDigits display(2);
    TDigit* linked = display.Digits[0];
    TDigit* own = display.Digits[1];
    // Links one digit, the glyph, the nested panel and its digit, and leaves the second digit
    // alone. The nested digit is reached in two steps, outer panel to nested panel to digit, so
    // both links are needed.
    linked->SetParentColor(true);
    display.Glyph->SetParentColor(true);
    display.Nested->SetParentColor(true); // created by the panel: linked already
    display.NestedDigit->SetParentColor(true);
    // Without this paint the panel could still have a request pending from its setup, and the
    // check after the colour writes would fail.
    display.Panel.Snapshot();

    display.Panel.SetColorActive(clRed);
    display.Panel.SetColorBack(clNavy);
    display.Panel.SetColorDisabled(clWhite);
    display.Panel.SetColor1(clGray);
    EXPECT_FALSE(display.Panel.PaintPending()) << "the panel does not repaint for its colours";

    EXPECT_EQ(linked->ColorActive(), clRed);
    EXPECT_EQ(linked->ColorBack(), clNavy);
    EXPECT_EQ(linked->ColorDisabled(), clWhite);
    EXPECT_TRUE(linked->ParentColor()) << "passing colours on never breaks the link";
    // The unlinked digit keeps its default clLime, which differs from the clRed written to the
    // panel.
    EXPECT_EQ(own->ColorActive(), clLime);
    EXPECT_EQ(display.Glyph->Color1(), clGray);
    EXPECT_EQ(display.Nested->ColorActive(), clRed);
    EXPECT_EQ(display.Nested->Color1(), clGray);
    EXPECT_EQ(display.NestedDigit->ColorActive(), clRed) << "a nested panel passes the colours on again";
    EXPECT_TRUE(display.NestedDigit->ParentColor());

    // A linked digit repaints in the new colours.
    linked->SetDigit('1');
    const QImage image = linked->Snapshot();
    EXPECT_EQ(QRgbToColor(image.pixel(12, 2)), clRed);
    EXPECT_EQ(QRgbToColor(image.pixel(0, 2)), clWhite);
    EXPECT_EQ(QRgbToColor(image.pixel(6, 6)), clNavy);
}

TEST(DigitPanel, NestedPanelStartsLinkedToItsOwner)
{
    TDigitPanel outer;
    // The outer colours are written before the nested panel is constructed, since its constructor
    // copies them. No parent is set here: the constructor argument alone makes the link.
    outer.SetColor2(clRed);
    outer.SetColorBack(clNavy);
    TDigitPanel nested(&outer);
    EXPECT_TRUE(nested.ParentColor());
    EXPECT_EQ(nested.Color2(), clRed);
    EXPECT_EQ(nested.ColorBack(), clNavy);

    // A panel constructed without an owner starts unlinked, with the default colours and settings
    // checked below.
    TDigitPanel alone;
    EXPECT_FALSE(alone.ParentColor());
    EXPECT_EQ(alone.Color(), clBlack);
    EXPECT_EQ(alone.Color0(), clBlack);
    EXPECT_EQ(alone.Color1(), clLime);
    EXPECT_EQ(alone.Color2(), clGreen);
    EXPECT_EQ(alone.ColorActive(), clLime);
    EXPECT_EQ(alone.ColorBack(), clBlack);
    EXPECT_EQ(alone.ColorDisabled(), clGreen);
    EXPECT_EQ(alone.Variant(), 0);
    EXPECT_EQ(alone.Alignment(), taLeftJustify);
    EXPECT_FALSE(alone.FillSpace());
    EXPECT_EQ(alone.Number(), "");
}

TEST(DigitPanel, ParentColorCopiesTheOuterColoursWithoutPassingThemOn)
{
    TDigitPanel outer;
    // Created without an owner, so it is unlinked and the outer panel's colour write passes it by
    // until the link is set.
    auto* nested = new TDigitPanel;
    nested->SetParent(&outer);
    auto* digit = new TDigit(nested);
    digit->SetParent(nested);
    digit->SetParentColor(true);
    outer.SetColorActive(clRed);
    EXPECT_EQ(nested->ColorActive(), clLime) << "an unlinked nested panel keeps its colours";

    // Linking copies the colours into the nested panel only. This differs from a colour write,
    // which a panel hands on to its linked children, so the digit inside keeps clLime although it
    // is linked itself.
    nested->SetParentColor(true);
    EXPECT_EQ(nested->ColorActive(), clRed);
    EXPECT_EQ(digit->ColorActive(), clLime) << "the copy is not passed on to the nested panel's children";
}

TEST(DigitPanel, ShowsItsBevelsOnBlackAndNeverACaption)
{
    TDigitPanel panel;
    // Each of the two bevels takes one pixel on every side, which leaves columns 2 to 5 and rows 2
    // and 3 of the 8 x 6 panel as the ground examined below.
    panel.SetBounds(0, 0, 8, 6);
    panel.SetBevelOuter(bvLowered);
    panel.SetBevelInner(bvLowered);
    panel.SetCaption(QStringLiteral("88"));
    const QImage image = panel.Snapshot();
    EXPECT_TRUE(panel.Caption().isEmpty());
    // Inside two lowered bevels the ground is black and holds no text.
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 6; ++x)
            EXPECT_EQ(QRgbToColor(image.pixel(x, y)), clBlack) << x << "," << y;
}

TEST(DigitPanel, DigitsShowOverThePanel)
{
    TEightDigits display(1);
    TDigit* digit = display.Digits[0];
    digit->SetBounds(6, 15, 11, 21);
    display.Panel.SetNumber("-");
    const QImage image = display.Panel.grab().toImage();
    // The digit sits at (6, 15), and in the 11 x 21 layout its middle bar covers rows 9 and 10, so
    // the comparison starts at row 15 + 9 = 24 of the panel.
    EXPECT_TRUE(PictureMatches(image, 6, 15 + 9,
                               {
                                   "kkkLLLLLkkk",
                                   "kkLLLLLLLkk",
                               }))
        << "the middle bar of a small digit";
}

} // namespace
