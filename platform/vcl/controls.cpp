#include "platform/vcl/controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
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

// The virtual-key code of a Qt key, or 0 for keys the controls never see.
uint16_t VirtualKey(int Key)
{
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return uint16_t(Key);
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        return uint16_t(0x70 + (Key - Qt::Key_F1));
    switch (Key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return 0;
    }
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
    uint16_t key = VirtualKey(Event->key());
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
    uint16_t key = VirtualKey(Event->key());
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
