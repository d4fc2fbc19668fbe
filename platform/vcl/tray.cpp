#include "platform/vcl/tray.h"

#include <QGuiApplication>

TRxTrayIcon::TRxTrayIcon() : FIcon(std::make_unique<QSystemTrayIcon>())
{
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, FIcon.get(),
                     [this](QSystemTrayIcon::ActivationReason Reason) {
                         if (Reason == QSystemTrayIcon::DoubleClick && OnDblClick)
                             OnDblClick(FIcon.get());
                     });
}

TRxTrayIcon::~TRxTrayIcon()
{
    FIcon->hide();
}

void TRxTrayIcon::SetActive(bool Value)
{
    FActive = Value;
    // Without a notification area Qt can only warn; the icon stays in its
    // active state and shows itself if the desktop offers one later.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        FIcon->setVisible(Value);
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
    return FIcon->isVisible();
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
