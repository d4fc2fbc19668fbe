#include "platform/vcl/tray.h"

#include "platform/vcl/status_notifier_watch.h"
#include "platform/vcl/xembed_tray.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>

TRxTrayIcon::TRxTrayIcon()
    : FIcon(std::make_unique<QSystemTrayIcon>()), FXEmbedTray(std::make_unique<TXEmbedTray>()),
      FItemWatch(std::make_unique<TStatusNotifierWatch>())
{
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, FIcon.get(),
                     [this](QSystemTrayIcon::ActivationReason Reason) {
                         if (Reason == QSystemTrayIcon::Trigger && OnClick)
                             OnClick(FIcon.get());
                         else if (Reason == QSystemTrayIcon::DoubleClick && OnDblClick)
                             OnDblClick(FIcon.get());
                     });
    // Trays come and go (a panel started after the program, a panel that
    // quits); both kinds say so.
    FXEmbedTray->OnChange = [this] { CheckShown(); };
    FItemWatch->OnChange = [this] { CheckShown(); };
}

TRxTrayIcon::~TRxTrayIcon()
{
    FIcon->hide();
}

void TRxTrayIcon::SetActive(bool Value)
{
    FActive = Value;
    if (!Value)
        FIcon->setVisible(false);
    UpdateVisible();
    FShown = Shown();
}

void TRxTrayIcon::UpdateVisible()
{
    // An icon made visible stays ready: on X11 Qt docks it in any tray that
    // appears later, and an item registers again with a watcher that comes
    // back. Elsewhere an icon made visible without a host only draws
    // warnings: it is made visible once a host is there.
    if (FActive && !FIcon->isVisible() &&
        (QGuiApplication::platformName() == QLatin1String("xcb") || FItemWatch->HostRegistered()))
        FIcon->setVisible(true);
}

void TRxTrayIcon::CheckShown()
{
    UpdateVisible();
    const bool shown = Shown();
    if (shown == FShown)
        return;
    FShown = shown;
    if (OnShownChange)
        OnShownChange(FIcon.get());
}

void TRxTrayIcon::SetHint(const QString& Value)
{
    FHint = Value;
    FIcon->setToolTip(Value);
}

void TRxTrayIcon::SetIcon(const QIcon& Value)
{
    FIcon->setIcon(Value);
}

void TRxTrayIcon::SetPopupMenu(TPopupMenu* Value)
{
    FPopupMenu = Value;
    FIcon->setContextMenu(Value ? Value->Menu() : nullptr);
}

bool TRxTrayIcon::Shown() const
{
    if (!FActive)
        return false;
    // Qt chose the kind of icon once, when it was made: a StatusNotifier item
    // where a host ran then, else a window for the X11 tray. An item of this
    // program in the watcher's list settles it; from then on only a host that
    // shows the item counts.
    if (FItemWatch->HostRegistered() && FItemWatch->OwnItemListed())
        return true;
    return !FItemWatch->OwnItemSeen() && FXEmbedTray->Present();
}

TAppEvents::TAppEvents()
{
    // The loop says so before it sleeps; a loop that only looks for events
    // without sleeping (processEvents) says it is awake instead.
    if (QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance()) {
        const auto Idle = [this] {
            if (OnIdle)
                OnIdle(nullptr);
        };
        FIdleConnection = QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, Dispatcher, Idle);
        FAwakeConnection = QObject::connect(Dispatcher, &QAbstractEventDispatcher::awake, Dispatcher, Idle);
    }
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    FActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    FConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                   [this](Qt::ApplicationState State) {
                                       const bool active = State == Qt::ApplicationActive;
                                       if (active == FActive)
                                           return;
                                       FActive = active;
                                       if (active && OnActivate)
                                           OnActivate(nullptr);
                                       else if (!active && OnDeactivate)
                                           OnDeactivate(nullptr);
                                   });
}

TAppEvents::~TAppEvents()
{
    QObject::disconnect(FIdleConnection);
    QObject::disconnect(FAwakeConnection);
    QObject::disconnect(FConnection);
}
