// The tray icon and the application events component.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

// An icon in the desktop's notification area with a hint, a context menu,
// a click and a double-click event. An active icon shows itself whenever the
// desktop has a notification area: at once, or when a tray starts later.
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
    // after the program, or the panel holding it went away. Reported within
    // a second.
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
    void CheckShown();

    std::unique_ptr<QSystemTrayIcon> FIcon;
    bool FActive = false;
    bool FShown = false;
    QString FHint;
    TPopupMenu* FPopupMenu = nullptr;
    QTimer FWatch;
};

// Reports when the application as a whole becomes active (one of its windows
// gets the focus) or inactive (another program's window gets it).
class TAppEvents {
public:
    TAppEvents();
    ~TAppEvents();

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

private:
    QMetaObject::Connection FConnection;
    bool FActive = false;
};
