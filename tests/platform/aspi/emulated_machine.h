// Tonvik tests: an emulated machine under the real-drive backend. It writes a
// sysfs tree that lists its CD-ROM drives, opens their device nodes (or fails
// to, with the error a test chose) and answers SG_IO from disc images the way
// the kernel does: the command itself is run by a virtual drive, and its
// outcome is reported in status, sense data, host and driver status, info and
// resid. Fault switches make reads fail as real drives and kernels do.
#pragma once

#include <scsi/sg.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "platform/aspi/device_calls.h"
#include "platform/aspi/virtual_drive.h"

// The faults a read of sectors or a TEST UNIT READY can be given. The values
// cross the test library's exports, so they are fixed.
enum TSgFault : int {
    sfNone = 0,
    sfMediumError = 1,   // CHECK CONDITION, sense 3/11/00: unrecovered read error
    sfNotReady = 2,      // CHECK CONDITION, sense 2/04/01: the drive is becoming ready
    sfNoMedium = 3,      // CHECK CONDITION, sense 2/3A/00: no disc
    sfShortTransfer = 4, // good status, but only the first half of the data arrives (resid)
    sfTimeOut = 5,       // nothing arrives: the kernel gave up waiting (host status DID_TIME_OUT)
    sfCallFails = 6,     // the ioctl itself fails with the chosen errno
};

// What happened to one drive. Plain data: it crosses the test library's exports.
struct TEmulatedCounters {
    int Opens = 0;       // opens that gave a handle
    int FailedOpens = 0;
    int OpenHandles = 0; // opened and not yet closed
    int LastOpenFlags = 0;
    int Commands = 0;    // SG_IO calls on the drive's handles
    int Reads = 0;       // of them, reads of sectors
    int Faults = 0;      // faults given
    unsigned LastTimeoutMs = 0;
};

class TEmulatedMachine : public TDeviceCalls {
public:
    TEmulatedMachine() = default;
    ~TEmulatedMachine() override;

    // Forgets every drive and open handle and starts an empty sysfs tree under
    // Root, which the caller owns (it is created, and its sys folder emptied).
    void Reset(const std::string& Root);
    const std::string& Root() const { return FRoot; }

    // Adds a CD-ROM drive at Host:Channel:Target:Lun to the sysfs tree, with
    // the block device Node ("sr0"; empty: no block device bound). Entry is a
    // virtual drive entry (an image with options such as jitter, seed, speed,
    // spinup, bad, setspeed, log, vendor and product), and the drive answers
    // as that virtual drive does: an empty image path, or an image file that
    // does not exist, means a drive without a disc, which answers every
    // command but INQUIRY with "medium not present"; renaming the image file
    // away and back takes the disc out and puts it in again. OpenError is the
    // errno that opening the node gives, or 0; ENOENT leaves the node out.
    // False with a reason in Error when the image cannot be used.
    bool AddDrive(int Host, int Channel, int Target, int Lun, const std::string& Node, const std::string& Entry,
                  int OpenError, std::string* Error);
    // From now on opening Node for writing fails with Error (0: it opens),
    // as for a user allowed to read the node but not to write it (EACCES).
    // A handle open for reading only cannot send SET CD SPEED: the kernel
    // refuses the command with EPERM.
    void SetWriteOpenError(const std::string& Node, int Error);

    // From now on each read of sectors and each TEST UNIT READY on Node gets
    // Fault with the given probability, at most Count times (-1: no limit).
    // CallError is the errno of sfCallFails. sfNone ends the faults.
    void SetFault(const std::string& Node, TSgFault Fault, double Probability = 1, int Count = -1,
                  int CallError = EIO);
    TEmulatedCounters Counters(const std::string& Node);

    int Open(const char* Path, int Flags) override;
    int SgIo(int Handle, sg_io_hdr_t* Request) override;
    int Close(int Handle) override;

private:
    struct TDrive {
        std::unique_ptr<TVirtualDrive> Device;
        int OpenError = 0;
        int WriteOpenError = 0;
        TSgFault Fault = sfNone;
        double Probability = 0;
        int FaultsLeft = 0;
        int CallError = 0;
        std::mt19937_64 Random{1};
        TEmulatedCounters Counters;
    };
    // The drive of a device node's path ("/dev/sr0"), or null.
    TDrive* Find(const std::string& Path);
    void RunCommand(TDrive& Drive, sg_io_hdr_t& Request, TSgFault Fault);

    std::mutex FLock;
    std::string FRoot;
    std::map<std::string, TDrive> FDrives; // by device node path
    struct THandle {
        std::string Path; // of the device node
        bool Writable = false;
    };
    std::map<int, THandle> FHandles;
    int FNextHandle = 1000;
};
