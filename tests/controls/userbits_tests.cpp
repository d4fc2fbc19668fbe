// The bit-pattern glyph: the pattern format with variants, the empty look,
// sizing, repaint rules, the colour link, the rebuild error and events.
#include "controls/Digpanel.h"
#include "controls/Userbits.h"
#include "tests/support/picture.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every error box of this program is recorded here instead of being shown.
std::vector<QString> ErrorBoxes;

// GoogleTest runs SetUp once before the first test, so a failing rebuild adds its text to
// ErrorBoxes and no window waits for a click. The list is shared by the whole program and is not
// emptied between tests: a test that counts boxes has to clear it first.
class TNoModalBoxes : public ::testing::Environment {
public:
    void SetUp() override
    {
        TUserBits::ErrorBox = [](const QString& Text) { ErrorBoxes.push_back(Text); };
    }
};
// The call has to run before RUN_ALL_TESTS, and initialising a variable at namespace scope does
// that. GoogleTest takes ownership of the environment, so it must not be deleted here.
const auto* const NoModalBoxes = ::testing::AddGlobalTestEnvironment(new TNoModalBoxes);

// The up arrow of the device selector, set up in the order a stored form
// description applies its properties.
void MakeUpArrow(TUserBits& Glyph)
{
    Glyph.SetDXSize(12);
    Glyph.SetDYSize(6);
    Glyph.SetDVariants(2);
    Glyph.SetAutoSize(true);
    // Each line holds one row of both pictures: 12 characters, one separator, 12 characters.
    // Picture v therefore starts at character (v - 1) * (12 + 1), which is 0 for the first and 13
    // for the second.
    Glyph.SetUserBits({"000001100000;000002200000", "000011110000;000022220000", "000111111000;000222222000",
                       "001111111100;002222222200", "011111111110;022222222220", "111111111111;222222222222"});
    // A new glyph has Variant 0, which draws the cross, so a picture has to be chosen explicitly.
    Glyph.SetVariant(1);
}

TEST(UserBits, UpArrowDrawsItsBrightAndItsDimPicture)
{
    TUserBits arrow;
    MakeUpArrow(arrow);
    EXPECT_EQ(arrow.Width(), 12);
    EXPECT_EQ(arrow.Height(), 6);
    // In the expected pictures k is a pixel in Color0, L one in Color1 and G one in Color2, with
    // the colours left at their defaults.
    EXPECT_TRUE(PictureMatches(arrow.Snapshot(), 0, 0,
                               {
                                   "kkkkkLLkkkkk",
                                   "kkkkLLLLkkkk",
                                   "kkkLLLLLLkkk",
                                   "kkLLLLLLLLkk",
                                   "kLLLLLLLLLLk",
                                   "LLLLLLLLLLLL",
                               }));
    arrow.SetVariant(2);
    EXPECT_TRUE(PictureMatches(arrow.Snapshot(), 0, 0,
                               {
                                   "kkkkkGGkkkkk",
                                   "kkkkGGGGkkkk",
                                   "kkkGGGGGGkkk",
                                   "kkGGGGGGGGkk",
                                   "kGGGGGGGGGGk",
                                   "GGGGGGGGGGGG",
                               }));
}

TEST(UserBits, VariantThreeIsIgnoredAndVariantZeroShowsTheSilverCross)
{
    TUserBits arrow;
    MakeUpArrow(arrow);
    arrow.SetVariant(2);
    // The snapshot settles the repaint that SetVariant(2) asked for. Without it PaintPending would
    // still be true below and could not show that the refused write asked for nothing.
    arrow.Snapshot();
    arrow.SetVariant(3);
    EXPECT_EQ(arrow.Variant(), 2);
    EXPECT_FALSE(arrow.PaintPending());

    // Zero is accepted although pictures count from 1. On 12 by 6 pixels the cross moves two
    // columns for each row, so the falling line covers columns 1 and 2 in row 1, and 3 and 4 in
    // row 2.
    arrow.SetVariant(0);
    EXPECT_TRUE(arrow.PaintPending());
    // Both lines leave out their end points: (12, 6) and (12, 0).
    EXPECT_TRUE(PictureMatches(arrow.Snapshot(), 0, 0,
                               {
                                   "skkkkkkkkkks",
                                   "ksskkkkkkssk",
                                   "kkksskksskkk",
                                   "kkkkksskkkkk",
                                   "kkksskksskkk",
                                   "ksskkkkkkssk",
                               }));
}

TEST(UserBits, NewGlyphIsFiftySquareWithTheCrossOnBlack)
{
    TUserBits glyph;
    EXPECT_EQ(glyph.Width(), 50);
    EXPECT_EQ(glyph.Height(), 50);
    EXPECT_EQ(glyph.Variant(), 0);
    // The pattern size has its own default and is not tied to the control's 50 by 50, since
    // AutoSize starts switched off.
    EXPECT_EQ(glyph.DXSize(), 10);
    EXPECT_EQ(glyph.DYSize(), 10);
    EXPECT_EQ(glyph.DVariants(), 1);
    EXPECT_FALSE(glyph.AutoSize());
    EXPECT_FALSE(glyph.ParentColor());
    const QImage image = glyph.Snapshot();
    EXPECT_TRUE(PictureMatches(image, 0, 0, {"skkkk", "kskkk", "kkskk"}));
    EXPECT_TRUE(PictureMatches(image, 45, 45, {"skkkk", "kskkk", "kkskk", "kkksk", "kkkks"}));
    // On the rising line x + y is 50: row 46 has its pixel at column 4 and row 49 at column 1. Row
    // 45 would have it at column 5, just outside this window of five columns.
    EXPECT_TRUE(PictureMatches(image, 0, 45, {"kkkkk", "kkkks", "kkksk", "kkskk", "kskkk"}))
        << "the line from (0, 50) starts off the glyph at (1, 49)";
    EXPECT_TRUE(PictureMatches(image, 49, 0, {"k", "s"})) << "the line toward (50, 0) stops short of it";

    // With no pictures at all the cross shows, whatever Variant holds.
    glyph.SetUserBits({"1111111111"});
    // The order matters: Variant 1 is written while DVariants is still 1, because a Variant above
    // DVariants is refused. Lowering DVariants afterwards leaves Variant as it is, so the glyph
    // must cope with a Variant that has no picture.
    glyph.SetVariant(1);
    glyph.SetDVariants(0);
    EXPECT_EQ(glyph.Variant(), 1);
    EXPECT_TRUE(PictureMatches(glyph.Snapshot(), 0, 0, {"skkk", "kskk"}));
}

struct TPatternCase {
    const char* Name;
    int Width, Height; // the control's size
    // DX and DY give the size of one picture, one character to a pixel, and may differ from Width
    // and Height. Variant counts from 1 here, as 0 would draw the cross in place of the pattern.
    uint8_t DX, DY, DVariants, Variant;
    TPatternLines Lines;
    TPicture Expected; // ' ' is a pixel the glyph leaves to its parent
};

// A field is found by position alone: with DXSize 3, picture 2 of "111X212" starts at character 4
// and reads "212". A field that ends early is filled up in Color0, so "11111" at DXSize 6 gives
// five Color1 pixels and one Color0 pixel.
TEST(UserBits, PatternFormat)
{
    const std::vector<TPatternCase> cases = {
        {"lines of 5 to 9 characters show their first six",
         6, 4, 6, 4, 1, 1,
         {"11111", "121212", "1212121", "222222222"},
         {"LLLLLk", "LGLGLG", "LGLGLG", "GGGGGG"}},
        {"the colon of the time display",
         3, 10, 3, 10, 1, 1,
         {"111", "111", "111 ", "   ", "   ", "   ", "   ", "111", "111", "111"},
         {"LLL", "LLL", "LLL", "kkk", "kkk", "kkk", "kkk", "LLL", "LLL", "LLL"}},
        {"every character but 1 and 2 draws in Color0",
         6, 1, 6, 1, 1, 1,
         {"0 #x12"},
         {"kkkkLG"}},
        {"the separator is skipped whatever it is",
         3, 1, 3, 1, 2, 2,
         {"111X212"},
         {"GLG"}},
        {"a line holding only its first field leaves the second picture in Color0",
         3, 2, 3, 2, 2, 2,
         {"111;222", "111"},
         {"GGG", "kkk"}},
        {"the first picture of the same lines",
         3, 2, 3, 2, 2, 1,
         {"111;222", "111"},
         {"LLL", "LLL"}},
        {"lines beyond DYSize are ignored, missing rows show Color0",
         2, 4, 2, 3, 1, 1,
         {"12"},
         {"LG", "kk", "kk", "  "}},
        {"a larger glyph paints only its top-left DXSize x DYSize pixels",
         4, 3, 2, 2, 1, 1,
         {"1111", "2222", "1111"},
         {"LL  ", "GG  ", "    "}},
        {"DXSize 0 draws nothing",
         3, 2, 0, 2, 1, 1,
         {"111", "111"},
         {"   ", "   "}},
        {"DYSize 0 draws nothing",
         3, 2, 3, 0, 1, 1,
         {"111", "111"},
         {"   ", "   "}},
    };
    for (const TPatternCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUserBits glyph;
        glyph.SetDXSize(c.DX);
        glyph.SetDYSize(c.DY);
        // This has to come before SetVariant: DVariants starts at 1, and a Variant of 2 would be
        // refused until it is raised.
        glyph.SetDVariants(c.DVariants);
        glyph.SetUserBits(c.Lines);
        glyph.SetVariant(c.Variant);
        // AutoSize is off by default, so these bounds stand even where they are larger than the
        // pattern, as the cases with unpainted pixels need.
        glyph.SetBounds(0, 0, c.Width, c.Height);
        EXPECT_TRUE(PictureMatches(glyph.Snapshot(), 0, 0, c.Expected));
    }
}

TEST(UserBits, AutoSizeFitsOnWritingLinesAndOnEverySwitch)
{
    TUserBits glyph;
    glyph.SetDXSize(12);
    glyph.SetDYSize(6);
    // One line of one character is enough for this test, because the fitted size comes from DXSize
    // and DYSize and not from how much text the lines hold.
    glyph.SetUserBits({"1"});
    EXPECT_EQ(glyph.Width(), 50) << "without AutoSize the lines do not size the glyph";

    glyph.SetAutoSize(true);
    EXPECT_EQ(glyph.Width(), 12);
    EXPECT_EQ(glyph.Height(), 6);
    glyph.SetDXSize(20);
    EXPECT_EQ(glyph.Width(), 12) << "DXSize never resizes";
    // The same text is written again on purpose: the write itself fits the size, whether or not
    // the lines differ, and so picks up the DXSize of 20 set before.
    glyph.SetUserBits({"1"});
    EXPECT_EQ(glyph.Width(), 20);

    glyph.SetDYSize(3);
    glyph.SetAutoSize(false);
    EXPECT_EQ(glyph.Width(), 20);
    EXPECT_EQ(glyph.Height(), 3) << "switching AutoSize off fits the size as well";
    // With AutoSize off the size can be set freely. If the repeated false below were taken as a
    // switch, it would fit the width back to 20.
    glyph.SetBounds(0, 0, 40, 40);
    glyph.SetAutoSize(false);
    EXPECT_EQ(glyph.Width(), 40) << "an unchanged AutoSize does nothing";
}

TEST(UserBits, WhichWritesRequestARepaint)
{
    TUserBits glyph;
    MakeUpArrow(glyph);
    // With AutoSize off, writing lines cannot resize the glyph, so a pending paint in the table
    // below comes from the write itself.
    glyph.SetAutoSize(false);
    // Paints the glyph and tells whether that left nothing pending. Each write needs this first,
    // since PaintPending cannot say which write asked for the paint.
    const auto settled = [&] {
        glyph.Snapshot();
        return !glyph.PaintPending();
    };
    struct TWrite {
        const char* Name;
        void (*Write)(TUserBits&);
        bool Repaints;
    };
    // The writes run in this order on one glyph and build on each other. The same DXSize must come
    // before the new one, and Variant 4 is above DVariants only because that was set to 3 and the
    // 101 was refused. ParentColor is already false when false is written, yet that write
    // repaints.
    const TWrite writes[] = {
        {"new lines", [](TUserBits& g) { g.SetUserBits({"111111111111;222222222222"}); }, false},
        {"lines changed in place", [](TUserBits& g) { g.Lines().push_back("1"); }, false},
        {"same DXSize", [](TUserBits& g) { g.SetDXSize(12); }, false},
        {"new DXSize", [](TUserBits& g) { g.SetDXSize(11); }, true},
        {"new DYSize", [](TUserBits& g) { g.SetDYSize(5); }, true},
        {"new DVariants", [](TUserBits& g) { g.SetDVariants(3); }, true},
        {"DVariants above the table", [](TUserBits& g) { g.SetDVariants(101); }, false},
        {"same Color1", [](TUserBits& g) { g.SetColor1(clLime); }, false},
        {"new Color0", [](TUserBits& g) { g.SetColor0(clNavy); }, true},
        {"new Color2", [](TUserBits& g) { g.SetColor2(clRed); }, true},
        {"same Variant", [](TUserBits& g) { g.SetVariant(1); }, false},
        {"Variant above DVariants", [](TUserBits& g) { g.SetVariant(4); }, false},
        {"ParentColor false", [](TUserBits& g) { g.SetParentColor(false); }, true},
    };
    for (const TWrite& w : writes) {
        ASSERT_TRUE(settled());
        w.Write(glyph);
        EXPECT_EQ(glyph.PaintPending(), w.Repaints) << w.Name;
    }
    EXPECT_EQ(glyph.DVariants(), 3);
    EXPECT_EQ(glyph.Variant(), 1);
}

TEST(UserBits, ParentColorCopiesThePanelColoursAndColourWritesKeepTheLink)
{
    TDigitPanel panel;
    panel.SetColor0(clNavy);
    panel.SetColor1(clRed);
    panel.SetColor2(clWhite);
    auto* glyph = new TUserBits(&panel);
    glyph->SetParent(&panel);
    // Having the panel as parent copies nothing by itself: the panel's Color1 is red by now and
    // the glyph still has its own default.
    EXPECT_EQ(glyph->Color1(), clLime);

    glyph->SetParentColor(true);
    EXPECT_EQ(glyph->Color0(), clNavy);
    EXPECT_EQ(glyph->Color1(), clRed);
    EXPECT_EQ(glyph->Color2(), clWhite);
    // ParentColor being true does not mean that the colours match the panel's: a colour written
    // later replaces the copied one and leaves the flag set.
    glyph->SetColor1(clGreen);
    EXPECT_TRUE(glyph->ParentColor());
    EXPECT_EQ(glyph->Color1(), clGreen);
}

TEST(UserBits, VariantStringsAboveDVariantsKeepTheirLastPictures)
{
    TUserBits glyph;
    glyph.SetDXSize(2);
    glyph.SetDYSize(2);
    glyph.SetDVariants(2);
    // A picture's string is its rows joined, each filled up with spaces to DXSize. Picture 1 gets
    // "12" and "1 "; picture 2 gets "21" and, as the second line has no second field, two spaces.
    glyph.SetUserBits({"12;21", "1"});
    glyph.SetVariant(1);
    glyph.Snapshot();
    EXPECT_EQ(glyph.VariantString(1), "121 ");
    EXPECT_EQ(glyph.VariantString(2), "21  ");

    // No snapshot may come between this write and SetDVariants(1). The strings are rebuilt when
    // painting, not when lines are written, so picture 2 is already out of range by then and keeps
    // "21  "; a paint in between would make it "2222".
    glyph.SetUserBits({"22;22", "22;22"});
    glyph.SetDVariants(1);
    glyph.Snapshot();
    EXPECT_EQ(glyph.VariantString(1), "2222");
    EXPECT_EQ(glyph.VariantString(2), "21  ");
}

// A glyph whose line store fails on one line, the way a broken list would.
class TFailingBits : public TUserBits {
public:
    // Counts from 0, as ReadLine does; -1 matches no line, so a new glyph reads normally.
    int FailingLine = -1;
    // Chooses the failure: false throws std::out_of_range, which the glyph takes as a blank line,
    // and true throws std::bad_alloc, which ends the rebuild with an error box.
    bool OutOfMemory = false;

protected:
    std::string ReadLine(int Index) const override
    {
        if (Index == FailingLine) {
            if (OutOfMemory)
                throw std::bad_alloc();
            throw std::out_of_range("line");
        }
        return TUserBits::ReadLine(Index);
    }
};

TEST(UserBits, UnreadableLineIsBlankAndOtherFailuresShowTheErrorBox)
{
    TFailingBits glyph;
    glyph.SetDXSize(3);
    glyph.SetDYSize(3);
    glyph.SetDVariants(2);
    glyph.SetUserBits({"111;222", "111;222", "111;222"});
    glyph.SetVariant(1);
    glyph.SetAutoSize(true);
    // Set only after the lines are written, so that the setup above works with a sound line store.
    glyph.FailingLine = 1;

    ErrorBoxes.clear();
    // Only the middle row is blank. The third is still read, so an out_of_range skips one line and
    // does not stop the rebuild.
    EXPECT_TRUE(PictureMatches(glyph.Snapshot(), 0, 0, {"LLL", "kkk", "LLL"}));
    EXPECT_TRUE(ErrorBoxes.empty());

    glyph.OutOfMemory = true;
    // Changing the picture also asks for a repaint, so the next snapshot runs the rebuild again,
    // now with the other exception.
    glyph.SetVariant(2);
    // The rebuild stops at the second line; what it built stays and is drawn.
    EXPECT_TRUE(PictureMatches(glyph.Snapshot(), 0, 0, {"GGG", "kkk", "kkk"}));
    // An ASSERT, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(ErrorBoxes.size(), 1u);
    EXPECT_EQ(ErrorBoxes[0], QString::fromUtf8("Ошибка в ResetBits. Шаг 4.\n\rY=3, V=2, I=2, J=0."));
}

TEST(UserBits, PaintsWhileTheErrorBoxIsOpenOpenNoSecondBox)
{
    static TFailingBits* glyph = nullptr;
    TFailingBits failing;
    // Variant stays 0 here, so the failure also shows that the lines are read while the cross is
    // what the glyph draws.
    failing.SetUserBits({"1", "1"});
    failing.FailingLine = 0;
    failing.OutOfMemory = true;
    glyph = &failing;
    static int boxes = 0;
    // The initialiser of a static runs only once in a process, so a repeated run of this test
    // needs the count set back by hand.
    boxes = 0;
    const TUserBits::TErrorBox recorder = TUserBits::ErrorBox;
    // The box's own event loop repaints the glyph, which fails again.
    TUserBits::ErrorBox = [](const QString&) {
        ++boxes;
        glyph->Repaint();
    };
    // This paint fails and opens the box, whose handler paints again and fails again inside the
    // first call. If that inner failure opened a box too, the two would call each other without
    // end.
    failing.Repaint();
    // The recorder must be back before the test ends: the counting handler uses a pointer to a
    // local glyph that is gone afterwards.
    TUserBits::ErrorBox = recorder;
    EXPECT_EQ(boxes, 1);
    ErrorBoxes.clear();
    failing.Repaint();
    EXPECT_EQ(ErrorBoxes.size(), 1u) << "a later failure shows its box again";
}

TEST(UserBits, EventsWithoutOwnHandlersGoToThePanel)
{
    TDigitPanel panel;
    auto* glyph = new TUserBits(&panel);
    glyph->SetParent(&panel);
    std::vector<std::string> log;
    // The panel's handlers receive the glyph as Sender, not the panel, so a shared handler can
    // tell where an event came from.
    const auto who = [&](TObject* Sender) { return Sender == glyph ? "glyph" : "other"; };
    panel.OnMouseMove = [&](TObject* s, TShiftState, int x, int y) {
        log.push_back(std::string("panel.move<") + who(s) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    panel.OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int, int) {
        log.push_back(std::string("panel.down<") + who(s));
    };
    panel.OnDblClick = [&](TObject* s) { log.push_back(std::string("panel.dblclick<") + who(s)); };
    panel.OnClick = [&](TObject* s) { log.push_back(std::string("panel.click<") + who(s)); };
    // The glyph's own handler takes the place of the panel's: "panel.down" must not appear in the
    // log at all.
    glyph->OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int, int) {
        log.push_back(std::string("glyph.down<") + who(s));
    };

    glyph->WMMouseDown(mbLeft, ssLeft, 1, 1);
    glyph->WMMouseMove(ssLeft, 2, 3);
    // The click is reported on release, after the press above, and goes to the panel because the
    // glyph has no OnClick of its own.
    glyph->WMMouseUp(mbLeft, 0, 2, 3);
    glyph->WMMouseDblClk(mbLeft, ssLeft, 2, 3);
    // Assigned halfway so that the same message is sent once without and once with an own handler.
    // Both times the double click is logged before the mouse down that the same message causes.
    glyph->OnDblClick = [&](TObject* s) { log.push_back(std::string("glyph.dblclick<") + who(s)); };
    glyph->WMMouseDblClk(mbLeft, ssLeft, 2, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"glyph.down<glyph", "panel.move<glyph 2,3", "panel.click<glyph",
                                             "panel.dblclick<glyph", "glyph.down<glyph", "glyph.dblclick<glyph",
                                             "glyph.down<glyph"}));
}

} // namespace
