// Tonvik: finding the CD-ROM devices the kernel knows, through sysfs.
#include "platform/aspi/sysfs_scan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace {

// Gives an empty string for a file that is missing, unreadable or blank, so callers need no
// separate error check.
std::string ReadTrimmedLine(const std::filesystem::path& Path)
{
    std::ifstream file(Path);
    std::string line;
    std::getline(file, line);
    size_t begin = line.find_first_not_of(" \t\r\n");
    size_t end = line.find_last_not_of(" \t\r\n");
    // A blank line has no first character to keep, and substr from npos would throw.
    return begin == std::string::npos ? std::string() : line.substr(begin, end - begin + 1);
}

} // namespace

std::vector<TSysfsCdDevice> ScanSysfsCdDevices(const std::string& Root)
{
    namespace fs = std::filesystem;
    std::vector<TSysfsCdDevice> found;
    std::error_code error;
    fs::path classFolder = fs::path(Root + "/sys/class/scsi_device");
    // With the error code, a folder that cannot be opened yields no entries, and the list comes
    // back empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(classFolder, error)) {
        TSysfsCdDevice device;
        char tail = 0;
        std::string name = entry.path().filename().string();
        // The trailing %c catches leftovers: "1:0:0:0" converts four fields and passes, "1:0:0:0x"
        // converts five and is skipped.
        if (std::sscanf(name.c_str(), "%d:%d:%d:%d%c", &device.Host, &device.Channel, &device.Target,
                        &device.Lun, &tail) != 4)
            continue;
        fs::path folder = entry.path() / "device";
        if (ReadTrimmedLine(folder / "type") != "5")
            continue;
        device.Vendor = ReadTrimmedLine(folder / "vendor");
        device.Model = ReadTrimmedLine(folder / "model");
        std::error_code blockError;
        // Takes the first entry only; without one, DeviceNode stays empty and the device is still
        // listed.
        for (const fs::directory_entry& block : fs::directory_iterator(folder / "block", blockError)) {
            device.DeviceNode = "/dev/" + block.path().filename().string();
            break;
        }
        found.push_back(device);
    }
    // Directory order is unspecified; comparing numbers puts host 2 before host 10.
    std::sort(found.begin(), found.end(), [](const TSysfsCdDevice& A, const TSysfsCdDevice& B) {
        return std::tie(A.Host, A.Channel, A.Target, A.Lun) < std::tie(B.Host, B.Channel, B.Target, B.Lun);
    });
    return found;
}
