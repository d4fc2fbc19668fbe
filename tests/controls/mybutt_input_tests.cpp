// Behaviour of the button base: pressing and tracking with the mouse through
// the window, Space and Enter, radio groups, AutoSelect and key events.
#include "controls/Mybutt.h"
#include "platform/vcl/extctrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A shown, active window with buttons on it, and a log of their events.
class ButtonWindow : public ::testing::Test {
protected:
    TPanel Panel;
    // One line for each event in the order of arrival, such as "b20 down 0 0 7,9": name, mouse
    // button, shift set and the position in the button's own coordinates.
    std::vector<std::string> Log;

    void SetUp() override { Panel.SetBounds(0, 0, 300, 120); }

    // Builds a button of type T at the given place and hooks its mouse events to the log. The name
    // comes from Left alone, so buttons in one test need different Left values to be told apart.
    // Without a Parent the button goes onto the main panel; the position always counts from the
    // parent.
    template <class T = TMyButton> T* Add(int Left, int Top, TWinControl* Parent = nullptr)
    {
        auto* b = new T(&Panel);
        b->SetParent(Parent ? Parent : &Panel);
        b->SetLeft(Left);
        b->SetTop(Top);
        const std::string name = "b" + std::to_string(Left);
        b->OnClick = [this, name](TObject*) { Log.push_back(name + " click"); };
        b->OnMouseDown = [this, name](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
            Log.push_back(name + " down " + std::to_string(Button) + " " + std::to_string(Shift) + " " +
                          std::to_string(X) + "," + std::to_string(Y));
        };
        b->OnMouseUp = [this, name](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
            Log.push_back(name + " up " + std::to_string(Button) + " " + std::to_string(Shift) + " " +
                          std::to_string(X) + "," + std::to_string(Y));
        };
        return b;
    }

    // Call this after adding the buttons and before using Window(), as a widget has a window
    // handle only once its native window exists. The ASSERT requires a function returning void,
    // and the wait is needed because activation arrives asynchronously from the desktop.
    void ShowWindow()
    {
        Panel.show();
        Panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Panel));
    }

    QWindow* Window() { return Panel.windowHandle(); }
    // A point given in the button's own coordinates, in the window's.
    QPoint At(TControl* B, int X, int Y) { return B->mapTo(&Panel, QPoint(X, Y)); }

    // Counts log lines containing " click". Down and up lines are not counted, and a test that
    // replaces OnClick must keep that text in its lines if it wants them counted.
    int Clicks() const
    {
        int n = 0;
        for (const std::string& line : Log)
            n += line.find(" click") != std::string::npos;
        return n;
    }
};

// A press saves the status and starts tracking; moves switch between bsPressed inside and
// bsSelected outside; the release either clicks or puts the saved status back. All cases run on
// one button, from the window's own mouse events.
TEST_F(ButtonWindow, PressTrackAndReleaseWithTheMouse)
{
    struct TMove {
        int X, Y;
        TMyBtnStatus While; // the status after this move
    };
    // Before and AutoSelect are set up first, Moves are then walked one by one, and Release ends
    // the press. After is bsSelected for a click with AutoSelect, bsNormal for a click without it,
    // and the same as Before when the release falls outside. The edge cases fix the clickable
    // area: (50, 23) is still inside, while x = 51 and y = 24 are outside.
    const struct {
        const char* Name;
        TMyBtnStatus Before;
        bool AutoSelect;
        std::vector<TMove> Moves;
        QPoint Release;
        int Clicks;
        TMyBtnStatus After;
    } cases[]{
        {"release inside", bsNormal, false, {{20, 10, bsPressed}}, {20, 10}, 1, bsNormal},
        {"release inside, AutoSelect", bsNormal, true, {}, {20, 10}, 1, bsSelected},
        {"selected, release inside", bsSelected, false, {}, {5, 5}, 1, bsNormal},
        {"drag out", bsNormal, true, {{60, 10, bsSelected}}, {60, 10}, 0, bsNormal},
        {"drag out of a selected button", bsSelected, false, {{10, -5, bsSelected}}, {10, -5}, 0, bsSelected},
        {"out and back in", bsNormal, false, {{60, 10, bsSelected}, {10, 10, bsPressed}}, {10, 10}, 1, bsNormal},
        {"last column is outside", bsNormal, false, {{51, 10, bsSelected}}, {51, 10}, 0, bsNormal},
        {"last row is outside", bsNormal, false, {{10, 24, bsSelected}}, {10, 24}, 0, bsNormal},
        {"one pixel inside", bsNormal, false, {{50, 23, bsPressed}}, {50, 23}, 1, bsNormal},
    };
    auto* b = Add(20, 20);
    ShowWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Status and AutoSelect are written for every case because the button is reused and the
        // case before may have left it selected.
        b->SetBtnStatus(c.Before);
        b->SetAutoSelect(c.AutoSelect);
        Log.clear();
        QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, At(b, 10, 10));
        EXPECT_EQ(b->BtnStatus(), bsPressed);
        EXPECT_TRUE(b->Tracking());
        // The saved status is what a release outside returns to, so it must hold the status from
        // before the press and not bsPressed.
        EXPECT_EQ(b->SavedStatus(), c.Before);
        for (const TMove& m : c.Moves) {
            QTest::mouseMove(Window(), At(b, m.X, m.Y));
            // Outside, the button shows bsSelected even if it was bsNormal before the press; that
            // is only the look during the drag, not a selection.
            EXPECT_EQ(b->BtnStatus(), m.While) << m.X << "," << m.Y;
        }
        QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, At(b, c.Release.x(), c.Release.y()));
        EXPECT_EQ(Clicks(), c.Clicks);
        EXPECT_EQ(b->BtnStatus(), c.After);
        EXPECT_FALSE(b->Tracking());
    }
}

TEST_F(ButtonWindow, MouseEventsCarryTheLeftButtonAndAnEmptyShiftSet)
{
    auto* b = Add(20, 20);
    ShowWindow();
    // Shift and Ctrl are held, yet both events below report the shift set as 0. The first 0 in
    // each line is the left button.
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, At(b, 7, 9));
    // The click comes between down and up: the release raises OnClick first and OnMouseUp after
    // it.
    const std::vector<std::string> expected{"b20 down 0 0 7,9", "b20 click", "b20 up 0 0 7,9"};
    EXPECT_EQ(Log, expected);
    EXPECT_TRUE(b->Focused()) << "a press takes the keyboard focus";
}

TEST_F(ButtonWindow, OtherMouseButtonsAreNotPresses)
{
    auto* b = Add(20, 20);
    // With AutoSelect on, a press wrongly taken as a click would leave the button selected, so the
    // status check below would notice it.
    b->SetAutoSelect(true);
    ShowWindow();
    QTest::mouseClick(Window(), Qt::RightButton, Qt::NoModifier, At(b, 7, 9));
    QTest::mouseClick(Window(), Qt::MiddleButton, Qt::NoModifier, At(b, 7, 9));
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(b->BtnStatus(), bsNormal);
    EXPECT_FALSE(b->Tracking());
}

TEST_F(ButtonWindow, DoubleClickClicksOnceAndRestoresTheFirstPressStatus)
{
    // The second press arrives as a double click, which the button leaves to
    // the ordinary handling; the release after it finds the status not
    // pressed and gives back the status from before the first press.
    auto* b = Add(20, 20);
    // AutoSelect makes the two statuses differ: the first click selects the button, and the second
    // release then returns it to bsNormal, the status saved at the first press.
    b->SetAutoSelect(true);
    ShowWindow();
    QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, At(b, 10, 10));
    // The second half of the double click leaves a lone "up", with no down and no click before it.
    const std::vector<std::string> expected{"b20 down 0 0 10,10", "b20 click", "b20 up 0 0 10,10",
                                            "b20 up 0 0 10,10"};
    EXPECT_EQ(Log, expected);
    EXPECT_EQ(b->BtnStatus(), bsNormal);
}

TEST_F(ButtonWindow, WithDoublePressADoubleClickClicksTwice)
{
    auto* b = Add(20, 20);
    // With DoublePress the second press is handled like the first, so the whole sequence of down,
    // click and up appears twice.
    b->SetDoublePress(true);
    ShowWindow();
    QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, At(b, 10, 10));
    const std::vector<std::string> expected{"b20 down 0 0 10,10", "b20 click", "b20 up 0 0 10,10",
                                            "b20 down 0 0 10,10", "b20 click", "b20 up 0 0 10,10"};
    EXPECT_EQ(Log, expected);
    EXPECT_EQ(b->BtnStatus(), bsNormal);
}

// A click with AutoSelect selects the button and sets the others of the same GroupIndex under the
// same parent to bsNormal. The test puts one button in another group and one under another parent
// to show both limits.
TEST_F(ButtonWindow, AutoSelectButtonsOfOneGroupAreARadioPair)
{
    auto* play = Add(10, 10);
    auto* stop = Add(70, 10);
    auto* other = Add(130, 10); // group 2, selected, untouched
    auto* inner = new TPanel(&Panel);
    inner->SetParent(&Panel);
    inner->SetBounds(10, 50, 200, 40);
    auto* elsewhere = Add(0, 5, inner); // group 1 under another parent
    // The group is written while the buttons are still unselected, because writing GroupIndex on a
    // selected button clears others in the group. The statuses follow afterwards.
    for (TMyButton* b : {play, stop, elsewhere}) {
        b->SetAutoSelect(true);
        b->SetGroupIndex(1);
    }
    other->SetGroupIndex(2);
    other->SetBtnStatus(bsSelected);
    elsewhere->SetBtnStatus(bsSelected);
    stop->SetBtnStatus(bsSelected);
    // The click comes after the group has changed.
    stop->OnClick = [&](TObject*) { Log.push_back(std::string("stop click, play ") + char('0' + play->BtnStatus())); };
    // Logs the partner's status as a digit, where 0 is bsNormal. The handler reads it during the
    // click, so the entry proves that the partner was cleared before OnClick ran.
    play->OnClick = [&](TObject*) { Log.push_back(std::string("play click, stop ") + char('0' + stop->BtnStatus())); };
    ShowWindow();

    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, At(play, 10, 10));
    EXPECT_EQ(play->BtnStatus(), bsSelected);
    EXPECT_EQ(stop->BtnStatus(), bsNormal);
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, At(stop, 10, 10));
    EXPECT_EQ(play->BtnStatus(), bsNormal);
    EXPECT_EQ(stop->BtnStatus(), bsSelected);
    // Clicking the lit one again keeps it lit.
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, At(stop, 10, 10));
    EXPECT_EQ(stop->BtnStatus(), bsSelected);

    // Same GroupIndex but a different parent, so three clicks in the group have left it selected.
    EXPECT_EQ(elsewhere->BtnStatus(), bsSelected);
    EXPECT_EQ(other->BtnStatus(), bsSelected);
    const std::vector<std::string> clicks{"play click, stop 0", "stop click, play 0", "stop click, play 0"};
    std::vector<std::string> got;
    // Only the two replaced handlers write "click," with a comma. The down and up lines from Add
    // are still in the log and are left out here.
    for (const std::string& line : Log)
        if (line.find("click,") != std::string::npos)
            got.push_back(line);
    EXPECT_EQ(got, clicks);
}

// Neither button is given a group or AutoSelect, so a's click ends in bsNormal and b's selection
// is left alone although both share a parent.
TEST_F(ButtonWindow, WithoutGroupOrAutoSelectAClickChangesNothingElse)
{
    auto* a = Add(10, 10);
    auto* b = Add(70, 10);
    b->SetBtnStatus(bsSelected);
    ShowWindow();
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, At(a, 10, 10));
    EXPECT_EQ(a->BtnStatus(), bsNormal);
    EXPECT_EQ(b->BtnStatus(), bsSelected);
    EXPECT_EQ(Clicks(), 1);
}

// The radio behaviour on a click crosses the two button classes: a TMyBtnNew clears a TMyButton
// and the other way round. This differs from writing GroupIndex, which the next test shows to
// clear only the TMyButton kind.
TEST(ButtonGroups, CaptionAndTransportButtonsShareAGroupOnClick)
{
    TPanel panel;
    auto* transport = new TMyButton(&panel);
    transport->SetParent(&panel);
    auto* key = new TMyBtnNew(&panel);
    key->SetParent(&panel);
    transport->SetGroupIndex(3);
    key->SetGroupIndex(3);
    key->SetAutoSelect(true);
    transport->SetBtnStatus(bsSelected);

    // WMKeyDown and WMKeyUp take the key by reference, so a variable is needed here.
    uint16_t space = VK_SPACE;
    key->WMKeyDown(space, 0);
    key->WMKeyUp(space, 0);
    EXPECT_EQ(key->BtnStatus(), bsSelected);
    EXPECT_EQ(transport->BtnStatus(), bsNormal);

    // The transport button has not been given AutoSelect, yet its click clears the caption button:
    // the clicked button clears its group whether or not it selects itself.
    transport->WMMouseDown(mbLeft, 0, 5, 5);
    transport->WMMouseUp(mbLeft, 0, 5, 5);
    EXPECT_EQ(key->BtnStatus(), bsNormal);
}

TEST(ButtonGroups, WritingGroupIndexOfASelectedButtonClearsOnlyTransportButtons)
{
    TPanel panel;
    // Writes the group before the status, so setting up a selected button clears nobody. The other
    // order would already trigger the effect under test.
    auto add = [&](auto* b, int group, TMyBtnStatus status) {
        b->SetParent(&panel);
        b->SetGroupIndex(group);
        b->SetBtnStatus(status);
        return b;
    };
    auto* t1 = add(new TMyButton(&panel), 1, bsSelected);
    auto* n1 = add(new TMyBtnNew(&panel), 1, bsSelected);
    auto* t2 = add(new TMyButton(&panel), 2, bsSelected);
    // Selected while in group 0, so the next line is a selected button entering group 1, which
    // already has two selected members.
    auto* joining = add(new TMyButton(&panel), 0, bsSelected);
    joining->SetGroupIndex(1);
    EXPECT_EQ(joining->BtnStatus(), bsSelected);
    EXPECT_EQ(t1->BtnStatus(), bsNormal);
    // The TMyBtnNew in group 1 stays selected next to the newcomer, so after such a write a group
    // can have two selected buttons until one of them is clicked.
    EXPECT_EQ(n1->BtnStatus(), bsSelected);
    EXPECT_EQ(t2->BtnStatus(), bsSelected);

    // An unselected button that joins changes nobody.
    auto* quiet = add(new TMyButton(&panel), 0, bsNormal);
    quiet->SetGroupIndex(1);
    EXPECT_EQ(joining->BtnStatus(), bsSelected);

    // A selected caption button joining clears the transport buttons too.
    auto* n2 = add(new TMyBtnNew(&panel), 0, bsSelected);
    // A TMyBtnNew entering the group has the same effect: it clears the selected TMyButton and
    // keeps its own status.
    n2->SetGroupIndex(1);
    EXPECT_EQ(joining->BtnStatus(), bsNormal);
    EXPECT_EQ(n2->BtnStatus(), bsSelected);

    // Without a parent there is no group to walk.
    TMyButton lone;
    lone.SetBtnStatus(bsSelected);
    // With no parent there are no siblings to visit; the index is stored and the status stays as
    // it was.
    lone.SetGroupIndex(4);
    EXPECT_EQ(lone.BtnStatus(), bsSelected);
    EXPECT_EQ(lone.GroupIndex(), 4);
}

TEST(ButtonGroups, AStoredLayoutKeepsTheLastSelectedTransportButtonOfAGroup)
{
    // A stored layout applies BtnStatus before GroupIndex, button by button.
    TPanel panel;
    std::vector<TMyButton*> buttons;
    // Each button is selected before it enters group 1 and clears the ones already there: the
    // second clears the first and the third clears the second, which leaves only the last one
    // selected.
    for (int i = 0; i < 3; ++i) {
        auto* b = new TMyButton(&panel);
        b->SetParent(&panel);
        b->SetBtnStatus(bsSelected);
        b->SetGroupIndex(1);
        buttons.push_back(b);
    }
    EXPECT_EQ(buttons[0]->BtnStatus(), bsNormal);
    EXPECT_EQ(buttons[1]->BtnStatus(), bsNormal);
    EXPECT_EQ(buttons[2]->BtnStatus(), bsSelected);
}

// ---- Keys ------------------------------------------------------------------

struct TKeyProbe {
    // Two buttons in one group, with the partner selected, driven by direct calls to the key
    // methods. No window or keyboard focus is needed.
    TPanel Panel;
    TMyButton* Button;
    TMyButton* Partner;
    std::vector<std::string> Log;

    TKeyProbe()
    {
        Button = new TMyButton(&Panel);
        Button->SetParent(&Panel);
        Partner = new TMyButton(&Panel);
        Partner->SetParent(&Panel);
        for (TMyButton* b : {Button, Partner})
            b->SetGroupIndex(1);
        // Has to come after the group is written, or it would take part in the clearing done by
        // GroupIndex.
        Partner->SetBtnStatus(bsSelected);
        // Logs the button's own status and then the partner's as digits. "click 10" means that the
        // button is selected and the partner has been cleared by the time OnClick runs.
        Button->OnClick = [this](TObject*) {
            Log.push_back(std::string("click ") + char('0' + Button->BtnStatus()) + char('0' + Partner->BtnStatus()));
        };
        Button->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) { Log.push_back("keydown " + std::to_string(Key)); };
        Button->OnKeyUp = [this](TObject*, uint16_t& Key, TShiftState) { Log.push_back("keyup " + std::to_string(Key)); };
    }
    // The key is passed by value here and handed on by reference, so a change made by a handler
    // stays inside this call.
    void Down(uint16_t Key) { Button->WMKeyDown(Key, 0); }
    void Up(uint16_t Key) { Button->WMKeyUp(Key, 0); }
};

TEST(ButtonKeys, HeldSpaceShowsThePressOnceAndClicksOnRelease)
{
    for (bool autoSelect : {false, true}) {
        TKeyProbe p;
        p.Button->SetAutoSelect(autoSelect);
        // Starting from bsSelected makes a repeat visible: if the second key-down started a new
        // press, it would save bsPressed in place of bsSelected.
        p.Button->SetBtnStatus(bsSelected);
        for (int i = 0; i < 3; ++i)
            p.Down(VK_SPACE);
        EXPECT_EQ(p.Button->BtnStatus(), bsPressed);
        EXPECT_TRUE(p.Button->Tracking());
        EXPECT_EQ(p.Button->SavedStatus(), bsSelected) << "the repeats do not restart the press";
        p.Up(VK_SPACE);
        EXPECT_FALSE(p.Button->Tracking());
        // Without AutoSelect the click ends in bsNormal and the log shows 00, which also tells
        // that the partner was cleared although the button did not select itself.
        const std::string click = autoSelect ? "click 10" : "click 00";
        // The handler hears all three key-downs even though only the first starts a press, and the
        // click comes before the key-up event.
        const std::vector<std::string> expected{"keydown 32", "keydown 32", "keydown 32", click, "keyup 32"};
        EXPECT_EQ(p.Log, expected);
    }
}

// Enter draws the pressed picture at once but keeps no pressed status, unlike Space. Every
// key-down flashes again, and the click waits for the key-up.
TEST(ButtonKeys, EnterFlashesThePressOnEveryKeyDownAndClicksOnceOnKeyUp)
{
    TKeyProbe p;
    p.Button->SetAutoSelect(true);
    p.Button->Snapshot();
    const int paints = p.Button->PaintCount();
    for (int i = 0; i < 3; ++i) {
        p.Down(VK_RETURN);
        // The pressed picture went onto the surface at once: the gray top
        // bevel and the lime square one row lower.
        EXPECT_EQ(p.Button->Canvas()->Pixel(10, 1), clGray);
        EXPECT_EQ(p.Button->Canvas()->Pixel(20, 8), clLime);
        // Status and surface differ on purpose at this point: the pixels show the pressed picture
        // while BtnStatus is already bsNormal, and the pending paint will bring back the normal
        // look.
        EXPECT_EQ(p.Button->BtnStatus(), bsNormal);
        EXPECT_TRUE(p.Button->PaintPending());
        EXPECT_EQ(p.Button->SavedStatus(), bsNormal);
    }
    // One paint for each of the three flashes. The requested repaints are not carried out in the
    // loop, as nothing there takes a snapshot.
    EXPECT_EQ(p.Button->PaintCount(), paints + 3);
    EXPECT_EQ(p.Partner->BtnStatus(), bsSelected) << "the group changes on the key-up";
    p.Up(VK_RETURN);
    EXPECT_EQ(p.Button->BtnStatus(), bsSelected);
    const std::vector<std::string> expected{"keydown 13", "keydown 13", "keydown 13", "click 10", "keyup 13"};
    EXPECT_EQ(p.Log, expected);
}

TEST(ButtonKeys, AKeyUpWithoutItsKeyDownChangesNothing)
{
    // A key-down that went elsewhere (a message box closed by it) or a focus
    // lost while the key was held leaves the key-up nothing to release; the
    // key-up handler still hears it.
    const struct {
        const char* Name;
        uint16_t Key;
        // The two flags give three situations for each key: a complete press, a key-up alone, and
        // a press interrupted by losing the focus. Only the first may click.
        bool KeyDownFirst;
        bool FocusLostBetween;
    } cases[]{
        {"Space down then up", VK_SPACE, true, false},
        {"Space up alone", VK_SPACE, false, false},
        {"Space, focus lost while held", VK_SPACE, true, true},
        {"Enter down then up", VK_RETURN, true, false},
        {"Enter up alone", VK_RETURN, false, false},
        {"Enter, focus lost while held", VK_RETURN, true, true},
    };
    for (const auto& c : cases) {
        TKeyProbe p;
        p.Button->SetAutoSelect(true);
        if (c.KeyDownFirst)
            p.Down(c.Key);
        if (c.FocusLostBetween)
            p.Button->WMKillFocus();
        // Read after the focus loss, so the check below asks only whether the key-up changes
        // anything and does not depend on the status the interrupted press has left.
        const TMyBtnStatus before = p.Button->BtnStatus();
        const bool tracking = p.Button->Tracking();
        // Drops the key-down entries, so the expected log holds only what the key-up causes.
        p.Log.clear();
        p.Up(c.Key);
        const std::string keyUp = "keyup " + std::to_string(c.Key);
        if (c.KeyDownFirst && !c.FocusLostBetween) {
            EXPECT_EQ(p.Log, std::vector<std::string>({"click 10", keyUp})) << c.Name;
            EXPECT_EQ(p.Button->BtnStatus(), bsSelected) << c.Name;
            EXPECT_EQ(p.Partner->BtnStatus(), bsNormal) << c.Name;
            EXPECT_FALSE(p.Button->Tracking()) << c.Name;
        } else {
            // No click, only the key-up event. The partner staying selected confirms that the
            // group was not touched either.
            EXPECT_EQ(p.Log, std::vector<std::string>({keyUp})) << c.Name;
            EXPECT_EQ(p.Button->BtnStatus(), before) << c.Name;
            EXPECT_EQ(p.Partner->BtnStatus(), bsSelected) << c.Name;
            EXPECT_EQ(p.Button->Tracking(), tracking) << c.Name;
        }
    }
}

TEST(ButtonKeys, OtherKeysReachTheHandlersWhichMayChangeTheKey)
{
    TKeyProbe p;
    // The handler receives the key by reference, and its change reaches the caller's variable,
    // which reads 'Z' after the call.
    p.Button->OnKeyDown = [](TObject*, uint16_t& Key, TShiftState) { Key = 'Z'; };
    uint16_t key = 'A';
    p.Button->WMKeyDown(key, 0);
    EXPECT_EQ(key, 'Z');
    EXPECT_EQ(p.Button->BtnStatus(), bsNormal);
    EXPECT_FALSE(p.Button->Tracking());

    // A handler that turns Space into another key still finds the press made.
    p.Button->OnKeyDown = [](TObject*, uint16_t& Key, TShiftState) { Key = 0; };
    key = VK_SPACE;
    p.Button->WMKeyDown(key, 0);
    EXPECT_EQ(key, 0);
    // The press went ahead although the handler set the key to 0, so a handler cannot cancel the
    // press by changing the key.
    EXPECT_EQ(p.Button->BtnStatus(), bsPressed);
}

TEST(ButtonKeys, ShiftStateIsTheLiveOneNotTheMessages)
{
    TKeyProbe p;
    std::vector<TShiftState> seen;
    p.Button->OnKeyDown = [&](TObject*, uint16_t&, TShiftState Shift) { seen.push_back(Shift); };
    p.Button->OnKeyUp = [&](TObject*, uint16_t&, TShiftState Shift) { seen.push_back(Shift); };
    uint16_t key = 'A';
    // The shift sets passed here are deliberately unlike each other and are both ignored; the
    // handlers get the result of KeyboardShiftState instead.
    p.Button->WMKeyDown(key, ssCtrl | ssShift);
    p.Button->WMKeyUp(key, ssAlt);
    // Compares with the keyboard's state at this moment rather than with 0, so the test also holds
    // if a modifier key happens to be down.
    const std::vector<TShiftState> live(2, KeyboardShiftState());
    EXPECT_EQ(seen, live);
}

TEST(ButtonKeys, ExceptionsInKeyHandlingAreDroppedWhereTheyArise)
{
    TKeyProbe p;
    p.Button->SetAutoSelect(true);
    p.Button->OnClick = [](TObject*) { throw std::runtime_error("handler failed"); };
    p.Down(VK_SPACE);
    // The exception from OnClick ends inside WMKeyUp. What ran before it stays done and what would
    // have followed is skipped, as the next three checks show.
    EXPECT_NO_THROW(p.Up(VK_SPACE));
    // The release had come as far as the click: the status is set, the
    // key-up handler was not reached.
    EXPECT_EQ(p.Button->BtnStatus(), bsSelected);
    EXPECT_EQ(p.Partner->BtnStatus(), bsNormal);
    // No "keyup 32", because the exception left the release before its event, and no click line,
    // because the throwing handler has replaced the logging one.
    EXPECT_EQ(p.Log, std::vector<std::string>({"keydown 32"}));

    // An int is not derived from std::exception, so passing this requires a handler that catches
    // every type.
    p.Button->OnKeyDown = [](TObject*, uint16_t&, TShiftState) { throw 42; };
    EXPECT_NO_THROW(p.Down(VK_RETURN));
    // OnClick still throws the runtime_error, so the Enter release is covered as well if it gets
    // as far as the click.
    EXPECT_NO_THROW(p.Up(VK_RETURN));

    // The mouse handling catches nothing.
    EXPECT_THROW(
        {
            p.Button->WMMouseDown(mbLeft, 0, 5, 5);
            p.Button->WMMouseUp(mbLeft, 0, 5, 5);
        },
        std::runtime_error);
}

TEST_F(ButtonWindow, KeysFromTheKeyboardOfAFocusedButton)
{
    auto* b = Add(20, 20);
    ShowWindow();
    // The first button of a window may take the focus when the window is
    // activated; start from the panel.
    Panel.setFocus();
    // Clears the pending paint after the focus has been moved away, so the request checked below
    // comes from gaining the focus.
    b->Snapshot();
    b->SetFocus();
    ASSERT_TRUE(b->Focused());
    EXPECT_TRUE(b->PaintPending()) << "gaining the focus repaints for the frame";

    QTest::keyClick(Window(), Qt::Key_Space);
    EXPECT_EQ(Clicks(), 1);

    // A held Enter: one key-down and its repeats, then one key-up.
    QTest::simulateEvent(b, true, Qt::Key_Return, Qt::NoModifier, "\r", false);
    // The last argument marks an automatic repeat. Repeated presses and the repeated release
    // between them must not click, so the count stays at 1 until the real release below.
    QTest::simulateEvent(b, true, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QTest::simulateEvent(b, false, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QTest::simulateEvent(b, true, Qt::Key_Return, Qt::NoModifier, "\r", true);
    EXPECT_EQ(Clicks(), 1);
    // The only release without the repeat flag, and the one that clicks.
    QTest::simulateEvent(b, false, Qt::Key_Return, Qt::NoModifier, "\r", false);
    EXPECT_EQ(Clicks(), 2);

    // The key events see the Shift key held down now, whatever the message says.
    TShiftState last = 0xFFFF;
    b->OnKeyDown = [&](TObject*, uint16_t&, TShiftState Shift) { last = Shift; };
    // Presses Shift for the whole application, so the direct call below, which passes an empty
    // shift set, must still report ssShift. After the release the reverse is tried: the call
    // passes ssShift and the handler sees 0.
    QTest::keyPress(Window(), Qt::Key_Shift, Qt::ShiftModifier);
    uint16_t key = 'A';
    b->WMKeyDown(key, 0);
    EXPECT_EQ(last, ssShift);
    QTest::keyRelease(Window(), Qt::Key_Shift, Qt::NoModifier);
    b->WMKeyDown(key, ssShift);
    EXPECT_EQ(last, 0);

    // Paints the focus frame now, so that the pending paint after the panel takes the focus can
    // come only from losing it.
    b->Snapshot();
    Panel.setFocus();
    EXPECT_TRUE(b->PaintPending()) << "losing the focus repaints without the frame";
}

// Sends each key as a Qt event to the focused button and compares the code both handlers receive.
// The symbol decides first, then the keypad flag, and the position only where the symbol says
// nothing.
TEST_F(ButtonWindow, EveryKeyReachesTheKeyHandlersWithItsVirtualKeyCode)
{
    auto* b = Add(20, 20);
    ShowWindow();
    b->SetFocus();
    ASSERT_TRUE(b->Focused());
    std::vector<std::string> seen;
    b->OnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) { seen.push_back("down " + std::to_string(Key)); };
    b->OnKeyUp = [&](TObject*, uint16_t& Key, TShiftState) { seen.push_back("up " + std::to_string(Key)); };

    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // Three examples show the rule. A minus gives 0xBD, but 0x6D with the keypad modifier. A
    // shifted '!' gives '1', the key it is typed with. Q at position 30 stays 'Q', as its symbol
    // is known, while a Cyrillic letter at position 16 becomes 'Q' through its place. An umlaut
    // without a position has neither and reaches no handler, which Code 0 stands for.
    const struct {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Position; // the Linux input code the desktop reports, 0 for none
        int Code;     // the virtual-key code, 0 when the key reaches no handler
    } keys[]{
        {"Backspace", Qt::Key_Backspace, {}, 0, 0x08},
        {"Ctrl+Tab (a plain Tab moves the focus)", Qt::Key_Tab, Qt::ControlModifier, 0, 0x09},
        {"Enter", Qt::Key_Return, {}, 0, 0x0D},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, 0, 0x10},
        {"Pause", Qt::Key_Pause, {}, 0, 0x13},
        {"Caps Lock", Qt::Key_CapsLock, {}, 0, 0x14},
        {"Esc", Qt::Key_Escape, {}, 0, 0x1B},
        {"Page Up", Qt::Key_PageUp, {}, 0, 0x21},
        {"Page Down", Qt::Key_PageDown, {}, 0, 0x22},
        {"End", Qt::Key_End, {}, 0, 0x23},
        {"Home", Qt::Key_Home, {}, 0, 0x24},
        {"Down", Qt::Key_Down, {}, 0, 0x28},
        {"Print Screen", Qt::Key_Print, {}, 0, 0x2C},
        {"Insert", Qt::Key_Insert, {}, 0, 0x2D},
        {"Delete", Qt::Key_Delete, {}, 0, 0x2E},
        {"7", Qt::Key_7, {}, 0, '7'},
        {"Q", Qt::Key_Q, {}, 0, 'Q'},
        {"left Windows key", Qt::Key_Super_L, {}, 0, 0x5B},
        {"menu key", Qt::Key_Menu, {}, 0, 0x5D},
        {"keypad 0", Qt::Key_0, keypad, 0, 0x60},
        {"keypad 9", Qt::Key_9, keypad, 0, 0x69},
        {"keypad *", Qt::Key_Asterisk, keypad, 0, 0x6A},
        {"keypad +", Qt::Key_Plus, keypad, 0, 0x6B},
        {"keypad -", Qt::Key_Minus, keypad, 0, 0x6D},
        {"keypad .", Qt::Key_Period, keypad, 0, 0x6E},
        {"keypad , (a comma layout's decimal key)", Qt::Key_Comma, keypad, 0, 0x6E},
        {"keypad /", Qt::Key_Slash, keypad, 0, 0x6F},
        {"keypad Enter", Qt::Key_Enter, keypad, 0, 0x0D},
        {"keypad 7 without Num Lock", Qt::Key_Home, keypad, 0, 0x24},
        {"F1", Qt::Key_F1, {}, 0, 0x70},
        {"F24", Qt::Key_F24, {}, 0, 0x87},
        {"Num Lock", Qt::Key_NumLock, {}, 0, 0x90},
        {"Scroll Lock", Qt::Key_ScrollLock, {}, 0, 0x91},
        {"mute", Qt::Key_VolumeMute, {}, 0, 0xAD},
        {"volume down", Qt::Key_VolumeDown, {}, 0, 0xAE},
        {"volume up", Qt::Key_VolumeUp, {}, 0, 0xAF},
        {"next track", Qt::Key_MediaNext, {}, 0, 0xB0},
        {"previous track", Qt::Key_MediaPrevious, {}, 0, 0xB1},
        {"media stop", Qt::Key_MediaStop, {}, 0, 0xB2},
        {"media play", Qt::Key_MediaPlay, {}, 0, 0xB3},
        {"media play/pause", Qt::Key_MediaTogglePlayPause, {}, 0, 0xB3},
        {";", Qt::Key_Semicolon, {}, 0, 0xBA},
        {"=", Qt::Key_Equal, {}, 0, 0xBB},
        {",", Qt::Key_Comma, {}, 0, 0xBC},
        {"-", Qt::Key_Minus, {}, 0, 0xBD},
        {".", Qt::Key_Period, {}, 0, 0xBE},
        {"/", Qt::Key_Slash, {}, 0, 0xBF},
        {"`", Qt::Key_QuoteLeft, {}, 0, 0xC0},
        {"[", Qt::Key_BracketLeft, {}, 0, 0xDB},
        {"\\", Qt::Key_Backslash, {}, 0, 0xDC},
        {"]", Qt::Key_BracketRight, {}, 0, 0xDD},
        {"'", Qt::Key_Apostrophe, {}, 0, 0xDE},
        {"Shift+1 (!)", Qt::Key_Exclam, Qt::ShiftModifier, 0, '1'},
        {"Shift+8 (*)", Qt::Key_Asterisk, Qt::ShiftModifier, 0, '8'},
        {"Shift+/ (?)", Qt::Key_Question, Qt::ShiftModifier, 0, 0xBF},
        {"Shift+] (})", Qt::Key_BraceRight, Qt::ShiftModifier, 0, 0xDD},
        // Keys whose symbol says nothing go by their place on the keyboard.
        {"Cyrillic short I on the Q key", 0x0419, {}, 16, 'Q'},
        {"Cyrillic zhe on the ; key", 0x0416, {}, 39, 0xBA},
        {"German a umlaut on the ' key", Qt::Key_Adiaeresis, {}, 40, 0xDE},
        {"French & on the 1 key", Qt::Key_Ampersand, {}, 2, '1'},
        {"French e acute on the 2 key", Qt::Key_Eacute, {}, 3, '2'},
        {"German < on the extra key", Qt::Key_Less, {}, 86, 0xE2},
        {"Q on the A key of a French keyboard", Qt::Key_Q, {}, 30, 'Q'},
        // Nothing names these.
        {"a umlaut from nowhere", Qt::Key_Adiaeresis, {}, 0, 0},
        {"dead circumflex", Qt::Key_Dead_Circumflex, {}, 0, 0},
        {"unknown key", Qt::Key_unknown, {}, 0, 0},
    };
    for (const auto& k : keys) {
        seen.clear();
        // To the widget with the keyboard focus, as the desktop's key events
        // come, with the XKB keycode (the input code + 8) where it gives one.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Position 16 becomes scan code 24. Position 0 means that none was reported, so 0 is
            // sent unchanged instead of 8.
            QKeyEvent e(type, k.Key, k.Modifiers, k.Position ? quint32(k.Position + 8) : 0, 0, 0);
            QCoreApplication::sendEvent(QApplication::focusWidget(), &e);
        }
        // A known key must arrive exactly once in each handler, down before up; a key with Code 0
        // must leave the list empty.
        const std::vector<std::string> expected =
            k.Code ? std::vector<std::string>{"down " + std::to_string(k.Code), "up " + std::to_string(k.Code)}
                   : std::vector<std::string>{};
        EXPECT_EQ(seen, expected) << k.Name;
        // The events go to whichever widget has the focus, so a key that moved it away would make
        // all later cases miss the button. The test stops here in that case.
        ASSERT_TRUE(b->Focused()) << k.Name;
    }
}

} // namespace
