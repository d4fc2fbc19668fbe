// Tonvik: a CD-ROM drive of this machine, reached through the SG_IO pass-through.
#pragma once

#include <scsi/sg.h>

#include <string>

#include "platform/aspi/aspi_device.h"
#include "platform/aspi/device_calls.h"
#include "platform/aspi/sysfs_scan.h"

// A command that the drive has not finished after this long is abandoned by the
// kernel, so a hung drive cannot block the reader for ever.
constexpr unsigned RealDriveTimeoutMs = 20000;

// What the kernel reports in an SG_IO request's host_status and driver_status.
constexpr unsigned DidOk = 0x00;
constexpr unsigned DidNoConnect = 0x01;
constexpr unsigned DidTimeOut = 0x03;
constexpr unsigned DidBadTarget = 0x04;
constexpr unsigned DidParity = 0x06;
constexpr unsigned DidError = 0x07;
constexpr unsigned DidReset = 0x08;
constexpr unsigned DriverSense = 0x08;

class TRealDrive : public TAspiDevice {
public:
    // Calls are the system calls the drive uses; they must outlive it.
    explicit TRealDrive(const TSysfsCdDevice& Device, TDeviceCalls& Calls = SystemDeviceCalls());
    ~TRealDrive() override;
    TRealDrive(const TRealDrive&) = delete;
    TRealDrive& operator=(const TRealDrive&) = delete;

    void Execute(TSrbExecScsiCmd& Srb) override;

    // Opens the device node if it is not open yet; false with the system's
    // error number in OpenError when that fails.
    bool Open();
    int OpenError() const { return FOpenError; }
    // Whether the open node is open for writing, which SET CD SPEED needs, and
    // if not, the errno that opening it for writing gave.
    bool Writable() const { return FHandle >= 0 && FWriteError == 0; }
    int WriteError() const { return FWriteError; }
    // The errno of the last SG_IO call that failed as a call (the command was
    // not run), or 0.
    int CallError() const { return FCallError; }
    const TSysfsCdDevice& Device() const { return FDevice; }

private:
    TSysfsCdDevice FDevice;
    TDeviceCalls& FCalls;
    int FHandle = -1;
    int FOpenError = 0;
    int FWriteError = 0;
    int FCallError = 0;
};

// The SG_IO request for one execute-command block: direction from the block's
// flags, its CDB, data buffer and sense room (Sense must hold SENSE_AREA_LEN bytes).
sg_io_hdr_t MakeSgIoRequest(TSrbExecScsiCmd& Srb, uint8_t* Sense);
// Writes the outcome of SG_IO into the block: status, adapter and target
// status, and the sense data. IoctlResult is the ioctl's return value and
// IoctlError its errno when that is -1.
void FinishFromSgIo(TSrbExecScsiCmd& Srb, const sg_io_hdr_t& Request, int IoctlResult, int IoctlError = 0);

// Whether the reading speed of a drive whose node is open can be set (WriteError
// is 0 when it is open for writing), and if not, why and what to do.
std::string DescribeSpeedControl(const std::string& DeviceNode, int WriteError);
// One line saying why a drive's node cannot be opened and how to mend it.
std::string DescribeOpenError(const std::string& DeviceNode, int Error);
