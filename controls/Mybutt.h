// The painted push buttons of the front panel: the button base with its three
// states and radio groups, the transport button with its engraved symbols and
// the caption button of the keypad and the caption bar.
#pragma once

#include "platform/vcl/controls.h"

#include <QString>
#include <cstdint>

enum TMyBtnStatus : uint8_t { bsNormal = 0, bsSelected = 1, bsPressed = 2 };

enum TMyBtnType : uint8_t {
    btStop = 0, btPlay = 1, btPause = 2, btPrevTrack = 3, btBack = 4, btForw = 5, btNextTrack = 6, btEject = 7
};

// Everything a button does apart from painting: pressing with the left mouse
// button, Space and Enter, tracking the mouse while pressed, radio groups
// among the buttons of one parent, staying selected after a click, focus and
// its own click, mouse and key events.
//
// The handler fields OnClick, OnMouseDown, OnMouseUp, OnKeyDown and OnKeyUp
// (inherited from the window layer) are the button's own events and are
// called only by the button itself; the layer's ordinary handling of the
// other messages (other mouse buttons, double clicks) fires none of them.
// Enter clicks once per press, when the key goes up. A Space or Enter key-up
// whose key-down the button did not receive changes nothing.
class TCustomButton : public TCustomControl {
public:
    explicit TCustomButton(QWidget* AOwner = nullptr);

    TMyBtnStatus BtnStatus() const { return FBtnStatus; }
    void SetBtnStatus(TMyBtnStatus Value);

    // After a click the button stays bsSelected.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value);

    // The buttons under one parent with the same GroupIndex above 0 form a
    // group; a click leaves at most the clicked one selected.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);

    // A completed click made by the program (a media key, the desktop's
    // player controls): the group rule, AutoSelect and the click, as at the
    // end of a press inside the button.
    void Press();
    // Lights the button as the one of its group that is on, without a click
    // (the program's state says so); a button of the group held down meanwhile
    // is let go without a click.
    void Select();
    // The mouse or Space holds the button down.
    bool Held() const { return FTracking; }

    // Whether the second press of a double click is a press of its own, which
    // ends in a click: for keys pressed quickly several times, each press
    // counting. Off: the second press only ends in the release.
    bool DoublePress() const { return FDoublePress; }
    void SetDoublePress(bool Value) { FDoublePress = Value; }

    // A press by the mouse or by the Space key is in progress.
    bool Tracking() const { return FTracking; }
    // The status the button had when the current press began.
    TMyBtnStatus SavedStatus() const { return FSavedStatus; }

    // The messages the button handles itself.
    void WMMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WMMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WMMouseMove(TShiftState Shift, int X, int Y) override;
    void WMMouseDblClk(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WMKeyDown(uint16_t& Key, TShiftState Shift) override;
    void WMKeyUp(uint16_t& Key, TShiftState Shift) override;
    void WMSetFocus() override;
    void WMKillFocus() override;

protected:
    // Fire OnKeyDown / OnKeyUp with the live Shift, Alt and Ctrl state; a
    // change the handler makes to Key is written back.
    virtual void DoKeyDown(uint16_t& Key);
    virtual void DoKeyUp(uint16_t& Key);

    // Every button of the group, this one included, becomes bsNormal.
    void ClearGroup();
    // The end of a press inside the button: the group rule, AutoSelect and
    // the click.
    void ReleaseButton();
    // The keys of the group held down give back the normal look when let go.
    void ForgetHeldLooks();

    // The layer's per-control events are not the button's: the ordinary
    // handling of other messages must not reach the button's handlers.
    void Click() override {}
    void DblClick() override {}
    void MouseDown(TMouseButton, TShiftState, int, int) override {}
    void MouseUp(TMouseButton, TShiftState, int, int) override {}
    void MouseMove(TShiftState, int, int) override {}

private:
    void HandleKeyDown(uint16_t& Key);
    void HandleKeyUp(uint16_t& Key);

    TMyBtnStatus FBtnStatus = bsNormal;
    TMyBtnStatus FSavedStatus = bsNormal;
    bool FTracking = false;
    bool FAutoSelect = false;
    int FGroupIndex = 0;
    bool FDoublePress = false;
    // Set by a Space or Enter key-down this button received, until its
    // key-up or the loss of the focus: only such a key-up releases the button.
    bool FSpaceDown = false;
    bool FEnterDown = false;
};

// The transport key: silver with rounded corners, a dithered bevel and one of
// eight engraved player symbols, filled green, or lime while selected or
// pressed. 52 x 25 at creation.
class TMyButton : public TCustomButton {
public:
    explicit TMyButton(QWidget* AOwner = nullptr);

    TMyBtnType BtnType() const { return FBtnType; }
    void SetBtnType(TMyBtnType Value);

protected:
    void Paint() override;
    // Draws the symbol of BtnType at its anchor.
    virtual void DrawSymbol();

private:
    TMyBtnType FBtnType = btStop;
};

// The caption key: a black frame, a dithered bevel, a checkerboard face while
// selected, and a short caption centred in a small serif font, always black.
// 53 x 18 at creation; the font is the control's Font.
class TMyBtnNew : public TCustomButton {
public:
    explicit TMyBtnNew(QWidget* AOwner = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);

protected:
    void Paint() override;
    // Draws the caption text, centred, with its cell top at the status's row.
    virtual void DrawCaption();

private:
    QString FCaption;
};
