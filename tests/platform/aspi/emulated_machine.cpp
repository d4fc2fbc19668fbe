// Tonvik tests: an emulated machine under the real-drive backend.
#include "tests/platform/aspi/emulated_machine.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/aspi/real_drive.h"

namespace {

namespace fs = std::filesystem;

bool ReadsSectors(uint8_t Operation)
{
    return Operation == 0x28 || Operation == 0xA8 || Operation == 0x3E || Operation == 0xBE ||
           Operation == 0xB9 || Operation == 0xD4 || Operation == 0xD8;
}

// The fault switches act on the reads of sectors and on TEST UNIT READY, the
// question whether the drive can read; the scan's INQUIRY, READ CAPACITY and
// the table of contents keep working.
bool TakesFaults(uint8_t Operation)
{
    return Operation == 0x00 || ReadsSectors(Operation);
}

} // namespace

TEmulatedMachine::~TEmulatedMachine() = default;

void TEmulatedMachine::Reset(const std::string& Root)
{
    std::lock_guard<std::mutex> lock(FLock);
    FDrives.clear();
    FHandles.clear();
    FRoot = Root;
    // Without a folder of its own the machine lists no drives (and never
    // touches a folder relative to the working one).
    if (Root.empty())
        return;
    std::error_code ignored;
    fs::remove_all(fs::path(Root) / "sys", ignored);
    fs::create_directories(fs::path(Root) / "sys/class/scsi_device");
}

bool TEmulatedMachine::AddDrive(int Host, int Channel, int Target, int Lun, const std::string& Node,
                                const std::string& Entry, int OpenError, std::string* Error)
{
    TVirtualDriveOptions options;
    if (!ParseVirtualDriveEntry(Entry, &options, Error))
        return false;
    TDrive drive;
    drive.OpenError = OpenError;
    drive.Random.seed(options.HasSeed ? options.Seed : 1);
    drive.Device = TVirtualDrive::Create(options, Error);
    if (!drive.Device)
        return false;

    // The kernel's view: the SCSI device with its type, identification as the
    // kernel pads it, and the block device bound to it.
    std::lock_guard<std::mutex> lock(FLock);
    fs::path device = fs::path(FRoot) / "sys/class/scsi_device" /
                      (std::to_string(Host) + ":" + std::to_string(Channel) + ":" + std::to_string(Target) + ":" +
                       std::to_string(Lun)) /
                      "device";
    fs::create_directories(device);
    std::ofstream(device / "type") << "5\n";
    std::ofstream(device / "vendor") << (options.Vendor + std::string(8, ' ')).substr(0, 8) << "\n";
    std::ofstream(device / "model") << (options.Product + std::string(16, ' ')).substr(0, 16) << "\n";
    if (Node.empty())
        return true;
    fs::create_directories(device / "block" / Node);
    if (OpenError != ENOENT)
        FDrives["/dev/" + Node] = std::move(drive);
    return true;
}

void TEmulatedMachine::SetFault(const std::string& Node, TSgFault Fault, double Probability, int Count,
                                int CallError)
{
    std::lock_guard<std::mutex> lock(FLock);
    TDrive* drive = Find("/dev/" + Node);
    if (drive == nullptr)
        return;
    drive->Fault = Fault;
    drive->Probability = Probability;
    drive->FaultsLeft = Count;
    drive->CallError = CallError;
}

void TEmulatedMachine::SetWriteOpenError(const std::string& Node, int Error)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (TDrive* drive = Find("/dev/" + Node))
        drive->WriteOpenError = Error;
}

TEmulatedCounters TEmulatedMachine::Counters(const std::string& Node)
{
    std::lock_guard<std::mutex> lock(FLock);
    TDrive* drive = Find("/dev/" + Node);
    return drive ? drive->Counters : TEmulatedCounters();
}

TEmulatedMachine::TDrive* TEmulatedMachine::Find(const std::string& Path)
{
    auto found = FDrives.find(Path);
    return found == FDrives.end() ? nullptr : &found->second;
}

int TEmulatedMachine::Open(const char* Path, int Flags)
{
    std::lock_guard<std::mutex> lock(FLock);
    TDrive* drive = Find(Path);
    if (drive == nullptr) {
        errno = ENOENT;
        return -1;
    }
    drive->Counters.LastOpenFlags = Flags;
    const bool writing = (Flags & O_ACCMODE) != O_RDONLY;
    const int error = drive->OpenError != 0 ? drive->OpenError : writing ? drive->WriteOpenError : 0;
    if (error != 0) {
        ++drive->Counters.FailedOpens;
        errno = error;
        return -1;
    }
    ++drive->Counters.Opens;
    ++drive->Counters.OpenHandles;
    FHandles[FNextHandle] = THandle{Path, writing};
    return FNextHandle++;
}

int TEmulatedMachine::Close(int Handle)
{
    std::lock_guard<std::mutex> lock(FLock);
    auto found = FHandles.find(Handle);
    if (found == FHandles.end()) {
        errno = EBADF;
        return -1;
    }
    if (TDrive* drive = Find(found->second.Path))
        --drive->Counters.OpenHandles;
    FHandles.erase(found);
    return 0;
}

int TEmulatedMachine::SgIo(int Handle, sg_io_hdr_t* Request)
{
    std::lock_guard<std::mutex> lock(FLock);
    auto handle = FHandles.find(Handle);
    TDrive* drive = handle == FHandles.end() ? nullptr : Find(handle->second.Path);
    if (drive == nullptr) {
        errno = EBADF;
        return -1;
    }
    // What the kernel checks before it sends anything.
    if (Request->interface_id != 'S' || Request->cmd_len < 6 || Request->cmd_len > 16) {
        errno = EINVAL;
        return -1;
    }
    if (Request->cmdp == nullptr || (Request->dxfer_len > 0 && Request->dxferp == nullptr)) {
        errno = EFAULT;
        return -1;
    }
    // The kernel's command filter lets SET CD SPEED through only on a node
    // open for writing.
    if (Request->cmdp[0] == 0xBB && !handle->second.Writable) {
        errno = EPERM;
        return -1;
    }
    ++drive->Counters.Commands;
    drive->Counters.LastTimeoutMs = Request->timeout;

    TSgFault fault = sfNone;
    if (ReadsSectors(Request->cmdp[0]))
        ++drive->Counters.Reads;
    if (TakesFaults(Request->cmdp[0])) {
        if (drive->Fault != sfNone && drive->FaultsLeft != 0 &&
            std::uniform_real_distribution<double>(0.0, 1.0)(drive->Random) < drive->Probability) {
            fault = drive->Fault;
            ++drive->Counters.Faults;
            if (drive->FaultsLeft > 0)
                --drive->FaultsLeft;
        }
    }
    if (fault == sfCallFails) {
        errno = drive->CallError;
        return -1;
    }
    RunCommand(*drive, *Request, fault);
    return 0;
}

void TEmulatedMachine::RunCommand(TDrive& Drive, sg_io_hdr_t& Request, TSgFault Fault)
{
    Request.status = 0;
    Request.masked_status = 0;
    Request.msg_status = 0;
    Request.host_status = DidOk;
    Request.driver_status = 0;
    Request.sb_len_wr = 0;
    Request.resid = 0;
    Request.duration = 0;
    Request.info = 0;

    if (Fault == sfTimeOut) {
        // The kernel aborted the command once its time was up; nothing arrived.
        Request.host_status = DidTimeOut;
        Request.duration = Request.timeout;
        Request.resid = static_cast<int>(Request.dxfer_len);
        Request.info = SG_INFO_CHECK;
        return;
    }

    // The command as a block for the drive: the same CDB, buffer and length.
    TSrbExecScsiCmd srb = {};
    srb.Cmd = SC_EXEC_SCSI_CMD;
    srb.Flags = Request.dxfer_direction == SG_DXFER_FROM_DEV ? SRB_DIR_IN
                : Request.dxfer_direction == SG_DXFER_TO_DEV ? SRB_DIR_OUT
                                                             : 0;
    srb.BufLen = Request.dxfer_direction == SG_DXFER_NONE ? 0 : Request.dxfer_len;
    srb.BufPointer = srb.BufLen > 0 ? static_cast<uint8_t*>(Request.dxferp) : nullptr;
    srb.SenseLen = SENSE_AREA_LEN;
    srb.CdbLen = Request.cmd_len;
    std::memcpy(srb.Cdb, Request.cmdp, Request.cmd_len);

    // A transfer cut short lands in a buffer of its own first, so that only
    // its first part reaches the caller, whose buffer keeps the rest as it was.
    std::vector<uint8_t> whole;
    if (Fault == sfShortTransfer && srb.BufPointer != nullptr) {
        whole.resize(srb.BufLen);
        srb.BufPointer = whole.data();
    }

    if (Fault == sfMediumError)
        FailWithSense(srb, SenseMediumError, AscUnrecoveredReadError);
    else if (Fault == sfNotReady)
        FailWithSense(srb, SenseNotReady, AscNotReady, AscqBecomingReady);
    else if (Fault == sfNoMedium)
        FailWithSense(srb, SenseNotReady, AscMediumNotPresent);
    else
        Drive.Device->Execute(srb);

    Request.status = srb.TargetStat;
    Request.masked_status = static_cast<unsigned char>(srb.TargetStat >> 1);
    if (srb.Status != SS_COMP && srb.TargetStat == 0)
        Request.host_status = DidError; // refused for a reason the drive did not report
    if (srb.TargetStat == ScsiStatusCheckCondition) {
        // The drive's fixed-format sense is 8 bytes plus its additional length.
        size_t length = std::min<size_t>({Request.mx_sb_len, 8u + srb.SenseArea[7], SENSE_AREA_LEN});
        if (Request.sbp != nullptr && length > 0) {
            std::memcpy(Request.sbp, srb.SenseArea, length);
            Request.sb_len_wr = static_cast<unsigned char>(length);
        }
        Request.driver_status = DriverSense;
    }
    if (srb.Status != SS_COMP)
        Request.resid = static_cast<int>(Request.dxfer_len);
    else if (!whole.empty()) {
        // Half of the sectors, or half of a lone sector, arrive.
        size_t sectors = whole.size() / RawSectorSize;
        size_t part = sectors >= 2 ? sectors / 2 * RawSectorSize : whole.size() / 4 * 2;
        std::memcpy(Request.dxferp, whole.data(), part);
        Request.resid = static_cast<int>(whole.size() - part);
    }
    if (Request.masked_status != 0 || Request.host_status != 0 || Request.driver_status != 0)
        Request.info = SG_INFO_CHECK;
}
