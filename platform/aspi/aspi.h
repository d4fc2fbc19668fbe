// Tonvik: the request blocks and entry points of the ASPI substitute (libwnaspi32.so).
#pragma once

// This header is shared by the substitute library and by the program that loads
// it. The blocks keep the field order and values of the classic ASPI for Win32
// interface; on a 64-bit build the data buffer and the completion event are
// native pointers, so the offsets after them move, and both sides are compiled
// from this one definition.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Command codes (byte 0 of every block).
constexpr uint8_t SC_HA_INQUIRY = 0x00;
constexpr uint8_t SC_GET_DEV_TYPE = 0x01;
constexpr uint8_t SC_EXEC_SCSI_CMD = 0x02;

// Status values (byte 1 of every block, and bits 8 to 23 of GetASPI32SupportInfo).
constexpr uint8_t SS_PENDING = 0x00;
constexpr uint8_t SS_COMP = 0x01;
constexpr uint8_t SS_ABORTED = 0x02;
constexpr uint8_t SS_ERR = 0x04;
constexpr uint8_t SS_INVALID_CMD = 0x80;
constexpr uint8_t SS_INVALID_HA = 0x81;
constexpr uint8_t SS_NO_DEVICE = 0x82;
constexpr uint8_t SS_INVALID_SRB = 0xE0;
constexpr uint8_t SS_NO_ADAPTERS = 0xE8;

// Host adapter status of an execute-command block (HaStat).
constexpr uint8_t HASTAT_OK = 0x00;
constexpr uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;
constexpr uint8_t HASTAT_BUS_RESET = 0x0E;
constexpr uint8_t HASTAT_PARITY_ERROR = 0x0F;
constexpr uint8_t HASTAT_SEL_TO = 0x11;
constexpr uint8_t HASTAT_DO_DU = 0x12; // data overrun or underrun
constexpr uint8_t HASTAT_PHASE_ERR = 0x14;

// Flags of an execute-command block.
constexpr uint8_t SRB_EVENT_NOTIFY = 0x40;
constexpr uint8_t SRB_DIR_IN = 0x08;
constexpr uint8_t SRB_DIR_OUT = 0x10;

// The sense length the program always asks for, and the room the block keeps.
constexpr uint8_t SENSE_LEN = 14;
constexpr int SENSE_AREA_LEN = 37;

// The SCSI values that the drives' side and the program's side both speak.
// Status of a target that has sense data for its failure.
constexpr uint8_t ScsiStatusCheckCondition = 0x02;
// Sense keys.
constexpr uint8_t SenseNotReady = 0x02;
constexpr uint8_t SenseMediumError = 0x03;
constexpr uint8_t SenseIllegalRequest = 0x05;
constexpr uint8_t SenseUnitAttention = 0x06;
// Additional sense codes (and a qualifier).
constexpr uint8_t AscNotReady = 0x04; // with AscqBecomingReady: the disc is spinning up
constexpr uint8_t AscqBecomingReady = 0x01;
constexpr uint8_t AscUnrecoveredReadError = 0x11;
constexpr uint8_t AscInvalidOpcode = 0x20;
constexpr uint8_t AscLbaOutOfRange = 0x21;
constexpr uint8_t AscInvalidFieldInCdb = 0x24;
constexpr uint8_t AscMediumMayHaveChanged = 0x28;
constexpr uint8_t AscMediumNotPresent = 0x3A;
constexpr uint8_t AscMediumRemovalPrevented = 0x53; // with AscqMediumRemovalPrevented
constexpr uint8_t AscqMediumRemovalPrevented = 0x02;
constexpr uint8_t AscIllegalModeForTrack = 0x64;
// The control bits of a track in the table of contents.
constexpr uint8_t TocPreEmphasis = 0x01;
constexpr uint8_t TocCopyPermitted = 0x02;
constexpr uint8_t TocDataTrack = 0x04;
constexpr uint8_t TocFourChannels = 0x08;
// A later session's first track starts this many sectors after the last
// sector of the session before: that session's lead-out (6750), the next
// lead-in (4500) and the track's pregap (150).
constexpr int32_t SessionGapSectors = 11400;

// Peripheral device type of a CD-ROM device.
constexpr uint8_t DTYPE_CDROM = 0x05;

// The completion event of an execute-command block. The program creates one for
// every command; the library signals it once the block's status is final.
struct TAspiEvent {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Signalled = false;
};

// Notifies while holding the mutex: the waiter deletes the event as soon as it
// sees the flag, so the signalling side must not touch it after unlocking.
inline void SetAspiEvent(TAspiEvent* Event)
{
    std::lock_guard<std::mutex> lock(Event->Mutex);
    Event->Signalled = true;
    Event->Changed.notify_all();
}

inline void ResetAspiEvent(TAspiEvent* Event)
{
    std::lock_guard<std::mutex> lock(Event->Mutex);
    Event->Signalled = false;
}

// Returns false when the time ran out before the event was signalled.
inline bool WaitAspiEvent(TAspiEvent* Event, std::chrono::milliseconds Limit)
{
    std::unique_lock<std::mutex> lock(Event->Mutex);
    return Event->Changed.wait_for(lock, Limit, [Event] { return Event->Signalled; });
}

// Host adapter inquiry, 60 bytes.
struct TSrbHaInquiry {
    uint8_t Cmd;            // 0: SC_HA_INQUIRY
    uint8_t Status;         // 1
    uint8_t HaId;           // 2
    uint8_t Flags;          // 3
    uint32_t Reserved;      // 4
    uint8_t HaCount;        // 8: number of host adapters
    uint8_t HaScsiId;       // 9: the adapter's own SCSI id
    uint8_t ManagerId[16];  // 10
    uint8_t Identifier[16]; // 26
    uint8_t Unique[16];     // 42: byte 3 of it (offset 45) is the number of targets
    uint16_t Reserved2;     // 58
};
static_assert(sizeof(TSrbHaInquiry) == 60);
static_assert(offsetof(TSrbHaInquiry, Unique) + 3 == 45);

// Get device type, 12 bytes.
struct TSrbGetDevType {
    uint8_t Cmd;        // 0: SC_GET_DEV_TYPE
    uint8_t Status;     // 1
    uint8_t HaId;       // 2
    uint8_t Flags;      // 3
    uint32_t Reserved;  // 4
    uint8_t Target;     // 8
    uint8_t Lun;        // 9
    uint8_t DeviceType; // 10: peripheral device type
    uint8_t Reserved2;  // 11
};
static_assert(sizeof(TSrbGetDevType) == 12);
static_assert(offsetof(TSrbGetDevType, DeviceType) == 10);

// Execute SCSI command. On a 32-bit build this is the classic layout (data
// buffer at 16, event at 24, CDB at 48, sense at 64); on a 64-bit build the two
// pointers are eight bytes wide and aligned, which moves the later fields.
struct TSrbExecScsiCmd {
    uint8_t Cmd;                    // SC_EXEC_SCSI_CMD
    uint8_t Status;                 // SS_PENDING until final
    uint8_t HaId;
    uint8_t Flags;                  // SRB_DIR_IN | SRB_EVENT_NOTIFY
    uint32_t Reserved;
    uint8_t Target;
    uint8_t Lun;
    uint16_t Reserved2;
    uint32_t BufLen;                // data length in bytes
    uint8_t* BufPointer;            // data buffer
    uint8_t SenseLen;               // always SENSE_LEN
    uint8_t CdbLen;                 // 6, 10 or 12
    uint8_t HaStat;                 // host adapter status
    uint8_t TargetStat;             // SCSI status of the target (2 = check condition)
    TAspiEvent* PostProc;           // completion event
    uint8_t Reserved3[20];
    uint8_t Cdb[16];
    uint8_t SenseArea[SENSE_AREA_LEN];
};
static_assert(offsetof(TSrbExecScsiCmd, BufLen) == 12);
static_assert(offsetof(TSrbExecScsiCmd, BufPointer) == 16);
static_assert(sizeof(void*) != 4 || offsetof(TSrbExecScsiCmd, PostProc) == 24);
static_assert(sizeof(void*) != 4 || offsetof(TSrbExecScsiCmd, Cdb) == 48);
static_assert(sizeof(void*) != 4 || offsetof(TSrbExecScsiCmd, SenseArea) == 64);

// The two entry points. GetASPI32SupportInfo returns the number of host
// adapters in bits 0 to 7 and the status in bits 8 to 23. SendASPI32Command
// takes any of the three blocks; for an execute-command block it returns
// SS_PENDING when the result will be announced through the event.
extern "C" {
typedef uint32_t (*TGetASPI32SupportInfo)();
typedef uint32_t (*TSendASPI32Command)(void* Srb);
}

// The file the program loads.
constexpr const char* AspiLibraryFileName = "libwnaspi32.so";
