#include "platform/vcl/tray.h"

#include <QGuiApplication>

TRxTrayIcon::TRxTrayIcon() : FIcon(std::make_unique<QSystemTrayIcon>())
{
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, FIcon.get(),
                     [this](QSystemTrayIcon::ActivationReason Reason) {
                         if (Reason == QSystemTrayIcon::Trigger && OnClick)
                             OnClick(FIcon.get());
                         else if (Reason == QSystemTrayIcon::DoubleClick && OnDblClick)
                             OnDblClick(FIcon.get());
                     });
    // Trays come and go (a panel started after the program, a panel that
    // quits), and not every desktop says so: the icon looks once a second.
    FWatch.setInterval(1000);
    QObject::connect(&FWatch, &QTimer::timeout, &FWatch, [this] { CheckShown(); });
}

TRxTrayIcon::~TRxTrayIcon()
{
    FIcon->hide();
}

void TRxTrayIcon::SetActive(bool Value)
{
    FActive = Value;
    // On X11 Qt docks an icon that was made visible whenever a tray appears,
    // also after start-up. Elsewhere an icon made visible without a tray only
    // draws warnings: it is made visible once the desktop offers a tray.
    if (!Value || QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() == QLatin1String("xcb"))
        FIcon->setVisible(Value);
    FShown = Shown();
    if (Value)
        FWatch.start();
    else
        FWatch.stop();
}

void TRxTrayIcon::CheckShown()
{
    const bool shown = Shown();
    if (shown && !FIcon->isVisible())
        FIcon->setVisible(true);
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
    return FActive && QSystemTrayIcon::isSystemTrayAvailable();
}

TAppEvents::TAppEvents()
{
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
    QObject::disconnect(FConnection);
}
