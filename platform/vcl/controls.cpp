#include "platform/vcl/controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <iterator>
#include <map>

TShiftState KeyboardShiftState()
{
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

namespace {

TExceptionHandler& ExceptionHandler()
{
    static TExceptionHandler handler;
    return handler;
}

// Runs one event entry point; an error it raises is reported and dropped so
// that it never unwinds through the event loop.
template <typename F> void Guarded(F&& Body)
{
    try {
        Body();
    } catch (const std::exception& e) {
        HandleException(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleException(QStringLiteral("Unknown error"));
    }
}

std::map<TCursor, QCursor>& CursorTable()
{
    static std::map<TCursor, QCursor> table;
    return table;
}

TShiftState ShiftFromEvent(const QMouseEvent* e)
{
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

TShiftState ShiftFromKeyEvent(const QKeyEvent* e)
{
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

bool ButtonFromEvent(const QMouseEvent* e, TMouseButton& Button)
{
    switch (e->button()) {
    case Qt::LeftButton: Button = mbLeft; return true;
    case Qt::RightButton: Button = mbRight; return true;
    case Qt::MiddleButton: Button = mbMiddle; return true;
    default: return false;
    }
}

// Virtual-key codes of the keys Qt names, as the desktop the controls were
// written for numbers them. Letters and digits are their upper-case ASCII
// codes and need no row. Punctuation goes by what the key shows on a US
// keyboard, where the codes were named: a shifted symbol ('!', '{' ...) is
// the key that carries it there.
struct TKeyCode {
    int Key;
    uint16_t Code;
};
constexpr TKeyCode KeyCodes[] = {
    {Qt::Key_Cancel, 0x03},           // VK_CANCEL
    {Qt::Key_Backspace, 0x08},        // VK_BACK
    {Qt::Key_Tab, 0x09},              // VK_TAB
    {Qt::Key_Backtab, 0x09},          // Shift+Tab is the Tab key
    {Qt::Key_Clear, 0x0C},            // VK_CLEAR
    {Qt::Key_Return, 0x0D},           // VK_RETURN
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10},            // VK_SHIFT
    {Qt::Key_Control, 0x11},          // VK_CONTROL
    {Qt::Key_Alt, 0x12},              // VK_MENU
    {Qt::Key_AltGr, 0x12},
    {Qt::Key_Pause, 0x13},            // VK_PAUSE
    {Qt::Key_CapsLock, 0x14},         // VK_CAPITAL
    {Qt::Key_Hangul, 0x15},           // VK_HANGUL (VK_KANA)
    {Qt::Key_Kana_Lock, 0x15},
    {Qt::Key_Hangul_Hanja, 0x19},     // VK_HANJA (VK_KANJI)
    {Qt::Key_Kanji, 0x19},
    {Qt::Key_Escape, 0x1B},           // VK_ESCAPE
    {Qt::Key_Henkan, 0x1C},           // VK_CONVERT
    {Qt::Key_Muhenkan, 0x1D},         // VK_NONCONVERT
    {Qt::Key_Mode_switch, 0x1F},      // VK_MODECHANGE
    {Qt::Key_Space, 0x20},            // VK_SPACE
    {Qt::Key_PageUp, 0x21},           // VK_PRIOR
    {Qt::Key_PageDown, 0x22},         // VK_NEXT
    {Qt::Key_End, 0x23},              // VK_END
    {Qt::Key_Home, 0x24},             // VK_HOME
    {Qt::Key_Left, 0x25},             // VK_LEFT
    {Qt::Key_Up, 0x26},               // VK_UP
    {Qt::Key_Right, 0x27},            // VK_RIGHT
    {Qt::Key_Down, 0x28},             // VK_DOWN
    {Qt::Key_Select, 0x29},           // VK_SELECT
    {Qt::Key_Printer, 0x2A},          // VK_PRINT
    {Qt::Key_Execute, 0x2B},          // VK_EXECUTE
    {Qt::Key_Print, 0x2C},            // VK_SNAPSHOT (Print Screen)
    {Qt::Key_SysReq, 0x2C},           // Alt+Print Screen
    {Qt::Key_Insert, 0x2D},           // VK_INSERT
    {Qt::Key_Delete, 0x2E},           // VK_DELETE
    {Qt::Key_Help, 0x2F},             // VK_HELP
    {Qt::Key_ParenRight, '0'},        // the shifted digits of a US keyboard
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_Super_L, 0x5B},          // VK_LWIN
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Super_R, 0x5C},          // VK_RWIN
    {Qt::Key_Menu, 0x5D},             // VK_APPS
    {Qt::Key_Sleep, 0x5F},            // VK_SLEEP
    {Qt::Key_NumLock, 0x90},          // VK_NUMLOCK
    {Qt::Key_ScrollLock, 0x91},       // VK_SCROLL
    {Qt::Key_Back, 0xA6},             // VK_BROWSER_BACK
    {Qt::Key_Forward, 0xA7},          // VK_BROWSER_FORWARD
    {Qt::Key_Refresh, 0xA8},          // VK_BROWSER_REFRESH
    {Qt::Key_Stop, 0xA9},             // VK_BROWSER_STOP
    {Qt::Key_Search, 0xAA},           // VK_BROWSER_SEARCH
    {Qt::Key_Favorites, 0xAB},        // VK_BROWSER_FAVORITES
    {Qt::Key_HomePage, 0xAC},         // VK_BROWSER_HOME
    {Qt::Key_VolumeMute, 0xAD},       // VK_VOLUME_MUTE
    {Qt::Key_VolumeDown, 0xAE},       // VK_VOLUME_DOWN
    {Qt::Key_VolumeUp, 0xAF},         // VK_VOLUME_UP
    {Qt::Key_MediaNext, 0xB0},        // VK_MEDIA_NEXT_TRACK
    {Qt::Key_MediaPrevious, 0xB1},    // VK_MEDIA_PREV_TRACK
    {Qt::Key_MediaStop, 0xB2},        // VK_MEDIA_STOP
    {Qt::Key_MediaTogglePlayPause, 0xB3}, // VK_MEDIA_PLAY_PAUSE, one key for all three
    {Qt::Key_MediaPlay, 0xB3},
    {Qt::Key_MediaPause, 0xB3},
    {Qt::Key_LaunchMail, 0xB4},       // VK_LAUNCH_MAIL
    {Qt::Key_LaunchMedia, 0xB5},      // VK_LAUNCH_MEDIA_SELECT
    {Qt::Key_Launch0, 0xB6},          // VK_LAUNCH_APP1 ("My Computer")
    {Qt::Key_Launch1, 0xB7},          // VK_LAUNCH_APP2 ("Calculator")
    {Qt::Key_Calculator, 0xB7},
    {Qt::Key_Semicolon, 0xBA},        // VK_OEM_1
    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},            // VK_OEM_PLUS
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},            // VK_OEM_COMMA
    {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},            // VK_OEM_MINUS
    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},           // VK_OEM_PERIOD
    {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},            // VK_OEM_2
    {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},        // VK_OEM_3
    {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},      // VK_OEM_4
    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},        // VK_OEM_5
    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},     // VK_OEM_6
    {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},       // VK_OEM_7
    {Qt::Key_QuoteDbl, 0xDE},
    {Qt::Key_Play, 0xFA},             // VK_PLAY
    {Qt::Key_Zoom, 0xFB},             // VK_ZOOM
};

// The keys of the main block of a US keyboard by their position, for keys
// whose symbol the table above does not know (the letters of a Cyrillic or
// Greek layout, the national letters of a Latin one): Windows gives those
// keys the code of the US key in their place too. Indexed by the Linux input
// code (KEY_1 = 2 ... KEY_SLASH = 53); 0 where there is no such key.
constexpr uint16_t PositionCodes[54] = {
    0,    0,    '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0,    0,  // 0..15
    'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0,    0,    'A',  'S', // 16..31
    'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0,    0xDC, 'Z',  'X',  'C',  'V', // 32..47
    'B',  'N',  'M',  0xBC, 0xBE, 0xBF,                                                         // 48..53
};
constexpr int LinuxKeyOne = 2, LinuxKeyZero = 11, LinuxKey102nd = 86;
constexpr uint16_t VK_OEM_102 = 0xE2;

// The Linux input code of a key event, or -1 when the event carries none.
// On X11 and Wayland the native scan code is the XKB keycode, which is the
// input code plus 8; events made by the program itself carry 0.
int LinuxKeyCode(const QKeyEvent* Event)
{
    const quint32 scan = Event->nativeScanCode();
    return scan > 8 ? int(scan - 8) : -1;
}

// The virtual-key code of a key event, or 0 for a key that has none (a dead
// key, a key Qt cannot name and whose position is unknown).
uint16_t VirtualKey(const QKeyEvent* Event)
{
    const int key = Event->key();
    // The keypad's digits and operators have codes of their own. Without Num
    // Lock its keys report Home, Up, Insert ... and take those keys' codes, as
    // they do on the desktop the codes come from.
    if (Event->modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return uint16_t(0x60 + (key - Qt::Key_0)); // VK_NUMPAD0 ..
        switch (key) {
        case Qt::Key_Asterisk: return 0x6A;           // VK_MULTIPLY
        case Qt::Key_Plus: return 0x6B;               // VK_ADD
        case Qt::Key_Minus: return 0x6D;              // VK_SUBTRACT
        case Qt::Key_Period:
        case Qt::Key_Comma: return 0x6E;              // VK_DECIMAL, a point or a comma by layout
        case Qt::Key_Slash: return 0x6F;              // VK_DIVIDE
        default: break;
        }
    }
    // The digit keys are the digits whatever the layout puts on them, as a
    // French keyboard's "&" is the 1 key.
    const int position = LinuxKeyCode(Event);
    if (position >= LinuxKeyOne && position <= LinuxKeyZero)
        return PositionCodes[position];
    // The extra key beside the left Shift of European keyboards ("<>" or
    // "\|") has a code of its own, whatever it shows.
    if (position == LinuxKey102nd)
        return VK_OEM_102;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return uint16_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint16_t(0x70 + (key - Qt::Key_F1)); // VK_F1 ..
    for (const TKeyCode& row : KeyCodes)
        if (row.Key == key)
            return row.Code;
    if (position >= 0 && position < int(std::size(PositionCodes)))
        return PositionCodes[position];
    return 0;
}

} // namespace

void SetExceptionHandler(TExceptionHandler Handler)
{
    ExceptionHandler() = std::move(Handler);
}

void HandleException(const QString& Message)
{
    if (ExceptionHandler()) {
        ExceptionHandler()(Message);
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Error"), Message);
}

void Screen::SetCursor(TCursor Index, const QCursor& Cursor)
{
    CursorTable()[Index] = Cursor;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = dynamic_cast<TControl*>(w); c && c->Cursor() == Index)
            c->setCursor(Cursor);
}

void Screen::RemoveCursor(TCursor Index)
{
    CursorTable().erase(Index);
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = dynamic_cast<TControl*>(w); c && c->Cursor() == Index)
            c->setCursor(Qt::ArrowCursor);
}

QCursor Screen::Cursor(TCursor Index)
{
    const auto it = CursorTable().find(Index);
    return it != CursorTable().end() ? it->second : QCursor(Qt::ArrowCursor);
}

// TControl

TControl::TControl(QWidget* AOwner) : QWidget(AOwner)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    ApplyVisibility();
}

TControl::~TControl()
{
    if (FParent)
        FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent)
{
    if (FParent == AParent)
        return;
    if (FParent)
        FParent->RemoveControl(this);
    FParent = AParent;
    if (AParent) {
        QWidget::setParent(AParent);
        QWidget::setGeometry(FLeft, FTop, FWidth, FHeight);
        AParent->InsertControl(this);
    }
    ApplyVisibility();
    Invalidate();
    if (AParent && FAlign != alNone)
        AParent->AlignControls();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    const bool moved = ALeft != FLeft || ATop != FTop;
    if (!resized && !moved)
        return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    QWidget::setGeometry(FLeft, FTop, FWidth, FHeight);
    if (resized) {
        ResizeSurface();
        if (auto* self = dynamic_cast<TWinControl*>(this))
            self->AlignControls();
    }
    if (FParent && FAlign != alNone)
        FParent->AlignControls();
}

void TControl::ResizeSurface()
{
    if (FWidth > 0 && FHeight > 0)
        FSurface = QImage(FWidth, FHeight, QImage::Format_ARGB32);
    else
        FSurface = QImage();
    FSurface.fill(Qt::transparent);
    Invalidate();
}

void TControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    ApplyVisibility();
    if (FParent && FAlign != alNone)
        FParent->AlignControls();
}

void TControl::ApplyVisibility()
{
    // A control without a parent is never on the screen; a top-level window
    // (a form) shows itself when asked.
    if (!FParent && parentWidget())
        QWidget::setVisible(false);
    else if (FParent)
        QWidget::setVisible(FVisible);
}

void TControl::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    QWidget::setEnabled(Value);
    Invalidate();
}

void TControl::SetAlign(TAlign Value)
{
    if (FAlign == Value)
        return;
    FAlign = Value;
    if (FParent)
        FParent->AlignControls();
}

TColor TControl::Color() const
{
    return FParentColor && FParent ? FParent->Color() : FColor;
}

void TControl::SetColor(TColor Value)
{
    if (FColor == Value && !FParentColor)
        return;
    FColor = Value;
    FParentColor = false;
    Invalidate();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        self->NotifyColorChange();
}

void TControl::SetParentColor(bool Value)
{
    if (FParentColor == Value)
        return;
    FParentColor = Value;
    Invalidate();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        self->NotifyColorChange();
}

void TControl::ParentColorChanged()
{
    if (FParentColor) {
        Invalidate();
        if (auto* self = dynamic_cast<TWinControl*>(this))
            self->NotifyColorChange();
    }
}

void TControl::SetHint(const QString& Value)
{
    FHint = Value;
    ApplyToolTip();
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    ApplyToolTip();
}

void TControl::ApplyToolTip()
{
    QWidget::setToolTip(FShowHint ? FHint : QString());
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    QWidget::setCursor(Screen::Cursor(Value));
}

void TControl::Invalidate()
{
    FNeedsPaint = true;
    QWidget::update();
}

void TControl::Update()
{
    RunPendingPaint();
    QWidget::update();
}

void TControl::RunPendingPaint()
{
    if (FNeedsPaint && !FSurface.isNull()) {
        FNeedsPaint = false;
        ++FPaintCount;
        EraseBackground();
        Paint();
    }
}

QImage TControl::Snapshot()
{
    Update();
    return FSurface;
}

void TControl::EraseBackground()
{
    FSurface.fill(Qt::transparent);
}

void TControl::paintEvent(QPaintEvent*)
{
    // Nothing here may ask for another update: Qt answers an update request
    // made while painting with one more paint event, and the window would
    // repaint itself without end.
    if (FSurface.isNull() || FSurface.width() != FWidth || FSurface.height() != FHeight) {
        FSurface = FWidth > 0 && FHeight > 0 ? QImage(FWidth, FHeight, QImage::Format_ARGB32) : QImage();
        FSurface.fill(Qt::transparent);
        FNeedsPaint = true;
    }
    RunPendingPaint();
    if (FSurface.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, FSurface);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
    else if (const TControl* f = EventFallback(); f && f->OnClick)
        f->OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
    else if (const TControl* f = EventFallback(); f && f->OnDblClick)
        f->OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    else if (const TControl* f = EventFallback(); f && f->OnMouseDown)
        f->OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
    else if (const TControl* f = EventFallback(); f && f->OnMouseUp)
        f->OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
    else if (const TControl* f = EventFallback(); f && f->OnMouseMove)
        f->OnMouseMove(this, Shift, X, Y);
}

void TControl::WMMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft)
        FClicked = true;
    MouseDown(Button, Shift, X, Y);
}

void TControl::WMMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The click comes before the button-up event, and only for a release
    // over the control that ends a press that started on it.
    if (Button == mbLeft && FClicked) {
        FClicked = false;
        if (X >= 0 && Y >= 0 && X < FWidth && Y < FHeight)
            Click();
    }
    MouseUp(Button, Shift, X, Y);
}

void TControl::WMMouseDblClk(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The second press of a double click is not a press that can end in a
    // click: it reports the double click and a button-down event.
    if (Button == mbLeft)
        DblClick();
    MouseDown(Button, Shift | ssDouble, X, Y);
}

void TControl::WMMouseMove(TShiftState Shift, int X, int Y)
{
    MouseMove(Shift, X, Y);
}

void TControl::mousePressEvent(QMouseEvent* Event)
{
    TMouseButton b;
    if (ButtonFromEvent(Event, b)) {
        const QPoint p = Event->position().toPoint();
        Guarded([&] { WMMouseDown(b, ShiftFromEvent(Event), p.x(), p.y()); });
    }
    Event->accept();
}

void TControl::mouseReleaseEvent(QMouseEvent* Event)
{
    TMouseButton b;
    if (ButtonFromEvent(Event, b)) {
        const QPoint p = Event->position().toPoint();
        Guarded([&] { WMMouseUp(b, ShiftFromEvent(Event), p.x(), p.y()); });
    }
    Event->accept();
}

void TControl::mouseDoubleClickEvent(QMouseEvent* Event)
{
    TMouseButton b;
    if (ButtonFromEvent(Event, b)) {
        const QPoint p = Event->position().toPoint();
        Guarded([&] { WMMouseDblClk(b, ShiftFromEvent(Event), p.x(), p.y()); });
    }
    Event->accept();
}

void TControl::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Guarded([&] { WMMouseMove(ShiftFromEvent(Event), p.x(), p.y()); });
    Event->accept();
}

// TWinControl

TWinControl::TWinControl(QWidget* AOwner) : TControl(AOwner)
{
    SetParentColor(false);
    setFocusPolicy(Qt::NoFocus);
}

TWinControl::~TWinControl()
{
    // The children are destroyed with this widget; they no longer need to
    // leave the list of a parent that is going away.
    for (TControl* c : FControls)
        c->FParent = nullptr;
    for (TControl* c : FWinControls)
        c->FParent = nullptr;
}

TControl* TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount())
        return nullptr;
    const size_t i = size_t(Index);
    return i < FControls.size() ? FControls[i] : FWinControls[i - FControls.size()];
}

void TWinControl::InsertControl(TControl* Child)
{
    if (dynamic_cast<TWinControl*>(Child)) {
        FWinControls.push_back(Child);
        Child->raise();
    } else {
        // Windowless children lie under every windowed one and over the
        // windowless ones added before them.
        FControls.push_back(Child);
        if (!FWinControls.empty())
            Child->stackUnder(FWinControls.front());
        else
            Child->raise();
    }
}

void TWinControl::RemoveControl(TControl* Child)
{
    for (auto* list : {&FControls, &FWinControls})
        list->erase(std::remove(list->begin(), list->end(), Child), list->end());
}

void TWinControl::NotifyColorChange()
{
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->ParentColorChanged();
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    setFocusPolicy(Value ? Qt::TabFocus : Qt::NoFocus);
}

void TWinControl::SetFocus()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

void TWinControl::AlignControls()
{
    if (FAligning)
        return;
    FAligning = true;
    QRect r = ClientRectForAlign();
    int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (c->Align() != kind || !c->Visible())
                continue;
            switch (kind) {
            case alTop: c->SetBounds(left, top, right - left, c->Height()); top += c->Height(); break;
            case alBottom: bottom -= c->Height(); c->SetBounds(left, bottom, right - left, c->Height()); break;
            case alLeft: c->SetBounds(left, top, c->Width(), bottom - top); left += c->Width(); break;
            case alRight: right -= c->Width(); c->SetBounds(right, top, c->Width(), bottom - top); break;
            case alClient: c->SetBounds(left, top, right - left, bottom - top); break;
            default: break;
            }
        }
    }
    FAligning = false;
}

void TWinControl::EraseBackground()
{
    FSurface.fill(ColorToQRgb(Color()));
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::WMKeyDown(uint16_t& Key, TShiftState Shift)
{
    KeyDown(Key, Shift);
}

void TWinControl::WMKeyUp(uint16_t& Key, TShiftState Shift)
{
    KeyUp(Key, Shift);
}

void TWinControl::keyPressEvent(QKeyEvent* Event)
{
    uint16_t key = VirtualKey(Event);
    if (key == 0) {
        QWidget::keyPressEvent(Event);
        return;
    }
    Guarded([&] { WMKeyDown(key, ShiftFromKeyEvent(Event)); });
    Event->accept();
}

void TWinControl::keyReleaseEvent(QKeyEvent* Event)
{
    // A held key repeats its key-down only, as the desktop reports it.
    if (Event->isAutoRepeat()) {
        Event->accept();
        return;
    }
    uint16_t key = VirtualKey(Event);
    if (key == 0) {
        QWidget::keyReleaseEvent(Event);
        return;
    }
    Guarded([&] { WMKeyUp(key, ShiftFromKeyEvent(Event)); });
    Event->accept();
}

void TWinControl::focusInEvent(QFocusEvent*)
{
    WMSetFocus();
}

void TWinControl::focusOutEvent(QFocusEvent*)
{
    WMKillFocus();
}

void TWinControl::resizeEvent(QResizeEvent*)
{
    AlignControls();
}
