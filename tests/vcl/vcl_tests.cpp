// The window layer: child order, retained painting, bevels, the mouse
// plumbing that the painted controls rely on, and where forms appear.
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Exercises controls without a program around them: some tests take snapshots or draw on a bare
// image, others show a window and send mouse events through it. TProbe counts its Paint calls and
// logs its mouse handlers in the order they run, while TPaintCounter counts the paint events from
// Qt, so that painting anew can be told from showing a picture that was kept. Tests that need
// events wait until the window is exposed before they go on.
class TProbe : public TControl {
public:
    using TControl::TControl;
    int Paints = 0;
    std::vector<std::string> Log;

protected:
    void Paint() override
    {
        ++Paints;
        // One red pixel is enough to show that a picture came from Paint.
        Canvas()->SetPixel(0, 0, clRed);
    }
    void Click() override { Log.push_back("click"); }
    void DblClick() override { Log.push_back("dblclick"); }
    void MouseDown(TMouseButton, TShiftState Shift, int, int) override
    {
        // ssDouble marks the second press of a double click, which is logged apart as down2.
        Log.push_back(Shift & ssDouble ? "down2" : "down");
    }
    void MouseUp(TMouseButton, TShiftState, int, int) override { Log.push_back("up"); }
};

TEST(Vcl, ChildListGivesWindowlessChildrenFirstInTheOrderAdded)
{
    TPanel panel;
    // The two kinds are added in turn, so that grouping by kind shows: w1, g1, w2, g2 must come
    // out as g1, g2, w1, w2.
    auto* w1 = new TPanel(&panel);
    auto* g1 = new TProbe(&panel);
    auto* w2 = new TPanel(&panel);
    auto* g2 = new TProbe(&panel);
    for (TControl* c : {static_cast<TControl*>(w1), static_cast<TControl*>(g1), static_cast<TControl*>(w2),
                        static_cast<TControl*>(g2)})
        c->SetParent(&panel);
    ASSERT_EQ(panel.ControlCount(), 4);
    EXPECT_EQ(panel.Controls(0), g1);
    EXPECT_EQ(panel.Controls(1), g2);
    EXPECT_EQ(panel.Controls(2), w1);
    EXPECT_EQ(panel.Controls(3), w2);

    // Deleting a child must also take it out of its parent's list, where g2 moves up to index 0.
    delete g1;
    ASSERT_EQ(panel.ControlCount(), 3);
    EXPECT_EQ(panel.Controls(0), g2);
}

TEST(Vcl, DrawingOutsidePaintStaysUntilTheNextRepaintRequest)
{
    TPanel panel;
    auto* probe = new TProbe(&panel);
    probe->SetParent(&panel);
    probe->SetBounds(0, 0, 4, 4);
    // The control has no picture yet, so the first snapshot runs Paint.
    probe->Snapshot();
    EXPECT_EQ(probe->Paints, 1);

    // Drawn from outside Paint, the pixel goes into the kept picture; the next snapshot shows it
    // and Paint does not run again.
    probe->Canvas()->SetPixel(2, 2, clLime);
    EXPECT_EQ(probe->Snapshot().pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(probe->Paints, 1);

    // Invalidate gives up the kept picture: the lime pixel is gone and only what Paint draws comes
    // back.
    probe->Invalidate();
    const QImage after = probe->Snapshot();
    EXPECT_EQ(probe->Paints, 2);
    EXPECT_EQ(qAlpha(after.pixel(2, 2)), 0) << "a windowless control starts each paint transparent";
    EXPECT_EQ(after.pixel(0, 0), qRgb(255, 0, 0));
}

TEST(Vcl, LoweredPanelDrawsShadowOnTopLeftAndHighlightOnBottomRight)
{
    TPanel panel;
    // At 6 x 5 the last column is x = 5 and the last row y = 4. The outer bevel takes the
    // outermost ring and the inner one the ring from (1, 1) to (4, 3), which leaves (2, 2) for the
    // panel's colour.
    panel.SetBounds(0, 0, 6, 5);
    panel.SetBevelOuter(bvLowered);
    panel.SetBevelInner(bvRaised);
    panel.SetColor(clBlack);
    const QImage img = panel.Snapshot();
    const auto at = [&](int x, int y) { return QRgbToColor(img.pixel(x, y)); };
    EXPECT_EQ(at(0, 0), clGray);
    EXPECT_EQ(at(4, 0), clGray);
    EXPECT_EQ(at(5, 0), clWhite) << "the top-right corner belongs to the bottom-right edge";
    EXPECT_EQ(at(0, 4), clWhite) << "the bottom-left corner belongs to the bottom-right edge";
    EXPECT_EQ(at(1, 1), clWhite);
    EXPECT_EQ(at(4, 3), clGray);
    EXPECT_EQ(at(2, 2), clBlack);
}

TEST(Vcl, LineLeavesOutItsEndPoint)
{
    QImage surface(5, 5, QImage::Format_ARGB32);
    surface.fill(Qt::black);
    TCanvas canvas(&surface);
    canvas.Pen.Color = clSilver;
    canvas.MoveTo(0, 0);
    // The end point (5, 5) lies just outside the surface, so the line still covers the whole
    // diagonal from (0, 0) to (4, 4).
    canvas.LineTo(5, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QRgbToColor(surface.pixel(i, i)), clSilver) << i;
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    // Wipes the lines drawn so far, so the last two checks see only the line drawn next: x = 0 to
    // 2 in silver, x = 3 untouched.
    surface.fill(Qt::black);
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    EXPECT_EQ(QRgbToColor(surface.pixel(2, 0)), clSilver);
    EXPECT_EQ(QRgbToColor(surface.pixel(3, 0)), clBlack);
}

TEST(Vcl, DoubleClickIsOneClickThenTheDoubleClick)
{
    TPanel panel;
    panel.SetBounds(0, 0, 50, 50);
    auto* probe = new TProbe(&panel);
    probe->SetParent(&panel);
    probe->SetBounds(10, 10, 20, 20);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Through the window, as the desktop delivers it, not straight to the widget.
    QTest::mouseDClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    // Click comes before its own "up", and the second press gives DblClick in place of another
    // Click, ahead of the "down2" for the same press.
    const std::vector<std::string> expected{"down", "click", "up", "dblclick", "down2", "up"};
    EXPECT_EQ(probe->Log, expected);
}

// Counts the paint events Qt delivers.
class TPaintCounter : public TControl {
public:
    using TControl::TControl;
    int Events = 0;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        ++Events;
        // The base class does the real painting and keeps PaintCount; without this call the test
        // would count events for a control that never paints.
        TControl::paintEvent(Event);
    }
};

TEST(Vcl, AnIdleWindowStopsPainting)
{
    TPanel panel;
    panel.SetBounds(0, 0, 40, 40);
    auto* child = new TPaintCounter(&panel);
    child->SetParent(&panel);
    child->SetBounds(5, 5, 20, 20);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Lets the events that follow showing the window run out before the count is taken as settled.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const int settled = child->Events;
    EXPECT_GE(settled, 1);
    // A paint that asked for another update would come back on every turn of
    // the event loop.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(child->Events, settled);
    // However many events Qt sent, Paint ran once; the others were served from the kept picture.
    EXPECT_EQ(child->PaintCount(), 1);

    child->Invalidate();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(child->PaintCount(), 2);
    // One request may bring up to two events from Qt, but just one more run of Paint.
    EXPECT_LE(child->Events, settled + 2);
}

TEST(Vcl, ParentColorFollowsTheParentUntilColorIsWritten)
{
    TPanel parent;
    parent.SetColor(clSilver);
    auto* child = new TProbe(&parent);
    child->SetParent(&parent);
    EXPECT_EQ(child->Color(), clSilver);
    parent.SetColor(clNavy);
    EXPECT_EQ(child->Color(), clNavy);
    // Writing the colour ends the tie to the parent, so the change to gray below no longer reaches
    // the child.
    child->SetColor(clRed);
    EXPECT_FALSE(child->ParentColor());
    parent.SetColor(clGray);
    EXPECT_EQ(child->Color(), clRed);
}

} // namespace

namespace {

TEST(Vcl, AnErrorInAClickHandlerIsReportedAndTheLoopGoesOn)
{
    QString reported;
    // The handler holds a reference to the local string, so it is taken out again at the end of
    // the test, before the string goes away.
    SetExceptionHandler([&](const QString& Message) { reported = Message; });
    TPanel panel;
    panel.SetBounds(0, 0, 40, 40);
    auto* probe = new TPaintBox(&panel);
    probe->SetParent(&panel);
    probe->SetBounds(0, 0, 20, 20);
    probe->OnClick = [](TObject*) { throw std::runtime_error("handler failed"); };
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The exception has to be caught between the control and Qt's event delivery; if it came
    // through here, the checks below would not be reached.
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(reported, QStringLiteral("handler failed"));
    SetExceptionHandler(nullptr);
}

} // namespace

namespace {

TEST(Forms, PlaceWhollyInsideMovesJustEnough)
{
    // The area ends at x = 640 and y = 24 + 488 = 512. The 544 x 211 window therefore moves to 640
    // - 544 = 96 and 512 - 211 = 301. For a window too large to fit, the left and top edges win:
    // 640 - 700 = -60 becomes 0, and 512 - 600 = -88 becomes 24.
    const QRect area(0, 24, 640, 488); // a 640 x 512 screen under a 24-pixel panel
    const struct {
        const char* Name;
        QRect Window;
        QPoint Expected;
    } rows[]{
        {"fits", {340, 200, 200, 100}, {340, 200}},
        {"touches the corner", {440, 412, 200, 100}, {440, 412}},
        {"off to the right and below", {340, 442, 544, 211}, {96, 301}},
        {"off to the left", {-30, 100, 200, 100}, {0, 100}},
        {"under the panel", {100, 5, 200, 100}, {100, 24}},
        {"wider than the area keeps its left edge", {50, 50, 700, 100}, {0, 50}},
        {"taller than the area keeps its caption", {50, 50, 200, 600}, {50, 24}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PlaceWhollyInside(row.Window, area), row.Expected) << row.Name;
}

TEST(Forms, FirstShowBringsTheWindowWhollyOntoTheScreenLaterShowsDoNot)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Positions are relative to the real screen's free area, so the test does not depend on its
    // size. bottomRight() of a QRect lies one pixel inside its width and height, so the expected
    // corner is worked out from width() and height().
    const struct {
        const char* Name;
        QPoint At;
        QPoint Expected;
    } rows[]{
        {"fits", area.topLeft() + QPoint(10, 20), area.topLeft() + QPoint(10, 20)},
        {"off the bottom right", area.bottomRight() - QPoint(50, 40),
         area.topLeft() + QPoint(area.width() - 200, area.height() - 100)},
        {"off the top left", area.topLeft() - QPoint(30, 30), area.topLeft()},
    };
    for (const auto& row : rows) {
        TForm form;
        // Without a border there is no frame to shift the contents from the position asked for.
        form.SetBorderStyle(bsNone);
        form.SetBounds(row.At.x(), row.At.y(), 200, 100);
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << row.Name;
        EXPECT_EQ(form.ScreenPosition(), row.Expected) << row.Name;
        EXPECT_EQ(QPoint(form.Left(), form.Top()), row.Expected) << row.Name;

        // Put partly off the screen by the user, it stays there when shown again.
        const QPoint off = area.topLeft() + QPoint(area.width() - 50, 10);
        form.SetBounds(off.x(), off.y(), 200, 100);
        form.Hide();
        form.Show();
        EXPECT_EQ(form.ScreenPosition(), off) << row.Name;
    }
}

TEST(Forms, LeftAndTopFollowAMoveMadeOutsideTheProgram)
{
    TForm form;
    form.SetBorderStyle(bsNone);
    form.SetBounds(40, 50, 200, 100);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window manager moves the window itself, as Alt+drag does.
    form.windowHandle()->setPosition(70, 80);
    // The move comes back as an event, so the test runs the event loop until Left and Top have
    // caught up, for 20 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QPoint(form.Left(), form.Top()) == QPoint(70, 80); }, 20000));
    // A change of size leaves it there.
    form.SetHeight(60);
    EXPECT_EQ(form.ScreenPosition(), QPoint(70, 80));
    EXPECT_EQ(form.Height(), 60);
}

} // namespace

namespace {

TEST(SpeedButton, EveryPressClicksAlsoTheSecondOfADoubleClick)
{
    // Two keys in one place, each hiding itself and showing the other, as
    // the view keys do: two quick clicks switch there and back.
    TPanel panel;
    panel.SetBounds(0, 0, 60, 40);
    auto* first = new TSpeedButton(&panel);
    auto* second = new TSpeedButton(&panel);
    int clicks[2] = {0, 0};
    // Both buttons share the same bounds, so the second press lands on whichever one the first
    // click has shown.
    for (TSpeedButton* b : {first, second}) {
        b->SetParent(&panel);
        b->SetBounds(10, 10, 22, 22);
    }
    second->SetVisible(false);
    first->OnClick = [&](TObject*) { ++clicks[0]; first->SetVisible(false); second->SetVisible(true); };
    second->OnClick = [&](TObject*) { ++clicks[1]; second->SetVisible(false); first->SetVisible(true); };
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The second button gets its first press as the second half of a double click, and must count
    // it as a click all the same.
    QTest::mouseDClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(clicks[0], 1);
    EXPECT_EQ(clicks[1], 1);
    EXPECT_TRUE(first->Visible());
    // Each button was hidden inside its own click, and neither may be left looking pressed.
    EXPECT_FALSE(first->Down());
    EXPECT_FALSE(second->Down());
}

} // namespace
