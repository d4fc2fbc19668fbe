// The tray icon and the application events component.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <memory>

// An icon in the desktop's notification area with a hint, a context menu
// and a double-click event. Where the desktop has no notification area the
// icon keeps its settings and shows nothing.
class TRxTrayIcon {
public:
    TRxTrayIcon();
    ~TRxTrayIcon();

    TNotifyEvent OnDblClick;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    void SetIcon(const QIcon& Value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    // Whether the icon is on the screen now.
    bool Shown() const;

private:
    std::unique_ptr<QSystemTrayIcon> FIcon;
    bool FActive = false;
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

private:
    QMetaObject::Connection FConnection;
    bool FActive = false;
};
