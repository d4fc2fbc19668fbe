#include "platform/vcl/status_notifier_watch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

TStatusNotifierWatch::TStatusNotifierWatch() : FBus(QDBusConnection::sessionBus())
{
    FReread.setSingleShot(true);
    FReread.setInterval(0);
    QObject::connect(&FReread, &QTimer::timeout, &FReread, [this] { Read(); });
    if (!FBus.isConnected())
        return;
    FOwnerWatch = std::make_unique<QDBusServiceWatcher>(WatcherService, FBus,
                                                        QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(FOwnerWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, &FReread,
                     [this] { FReread.start(); });
    // Every signal of the watcher (an item or a host registered or gone) is
    // a reason to read it again; its arguments are not needed.
    FBus.connect(QString(), WatcherPath, WatcherInterface, QString(), &FReread, SLOT(start()));
    Read();
}

TStatusNotifierWatch::~TStatusNotifierWatch()
{
    if (FBus.isConnected())
        FBus.disconnect(QString(), WatcherPath, WatcherInterface, QString(), &FReread, SLOT(start()));
}

bool TStatusNotifierWatch::OwnItemListed() const
{
    for (const QString& name : FItems)
        if (FOwnName.value(name, false))
            return true;
    return false;
}

void TStatusNotifierWatch::Read()
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("GetAll"));
    getAll << WatcherInterface;
    // Only the answer to the newest read counts.
    const unsigned read = ++FReadCount;
    auto* call = new QDBusPendingCallWatcher(FBus.asyncCall(getAll), &FReread);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &FReread, [this, read](QDBusPendingCallWatcher* Call) {
        Call->deleteLater();
        if (read != FReadCount)
            return;
        // No watcher (the error) means no host and no items.
        const QDBusPendingReply<QVariantMap> reply = *Call;
        const QVariantMap properties = reply.isError() ? QVariantMap() : reply.value();
        FHostRegistered = properties.value(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
        FItems.clear();
        // An item is named by its bus name, mostly followed by its object path.
        for (const QString& item : properties.value(QStringLiteral("RegisteredStatusNotifierItems")).toStringList()) {
            const QString name = item.section(QLatin1Char('/'), 0, 0);
            if (name.isEmpty())
                continue;
            FItems << name;
            Identify(name);
        }
        Changed();
    });
}

void TStatusNotifierWatch::Identify(const QString& Name)
{
    // A unique name (":1.42") names one connection for the bus's lifetime, so
    // its answer is kept; a well-known name may pass to another process.
    if (FOwnName.contains(Name) && Name.startsWith(QLatin1Char(':')))
        return;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << Name;
    auto* call = new QDBusPendingCallWatcher(FBus.asyncCall(ask), &FReread);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &FReread, [this, Name](QDBusPendingCallWatcher* Call) {
        Call->deleteLater();
        const QDBusPendingReply<uint> reply = *Call;
        FOwnName.insert(Name, !reply.isError() && qint64(reply.value()) == QCoreApplication::applicationPid());
        Changed();
    });
}

void TStatusNotifierWatch::Changed()
{
    if (OwnItemListed())
        FOwnItemSeen = true;
    if (OnChange)
        OnChange();
}
