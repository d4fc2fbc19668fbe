// The seven-segment digit: pictures at the two sizes of the front panel, the
// layout at odd sizes, drawing at once, the colour link and event passing.
#include "controls/Digit.h"
#include "controls/Digpanel.h"
#include "tests/support/picture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// L lit (ColorActive), G the even pixels of unlit segments (ColorDisabled),
// k the ground and the odd pixels of unlit segments (ColorBack).
struct TDigitPictureCase {
    // Bounds handed to SetBounds in pixels. Picture must hold exactly Height rows, since the
    // drawing test compares the image height with the number of rows.
    int Width, Height;
    char Character;
    // Rows run from top to bottom and one character stands for one pixel, so Picture[y][x] is the
    // pixel in column x of row y.
    TPicture Picture;
};

// The table is a function-local static, so it is built on the first call and later calls return
// the same vector by reference. The order matters: entry 0 has to stay the 13 x 24 '8', because
// the redraw test takes it by index. Add new cases after it.
const std::vector<TDigitPictureCase>& DigitPictureCases()
{
    // Bars are two rows thick, and the vertical segments fill the rows between them. At height 24
    // each vertical segment is 9 long, so 2 + 9 + 2 + 9 + 2 = 24 rows; at height 21 it is 7 long,
    // which uses 20 rows and leaves the last one to the ground. The checkered pattern of an unlit
    // segment has its own phase: in the top bar the G pixels have an odd x + y, in the upper
    // vertical segments an even one, in the lower vertical segments an odd one again.
    static const std::vector<TDigitPictureCase> cases = {
    {13, 24, '8',
     {
         "kLLLLLLLLLLLk",
         "kkLLLLLLLLLkk",
         "LkkkkkkkkkkkL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LkkkkkkkkkkkL",
         "kkkLLLLLLLkkk",
         "kkLLLLLLLLLkk",
         "LkkkkkkkkkkkL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LLkkkkkkkkkLL",
         "LkkkkkkkkkkkL",
         "kkLLLLLLLLLkk",
         "kLLLLLLLLLLLk",
     }},
    {13, 24, '1',
     {
         "kGkGkGkGkGkGk",
         "kkGkGkGkGkGkk",
         "GkkkkkkkkkkkL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkLL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkLL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkLL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkkL",
         "kkkGkGkGkGkkk",
         "kkGkGkGkGkGkk",
         "GkkkkkkkkkkkL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkLL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkLL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkLL",
         "kGkkkkkkkkkLL",
         "GkkkkkkkkkkkL",
         "kkGkGkGkGkGkk",
         "kGkGkGkGkGkGk",
     }},
    {13, 24, '-',
     {
         "kGkGkGkGkGkGk",
         "kkGkGkGkGkGkk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kkkLLLLLLLkkk",
         "kkLLLLLLLLLkk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kkGkGkGkGkGkk",
         "kGkGkGkGkGkGk",
     }},
    {13, 24, '*',
     {
         "kGkGkGkGkGkGk",
         "kkGkGkGkGkGkk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kkkGkGkGkGkkk",
         "kkGkGkGkGkGkk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kGkkkkkkkkkGk",
         "GkkkkkkkkkkkG",
         "kkGkGkGkGkGkk",
         "kGkGkGkGkGkGk",
     }},
    {11, 21, '8',
     {
         "kLLLLLLLLLk",
         "kkLLLLLLLkk",
         "LkkkkkkkkkL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LkkkkkkkkkL",
         "kkkLLLLLkkk",
         "kkLLLLLLLkk",
         "LkkkkkkkkkL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LLkkkkkkkLL",
         "LkkkkkkkkkL",
         "kkLLLLLLLkk",
         "kLLLLLLLLLk",
         "kkkkkkkkkkk",
     }},
    {11, 21, '1',
     {
         "kGkGkGkGkGk",
         "kkGkGkGkGkk",
         "GkkkkkkkkkL",
         "kGkkkkkkkLL",
         "GkkkkkkkkLL",
         "kGkkkkkkkLL",
         "GkkkkkkkkLL",
         "kGkkkkkkkLL",
         "GkkkkkkkkkL",
         "kkkGkGkGkkk",
         "kkGkGkGkGkk",
         "GkkkkkkkkkL",
         "kGkkkkkkkLL",
         "GkkkkkkkkLL",
         "kGkkkkkkkLL",
         "GkkkkkkkkLL",
         "kGkkkkkkkLL",
         "GkkkkkkkkkL",
         "kkGkGkGkGkk",
         "kGkGkGkGkGk",
         "kkkkkkkkkkk",
     }},
    {11, 21, '-',
     {
         "kGkGkGkGkGk",
         "kkGkGkGkGkk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kkkLLLLLkkk",
         "kkLLLLLLLkk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kkGkGkGkGkk",
         "kGkGkGkGkGk",
         "kkkkkkkkkkk",
     }},
    {11, 21, '*',
     {
         "kGkGkGkGkGk",
         "kkGkGkGkGkk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kkkGkGkGkkk",
         "kkGkGkGkGkk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kGkkkkkkkGk",
         "GkkkkkkkkkG",
         "kkGkGkGkGkk",
         "kGkGkGkGkGk",
         "kkkkkkkkkkk",
     }},
    };
    return cases;
}

TEST(Digit, DrawsEightOneMinusAndBlankAtBothPanelSizes)
{
    for (const TDigitPictureCase& c : DigitPictureCases()) {
        // All cases run through the same few assertions, so the trace adds size and character to a
        // failure, for example 13x24 '8'.
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " '" + c.Character + "'");
        TDigit digit;
        digit.SetBounds(0, 0, c.Width, c.Height);
        // Bounds come first, so the character is written at the size under test, and Snapshot then
        // returns the picture as an image.
        digit.SetDigit(c.Character);
        const QImage image = digit.Snapshot();
        // A wrong height ends the whole test here, before rows are compared that may not exist; a
        // wrong pixel below only marks the case and lets the next one run.
        ASSERT_EQ(image.height(), int(c.Picture.size()));
        EXPECT_TRUE(PictureMatches(image, 0, 0, c.Picture));
    }
}

TEST(Digit, EvenSizesLeaveTheLastColumnAndTwoRowsToTheGround)
{
    // 12 x 22: the width is made odd (11) and the height 20, so that the
    // segments stay 7 pixels long.
    TDigit digit;
    // Segments of 7 pixels need 2 * 7 + 6 = 20 rows, so rows 20 and 21 stay ground, and with an
    // odd width of 11 so does column 11. The other rows equal the 11 x 21 picture of '8' with one
    // more k at the end.
    digit.SetBounds(0, 0, 12, 22);
    digit.SetDigit('8');
    EXPECT_TRUE(PictureMatches(digit.Snapshot(), 0, 0,
                               {
                                   "kLLLLLLLLLkk",
                                   "kkLLLLLLLkkk",
                                   "LkkkkkkkkkLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LkkkkkkkkkLk",
                                   "kkkLLLLLkkkk",
                                   "kkLLLLLLLkkk",
                                   "LkkkkkkkkkLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LLkkkkkkkLLk",
                                   "LkkkkkkkkkLk",
                                   "kkLLLLLLLkkk",
                                   "kLLLLLLLLLkk",
                                   "kkkkkkkkkkkk",
                                   "kkkkkkkkkkkk",
                               }));
}

// Checks the flags through Segment(n) without drawing. The string for a character lists segment 1
// first: '2' is 1011011, which lights the upper right, bottom, lower left, top and middle
// segments. Characters the digit has no shape for, such as 'A', '.' and '*', give seven zeros, the
// same as a space.
TEST(Digit, CharacterTableSetsTheSevenLitFlags)
{
    // Segments 1 to 7: upper right, lower right, bottom, lower left, upper
    // left, top, middle.
    const std::vector<std::pair<char, std::string>> table = {
        {'0', "1111110"}, {'1', "1100000"}, {'2', "1011011"}, {'3', "1110011"}, {'4', "1100101"},
        {'5', "0110111"}, {'6', "0111111"}, {'7', "1100010"}, {'8', "1111111"}, {'9', "1110111"},
        {'-', "0000001"}, {' ', "0000000"}, {'*', "0000000"}, {'A', "0000000"}, {'.', "0000000"},
    };
    // One digit serves the whole table, so each write must also clear what the previous character
    // lit. Going from '9' to '-' has to turn six flags off and leave only the middle one on.
    TDigit digit;
    // This has to be read before the loop writes anything: it pins the character a new digit
    // starts with.
    EXPECT_EQ(digit.Digit(), '9');
    for (const auto& [character, flags] : table) {
        digit.SetDigit(character);
        std::string got;
        // Segment numbers are 1-based, so the loop runs from 1 to 7 and character n - 1 of the
        // string belongs to segment n.
        for (int n = 1; n <= 7; ++n)
            got += digit.Segment(n) ? '1' : '0';
        EXPECT_EQ(got, flags) << "character '" << character << "'";
    }
}

TEST(Digit, SmallHeightsShortenTheVerticalSegmentsButKeepTheBars)
{
    // The number of lit pixels in the outer left column is twice the segment
    // length; below a height of 8 there are no vertical segments at all.
    struct TCase {
        int Height;
        // Counts both vertical segments on the left side together, hence twice the length of one.
        int LeftColumnPixels;
    };
    // The expected counts follow from the largest odd length n with 2n + 6 <= height. Height 12
    // gives n = 3 and 6 pixels, height 11 allows only 2, which drops to 1 and gives 2 pixels, and
    // height 7 has no room for a vertical segment. TCase is spelled out in each element because a
    // range-for over a braced list needs elements of one deducible type.
    for (const TCase c : {TCase{5, 0}, TCase{7, 0}, TCase{8, 2}, TCase{9, 2}, TCase{10, 2}, TCase{11, 2},
                          TCase{12, 6}, TCase{24, 18}}) {
        SCOPED_TRACE("height " + std::to_string(c.Height));
        TDigit digit;
        // At width 7 column 3 is the middle one, so the pixel tested at (3, 0) lies on the top bar
        // and away from its slanted ends.
        digit.SetBounds(0, 0, 7, c.Height);
        digit.SetDigit('8');
        const QImage image = digit.Snapshot();
        int lit = 0;
        // Column 0 belongs to the vertical segments alone, as the bars begin one pixel further in.
        // The comparison yields 0 or 1, which is added to the count.
        for (int y = 0; y < c.Height; ++y)
            lit += QRgbToColor(image.pixel(0, y)) == clLime;
        EXPECT_EQ(lit, c.LeftColumnPixels);
        EXPECT_EQ(QRgbToColor(image.pixel(3, 0)), clLime) << "the top bar is always drawn";
    }
}

// A zero in either dimension is enough to leave no picture, so width and height are tried
// separately. Both characters differ from the one held before ('9', then '8'), so neither write is
// a mere repetition that would leave the drawing code out.
TEST(Digit, ZeroSizeDrawsNothingAndSurvivesWrites)
{
    TDigit digit;
    digit.SetBounds(0, 0, 0, 24);
    digit.SetDigit('8');
    EXPECT_TRUE(digit.Snapshot().isNull());
    digit.SetBounds(0, 0, 13, 0);
    digit.SetDigit('1');
    EXPECT_TRUE(digit.Snapshot().isNull());
}

// Writing Digit draws straight onto the digit's surface instead of requesting a repaint. The test
// shows this with the paint counter, the pending flag and a foreign pixel that a full paint would
// wipe out.
TEST(Digit, WritingDigitRedrawsOnlyTheSegmentsAtOnce)
{
    TDigitPanel panel;
    panel.SetBounds(0, 0, 20, 30);
    auto* digit = new TDigit(&panel);
    digit->SetParent(&panel);
    digit->SetBounds(2, 3, 13, 24);
    digit->SetDigit('-');
    // Paints the '-' now, so that the surface holds a finished picture and no request is left over
    // that could hide or fake the effect of the next write.
    digit->Snapshot();
    const int paints = digit->PaintCount();

    // A mark on the ground, off every segment, must survive: the write draws
    // the segments only and fills nothing.
    digit->Canvas()->SetPixel(6, 5, clRed);
    digit->SetDigit('8');
    // Nothing is pending and the counter has not moved: drawing the segments on a write does not
    // count as a paint.
    EXPECT_FALSE(digit->PaintPending());
    EXPECT_EQ(digit->PaintCount(), paints);
    // Taken by value, because the mark is added to it and the table is shared by other tests.
    TPicture expected = DigitPictureCases()[0].Picture; // 13 x 24 "8"
    // Row first, then column, so this is the pixel (6, 5) marked above, in the hollow between the
    // two upper vertical segments.
    expected[5][6] = 'r';
    EXPECT_TRUE(PictureMatches(digit->Snapshot(), 0, 0, expected));

    // The panel shows the new picture without any repaint of the digit.
    EXPECT_TRUE(PictureMatches(panel.grab().toImage(), 2, 3, expected));
}

// Writing the character the digit already holds returns without touching the flags. Digit and the
// flags can therefore disagree after a direct segment write, and they stay that way until a
// different character is written.
TEST(Digit, SameDigitAgainKeepsSegmentFlagsWrittenSince)
{
    TDigit digit;
    digit.SetDigit('1');
    digit.Snapshot();
    // Unlike a write to Digit, a segment write only requests a repaint, so the bar appears when
    // the digit is next painted.
    digit.SetSegment3(true);
    EXPECT_TRUE(digit.PaintPending());
    EXPECT_EQ(digit.Digit(), '1');
    // The snapshot also carries out the pending paint, which the checks for no pending paint
    // further down depend on. Column 6 of row 23 is in the last row of the bottom bar at 13 x 24.
    EXPECT_EQ(QRgbToColor(digit.Snapshot().pixel(6, 23)), clLime) << "the bottom bar lights at the next paint";

    // If this write applied the table again, '1' (1100000) would switch segment 3 off.
    digit.SetDigit('1');
    EXPECT_TRUE(digit.Segment3());
    EXPECT_FALSE(digit.PaintPending());

    digit.SetSegment3(true);
    EXPECT_FALSE(digit.PaintPending()) << "an unchanged flag requests no repaint";
    // Valid numbers are 1 to 7. Writing segment 8 is ignored without a repaint, and reading it
    // gives false.
    digit.SetSegment(8, true);
    EXPECT_FALSE(digit.Segment(8));
    EXPECT_FALSE(digit.PaintPending());
}

TEST(Digit, ColoursRepaintOnlyWhenChanged)
{
    TDigit digit;
    // A '1' has lit and unlit segments at once, so a single picture shows all three colours.
    digit.SetDigit('1');
    digit.SetColorActive(clRed);
    digit.SetColorDisabled(clNavy);
    digit.SetColorBack(clWhite);
    const QImage image = digit.Snapshot();
    // The four pixels follow the 13 x 24 picture of '1': (12, 2) is lit, (0, 2) is a G pixel of
    // the unlit upper left segment, (0, 3) is the ground pixel of the same pattern, and (6, 6) is
    // open ground.
    EXPECT_EQ(QRgbToColor(image.pixel(12, 2)), clRed);
    EXPECT_EQ(QRgbToColor(image.pixel(0, 2)), clNavy);
    EXPECT_EQ(QRgbToColor(image.pixel(0, 3)), clWhite);
    EXPECT_EQ(QRgbToColor(image.pixel(6, 6)), clWhite);

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and could not share one braced list.
    for (auto write : {+[](TDigit& d) { d.SetColorActive(clRed); }, +[](TDigit& d) { d.SetColorDisabled(clNavy); },
                       +[](TDigit& d) { d.SetColorBack(clWhite); }}) {
        // Each call writes the colour the digit already has, after the snapshot above has cleared
        // earlier requests, so a pending paint here could only come from an unchanged value.
        write(digit);
        EXPECT_FALSE(digit.PaintPending());
    }
}

TEST(Digit, ColourLinkFollowsThePanelUntilADifferentColourIsWritten)
{
    TDigitPanel panel;
    panel.SetColorActive(clRed);
    panel.SetColorBack(clNavy);
    panel.SetColorDisabled(clGray);
    auto* digit = new TDigit(&panel);
    digit->SetParent(&panel);
    EXPECT_FALSE(digit->ParentColor()) << "a new digit is never linked";
    EXPECT_EQ(digit->ColorActive(), clLime);

    // Setting the link copies all three colours from the panel at once; later reads show them
    // without any colour write on the panel.
    digit->SetParentColor(true);
    EXPECT_EQ(digit->ColorActive(), clRed);
    EXPECT_EQ(digit->ColorBack(), clNavy);
    EXPECT_EQ(digit->ColorDisabled(), clGray);

    // clLime differs from the panel's clRed, so this write breaks the link. The write after it
    // matches the panel again but does not restore the link; only SetParentColor does.
    digit->SetColorActive(clLime);
    digit->SetColorActive(clRed); // the panel's own value keeps the link
    EXPECT_FALSE(digit->ParentColor()) << "clLime differed from the panel's colour";

    digit->SetParentColor(true);
    digit->SetColorBack(clNavy);
    EXPECT_TRUE(digit->ParentColor());
    // The panel's disabled colour is clGray, so clWhite is a colour of the digit's own and ends
    // the link that the clNavy write had kept.
    digit->SetColorDisabled(clWhite);
    EXPECT_FALSE(digit->ParentColor());

    // Outside a digit panel the flag is kept but nothing acts on it.
    TPanel plain;
    auto* loose = new TDigit(&plain);
    loose->SetParent(&plain);
    loose->SetParentColor(true);
    EXPECT_TRUE(loose->ParentColor());
    // With a plain TPanel as parent there is no panel colour to compare with, so the write takes
    // effect and leaves the flag alone.
    loose->SetColorActive(clRed);
    EXPECT_TRUE(loose->ParentColor());
    EXPECT_EQ(loose->ColorActive(), clRed);
}

// The events a child sees, in the order they arrive, with their Sender.
struct TEventLog {
    std::vector<std::string> Entries;
    // The handlers capture this and a copy of Name. The log must therefore stay at its address as
    // long as the hooked control can still raise events, while the name string may go away at
    // once.
    void Hook(TControl& Target, const std::string& Name)
    {
        Target.OnClick = [this, Name](TObject* s) { Add(Name + ".click", s); };
        Target.OnDblClick = [this, Name](TObject* s) { Add(Name + ".dblclick", s); };
        // The press that comes with a double click carries ssDouble and is logged as down2, which
        // tells it from an ordinary press.
        Target.OnMouseDown = [this, Name](TObject* s, TMouseButton, TShiftState sh, int x, int y) {
            Add(Name + ".down" + (sh & ssDouble ? "2" : "") + "(" + std::to_string(x) + "," + std::to_string(y) + ")", s);
        };
        Target.OnMouseUp = [this, Name](TObject* s, TMouseButton, TShiftState, int x, int y) {
            Add(Name + ".up(" + std::to_string(x) + "," + std::to_string(y) + ")", s);
        };
        Target.OnMouseMove = [this, Name](TObject* s, TShiftState, int x, int y) {
            Add(Name + ".move(" + std::to_string(x) + "," + std::to_string(y) + ")", s);
        };
    }
    // Compares the Sender's address with Child and Panel, in that order. Both must be set before
    // the first event, otherwise the entry ends in <other, or in <child for a null Sender.
    void Add(const std::string& What, TObject* Sender)
    {
        Entries.push_back(What + (Sender == Child ? "<child" : Sender == Panel ? "<panel" : "<other"));
    }
    TObject* Child = nullptr;
    TObject* Panel = nullptr;
};

// Calls the message methods directly, so no window has to be shown. Each message has its own
// coordinates, which lets a log entry be traced to its message: 5,6 can only be the release.
void PressAndRelease(TControl& Target)
{
    Target.WMMouseMove(0, 1, 2);
    Target.WMMouseDown(mbLeft, ssLeft, 3, 4);
    Target.WMMouseUp(mbLeft, 0, 5, 6);
    Target.WMMouseDblClk(mbLeft, ssLeft, 7, 8);
}

TEST(Digit, EventsWithoutOwnHandlersGoToThePanelWithTheDigitAsSender)
{
    TDigitPanel panel;
    panel.SetBounds(0, 0, 40, 40);
    auto* digit = new TDigit(&panel);
    digit->SetParent(&panel);
    TEventLog log;
    log.Child = digit;
    log.Panel = &panel;
    log.Hook(panel, "panel");

    PressAndRelease(*digit);
    // Four messages give six entries: the release raises the click before the mouse-up, and the
    // double click raises its own event before a mouse-down.
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"panel.move(1,2)<child", "panel.down(3,4)<child",
                                                     "panel.click<child", "panel.up(5,6)<child",
                                                     "panel.dblclick<child", "panel.down2(7,8)<child"}));

    // The digit's own handler wins, event by event.
    log.Entries.clear();
    // Only OnMouseDown and OnClick get handlers on the digit. Move, release and double click still
    // go to the panel, and the press belonging to the double click goes to the digit's handler as
    // well.
    digit->OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int, int) { log.Add("digit.down", s); };
    digit->OnClick = [&](TObject* s) { log.Add("digit.click", s); };
    PressAndRelease(*digit);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"panel.move(1,2)<child", "digit.down<child", "digit.click<child",
                                                     "panel.up(5,6)<child", "panel.dblclick<child",
                                                     "digit.down<child"}));
}

TEST(Digit, EventsGoNowhereOutsideADigitPanel)
{
    TPanel plain;
    auto* digit = new TDigit(&plain);
    digit->SetParent(&plain);
    TEventLog log;
    // Child and Panel stay unset, as no entry is expected at all.
    log.Hook(plain, "plain");
    PressAndRelease(*digit);
    EXPECT_TRUE(log.Entries.empty());
}

} // namespace
