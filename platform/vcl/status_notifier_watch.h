// What the desktop's StatusNotifier watcher says about the trays that show
// items over D-Bus, and about this program's item.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

// Follows org.kde.StatusNotifierWatcher on the session bus: whether a tray
// (a StatusNotifier host) is registered with it and whether it lists an item
// of this process. The watcher's coming and going and its signals arrive by
// themselves; each change is then read with calls that do not wait, so the
// main thread never blocks on the bus and nothing is sent while nothing
// changes. Without a session bus there is never a host.
class TStatusNotifierWatch {
public:
    TStatusNotifierWatch();
    ~TStatusNotifierWatch();
    TStatusNotifierWatch(const TStatusNotifierWatch&) = delete;
    TStatusNotifierWatch& operator=(const TStatusNotifierWatch&) = delete;

    bool HostRegistered() const { return FHostRegistered; }
    // The watcher lists an item of this process now.
    bool OwnItemListed() const;
    // The watcher has listed an item of this process at some time: the
    // program's icon is a StatusNotifier item.
    bool OwnItemSeen() const { return FOwnItemSeen; }
    // Something of the above changed (on the main thread).
    std::function<void()> OnChange;

private:
    void Read();
    void Identify(const QString& Name);
    void Changed();

    QDBusConnection FBus;
    std::unique_ptr<QDBusServiceWatcher> FOwnerWatch;
    // Signals of the watcher start it; one read follows a burst of them.
    QTimer FReread;
    unsigned FReadCount = 0;
    bool FHostRegistered = false;
    bool FOwnItemSeen = false;
    // The bus names of the listed items.
    QStringList FItems;
    // Bus name -> whether it belongs to this process, as far as known.
    QHash<QString, bool> FOwnName;
};
