// Tonvik: the system calls through which a CD-ROM drive of this machine is reached.
#include "platform/aspi/device_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class TSystemDeviceCalls : public TDeviceCalls {
public:
    int Open(const char* Path, int Flags) override { return open(Path, Flags); }
    int SgIo(int Handle, sg_io_hdr_t* Request) override { return ioctl(Handle, SG_IO, Request); }
    int Close(int Handle) override { return close(Handle); }
};

} // namespace

TDeviceCalls& SystemDeviceCalls()
{
    // Never destroyed: a reader abandoned in a hung command may still use it
    // while the process ends.
    static TSystemDeviceCalls* calls = new TSystemDeviceCalls;
    return *calls;
}
