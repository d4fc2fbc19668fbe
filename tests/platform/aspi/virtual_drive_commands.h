// Tonvik tests: the commands a test sends to a drive, and the answers in words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/aspi/virtual_drive.h"

// A command and the room for its data.
struct TCdb {
    std::vector<uint8_t> Bytes;
    uint32_t DataLength = 0;
};

inline TCdb TestUnitReadyCdb() { return {{0x00, 0, 0, 0, 0, 0}, 0}; }
inline TCdb InquiryCdb() { return {{0x12, 0, 0, 0, 36, 0}, 36}; }
inline TCdb ReadCapacityCdb() { return {{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8}; }

// READ TOC with room for 99 tracks and the lead-out.
inline TCdb ReadTocCdb(int Format, bool Msf, int StartTrack)
{
    return {{0x43, uint8_t(Msf ? 0x02 : 0), uint8_t(Format), 0, 0, 0, uint8_t(StartTrack), 0x03, 0x24, 0}, 804};
}

// READ CD of Count sectors of the expected sector Type (0 any, 1 CD-DA).
inline TCdb ReadCdCdb(int32_t Lba, uint32_t Count, int Type)
{
    return {{0xBE, uint8_t(Type << 2), uint8_t(Lba >> 24), uint8_t(Lba >> 16), uint8_t(Lba >> 8), uint8_t(Lba),
             uint8_t(Count >> 16), uint8_t(Count >> 8), uint8_t(Count), 0x10, 0, 0},
            static_cast<uint32_t>(Count * 2352)};
}

inline TCdb VendorReadCdb(int32_t Lba, uint32_t Count)
{
    return {{0xD4, 0, uint8_t(Lba >> 24), uint8_t(Lba >> 16), uint8_t(Lba >> 8), uint8_t(Lba), uint8_t(Count >> 24),
             uint8_t(Count >> 16), uint8_t(Count >> 8), uint8_t(Count), 0, 0},
            static_cast<uint32_t>(Count * 2352)};
}

// READ LONG names its length in bytes.
inline TCdb ReadLongCdb(int32_t Lba, uint16_t Bytes)
{
    return {{0x3E, 0, uint8_t(Lba >> 24), uint8_t(Lba >> 16), uint8_t(Lba >> 8), uint8_t(Lba), 0, uint8_t(Bytes >> 8),
             uint8_t(Bytes), 0},
            Bytes};
}

// SET CD SPEED: the read speed in kB/s, the write speed as fast as it goes.
inline TCdb SetCdSpeedCdb(unsigned Rate)
{
    return {{0xBB, 0, uint8_t(Rate >> 8), uint8_t(Rate), 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0};
}

inline uint32_t BigEndian32(const uint8_t* Bytes)
{
    return (uint32_t(Bytes[0]) << 24) | (uint32_t(Bytes[1]) << 16) | (uint32_t(Bytes[2]) << 8) | Bytes[3];
}

// How a command ended: "ok", the sense as "K/AA/QQ", or the block's statuses.
inline std::string Outcome(const TSrbExecScsiCmd& Srb)
{
    char text[48];
    if (Srb.Status == SS_COMP)
        return "ok";
    if (Srb.TargetStat == ScsiStatusCheckCondition)
        std::snprintf(text, sizeof(text), "%X/%02X/%02X", Srb.SenseArea[2] & 0x0F, Srb.SenseArea[12],
                      Srb.SenseArea[13]);
    else
        std::snprintf(text, sizeof(text), "status %02X adapter %02X", Srb.Status, Srb.HaStat);
    return text;
}

// Runs a command on Device; its data lands in Data (bytes it did not fill
// stay 0xEE).
inline std::string Send(TAspiDevice& Device, const TCdb& Cdb, std::vector<uint8_t>* Data = nullptr)
{
    std::vector<uint8_t> buffer(Cdb.DataLength, 0xEE);
    TSrbExecScsiCmd srb = {};
    srb.Cmd = SC_EXEC_SCSI_CMD;
    srb.Flags = SRB_DIR_IN | SRB_EVENT_NOTIFY;
    srb.BufLen = Cdb.DataLength;
    srb.BufPointer = buffer.empty() ? nullptr : buffer.data();
    srb.SenseLen = SENSE_LEN;
    srb.CdbLen = static_cast<uint8_t>(Cdb.Bytes.size());
    std::copy(Cdb.Bytes.begin(), Cdb.Bytes.end(), srb.Cdb);
    Device.Execute(srb);
    if (Data)
        *Data = buffer;
    return Outcome(srb);
}

// A READ TOC reply in words: "first-last", then per descriptor its track
// (hex), control bits and address (a block number, or mm:ss:ff).
inline std::string DescribeToc(const std::vector<uint8_t>& Reply, bool Msf)
{
    const size_t end = std::min<size_t>(Reply.size(), 2 + ((size_t(Reply[0]) << 8) | Reply[1]));
    std::string text = std::to_string(Reply[2]) + "-" + std::to_string(Reply[3]);
    for (size_t at = 4; at + 8 <= end; at += 8) {
        char entry[48];
        const uint8_t* d = &Reply[at];
        if (Msf)
            std::snprintf(entry, sizeof(entry), " | %02X c%X %02d:%02d:%02d%s", d[2], d[1] & 0x0F, d[5], d[6], d[7],
                          d[1] >> 4 == 1 ? "" : " (ADR not 1)");
        else
            std::snprintf(entry, sizeof(entry), " | %02X c%X %d%s", d[2], d[1] & 0x0F,
                          static_cast<int32_t>(BigEndian32(d + 4)), d[1] >> 4 == 1 ? "" : " (ADR not 1)");
        text += entry;
    }
    return text;
}

// Every byte of a test image tells which file holds it and where.
inline uint8_t ImageByte(char File, int64_t Offset)
{
    return static_cast<uint8_t>((File * 31 + Offset * 7 + Offset / 251) & 0xFF);
}

inline void WriteImageFile(const std::string& Path, char File, int Sectors)
{
    std::vector<char> bytes(static_cast<size_t>(Sectors) * 2352);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(ImageByte(File, static_cast<int64_t>(i)));
    std::ofstream(Path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadAll(const std::string& Path)
{
    std::ifstream file(Path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
