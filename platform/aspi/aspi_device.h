// Tonvik: one device behind the ASPI substitute, and the SCSI answers they share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/aspi/aspi.h"

// Sense keys and additional sense codes the devices report.
constexpr uint8_t SenseNotReady = 0x02;
constexpr uint8_t SenseMediumError = 0x03;
constexpr uint8_t SenseIllegalRequest = 0x05;
constexpr uint8_t SenseUnitAttention = 0x06;
constexpr uint8_t AscNotReady = 0x04; // with AscqBecomingReady: the disc is spinning up
constexpr uint8_t AscqBecomingReady = 0x01;
constexpr uint8_t AscUnrecoveredReadError = 0x11;
constexpr uint8_t AscInvalidOpcode = 0x20;
constexpr uint8_t AscLbaOutOfRange = 0x21;
constexpr uint8_t AscInvalidFieldInCdb = 0x24;
constexpr uint8_t AscMediumMayHaveChanged = 0x28;
constexpr uint8_t AscMediumNotPresent = 0x3A;
constexpr uint8_t AscIllegalModeForTrack = 0x64;
constexpr uint8_t ScsiStatusCheckCondition = 0x02;

// A device answers execute-command blocks. Execute runs the command to the end
// and leaves the final status in the block; the library signals the event.
class TAspiDevice {
public:
    virtual ~TAspiDevice() = default;
    virtual void Execute(TSrbExecScsiCmd& Srb) = 0;
};

// Ends a command with CHECK CONDITION and fixed-format sense data, as far as
// the caller's sense length allows.
inline void FailWithSense(TSrbExecScsiCmd& Srb, uint8_t Key, uint8_t Asc, uint8_t Ascq = 0)
{
    uint8_t sense[18] = {};
    sense[0] = 0x70;
    sense[2] = Key;
    sense[7] = 10;
    sense[12] = Asc;
    sense[13] = Ascq;
    size_t length = std::min<size_t>({Srb.SenseLen, sizeof(sense), static_cast<size_t>(SENSE_AREA_LEN)});
    std::memcpy(Srb.SenseArea, sense, length);
    Srb.TargetStat = ScsiStatusCheckCondition;
    Srb.Status = SS_ERR;
}

// Fills a standard 36-byte INQUIRY reply for a CD-ROM device, vendor and
// product padded with spaces to their fixed widths.
inline void MakeInquiryReply(uint8_t* Reply, const std::string& Vendor, const std::string& Product,
                             const std::string& Revision)
{
    std::memset(Reply, 0, 36);
    Reply[0] = DTYPE_CDROM;
    Reply[1] = 0x80; // removable medium
    Reply[2] = 0x05;
    Reply[3] = 0x02;
    Reply[4] = 31;
    auto put = [Reply](size_t Offset, size_t Width, const std::string& Text) {
        std::memset(Reply + Offset, ' ', Width);
        std::memcpy(Reply + Offset, Text.data(), std::min(Width, Text.size()));
    };
    put(8, 8, Vendor);
    put(16, 16, Product);
    put(32, 4, Revision);
}
