// Tonvik: a CD-ROM drive of this machine, reached through the SG_IO pass-through.
#include "platform/aspi/real_drive.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TRealDrive::TRealDrive(const TSysfsCdDevice& Device) : FDevice(Device) {}

TRealDrive::~TRealDrive()
{
    if (FHandle >= 0)
        close(FHandle);
}

bool TRealDrive::Open()
{
    if (FHandle >= 0)
        return true;
    if (FDevice.DeviceNode.empty()) {
        FOpenError = ENODEV;
        return false;
    }
    // O_NONBLOCK lets the node open without a disc in the drive.
    FHandle = open(FDevice.DeviceNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    int result = ioctl(FHandle, SG_IO, &request);
    FinishFromSgIo(Srb, request, result);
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

void FinishFromSgIo(TSrbExecScsiCmd& Srb, const sg_io_hdr_t& Request, int IoctlResult)
{
    if (IoctlResult < 0) {
        Srb.Status = SS_ERR;
        return;
    }
    Srb.TargetStat = Request.status;
    Srb.HaStat = static_cast<uint8_t>(Request.host_status);
    if (Request.sb_len_wr > 0 && Request.sbp != nullptr)
        std::memcpy(Srb.SenseArea, Request.sbp, std::min<size_t>(Request.sb_len_wr, SENSE_AREA_LEN));
    bool ok = (Request.info & SG_INFO_OK_MASK) == SG_INFO_OK && Request.status == 0 &&
              Request.host_status == 0 && Request.driver_status == 0;
    Srb.Status = ok ? SS_COMP : SS_ERR;
}

std::string DescribeOpenError(const std::string& DeviceNode, int Error)
{
    if (DeviceNode.empty())
        return "no block device is bound to it (is the sr_mod driver loaded?)";
    std::string text = DeviceNode + ": " + std::strerror(Error);
    if (Error == EACCES || Error == EPERM)
        text += "; add yourself to the cdrom group (sudo usermod -aG cdrom $USER) and log in again";
    else if (Error == ENOENT)
        text += "; the device node is missing (check udev)";
    return text;
}
