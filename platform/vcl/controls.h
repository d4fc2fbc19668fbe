// The control classes of the window layer: windowless controls that paint on
// their parent's surface, windowed controls with focus and keys, the child
// list that panels walk, event handler types and the screen cursor table.
#pragma once

#include "platform/vcl/graphics.h"

#include <QCursor>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

using TObject = QObject;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

enum TShiftFlag : uint16_t {
    ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = uint16_t;

enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;

// Virtual-key codes of the keys the controls look at.
constexpr uint16_t VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B,
                   VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;

// The live state of the Shift, Alt and Ctrl keys.
TShiftState KeyboardShiftState();

// What happens to an error that escapes an event handler: the message loop
// goes on after the error has been shown. The default shows it in an error
// box; tests may install their own.
using TExceptionHandler = std::function<void(const QString& Message)>;
void SetExceptionHandler(TExceptionHandler Handler);
void HandleException(const QString& Message);

using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crHandUp = 10;
constexpr TCursor crHandDown = 11;

// The screen cursor table: indices below 1 are the built-in cursors, others
// are registered by the program. Registering an index also updates every
// control that already names it.
namespace Screen {
void SetCursor(TCursor Index, const QCursor& Cursor);
void RemoveCursor(TCursor Index);
QCursor Cursor(TCursor Index);
} // namespace Screen

class TWinControl;

// A windowless control (a paint box): it has no focus and no keys of its own,
// and the pixels it leaves unpainted show its parent.
//
// Every control keeps a retained surface of its own size. A repaint request
// (Invalidate) makes the next paint run Paint() on a fresh surface; drawing
// on the canvas outside Paint() changes the surface at once and stays until
// the next requested repaint, as drawing straight onto a window does.
class TControl : public QWidget {
public:
    explicit TControl(QWidget* AOwner = nullptr);
    ~TControl() override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    // The ground colour. While ParentColor is true the colour follows the
    // parent's; writing Color clears ParentColor.
    TColor Color() const;
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    TFont Font;

    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    TCanvas* Canvas() { return &FCanvas; }
    // Asks for a full repaint at the next paint.
    void Invalidate();
    // Paints pending changes at once.
    void Update();
    void Repaint() { Invalidate(); Update(); }

    // For tests and diagnostics: whether a repaint has been requested and not
    // yet run, and how many times Paint() has run.
    bool PaintPending() const { return FNeedsPaint; }
    int PaintCount() const { return FPaintCount; }
    // The control's own surface after running a pending repaint.
    QImage Snapshot();

    // The mouse and key entry points. The defaults give the usual behaviour:
    // MouseDown on a press, MouseUp and a Click on a release over the control
    // after a press, DblClick and MouseDown with ssDouble on a double click,
    // MouseMove on every move. Controls that handle a message themselves
    // override the entry point.
    virtual void WMMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void WMMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void WMMouseDblClk(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void WMMouseMove(TShiftState Shift, int X, int Y);

protected:
    // Paints the whole picture on Canvas().
    virtual void Paint() {}
    // The per-control event entry points. The defaults call the control's own
    // handler or, when it has none, the handler of EventFallback(); the
    // Sender is this control either way, and X and Y stay its own.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    // The control whose handlers take the events this one has no handler of
    // its own for: a panel that serves all its cells. None by default.
    virtual TControl* EventFallback() const { return nullptr; }
    // Called when the parent's colour changes, for controls that follow it.
    virtual void ParentColorChanged();
    // Prepares a fresh surface before Paint(): clear for a windowless control.
    virtual void EraseBackground();
    // Records a position the control was moved to from outside (a window
    // moved by the window manager), without moving it again.
    void PositionChanged(int ALeft, int ATop)
    {
        FLeft = ALeft;
        FTop = ATop;
    }

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

    QImage FSurface;
    TCanvas FCanvas{&FSurface};

private:
    friend class TWinControl;
    void ApplyVisibility();
    void ApplyToolTip();
    void ResizeSurface();
    // Runs Paint() on a fresh surface if a repaint was requested.
    void RunPendingPaint();

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    TAlign FAlign = alNone;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    QString FHint;
    bool FShowHint = false;
    TCursor FCursor = crDefault;
    bool FNeedsPaint = true;
    bool FClicked = false;
    int FPaintCount = 0;
};

using TGraphicControl = TControl;

// A windowed control: it is filled with its Color before each paint, can take
// the keyboard focus and holds child controls. Its child list gives the
// windowless children first and then the windowed ones, each group in the
// order in which the children were added.
class TWinControl : public TControl {
public:
    explicit TWinControl(QWidget* AOwner = nullptr);
    ~TWinControl() override;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

    int ControlCount() const { return int(FControls.size() + FWinControls.size()); }
    TControl* Controls(int Index) const;

    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    bool Focused() const { return hasFocus(); }
    void SetFocus();

    // Places the aligned children (alTop, alBottom, alLeft, alRight, then
    // alClient) inside the client area.
    void AlignControls();

    // The key and focus entry points; the defaults call KeyDown and KeyUp.
    // Held keys repeat key-downs without key-ups in between.
    virtual void WMKeyDown(uint16_t& Key, TShiftState Shift);
    virtual void WMKeyUp(uint16_t& Key, TShiftState Shift);
    virtual void WMSetFocus() {}
    virtual void WMKillFocus() {}

protected:
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    // The part of the control that aligned children may fill.
    virtual QRect ClientRectForAlign() const { return QRect(0, 0, Width(), Height()); }
    void EraseBackground() override;

    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TControl;
    void InsertControl(TControl* Child);
    void RemoveControl(TControl* Child);
    void NotifyColorChange();

    std::vector<TControl*> FControls;    // windowless, in the order added
    std::vector<TControl*> FWinControls; // windowed, in the order added
    bool FTabStop = false;
    bool FAligning = false;
};

using TCustomControl = TWinControl;

// A windowless control whose picture comes from its OnPaint handler.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(QWidget* AOwner = nullptr) : TControl(AOwner) { SetBounds(0, 0, 105, 105); }
    TNotifyEvent OnPaint;

protected:
    void Paint() override { if (OnPaint) OnPaint(this); }
};
