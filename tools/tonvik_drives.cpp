// Tonvik: tonvik-drives lists the CD-ROM devices the player would offer, and
// says of each drive of this machine and each virtual drive whether it can
// play and what is wrong.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/scsi_access.h"
#include "tools/drive_check.h"

int main()
{
    InitializeAspi();

    std::printf("CD-ROM devices (adapter:target:LUN  name):\n");
    for (int32_t i = 0; i < CdDeviceCount; ++i) {
        const TCdDevice& device = CdDeviceList[i];
        // The disc's catalogue number, where the drive reads one from it.
        std::string mcn;
        if (ReadDiscMcn(mcn, device.Host, device.Target, device.Lun) && !mcn.empty())
            mcn = "  (disc's MCN " + mcn + ")";
        else
            mcn.clear();
        std::printf("  %d:%d:%d  %s%s\n", device.Host, device.Target, device.Lun,
                    CdDeviceNames[device.Host * 256 + device.Target * 16 + device.Lun].c_str(), mcn.c_str());
    }
    // Devices beyond the tenth are named but cannot be chosen.
    int extra = 0;
    for (int index = 0; index < CdDeviceNameCount; ++index)
        if (!CdDeviceNames[index].empty())
            ++extra;
    extra -= CdDeviceCount;
    if (extra > 0)
        std::printf("  (%d more not offered: the player lists at most %d)\n", extra, MaxCdDevices);
    if (CdDeviceCount == 0) {
        std::string error = AspiLastError();
        std::printf("  none found%s%s\n", error.empty() ? "" : ": ", error.c_str());
    }

    // The library hides why a real drive does not answer; ask each one here.
    const char* real = std::getenv("TONVIK_REAL_DRIVES");
    if (real != nullptr && std::string(real) == "0") {
        std::printf("Drives of this machine are hidden (TONVIK_REAL_DRIVES=0).\n");
    } else {
        std::vector<std::string> drives = CheckRealDrives("", SystemDeviceCalls());
        if (drives.empty())
            std::printf("The kernel reports no CD-ROM drive on this machine.\n");
        else
            std::printf("Drives of this machine:\n");
        for (const std::string& line : drives)
            std::printf("  %s\n", line.c_str());
    }
    const char* list = std::getenv("TONVIK_VIRTUAL_DRIVES");
    std::vector<std::string> virtualDrives = CheckVirtualDrives(list ? list : "");
    if (virtualDrives.empty())
        std::printf("No virtual drives (set TONVIK_VIRTUAL_DRIVES to disc images, e.g. demo/demo.cue).\n");
    else
        std::printf("Virtual drives:\n");
    for (const std::string& line : virtualDrives)
        std::printf("  %s\n", line.c_str());
    FinalizeAspi();
    return CdDeviceCount > 0 ? 0 : 1;
}
