#include "platform/vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

TForm::TForm(QWidget* AOwner) : TWinControl(AOwner)
{
    ApplyWindowFlags();
    SetColor(clBtnFace);
    setFocusPolicy(Qt::StrongFocus);
    // Alt+F4 closes the window whichever of its controls has the keyboard; a
    // control that handles keys would otherwise take it for itself.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    QObject::connect(closeKey, &QShortcut::activated, this, [this] { Close(); });
}

TForm::~TForm() = default;

void TForm::SetBorderStyle(TFormBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    ApplyWindowFlags();
}

void TForm::SetShowInTaskbar(bool Value)
{
    if (FShowInTaskbar == Value)
        return;
    FShowInTaskbar = Value;
    ApplyWindowFlags();
}

void TForm::SetStayOnTop(bool Value)
{
    if (FStayOnTop == Value)
        return;
    FStayOnTop = Value;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    // Changing the flags of a shown window hides it; show it again.
    const bool shown = isVisible();
    Qt::WindowFlags flags = FShowInTaskbar ? Qt::Window : Qt::Tool;
    if (FBorderStyle == bsNone)
        flags |= Qt::FramelessWindowHint;
    if (FStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    if (shown)
        QWidget::show();
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The base class sets the geometry of a child; a top-level window is
    // placed in screen coordinates, which for a window without a frame are
    // the same numbers. Moving it again here keeps Left/Top and the screen in
    // step even when the size did not change.
    if (Application::CanPlaceWindows() && (pos() != QPoint(ALeft, ATop)))
        QWidget::move(ALeft, ATop);
}

QPoint TForm::ScreenPosition() const
{
    return pos();
}

QPoint PlaceWhollyInside(const QRect& Window, const QRect& Area)
{
    QPoint at = Window.topLeft();
    at.setX(std::max(std::min(at.x(), Area.x() + Area.width() - Window.width()), Area.x()));
    at.setY(std::max(std::min(at.y(), Area.y() + Area.height() - Window.height()), Area.y()));
    return at;
}

void TForm::MakeFullyVisible()
{
    if (!Application::CanPlaceWindows())
        return;
    const QRect window(pos(), size());
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(window);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        return;
    const QPoint at = PlaceWhollyInside(window, best->availableGeometry());
    if (at != window.topLeft())
        SetBounds(at.x(), at.y(), Width(), Height());
}

void TForm::Show()
{
    PrepareToShowAgain();
    QWidget::show();
}

void TForm::PrepareToShowAgain()
{
    // Qt's X11 layer marks a window that it minimised to start minimised
    // and keeps the mark when the window manager, not the program, brings
    // the window back: shown again after a hide it would stay minimised.
    // Such a window is made anew before it is shown again.
    if (FRemakeBeforeShow && !isVisible()) {
        FRemakeBeforeShow = false;
        destroy();
    }
}

void TForm::Hide()
{
    QWidget::hide();
}

void TForm::Minimize()
{
    QWidget::showMinimized();
}

void TForm::Restore()
{
    PrepareToShowAgain();
    if (isMinimized())
        QWidget::showNormal();
    else
        QWidget::show();
    QWidget::raise();
    QWidget::activateWindow();
}

void TForm::Close()
{
    QWidget::close();
}

void TForm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::WindowStateChange
        && (static_cast<QWindowStateChangeEvent*>(Event)->oldState() & Qt::WindowMinimized)
        && !(windowState() & Qt::WindowMinimized))
        FRemakeBeforeShow = true;
    if (Event->type() == QEvent::WindowStateChange && OnWindowStateChange)
        OnWindowStateChange(this);
    if (Event->type() == QEvent::ActivationChange) {
        const bool active = isActiveWindow();
        if (active != FActive) {
            FActive = active;
            if (active && OnActivate)
                OnActivate(this);
            else if (!active && OnDeactivate)
                OnDeactivate(this);
        }
    }
    TWinControl::changeEvent(Event);
}

void TForm::showEvent(QShowEvent* Event)
{
    // The first show comes before the window is mapped: a window placed
    // partly off this screen appears wholly on it. Later shows keep the place
    // the user chose, even partly off the screen.
    if (!FShownBefore) {
        FShownBefore = true;
        MakeFullyVisible();
    }
    TWinControl::showEvent(Event);
    if (OnShow)
        OnShow(this);
    if (OnWindowStateChange)
        OnWindowStateChange(this);
}

void TForm::hideEvent(QHideEvent* Event)
{
    TWinControl::hideEvent(Event);
    if (OnWindowStateChange)
        OnWindowStateChange(this);
}

void TForm::moveEvent(QMoveEvent* Event)
{
    TWinControl::moveEvent(Event);
    if (Application::CanPlaceWindows())
        PositionChanged(pos().x(), pos().y());
}

void TForm::closeEvent(QCloseEvent* Event)
{
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (action == caMinimize) {
        Event->ignore();
        Minimize();
        return;
    }
    // A tool window does not count as a window that keeps the application
    // running, and a tray icon may keep it running too: end it explicitly.
    if (FMainForm)
        Application::Terminate();
}

void TForm::keyPressEvent(QKeyEvent* Event)
{
    // Alt+F4 reaches the window itself when no window manager takes it.
    if (Event->key() == Qt::Key_F4 && (Event->modifiers() & Qt::AltModifier)) {
        Event->accept();
        Close();
        return;
    }
    TWinControl::keyPressEvent(Event);
}

void Application::Terminate()
{
    QCoreApplication::exit(0);
}

bool Application::CanPlaceWindows()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void Application::CancelHint()
{
    QToolTip::hideText();
}

namespace {
std::function<void()>& BeepHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void MessageBeep()
{
    if (BeepHook())
        BeepHook()();
    else
        QApplication::beep();
}

void SetMessageBeepHook(std::function<void()> Hook)
{
    BeepHook() = std::move(Hook);
}
