// Tonvik: word from the system that a disc may have gone into or out of a drive.
#include "platform/disc_watch.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

// Merges two system sources into one callback: kernel uevents for real drives, and inotify events
// for the folders that hold virtual drives' image files. The constructor opens the sources asked
// for and ties each to a Qt socket notifier, whose handler drains the non-blocking descriptor and
// passes FChanged a device name such as sr0 or an image path. A source that cannot be opened is
// left out while the other still works. The two free functions stand apart from the watch's state:
// one takes image paths out of a drive list, the other judges a single uevent.
std::vector<std::string> VirtualDriveImagePaths(const std::string& List)
{
    std::vector<std::string> Paths;
    size_t From = 0;
    // From may equal the size, for an empty list or one ending in ':'; that pass finds an empty
    // entry and adds nothing. "a.cue?x=1::b.cue" gives a.cue and b.cue.
    while (From <= List.size()) {
        size_t To = List.find(':', From);
        if (To == std::string::npos)
            To = List.size();
        const std::string Entry = List.substr(From, To - From);
        const std::string Path = Entry.substr(0, Entry.find('?'));
        if (!Path.empty())
            Paths.push_back(Path);
        From = To + 1;
    }
    return Paths;
}

bool ParseMediaChangeUevent(const char* Data, size_t Size, std::string* Device)
{
    // The kernel's own messages begin with "ACTION@DEVPATH", then KEY=VALUE
    // fields, each ended by a zero byte; udev's copies (which begin with
    // "libudev") are not asked for.
    std::vector<std::string> Fields;
    size_t From = 0;
    while (From < Size) {
        const void* End = std::memchr(Data + From, 0, Size - From);
        // A last field without its zero byte ends with the data, so nothing past Size is read.
        const size_t To = End ? size_t(static_cast<const char*>(End) - Data) : Size;
        Fields.emplace_back(Data + From, To - From);
        From = To + 1;
    }
    if (Fields.empty() || Fields[0].find('@') == std::string::npos)
        return false;
    bool Block = false, Changed = false;
    std::string Name;
    for (size_t i = 1; i < Fields.size(); ++i) {
        const std::string& Field = Fields[i];
        if (Field == "SUBSYSTEM=block")
            Block = true;
        else if (Field == "DISK_MEDIA_CHANGE=1")
            Changed = true;
        else if (Field.rfind("DEVNAME=", 0) == 0)
            Name = Field.substr(8);
    }
    // DEVNAME may carry the folder under /dev.
    if (const size_t Slash = Name.rfind('/'); Slash != std::string::npos)
        Name = Name.substr(Slash + 1);
    // Something must follow "sr": "/dev/sr0" has become "sr0" and passes, while "sda" and a bare
    // "sr" do not. *Device is written only on success.
    if (!Block || !Changed || Name.rfind("sr", 0) != 0 || Name.size() == 2)
        return false;
    *Device = Name;
    return true;
}

TDiscWatch::TDiscWatch(bool RealDrives, const std::vector<std::string>& Images,
                       std::function<void(const std::string&)> Changed)
    : FChanged(std::move(Changed))
{
    if (RealDrives)
        FUevents = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (FUevents >= 0) {
        sockaddr_nl Address{};
        Address.nl_family = AF_NETLINK;
        Address.nl_groups = 1; // the kernel's messages
        if (bind(FUevents, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) {
            close(FUevents);
            // With -1 no notifier is made below and the destructor does not close the descriptor a
            // second time.
            FUevents = -1;
        }
    }
    if (FUevents >= 0) {
        FUeventNotifier = std::make_unique<QSocketNotifier>(FUevents, QSocketNotifier::Read);
        QObject::connect(FUeventNotifier.get(), &QSocketNotifier::activated, [this] { ReadUevents(); });
    }

    if (Images.empty())
        return;
    FInotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (FInotify < 0)
        return;
    for (const std::string& Path : Images) {
        const size_t Slash = Path.rfind('/');
        // The folder is watched, not the file, so that an image that does not exist yet is noticed
        // when it appears. "disc.cue" gives ".", "/disc.cue" gives "/", and "/a/disc.cue" gives
        // "/a".
        const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
        const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
        // A disc goes in or out as its file is created, written, removed or
        // renamed in its folder.
        const int Descriptor = inotify_add_watch(FInotify, Folder.c_str(),
                                                 IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
        // Images in the same folder get the same descriptor from inotify, which is why ReadInotify
        // compares the name as well.
        if (Descriptor >= 0)
            FWatched.push_back({Descriptor, Folder, Name, Path});
    }
    FInotifyNotifier = std::make_unique<QSocketNotifier>(FInotify, QSocketNotifier::Read);
    QObject::connect(FInotifyNotifier.get(), &QSocketNotifier::activated, [this] { ReadInotify(); });
}

TDiscWatch::~TDiscWatch()
{
    // The notifiers go first, so that neither is left watching a closed descriptor.
    FUeventNotifier.reset();
    FInotifyNotifier.reset();
    if (FUevents >= 0)
        close(FUevents);
    if (FInotify >= 0)
        close(FInotify);
}

void TDiscWatch::ReadUevents()
{
    char Buffer[8192];
    for (;;) {
        const ssize_t Got = recv(FUevents, Buffer, sizeof(Buffer), 0);
        if (Got < 0 && errno == EINTR)
            continue;
        // An empty queue ends the loop here, as the socket does not block.
        if (Got <= 0)
            return;
        std::string Device;
        if (ParseMediaChangeUevent(Buffer, size_t(Got), &Device))
            FChanged(Device);
    }
}

void TDiscWatch::ReadInotify()
{
    alignas(inotify_event) char Buffer[4096];
    // Paths are gathered until the queue is empty and reported afterwards in the order first seen:
    // events for a, b, a call FChanged for a, then b.
    std::vector<std::string> Changed;
    for (;;) {
        const ssize_t Got = read(FInotify, Buffer, sizeof(Buffer));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break;
        for (ssize_t At = 0; At < Got;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
            // Events vary in length with their names; stepping on before the checks below lets
            // them skip an event without stalling the loop.
            At += ssize_t(sizeof(inotify_event) + Event->len);
            if (Event->len == 0)
                continue;
            const std::string Name(Event->name);
            for (const TWatched& W : FWatched)
                if (W.Descriptor == Event->wd && W.Name == Name)
                    Changed.push_back(W.Path);
        }
    }
    // A burst of events (a file written in many pieces) is told once.
    for (size_t i = 0; i < Changed.size(); ++i)
        if (std::find(Changed.begin(), Changed.begin() + long(i), Changed[i]) == Changed.begin() + long(i))
            FChanged(Changed[i]);
}
