// Pictures of the painted buttons: the transport key with its bevels and
// engraved symbols, and the caption key with its frame, face and caption.
#include "controls/Mybutt.h"
#include "platform/vcl/extctrls.h"
#include "tests/support/picture.h"

#include <QFontInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A navy parent, so that every pixel the key leaves alone shows as 'n'.
struct TKeyHost {
    // Held by value, so the panel outlives the keys a test adds and goes away with the host at the
    // end of the test.
    TPanel Panel;
    TKeyHost()
    {
        // Bigger than the largest key used here: 59 columns from x = 2 end at 60, and 27 rows from
        // y = 2 end at 28, so the panel's edge cuts no key.
        Panel.SetBounds(0, 0, 120, 60);
        Panel.SetColor(clNavy);
    }
    // Makes a key whose owner and parent are both the panel. The returned pointer is borrowed, and
    // no test deletes it.
    template <class T> T* Add(int W, int H)
    {
        auto* b = new T(&Panel);
        b->SetParent(&Panel);
        // Keys added to one host cover each other at (2, 2). That does no harm, because tests
        // compare each key's own Snapshot, whose (0, 0) is the corner of the key and not of the
        // panel.
        b->SetBounds(2, 2, W, H);
        return b;
    }
};

// ---- Transport key ---------------------------------------------------------

const TPicture StopNormal52x25{
    "nnnkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkknnn",
    "nnkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkknn",
    "nkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkn",
    "kknwswswswswswswswswswswswswswswswswswswswswswswswkk",
    "knwswswswswswswswswswswswswswswswswswswswswswswswswk",
    "ksssssssssssssssssggggggggggggggggsssssssssssssssssk",
    "ksssssssssssssssssgggggggggggggggwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggGGGGGGGGGGGGwwsssssssssssssssssk",
    "ksssssssssssssssssggwwwwwwwwwwwwwwsssssssssssssssssk",
    "ksssssssssssssssssgwwwwwwwwwwwwwwwsssssssssssssssssk",
    "kgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsk",
    "kkgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgskk",
    "nkkggggggggggggggggggggggggggggggggggggggggggggggkkn",
    "nnkkggggggggggggggggggggggggggggggggggggggggggggkknn",
    "nnnkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkknnn",
};

// Sunk: gray above, dithered below, the symbol one row lower and the ground
// showing through at the corners of the bevel and in row H - 5.
const TPicture StopPressed52x25{
    "nnnkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkknnn",
    "nnkkgggggggggggggggggggggggggggggggggggggggggggnkknn",
    "nkkgggggggggggggggggggggggggggggggggggggggggggggnkkn",
    "kkgggggggggggggggggggggggggggggggggggggggggggggggnkk",
    "kwswswswswswswswswswswswswswswswswswswswswswswswswsk",
    "kswswswswswswswswswswswswswswswswswswswswswswswswswk",
    "ksssssssssssssssssggggggggggggggggsssssssssssssssssk",
    "ksssssssssssssssssgggggggggggggggwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggLLLLLLLLLLLLwwsssssssssssssssssk",
    "ksssssssssssssssssggwwwwwwwwwwwwwwsssssssssssssssssk",
    "knnnnnnnnnnnnnnnnngwwwwwwwwwwwwwwwnnnnnnnnnnnnnnnnnk",
    "kkngsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgkk",
    "nkkngsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgsgkkn",
    "nnkkgggggggggggggggggggggggggggggggggggggggggggnkknn",
    "nnnkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkknnn",
};

// The expected picture has no '.' in it, so the ground left showing at the corners (three, two,
// then one pixel in the first three rows) is checked as strictly as the key. The symbol's place
// follows from the anchor rule: x0 = 1 + (51 - 16) div 2 = 18 and y0 = 5 + (25 - 19 - 5) div 2 =
// 5.
TEST(MyButton, StopKeyNormalIsTheWholePicture)
{
    TKeyHost host;
    auto* b = host.Add<TMyButton>(52, 25);
    EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0, StopNormal52x25));
}

// Pressed, the base row is 6: y0 = 6 + (25 - 19 - 6) div 2 = 6. The 15 rows of the square then end
// at row 20, which is H - 5, so its last white row interrupts the line of ground there.
TEST(MyButton, StopKeyPressedIsSunkWithTheSymbolOneRowLower)
{
    TKeyHost host;
    auto* b = host.Add<TMyButton>(52, 25);
    // The status is set directly, so the picture does not depend on mouse or keyboard handling.
    b->SetBtnStatus(bsPressed);
    EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0, StopPressed52x25));
}

// Builds its expectation from the normal picture, so a change to StopNormal52x25 changes what is
// expected here too.
TEST(MyButton, SelectedKeepsTheRaisedBevelAndLightsTheSquare)
{
    TKeyHost host;
    auto* b = host.Add<TMyButton>(52, 25);
    b->SetBtnStatus(bsSelected);
    // A copy, since other tests compare against the constant.
    TPicture expected = StopNormal52x25;
    // Capital 'G' occurs in the picture only as the fill of the square; the gray rim and bevel are
    // lower case 'g' and stay as they are.
    for (std::string& row : expected)
        for (char& c : row)
            if (c == 'G')
                c = 'L';
    EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0, expected));
}

// The engraved parts exactly as drawn for the key: g gray, w white, F fill,
// '-' a pixel the part leaves alone.
using TPart = std::vector<std::string>;

// 16 columns by 15 rows. The other parts are 15 rows high as well, which is why one y0 serves for
// any symbol.
const TPart Square{
    "gggggggggggggggg", "gggggggggggggggw", "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww",
    "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww",
    "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww", "ggFFFFFFFFFFFFww", "ggwwwwwwwwwwwwww", "gwwwwwwwwwwwwwww",
};
// The tip is in row 7, the middle one. The edge above it is gray, the edge below it white, and the
// upright side gray.
const TPart RightTriangle{
    "gg--------------", "gFgg------------", "gFFFgg----------", "gFFFFFgg--------", "gFFFFFFFgg------",
    "gFFFFFFFFFgg----", "gFFFFFFFFFFFgg--", "gFFFFFFFFFFFFFgg", "gFFFFFFFFFFFww--", "gFFFFFFFFFww----",
    "gFFFFFFFww------", "gFFFFFww--------", "gFFFww----------", "gFww------------", "gw--------------",
};
// RightTriangle reflected column for column, shading included, so its upright side on the right is
// gray too.
const TPart LeftTriangle{
    "--------------gg", "------------ggFg", "----------ggFFFg", "--------ggFFFFFg", "------ggFFFFFFFg",
    "----ggFFFFFFFFFg", "--ggFFFFFFFFFFFg", "ggFFFFFFFFFFFFFg", "--wwFFFFFFFFFFFg", "----wwFFFFFFFFFg",
    "------wwFFFFFFFg", "--------wwFFFFFg", "----------wwFFFg", "------------wwFg", "--------------wg",
};
// Two corners, top right and bottom left, belong to neither the gray nor the white edge and are
// left alone.
const TPart Bar{
    "gggg-", "gFFFw", "gFFFw", "gFFFw", "gFFFw", "gFFFw", "gFFFw", "gFFFw",
    "gFFFw", "gFFFw", "gFFFw", "gFFFw", "gFFFw", "gFFFw", "-wwww",
};
// The reflection of Bar with its shading: the white side is now on the left, so Bar itself cannot
// stand in for it.
const TPart MirroredBar{
    "-gggg", "wFFFg", "wFFFg", "wFFFg", "wFFFg", "wFFFg", "wFFFg", "wFFFg",
    "wFFFg", "wFFFg", "wFFFg", "wFFFg", "wFFFg", "wFFFg", "wwww-",
};
// 15 columns wide, a triangle in rows 0 to 10 and a bar in rows 12 to 14. Row 11 is the gap
// between them and puts no demand on the pixels there.
const TPart Eject{
    "-------g-------", "------gFw------", "------gFw------", "-----gFFFw-----", "----gFFFFFw----",
    "----gFFFFFw----", "---gFFFFFFFw---", "--gFFFFFFFFFw--", "-gFFFFFFFFFFFw-", "gFFFFFFFFFFFFFw",
    "gwwwwwwwwwwwwww", "---------------", "gggggggggggggg-", "gFFFFFFFFFFFFFw", "-wwwwwwwwwwwwww",
};

// A symbol is described as parts set side by side, with their top rows level.
struct TSymbolCase {
    TMyBtnType Type;
    int X0At52; // the anchor on a 52 pixel wide key
    // The number is the part's column offset from the anchor. The pointers refer to the constants
    // above, so the parts are shared and not copied.
    std::vector<std::pair<const TPart*, int>> Parts;
};

// The order matters: the anchor test finds its row by using the type's value as an index. The
// anchors follow from the total width, which is the last offset plus that part's width:
// btNextTrack is 35 + 5 = 40 wide, so x0 = 1 + (51 - 40) div 2 = 6; btPause is 7 + 5 = 12 wide, so
// x0 = 1 + 39 div 2 = 20.
const std::vector<TSymbolCase> SymbolCases{
    {btStop, 18, {{&Square, 0}}},
    {btPlay, 18, {{&RightTriangle, 0}}},
    {btPause, 20, {{&Bar, 0}, {&Bar, 7}}},
    {btPrevTrack, 6, {{&MirroredBar, 0}, {&LeftTriangle, 6}, {&LeftTriangle, 24}}},
    {btBack, 9, {{&LeftTriangle, 0}, {&LeftTriangle, 18}}},
    {btForw, 9, {{&RightTriangle, 0}, {&RightTriangle, 18}}},
    {btNextTrack, 6, {{&RightTriangle, 0}, {&RightTriangle, 18}, {&Bar, 35}}},
    {btEject, 19, {{&Eject, 0}}},
};

// A W x H picture that expects the symbol's pixels at (X0, Y0), cut at the
// edges, and accepts anything elsewhere.
TPicture SymbolPicture(const TSymbolCase& Case, int W, int H, int X0, int Y0, char Fill)
{
    // Starting from '.' everywhere means that stray paint outside the parts goes unnoticed here;
    // the whole pictures of the stop key are what check the surroundings.
    TPicture picture(size_t(H), std::string(size_t(W), '.'));
    for (const auto& [part, offset] : Case.Parts)
        for (int r = 0; r < int(part->size()); ++r)
            for (int c = 0; c < int((*part)[size_t(r)].size()); ++c) {
                const char ch = (*part)[size_t(r)][size_t(c)];
                // Signed on purpose: the anchor may be negative, as with btPrevTrack on a 30 pixel
                // wide key, where x0 is -4.
                const int x = X0 + offset + c, y = Y0 + r;
                // The range test must come before the conversion to size_t below, which would turn
                // x = -1 into a huge index.
                if (ch == '-' || x < 0 || y < 0 || x >= W || y >= H)
                    continue;
                // 'F' is the one letter that depends on the status; gray and white edges are
                // copied unchanged.
                picture[size_t(y)][size_t(x)] = ch == 'F' ? Fill : ch;
            }
    return picture;
}

// Runs the eight symbols through three statuses at the fixed size 52x25, so X0At52 can be used as
// it stands. Other sizes are left to the next test.
TEST(MyButton, EverySymbolIsItsPartsAtTheirAnchorInEachStatus)
{
    // Selected shares its row with normal and its fill with pressed, so the two properties are
    // told apart.
    const struct {
        TMyBtnStatus Status;
        int Y0;
        char Fill;
    } statuses[]{{bsNormal, 5, 'G'}, {bsSelected, 5, 'L'}, {bsPressed, 6, 'L'}};
    for (const TSymbolCase& symbol : SymbolCases)
        for (const auto& s : statuses) {
            // A fresh host for each combination keeps the type and status of the previous key from
            // carrying over.
            TKeyHost host;
            auto* b = host.Add<TMyButton>(52, 25);
            b->SetBtnType(symbol.Type);
            b->SetBtnStatus(s.Status);
            EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0,
                                       SymbolPicture(symbol, 52, 25, symbol.X0At52, s.Y0, s.Fill)))
                << "type " << int(symbol.Type) << " status " << int(s.Status);
        }
}

// Takes sizes where rounding or cutting matters. For btNextTrack at W = 40, x0 = 1 + (-1) div 2 =
// 1, where rounding down would give 0; the 40 columns then run from 1 to 40 and the last falls off
// the key. For btPrevTrack at W = 37, x0 = 1 + (-4) div 2 = -1, which loses one column on the left
// and two on the right.
TEST(MyButton, SymbolAnchorFollowsTheSizeAndIsCutAtTheEdges)
{
    // x0 = 1 + (W - 1 - w) div 2 and y0 = T + (H - 19 - T) div 2, T = 6
    // pressed and 5 otherwise, both truncating toward zero.
    const struct {
        TMyBtnType Type;
        int W, H;
        TMyBtnStatus Status;
        int X0, Y0;
    } cases[]{
        {btStop, 52, 26, bsNormal, 18, 6},      // even height: 5 + 2 div 2
        {btStop, 52, 26, bsPressed, 18, 6},     // and the sunk symbol does not move
        {btStop, 52, 27, bsPressed, 18, 7},
        {btNextTrack, 40, 25, bsNormal, 1, 5},  // loses its last column
        {btPrevTrack, 37, 25, bsNormal, -1, 5}, // cut at both ends
        {btPrevTrack, 30, 25, bsNormal, -4, 5},
        {btEject, 20, 16, bsNormal, 3, 1},      // y0 = 5 + (-8) div 2, above the face
        {btEject, 20, 15, bsNormal, 3, 1},      // -9 div 2 truncates toward zero
    };
    for (const auto& c : cases) {
        TKeyHost host;
        auto* b = host.Add<TMyButton>(c.W, c.H);
        b->SetBtnType(c.Type);
        b->SetBtnStatus(c.Status);
        // Relies on SymbolCases being in the order of the type's values; a row inserted out of
        // order would compare the wrong symbol.
        const TSymbolCase& symbol = SymbolCases[size_t(c.Type)];
        // Selected and pressed share a fill, so testing for bsNormal is enough to choose the
        // letter.
        EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0,
                                   SymbolPicture(symbol, c.W, c.H, c.X0, c.Y0, c.Status == bsNormal ? 'G' : 'L')))
            << "type " << int(c.Type) << " " << c.W << "x" << c.H;
    }
}

// The frame is a one pixel rectangle set one pixel in from the edge: columns 1 and 50, rows 1 and
// 23 on a 52x25 key. It is black at its corners too, where the unfocused key shows the ground, as
// at (1, 1).
TEST(MyButton, FocusFrameIsDrawnOverTheBevel)
{
    TKeyHost host;
    auto* b = host.Add<TMyButton>(52, 25);
    // Qt gives keyboard focus to a widget only in the active window, so the panel has to be shown
    // and activated first. Both checks are ASSERTs because nothing after them means anything
    // without the focus.
    host.Panel.show();
    host.Panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.Panel));
    b->SetFocus();
    ASSERT_TRUE(b->Focused());
    // One snapshot serves all the frame checks and the comparison of the inside.
    const QImage image = b->Snapshot();
    for (int x = 1; x <= 50; ++x) {
        EXPECT_EQ(QRgbToColor(image.pixel(x, 1)), clBlack) << x;
        EXPECT_EQ(QRgbToColor(image.pixel(x, 23)), clBlack) << x;
    }
    for (int y = 1; y <= 23; ++y) {
        EXPECT_EQ(QRgbToColor(image.pixel(1, y)), clBlack) << y;
        EXPECT_EQ(QRgbToColor(image.pixel(50, y)), clBlack) << y;
    }
    // Inside the frame the key is unchanged.
    TPicture inner = StopNormal52x25;
    // Blanks the frame and the ring outside it, two pixels on each side, so that columns 2 to 49
    // and rows 2 to 22 are compared with the unfocused key.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 52; ++x)
            if (y <= 1 || y >= 23 || x <= 1 || x >= 50)
                inner[size_t(y)][size_t(x)] = '.';
    EXPECT_TRUE(PictureMatches(image, 0, 0, inner));

    // Losing the focus takes the frame away at the next paint.
    host.Panel.setFocus();
    // Has to be asked before the next Snapshot, which paints the key and so settles the pending
    // paint.
    EXPECT_TRUE(b->PaintPending());
    EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0, StopNormal52x25));
}

// ---- Caption key -----------------------------------------------------------

const TPicture KeyNormal29x22{
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwk",
    "kwswswswswswswswswswswswswswk",
    "kswswswswswswswswswswswswswsk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "kgsgsgsgsgsgsgsgsgsgsgsgsgsgk",
    "ksgsgsgsgsgsgsgsgsgsgsgsgsgsk",
    "kgggggggggggggggggggggggggggk",
    "kgggggggggggggggggggggggggggk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// Differs from the normal key just in the face, rows 5 to 16, which becomes a white and gray
// checkerboard; the bevel bands above and below are the same.
const TPicture KeySelected29x22{
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwwwwwwwwwwwwwwk",
    "kwswswswswswswswswswswswswswk",
    "kswswswswswswswswswswswswswsk",
    "kwgwgwgwgwgwgwgwgwgwgwgwgwgwk",
    "kgwgwgwgwgwgwgwgwgwgwgwgwgwgk",
    "kwgwgwgwgwgwgwgwgwgwgwgwgwgwk",
    "kgwgwgwgwgwgwgwgwgwgwgwgwgwgk",
    "kwgwgwgwgwgwgwgwgwgwgwgwgwgwk",
    "kgwgwgwgwgwgwgwgwgwgwgwgwgwgk",
    "kwgwgwgwgwgwgwgwgwgwgwgwgwgwk",
    "kgwgwgwgwgwgwgwgwgwgwgwgwgwgk",
    "kwgwgwgwgwgwgwgwgwgwgwgwgwgwk",
    "kgwgwgwgwgwgwgwgwgwgwgwgwgwgk",
    "kwgwgwgwgwgwgwgwgwgwgwgwgwgwk",
    "kgwgwgwgwgwgwgwgwgwgwgwgwgwgk",
    "kgsgsgsgsgsgsgsgsgsgsgsgsgsgk",
    "ksgsgsgsgsgsgsgsgsgsgsgsgsgsk",
    "kgggggggggggggggggggggggggggk",
    "kgggggggggggggggggggggggggggk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// The face moves down one row: three gray rows above in place of two white ones, and one gray row
// below in place of two. The face keeps its twelve rows, now 6 to 17.
const TPicture KeyPressed29x22{
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "kgggggggggggggggggggggggggggk",
    "kgggggggggggggggggggggggggggk",
    "kgggggggggggggggggggggggggggk",
    "kwswswswswswswswswswswswswswk",
    "kswswswswswswswswswswswswswsk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "ksssssssssssssssssssssssssssk",
    "kgsgsgsgsgsgsgsgsgsgsgsgsgsgk",
    "ksgsgsgsgsgsgsgsgsgsgsgsgsgsk",
    "kgggggggggggggggggggggggggggk",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

// An empty caption leaves frame, bevel and face alone in the picture, and the caption test below
// builds on such empty keys.
TEST(MyBtnNew, EmptyKeyInEachStatusIsTheWholePicture)
{
    const struct {
        TMyBtnStatus Status;
        const TPicture* Expected;
    } cases[]{{bsNormal, &KeyNormal29x22}, {bsSelected, &KeySelected29x22}, {bsPressed, &KeyPressed29x22}};
    for (const auto& c : cases) {
        TKeyHost host;
        auto* b = host.Add<TMyBtnNew>(29, 22);
        b->SetBtnStatus(c.Status);
        // The navy parent shows nowhere: the key paints every pixel itself.
        EXPECT_TRUE(PictureMatches(b->Snapshot(), 0, 0, *c.Expected)) << "status " << int(c.Status);
    }
}

// What the caption alone should add to an empty key: the text in black with
// the top of its cell at (W div 2 - text width div 2, Y), drawn through the
// canvas as any other text is.
QImage WithText(QImage Key, const TFont& Font, const QString& Text, int Y)
{
    // Key was passed by value, so the text goes onto this function's copy and the caller's image
    // stays as it was.
    TCanvas canvas(&Key);
    canvas.Font = Font;
    // Must follow the font assignment, which would otherwise bring the caller's colour back; the
    // caption test passes a red font.
    canvas.Font.Color = clBlack;
    // With a solid brush the text would fill its cell and wipe out the face behind the letters.
    canvas.Brush.Style = bsClear;
    // The two halves are truncated separately, which is not the same as (W - text width) div 2:
    // for a width of 28 and a text of 5, 14 - 2 = 12, but 23 div 2 = 11.
    canvas.TextOut(Key.width() / 2 - canvas.TextWidth(Text) / 2, Y, Text);
    return Key;
}

// The top of the cell is (H - 11 - 3) div 2, and one more when pressed: H = 22 gives 4 and 5, H =
// 21 gives 3 and 4. Selected keeps the normal row.
TEST(MyBtnNew, CaptionCellTopAndCentreFollowTheHeight)
{
    const struct {
        QString Caption;
        int W, H;
        TMyBtnStatus Status;
        int TextTop;
    } cases[]{
        {"5", 29, 22, bsNormal, 4},
        {"5", 29, 22, bsPressed, 5},
        {"5", 29, 22, bsSelected, 4},
        {"Clear", 59, 22, bsNormal, 4},
        {"Mixer", 45, 21, bsNormal, 3},
        {"Setup", 45, 21, bsPressed, 4},
        {"A caption far too wide", 29, 22, bsNormal, 4}, // centred, cut at both sides
        {"5", 29, 10, bsNormal, -2},                     // (10 - 11 - 3) div 2: cut at the top
        {"5", 29, 11, bsNormal, -1},                     // -3 div 2 truncates toward zero
    };
    for (const auto& c : cases) {
        TKeyHost host;
        // Same size and status as the key under test, so the caption is the sole difference
        // between the two snapshots.
        auto* empty = host.Add<TMyBtnNew>(c.W, c.H);
        empty->SetBtnStatus(c.Status);
        auto* key = host.Add<TMyBtnNew>(c.W, c.H);
        key->SetBtnStatus(c.Status);
        key->SetCaption(c.Caption);
        // The font's own colour does not reach the caption.
        key->Font.Color = clRed;
        // Comparing the whole picture also shows that the caption disturbs nothing else on the
        // key.
        const QImage expected = WithText(empty->Snapshot(), key->Font, c.Caption, c.TextTop);
        EXPECT_TRUE(PictureMatches(key->Snapshot(), 0, 0, PictureOf(expected)))
            << c.Caption.toStdString() << " " << c.W << "x" << c.H << " status " << int(c.Status);
    }
}

// The rows and columns that hold black pixels of the caption inside the frame.
QRect InkOf(const QImage& Key)
{
    // Starts as a null rectangle, which a union ignores, so the result is the tight bounds of the
    // pixels found, or an empty rectangle if there are none.
    QRect ink;
    // The outermost pixels are skipped because the frame is black too. The method needs a bevel
    // and face without black, which holds in the three pictures above.
    for (int y = 1; y < Key.height() - 1; ++y)
        for (int x = 1; x < Key.width() - 1; ++x)
            if (QRgbToColor(Key.pixel(x, y)) == clBlack)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(MyBtnNew, DigitFiveSitsInsideItsCellCentredOnTheKey)
{
    // Liberation Serif at 11 pixels has an ascent of 10, as the face it
    // stands in for: a digit's ink starts a few rows below the cell top and
    // ends on the row above the baseline (cell top + 10).
    TKeyHost host;
    auto* b = host.Add<TMyBtnNew>(29, 22);
    b->SetCaption("5");
    // QFontInfo reports the face really in use, not the name asked for. The row numbers below hold
    // for this face, so a failure here explains failures after it.
    EXPECT_EQ(QFontInfo(b->Font.ToQFont()).family(), QStringLiteral("Liberation Serif"));
    const QRect normal = InkOf(b->Snapshot());
    ASSERT_FALSE(normal.isEmpty());
    // QRect::bottom() is the last row inside the rectangle, so the ink ends at row 13 with the
    // baseline at 14.
    EXPECT_EQ(normal.bottom(), 4 + 10 - 1);
    EXPECT_GE(normal.top(), 4 + 1);
    // left + right is twice the centre, which avoids halves; 14 is 29 div 2. A difference of 2
    // therefore allows the ink to sit one pixel off centre.
    EXPECT_LE(std::abs(normal.left() + normal.right() - 2 * 14), 2) << normal.left() << ".." << normal.right();
    // Optional: with the variable set, a picture enlarged eight times is saved for looking at. The
    // outcome of the test does not depend on it.
    if (const char* dir = std::getenv("TONVIK_PICTURE_DIR"))
        b->Snapshot().scaled(29 * 8, 22 * 8).save(QString(dir) + "/mybtnnew-5.png");

    b->SetBtnStatus(bsPressed);
    const QRect pressed = InkOf(b->Snapshot());
    // Equal size as well as a shift of one row: the sunk caption is moved, not cut or redrawn
    // differently.
    EXPECT_EQ(pressed, normal.translated(0, 1));
}

TEST(MyBtnNew, CreationSetsSizeAndFont)
{
    // Made without owner, parent or size, so the values checked are the constructor's own.
    TMyBtnNew b;
    EXPECT_EQ(b.Width(), 53);
    EXPECT_EQ(b.Height(), 18);
    EXPECT_EQ(b.Font.Name, QStringLiteral("Times New Roman Cyr"));
    EXPECT_EQ(b.Font.Height(), -11);
    // Follows from the height: 11 * 72 / 96 = 8.25 points, which gives 8.
    EXPECT_EQ(b.Font.Size(), 8);
    EXPECT_EQ(b.Font.Color, clBlack);
    EXPECT_EQ(b.Font.Style, 0);
    EXPECT_TRUE(b.Caption().isEmpty());
    EXPECT_EQ(b.BtnStatus(), bsNormal);
    EXPECT_TRUE(b.TabStop());

    TMyButton t;
    EXPECT_EQ(t.Width(), 52);
    EXPECT_EQ(t.Height(), 25);
    EXPECT_EQ(t.BtnType(), btStop);
    EXPECT_FALSE(t.AutoSelect());
    EXPECT_EQ(t.GroupIndex(), 0);
    EXPECT_FALSE(t.Tracking());
}

TEST(Buttons, SettersRepaintOnlyOnAChange)
{
    TKeyHost host;
    auto* t = host.Add<TMyButton>(52, 25);
    auto* n = host.Add<TMyBtnNew>(29, 22);
    // Set beforehand so that the "Caption" row has an equal value to assign again.
    n->SetCaption("5");
    const struct {
        const char* Name;
        TCustomButton* Button;
        // Same assigns the value the property already has, Changed a different one. The first
        // three rows share a key, which works because each touches a property of its own.
        std::function<void()> Same, Changed;
    } cases[]{
        {"BtnType", t, [&] { t->SetBtnType(btStop); }, [&] { t->SetBtnType(btEject); }},
        {"BtnStatus", t, [&] { t->SetBtnStatus(bsNormal); }, [&] { t->SetBtnStatus(bsSelected); }},
        {"AutoSelect", t, [&] { t->SetAutoSelect(false); }, [&] { t->SetAutoSelect(true); }},
        {"Caption", n, [&] { n->SetCaption("5"); }, [&] { n->SetCaption("6"); }},
    };
    for (const auto& c : cases) {
        // Paints the key, clearing what creation, the setup or the previous row left pending;
        // without it the EXPECT_FALSE below would fail.
        c.Button->Snapshot();
        c.Same();
        EXPECT_FALSE(c.Button->PaintPending()) << c.Name;
        // Comes after the check on Same, since once a paint is pending nothing can be learnt about
        // an unchanged value.
        c.Changed();
        EXPECT_TRUE(c.Button->PaintPending()) << c.Name;
    }
}

} // namespace
