// Tonvik: a CD-ROM drive of this machine, reached through the SG_IO pass-through.
#include "platform/aspi/real_drive.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace {

// The adapter status an ASPI block carries for the kernel's host status.
uint8_t AspiHostStatus(unsigned HostStatus)
{
    switch (HostStatus) {
    case DidOk:
        return HASTAT_OK;
    case DidNoConnect:
    case DidBadTarget:
        return HASTAT_SEL_TO;
    case DidTimeOut:
        return HASTAT_COMMAND_TIMEOUT;
    case DidParity:
        return HASTAT_PARITY_ERROR;
    case DidReset:
        return HASTAT_BUS_RESET;
    default:
        // Any other fault of the adapter or its driver: the transfer broke down.
        return HASTAT_PHASE_ERR;
    }
}

// Commands whose data length is fixed by the command itself: the reads of
// sectors. For every other command the data length is only the room for the
// reply, and a drive that sends less (a short INQUIRY, a table of contents of
// two tracks) has answered in full.
bool TransfersTheWholeLength(uint8_t Operation)
{
    switch (Operation) {
    case 0x28: // READ (10)
    case 0xA8: // READ (12)
    case 0x3E: // READ LONG
    case 0xBE: // READ CD
    case 0xB9: // READ CD MSF
    case 0xD4: // vendor CD-DA reads
    case 0xD8:
        return true;
    default:
        return false;
    }
}

} // namespace

TRealDrive::TRealDrive(const TSysfsCdDevice& Device, TDeviceCalls& Calls) : FDevice(Device), FCalls(Calls) {}

TRealDrive::~TRealDrive()
{
    if (FHandle >= 0)
        FCalls.Close(FHandle);
}

bool TRealDrive::Open()
{
    if (FHandle >= 0)
        return true;
    if (FDevice.DeviceNode.empty()) {
        FOpenError = ENODEV;
        return false;
    }
    // O_NONBLOCK lets the node open without a disc in the drive. The kernel
    // passes SET CD SPEED only on a node open for writing; where the
    // permissions allow reading only, the drive is opened for that.
    const char* node = FDevice.DeviceNode.c_str();
    FHandle = FCalls.Open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    FWriteError = FHandle < 0 ? errno : 0;
    if (FWriteError == EACCES || FWriteError == EPERM || FWriteError == EROFS)
        FHandle = FCalls.Open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FOpenError = FHandle < 0 ? errno : 0;
    return FHandle >= 0;
}

void TRealDrive::Execute(TSrbExecScsiCmd& Srb)
{
    if (!Open()) {
        // The kernel read the drive's identification when it found it, so the
        // scan still gets a name; every other command fails until the node can
        // be opened (tonvik-drives tells the user why).
        if (Srb.Cdb[0] == 0x12 && Srb.BufPointer != nullptr) {
            uint8_t reply[36];
            MakeInquiryReply(reply, FDevice.Vendor, FDevice.Model, "");
            std::memcpy(Srb.BufPointer, reply, std::min<size_t>(Srb.BufLen, sizeof(reply)));
            Srb.Status = SS_COMP;
            return;
        }
        Srb.Status = SS_NO_DEVICE;
        return;
    }
    uint8_t sense[SENSE_AREA_LEN] = {};
    sg_io_hdr_t request = MakeSgIoRequest(Srb, sense);
    int result = FCalls.SgIo(FHandle, &request);
    FCallError = result < 0 ? errno : 0;
    FinishFromSgIo(Srb, request, result, FCallError);
    if (FCallError == ENODEV || FCallError == ENXIO) {
        // The drive has gone (unplugged, its driver unbound). The handle
        // stays dead even when it comes back, so the next command opens the
        // node afresh.
        FCalls.Close(FHandle);
        FHandle = -1;
    }
}

sg_io_hdr_t MakeSgIoRequest(TSrbExecScsiCmd& Srb, uint8_t* Sense)
{
    sg_io_hdr_t request;
    std::memset(&request, 0, sizeof(request));
    request.interface_id = 'S';
    if (Srb.BufLen == 0 || Srb.BufPointer == nullptr)
        request.dxfer_direction = SG_DXFER_NONE;
    else if (Srb.Flags & SRB_DIR_OUT)
        request.dxfer_direction = SG_DXFER_TO_DEV;
    else
        request.dxfer_direction = SG_DXFER_FROM_DEV;
    request.cmd_len = std::min<uint8_t>(Srb.CdbLen, sizeof(Srb.Cdb));
    request.cmdp = Srb.Cdb;
    request.dxfer_len = request.dxfer_direction == SG_DXFER_NONE ? 0 : Srb.BufLen;
    request.dxferp = request.dxfer_direction == SG_DXFER_NONE ? nullptr : Srb.BufPointer;
    request.mx_sb_len = std::min<uint8_t>(Srb.SenseLen, SENSE_AREA_LEN);
    request.sbp = Sense;
    request.timeout = RealDriveTimeoutMs;
    return request;
}

void FinishFromSgIo(TSrbExecScsiCmd& Srb, const sg_io_hdr_t& Request, int IoctlResult, int IoctlError)
{
    if (IoctlResult < 0) {
        // The command was not run. A drive that has gone (unplugged, its
        // driver unbound) is no device any more; anything else is an error.
        Srb.Status = IoctlError == ENODEV || IoctlError == ENXIO ? SS_NO_DEVICE : SS_ERR;
        return;
    }
    Srb.TargetStat = Request.status;
    Srb.HaStat = AspiHostStatus(Request.host_status);
    if (Request.sb_len_wr > 0 && Request.sbp != nullptr)
        std::memcpy(Srb.SenseArea, Request.sbp, std::min<size_t>(Request.sb_len_wr, SENSE_AREA_LEN));
    bool ok = (Request.info & SG_INFO_OK_MASK) == SG_INFO_OK && Request.status == 0 &&
              Request.host_status == 0 && Request.driver_status == 0;
    // A read that delivered fewer bytes than it asked for leaves the end of the
    // buffer as it was, with the bytes of an earlier read in it, which must
    // never pass for sound: it failed, and is read again.
    if (ok && Request.resid > 0 && TransfersTheWholeLength(Srb.Cdb[0])) {
        Srb.HaStat = HASTAT_DO_DU;
        ok = false;
    }
    Srb.Status = ok ? SS_COMP : SS_ERR;
}

std::string DescribeSpeedControl(const std::string& DeviceNode, int WriteError)
{
    if (WriteError == 0)
        return "the reading speed can be set";
    std::string text = "the reading speed cannot be set (" + DeviceNode + " opens for reading only: " +
                       std::strerror(WriteError);
    if (WriteError == EROFS)
        return text + "; make it writable: sudo blockdev --setrw " + DeviceNode + ")";
    return text + "; add yourself to the cdrom group, which may write to it)";
}

std::string DescribeOpenError(const std::string& DeviceNode, int Error)
{
    if (DeviceNode.empty())
        return "no block device is bound to it (is the sr_mod driver loaded?)";
    std::string text = DeviceNode + ": " + std::strerror(Error);
    switch (Error) {
    case EACCES:
    case EPERM:
        return text + "; add yourself to the cdrom group (sudo usermod -aG cdrom $USER) and log in again";
    case ENOENT:
        return text + "; the device node is missing (check udev)";
    case ENOMEDIUM:
        return text + "; put an audio CD in the drive";
    case EBUSY:
        return text + "; another program holds the drive for itself (a burner or a ripper?): close it";
    case ENXIO:
    case ENODEV:
        return text + "; the drive has gone (unplugged, or switched off)";
    case EIO:
        return text + "; the drive does not answer (check its cable and power)";
    default:
        return text;
    }
}
