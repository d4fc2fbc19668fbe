// The tray icon and the application events component.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <memory>

class TStatusNotifierWatch;
class TXEmbedTray;

// An icon in the desktop's notification area with a hint, a context menu,
// a click and a double-click event. An active icon shows itself whenever the
// desktop has a notification area: at once, or when an X11 tray starts
// later. Where a StatusNotifier host (a tray on D-Bus) runs when the icon is
// made, the icon is an item of that kind for the program's lifetime.
class TRxTrayIcon {
public:
    TRxTrayIcon();
    ~TRxTrayIcon();

    // A click on the icon. Trays that speak the D-Bus StatusNotifierItem
    // protocol report every click this way and never a double click; the
    // X11 tray reports the first press of a double click this way too.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // The icon came onto the screen or left it while active: a tray started
    // after the program, or the panel holding it went away. Reported as the
    // desktop announces it, without asking it again and again.
    TNotifyEvent OnShownChange;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    void SetIcon(const QIcon& Value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    // Whether the icon is on the screen now: active, with a tray to hold it.
    bool Shown() const;

    // The icon itself, for tests that act as the desktop does.
    QSystemTrayIcon* Icon() const { return FIcon.get(); }

private:
    void UpdateVisible();
    void CheckShown();

    std::unique_ptr<QSystemTrayIcon> FIcon;
    // The two kinds of tray: the X11 one that docks the icon's window, and
    // the StatusNotifier hosts that show the icon as an item over D-Bus.
    std::unique_ptr<TXEmbedTray> FXEmbedTray;
    std::unique_ptr<TStatusNotifierWatch> FItemWatch;
    bool FActive = false;
    bool FShown = false;
    QString FHint;
    TPopupMenu* FPopupMenu = nullptr;
};

// Reports when the application as a whole becomes active (one of its windows
// gets the focus) or inactive (another program's window gets it).
class TAppEvents {
public:
    TAppEvents();
    ~TAppEvents();

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    // Main thread, each time the program looks for its next events: before
    // it waits for them, and when it wakes or is asked to look without
    // waiting (also inside a message box's loop). It must not wait itself
    // nor open a window.
    TNotifyEvent OnIdle;

private:
    QMetaObject::Connection FConnection;
    QMetaObject::Connection FIdleConnection;
    QMetaObject::Connection FAwakeConnection;
    bool FActive = false;
};
