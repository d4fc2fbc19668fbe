// Tonvik: what tonvik-drives finds out about the CD-ROM drives of this machine.
#include "tools/drive_check.h"

#include <cstdio>
#include <cstring>

#include "platform/aspi/real_drive.h"
#include "platform/aspi/sysfs_scan.h"
#include "platform/aspi/virtual_drive.h"

namespace {

// Whether the opened drive can read a disc now, in words, and, when it
// answers, whether its reading speed can be set.
std::string ReadyState(TRealDrive& Drive)
{
    const std::string& node = Drive.Device().DeviceNode;
    TSrbExecScsiCmd srb = {};
    srb.Cmd = SC_EXEC_SCSI_CMD;
    srb.SenseLen = SENSE_LEN;
    // The zeroed request already holds this command, and no data buffer is set because the command
    // transfers no data.
    srb.CdbLen = 6; // TEST UNIT READY: six zero bytes
    Drive.Execute(srb);
    // Joined only to the results below where the drive itself answered; a failed call or a timeout
    // is reported without it.
    const std::string speed = "; " + DescribeSpeedControl(node, Drive.WriteError());
    if (srb.Status == SS_COMP)
        return "ready (" + node + ")" + speed;
    // A failed call is reported first; host status and sense data are looked at only when the call
    // raised no error.
    if (Drive.CallError() != 0)
        return DescribeOpenError(node, Drive.CallError());
    if (srb.HaStat == HASTAT_COMMAND_TIMEOUT)
        return node + ": the drive did not answer within " + std::to_string(RealDriveTimeoutMs / 1000) +
               " s (check its cable and power)";
    if (srb.TargetStat == ScsiStatusCheckCondition) {
        // Fixed-format sense data: the key is the low half of byte 2. Bytes 02 and 3A at offsets 2
        // and 12 mean not ready, no medium.
        uint8_t key = srb.SenseArea[2] & 0x0F, asc = srb.SenseArea[12], ascq = srb.SenseArea[13];
        // This narrower case must come before the general not-ready test, which would otherwise
        // take it.
        if (key == SenseNotReady && asc == AscMediumNotPresent)
            return node + ": no disc in the drive; put an audio CD in it" + speed;
        if (key == SenseNotReady)
            return node + ": the drive is not ready yet (a disc spinning up?); try again in a moment" + speed;
        char sense[32];
        // Key 3, ASC 0x11 and ASCQ 0 print as "3/11/00".
        std::snprintf(sense, sizeof(sense), "%X/%02X/%02X", key, asc, ascq);
        return node + ": the drive reports a fault (sense " + sense + ")" + speed;
    }
    return node + ": the drive does not answer commands";
}

} // namespace

// Every device found yields one line, in scan order, even when it cannot be opened; an empty scan
// yields an empty list.
std::vector<std::string> CheckRealDrives(const std::string& SysfsRoot, TDeviceCalls& Calls)
{
    std::vector<std::string> lines;
    for (const TSysfsCdDevice& found : ScanSysfsCdDevices(SysfsRoot)) {
        std::string line = std::to_string(found.Host) + ":" + std::to_string(found.Channel) + ":" +
                           std::to_string(found.Target) + ":" + std::to_string(found.Lun) + " " + found.Vendor +
                           " " + found.Model + ": ";
        TRealDrive drive(found, Calls);
        // Tested before Open, so such a drive is never opened here. The name index Host * 256 +
        // Target * 16 + Lun has room for 0 to 15: LUN 16 of target 0 would land on LUN 0 of target
        // 1.
        if (found.Target > 15 || found.Lun > 15)
            line += "the player cannot address it (its target and LUN must be 15 or less)";
        else if (!drive.Open())
            line += DescribeOpenError(found.DeviceNode, drive.OpenError());
        else
            line += ReadyState(drive);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> CheckVirtualDrives(const std::string& List)
{
    std::vector<std::string> lines;
    for (const std::string& entry : SplitVirtualDriveList(List)) {
        // Declared inside the loop so that no option or error carries over from the previous
        // entry.
        TVirtualDriveOptions options;
        std::string error;
        std::unique_ptr<TVirtualDrive> drive;
        // Create runs only on a parsed entry; a failure in either step leaves drive null, which
        // selects the "left out" line.
        if (ParseVirtualDriveEntry(entry, &options, &error))
            drive = TVirtualDrive::Create(options, &error);
        // Falls back to the raw entry when parsing set no image path.
        std::string line = OneLine(options.ImagePath.empty() ? entry : options.ImagePath) + ": ";
        if (!drive)
            line += "left out: " + OneLine(error);
        else if (const TDiscImage* disc = drive->Disc()) {
            const size_t tracks = disc->Tracks().size(), sessions = disc->Sessions().size();
            line += "ready (" + std::to_string(tracks) + (tracks == 1 ? " track" : " tracks") + " in " +
                    std::to_string(sessions) + (sessions == 1 ? " session)" : " sessions)");
        } else
            line += "no disc (the file does not exist; it goes in when the file appears)";
        lines.push_back(line);
    }
    return lines;
}
