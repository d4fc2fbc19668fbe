// Tonvik: the system calls through which a CD-ROM drive of this machine is reached.
#pragma once

#include <scsi/sg.h>

// TRealDrive opens a device node, sends SG_IO and closes the node through this
// interface only, so that tests can put an emulated kernel under the whole
// real-drive path. Each call behaves as the system call it is named after: a
// result of -1 means failure, with the error number in errno.
class TDeviceCalls {
public:
    virtual ~TDeviceCalls() = default;
    // open(2). Returns a handle or -1.
    virtual int Open(const char* Path, int Flags) = 0;
    // ioctl(Handle, SG_IO, Request). Returns 0 once the command has ended,
    // however it ended (the outcome is in Request), or -1 when the call itself
    // failed and the command was not run.
    virtual int SgIo(int Handle, sg_io_hdr_t* Request) = 0;
    // close(2).
    virtual int Close(int Handle) = 0;
};

// The machine's own calls.
TDeviceCalls& SystemDeviceCalls();
