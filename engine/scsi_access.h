// Tonvik: the SCSI access layer over ASPI and the CD-DA read command.
#pragma once

// The layer loads the ASPI library at start-up, lists the CD-ROM devices, and
// then sends commands for the one reading thread. It never shows a message: the
// text of its last failure is kept for anyone who asks (AspiLastError).

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/cd_text.h"
#include "engine/disc_layout.h"
#include "platform/aspi/aspi.h"

enum TReadMode : uint8_t { rmVendorCdda = 1, rmReadCd = 2, rmReadLong = 3 };

// A raw CD-DA sector: 588 stereo frames of 16-bit samples.
constexpr int32_t CdSectorSize = 2352;
// Sectors fetched by one read of the reading thread; SectorBuffer holds exactly
// that many, so the value must not grow beyond 27.
constexpr int32_t SectorsPerRead = 27;
extern uint8_t SectorBuffer[63504];
static_assert(SectorsPerRead * CdSectorSize == sizeof(SectorBuffer));

struct TCdDevice {
    uint8_t Host, Target, Lun;
};

constexpr int32_t MaxCdDevices = 10;
constexpr int32_t MaxHostAdapters = 16;
constexpr int32_t CdDeviceNameCount = 4096;

// The device list: filled by InitializeAspi, read-only afterwards. The names are
// indexed host * 256 + target * 16 + LUN; only CD-ROM devices have one, also
// those beyond the tenth that did not enter the list.
extern uint8_t HostAdapterCount;
extern TCdDevice CdDeviceList[MaxCdDevices];
extern int32_t CdDeviceCount;
extern std::string CdDeviceNames[CdDeviceNameCount];

// The single request block through which every command is sent. Only one
// thread sends commands at a time (the scan at start-up, then the one reader).
extern TSrbExecScsiCmd CommandSrb;

// The text of the layer's most recent failure. The reading thread writes it
// and the main thread may read it, so both go through a mutex; the getter
// returns a copy.
std::string AspiLastError();
void SetAspiLastError(const std::string& Text);

// What the drive said of the last command that failed with CHECK CONDITION:
// the sense key, additional sense code and qualifier (fixed or descriptor
// format). All zero when the last failure brought no sense data (the command
// was not sent, the drive has gone, the transfer broke down). Kept beside
// AspiLastError and written with it.
struct TScsiSense {
    uint8_t Key = 0, Asc = 0, Ascq = 0;
    bool operator==(const TScsiSense&) const = default;
};
TScsiSense AspiLastSense();
// The sense of a failed execute-command block, from its target status and
// sense area.
TScsiSense SenseOfSrb(const TSrbExecScsiCmd& Srb);

// The last command ExecuteSrb sent to a drive and how it ended: the device,
// the command block, the data length asked for, the block's final status and
// what the drive said of a failure.
struct TScsiCommandRecord {
    uint8_t Host = 0, Target = 0, Lun = 0;
    uint8_t Cdb[16] = {};
    uint8_t CdbLen = 0;
    uint32_t BufLen = 0;
    uint8_t Status = 0;     // SS_COMP when it succeeded
    bool Abandoned = false; // it did not end within ExecuteSrbTimeLimit
    TScsiSense Sense;
};
// Any thread. False while no command has been sent since start-up.
bool AspiLastCommand(TScsiCommandRecord& Record);
// Runs for every command ExecuteSrb sends, once it has ended (or has been
// abandoned), on the thread that sent it: the reading thread too, so it must
// be thread-safe and quick. Any thread may install one; null (the default)
// removes it, and then a command costs one atomic load more.
using TScsiCommandHook = void (*)(const TScsiCommandRecord& Record);
void SetScsiCommandHook(TScsiCommandHook Hook);

// Loads libwnaspi32.so from the program's own folder, else from the private
// library folder of an installed program (../lib/tonvik from the program's
// folder), else by bare name from the system's library path (never from the
// working directory), and scans.
void InitializeAspi();
// The same scan over the library at LibraryPath; tests load substitutes this way.
void InitializeAspiFrom(const std::string& LibraryPath);
// Releases the library and empties AspiLastError and every device name;
// CdDeviceList and CdDeviceCount stay as they are.
void FinalizeAspi();

// Sends one execute-command block, filled in by the caller, and waits until it
// has finished. True when the block's status is SS_COMP. The wait is bounded by
// ExecuteSrbTimeLimit; a command that has not finished by then counts as failed
// and is abandoned, but it may still complete later and write its block, its
// data buffer and its event. Until it has, ExecuteSrb sends nothing and fails
// at once without touching the block it is given; then it frees the old event
// and goes on.
bool ExecuteSrb(TSrbExecScsiCmd& Srb);
// 120 s; tests lower it. Set it only while no command is being sent.
extern std::chrono::milliseconds ExecuteSrbTimeLimit;
// True while a command abandoned by ExecuteSrb may still complete: CommandSrb
// and the buffer that command named (SectorBuffer for a read) are still the
// library's, so whoever fills CommandSrb checks this first. Frees the event
// of such a command once it has ended. Called by the thread that sends
// commands, or while no thread does.
bool AbandonedCommandPending();

// Reads Count raw sectors from Lba on the given device into Buffer (at least
// Count * 2352 bytes). On failure the block's status, in decimal, becomes
// AspiLastError.
bool ReadCdSectors(uint8_t* Buffer, int32_t Lba, uint16_t Count, uint8_t Host, uint8_t Target,
                   uint8_t Lun, TReadMode Mode);

// Reads the disc's table of contents from the given device: READ TOC format 0
// with block addresses (every track with its control bits, and the lead-out),
// and, when the disc holds a data track, format 1 for the first track of the
// last session. Uses CommandSrb and TocBuffer, so only the one thread that
// reads may call it. On failure the block's status, in decimal, becomes
// AspiLastError and its sense AspiLastSense (as for a read); a reply that
// names no track or no lead-out counts as a failure too.
bool ReadDiscToc(TDiscToc& Toc, uint8_t Host, uint8_t Target, uint8_t Lun);
// The reply room of ReadDiscToc: a header and 100 descriptors (99 tracks and
// the lead-out).
constexpr uint16_t TocReplySize = 4 + 100 * 8;
extern uint8_t TocBuffer[TocReplySize];

// Reads the disc's CD-Text from the given device: READ TOC format 5, first
// its 4-byte header to learn the reply's length, then the whole reply (as far
// as CdTextBuffer holds it), which ParseCdTextReply reads into Text. True when
// the drive answered, with whatever titles its packs held (maybe none); a
// reply whose packs are garbage is an answer without titles. False when a
// command failed: a drive answers a disc without CD-Text with ILLEGAL REQUEST
// (or an empty reply); the status and sense are left as for a read. Uses
// CommandSrb and CdTextBuffer: reading thread only.
bool ReadDiscCdText(TCdText& Text, uint8_t Host, uint8_t Target, uint8_t Lun);
// The reply room of ReadDiscCdText: the header and 8 blocks of 256 packs, far
// more than any disc holds.
constexpr uint16_t CdTextReplySize = 4 + 8 * 256 * 18;
extern uint8_t CdTextBuffer[CdTextReplySize];

// READ SUB-CHANNEL of the Q sub-channel: the disc's catalogue number (MCN,
// format 2: 13 digits) and a track's ISRC (format 3: 12 characters). True
// when the drive answered, with the code, or empty when the drive says the
// disc has none (its valid bit is clear) or what it says is not such a code.
// False when the command failed, with status and sense left as for a read.
// Uses CommandSrb: one thread at a time, as the other commands.
constexpr uint8_t SubChannelMcn = 0x02;
constexpr uint8_t SubChannelIsrc = 0x03;
constexpr uint8_t SubChannelReplySize = 24;
bool ReadDiscMcn(std::string& Mcn, uint8_t Host, uint8_t Target, uint8_t Lun);
bool ReadTrackIsrc(uint8_t Track, std::string& Isrc, uint8_t Host, uint8_t Target, uint8_t Lun);
// BuildSubChannelSrb clears Srb and fills it for READ SUB-CHANNEL of Format
// (and Track, for an ISRC) into Reply of SubChannelReplySize bytes.
void BuildSubChannelSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint8_t Format, uint8_t Track, uint8_t Host,
                        uint8_t Target, uint8_t Lun);

// TEST UNIT READY: true when the drive can read its disc now. Failures leave
// their status and sense as a read does. Reading thread only.
bool TestUnitReady(uint8_t Host, uint8_t Target, uint8_t Lun);

// SET CD SPEED: asks the drive to read at ReadSpeed kB/s (1x is 176.4 kB/s;
// MaxReadSpeed asks for the drive's fastest). Failures leave their status and
// sense as a read does. Reading thread only.
constexpr uint16_t MaxReadSpeed = 0xFFFF;
bool SetCdSpeed(uint16_t ReadSpeed, uint8_t Host, uint8_t Target, uint8_t Lun);

// Opens the drive's tray (Load false) or closes it (Load true): PREVENT ALLOW
// MEDIUM REMOVAL allows the disc out first (a drive that does not know the
// command may still move its tray), then START STOP UNIT with LoEj moves the
// tray and returns once it has. True when the drive did; failures leave their
// status and sense as a read does. Only the thread that sends commands calls it.
bool MoveTray(bool Load, uint8_t Host, uint8_t Target, uint8_t Lun);

// Pure helpers of the layer, public so that they can be checked byte by byte.
// BuildReadSrb clears Srb and fills it for one read (flags 0x08, no event yet).
void BuildReadSrb(TSrbExecScsiCmd& Srb, uint8_t* Buffer, int32_t Lba, uint16_t Count, uint8_t Host,
                  uint8_t Target, uint8_t Lun, TReadMode Mode);
// BuildInquirySrb clears Srb and fills it for the 36-byte INQUIRY of the scan.
void BuildInquirySrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint8_t Host, uint8_t Target, uint8_t Lun);
// BuildTocSrb clears Srb and fills it for READ TOC in Format (0: the table,
// 1: the sessions) from track 1 with block addresses, the reply going to Reply
// (TocReplySize bytes).
void BuildTocSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint8_t Host, uint8_t Target, uint8_t Lun,
                 uint8_t Format = 0);
// BuildCdTextSrb clears Srb and fills it for READ TOC format 5 (the CD-Text
// packs) with an allocation length of Length bytes, the reply going to Reply.
void BuildCdTextSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint16_t Length, uint8_t Host, uint8_t Target,
                    uint8_t Lun);
// BuildTestUnitReadySrb and BuildSetCdSpeedSrb clear Srb and fill it for those
// commands, which move no data.
void BuildTestUnitReadySrb(TSrbExecScsiCmd& Srb, uint8_t Host, uint8_t Target, uint8_t Lun);
void BuildSetCdSpeedSrb(TSrbExecScsiCmd& Srb, uint16_t ReadSpeed, uint8_t Host, uint8_t Target, uint8_t Lun);
// BuildAllowRemovalSrb and BuildStartStopSrb clear Srb and fill it for PREVENT
// ALLOW MEDIUM REMOVAL (allow) and START STOP UNIT with LoEj (Load: close the
// tray and start the disc; else stop it and open the tray).
void BuildAllowRemovalSrb(TSrbExecScsiCmd& Srb, uint8_t Host, uint8_t Target, uint8_t Lun);
void BuildStartStopSrb(TSrbExecScsiCmd& Srb, bool Load, uint8_t Host, uint8_t Target, uint8_t Lun);
// The tracks and the lead-out of a READ TOC format 0 reply of Length bytes
// received, as far as its stated length goes. False when it names no track or
// no lead-out, or an address beyond what a CD holds.
bool ParseTocReply(const uint8_t* Reply, size_t Length, TDiscToc& Toc);
// The first track of the last session from a READ TOC format 1 reply; 0 when
// the reply is too short to say.
uint8_t LastSessionFirstTrackOf(const uint8_t* Reply, size_t Length);
// The name of a device from its INQUIRY reply: vendor (bytes 8-15) and product
// (bytes 16-31), each cut at its first zero byte and trimmed, one space between.
std::string DeviceNameFromInquiry(const uint8_t* Reply);
