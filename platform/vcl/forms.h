// The form (a top-level window) and the application object.
#pragma once

#include "platform/vcl/controls.h"

#include <QString>

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window. Its Color shows wherever its children leave the client
// area uncovered. Without a border the client area is the whole window, so
// Width, Height, Left and Top are those of the window on the screen.
//
// There are several ways to close a form: Close() from the program, the
// system's close command (the window manager's close, Alt+F4) and Alt+F4
// pressed while the form has the keyboard. All of them run OnClose once with
// the action caHide; caNone keeps the form open. When the main form closes
// (any action but caNone) the application ends.
class TForm : public TWinControl {
public:
    explicit TForm(QWidget* AOwner = nullptr);
    ~TForm() override;

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;
    // After the window was minimised, restored, shown or hidden.
    TNotifyEvent OnWindowStateChange;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // Whether the desktop's task bar lists the window. A form that is not
    // listed is a tool window to the window manager.
    bool ShowInTaskbar() const { return FShowInTaskbar; }
    void SetShowInTaskbar(bool Value);

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientHeight(int Value) { SetHeight(Value); }

    // Moves the window on the screen. Where the platform does not let a
    // program place its windows (Wayland), the position is only recorded.
    // Left and Top follow every move of the window, also those made by the
    // window manager or the user (Alt+drag, the keyboard), so that a change
    // of size leaves the window where it is.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // The window's position as the screen has it.
    QPoint ScreenPosition() const;
    // Moves the window just enough to be wholly visible on the screen that
    // holds most of it (the primary screen when none does), inside the part
    // of it that panels leave free. A form does this itself when it is first
    // shown, so that a stored position opens it on every screen size.
    void MakeFullyVisible();

    // Shows or hides the window; Visible() answers whether it is shown.
    void Show();
    void Hide();
    bool Visible() const { return isVisible(); }
    void Minimize();
    bool Minimized() const { return isMinimized(); }
    // Asks the window manager to keep the window above the others.
    bool StayOnTop() const { return FStayOnTop; }
    void SetStayOnTop(bool Value);
    // Shows the window again in its normal state and brings it forward.
    void Restore();
    void Close();
    bool IsMainForm() const { return FMainForm; }
    void SetMainForm(bool Value) { FMainForm = Value; }

protected:
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ApplyWindowFlags();
    void PrepareToShowAgain();

    TFormBorderStyle FBorderStyle = bsSizeable;
    bool FShowInTaskbar = true;
    bool FStayOnTop = false;
    bool FMainForm = false;
    bool FActive = false;
    bool FShownBefore = false;
    bool FRemakeBeforeShow = false;
};

// The top-left corner that moves Window just enough to lie wholly inside Area;
// a window larger than Area keeps its top-left corner inside it, so that its
// caption stays reachable.
QPoint PlaceWhollyInside(const QRect& Window, const QRect& Area);

// The application as a whole: the platform's answers about the desktop and
// the steps that concern every window.
namespace Application {
// Ends the event loop; the program's shutdown steps follow.
void Terminate();
// Whether the program may place its own windows on the screen (not so on
// Wayland, where the compositor places them and moves them on request).
bool CanPlaceWindows();
// Hides any hint that is showing.
void CancelHint();
} // namespace Application

// The system's warning sound. Tests replace the sound by a hook to count it;
// an empty hook restores the sound.
void MessageBeep();
void SetMessageBeepHook(std::function<void()> Hook);
