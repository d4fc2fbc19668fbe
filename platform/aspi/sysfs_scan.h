// Tonvik: finding the CD-ROM devices the kernel knows, through sysfs.
#pragma once

#include <string>
#include <vector>

struct TSysfsCdDevice {
    int Host = 0, Channel = 0, Target = 0, Lun = 0;
    std::string DeviceNode; // "/dev/sr0", empty when no block device is bound
    std::string Vendor, Model;
};

// Lists the SCSI devices of peripheral type 5 under Root + "/sys/class/scsi_device",
// ordered by host, channel, target and LUN. Root is "" on a real system; tests
// point it at a fake tree.
std::vector<TSysfsCdDevice> ScanSysfsCdDevices(const std::string& Root);
