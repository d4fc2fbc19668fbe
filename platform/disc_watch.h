// Tonvik: word from the system that a disc may have gone into or out of a drive.
#pragma once

// Nothing is polled. Real drives: the kernel sends a uevent with
// DISK_MEDIA_CHANGE=1 for the block device (sr0, sr1 ...) when a disc goes in
// or out; the watch listens on the kernel's uevent socket. Virtual drives: a
// disc is in while its image file exists, so the folders of the images are
// watched (inotify) for the image's name being created, removed, renamed or
// written. Either way the main thread is told; what was changed is then
// asked of the drive itself.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// The image paths named in a TONVIK_VIRTUAL_DRIVES value (the part of each
// entry before its options).
std::vector<std::string> VirtualDriveImagePaths(const std::string& List);

// Whether one datagram of the kernel's uevent socket says that the medium of
// a CD drive (a block device named sr...) changed; its name then goes to Device.
bool ParseMediaChangeUevent(const char* Data, size_t Size, std::string* Device);

class TDiscWatch {
public:
    // Main thread. Watches the real drives (when RealDrives) and the images named; Changed runs
    // on the main thread with the drive's name (such as "sr0") or the image's
    // path. A part the system does not offer (no uevent socket in a
    // container, a folder that cannot be watched) is left out quietly.
    TDiscWatch(bool RealDrives, const std::vector<std::string>& Images,
               std::function<void(const std::string&)> Changed);
    ~TDiscWatch();
    TDiscWatch(const TDiscWatch&) = delete;
    TDiscWatch& operator=(const TDiscWatch&) = delete;

    bool WatchesRealDrives() const { return FUevents >= 0; }
    bool WatchesImages() const { return FInotify >= 0; }

private:
    void ReadUevents();
    void ReadInotify();

    std::function<void(const std::string&)> FChanged;
    int FUevents = -1;
    int FInotify = -1;
    std::unique_ptr<QSocketNotifier> FUeventNotifier;
    std::unique_ptr<QSocketNotifier> FInotifyNotifier;
    struct TWatched {
        int Descriptor;
        std::string Folder, Name, Path;
    };
    std::vector<TWatched> FWatched;
};
