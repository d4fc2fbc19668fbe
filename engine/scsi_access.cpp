// Tonvik: the SCSI access layer over ASPI and the CD-DA read command.
#include "engine/scsi_access.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

// The program's private library folder as seen from the folder of the
// program, from the install layout.
#ifndef TONVIK_PRIVATE_LIBDIR
#define TONVIK_PRIVATE_LIBDIR "../lib/tonvik"
#endif

uint8_t SectorBuffer[63504];
uint8_t TocBuffer[TocReplySize];
uint8_t CdTextBuffer[CdTextReplySize];

uint8_t HostAdapterCount = 0;
TCdDevice CdDeviceList[MaxCdDevices] = {};
int32_t CdDeviceCount = 0;
std::string CdDeviceNames[CdDeviceNameCount];
TSrbExecScsiCmd CommandSrb = {};
std::chrono::milliseconds ExecuteSrbTimeLimit{120000};

namespace {

void* AspiLibrary = nullptr;
TGetASPI32SupportInfo GetASPI32SupportInfo = nullptr;
TSendASPI32Command SendASPI32Command = nullptr;
uint8_t TargetCount[MaxHostAdapters] = {};

std::mutex LastErrorMutex;
std::string LastErrorText;
TScsiSense LastSense;

std::mutex LastCommandMutex;
TScsiCommandRecord LastCommand;
bool LastCommandSent = false;
std::atomic<TScsiCommandHook> CommandHook{nullptr};

// Keeps what Srb asked and how it ended as the last command, and shows it to
// the hook.
void RecordCommand(const TSrbExecScsiCmd& Srb, bool Abandoned)
{
    TScsiCommandRecord Record;
    Record.Host = Srb.HaId;
    Record.Target = Srb.Target;
    Record.Lun = Srb.Lun;
    std::memcpy(Record.Cdb, Srb.Cdb, sizeof(Record.Cdb));
    Record.CdbLen = Srb.CdbLen;
    Record.BufLen = Srb.BufLen;
    Record.Abandoned = Abandoned;
    // An abandoned block still belongs to the library: its status and sense
    // are not read.
    Record.Status = Abandoned ? SS_PENDING : Srb.Status;
    if (!Abandoned)
        Record.Sense = SenseOfSrb(Srb);
    {
        std::lock_guard<std::mutex> lock(LastCommandMutex);
        LastCommand = Record;
        LastCommandSent = true;
    }
    if (TScsiCommandHook Hook = CommandHook.load(std::memory_order_acquire))
        Hook(Record);
}

// The completion event of the command ExecuteSrb last stopped waiting for,
// until the library signals it; null when no command is outstanding. Used by
// the thread that sends commands, and by the start and end of the layer while
// none does.
TAspiEvent* AbandonedEvent = nullptr;

// The INQUIRY reply area of the scan. It is not on the stack: an INQUIRY that
// was abandoned may still write it after the scan has moved on.
uint8_t InquiryReply[36];

// The folder this program was started from, with a trailing slash, or empty.
std::string ProgramFolder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    std::string text(path, static_cast<size_t>(length));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

void ClearNames()
{
    for (std::string& name : CdDeviceNames)
        name.clear();
}

void ReleaseLibrary()
{
    // A library that may still complete an abandoned command stays loaded.
    if (AspiLibrary != nullptr && !AbandonedCommandPending())
        dlclose(AspiLibrary);
    AspiLibrary = nullptr;
    GetASPI32SupportInfo = nullptr;
    SendASPI32Command = nullptr;
}

std::string TrimmedField(const uint8_t* Field, size_t Width)
{
    size_t end = 0;
    while (end < Width && Field[end] != 0)
        ++end;
    size_t begin = 0;
    while (begin < end && Field[begin] <= 32)
        ++begin;
    while (end > begin && Field[end - 1] <= 32)
        --end;
    return std::string(reinterpret_cast<const char*>(Field) + begin, end - begin);
}

// Walks one host adapter: every target it reports (16 or 8) and all sixteen
// LUNs of each, recording the CD-ROM devices.
void ScanAdapter(uint8_t Host)
{
    TSrbHaInquiry inquiry = {};
    inquiry.Cmd = SC_HA_INQUIRY;
    inquiry.HaId = Host;
    SendASPI32Command(&inquiry);
    if (inquiry.Status != SS_COMP) {
        SetAspiLastError("Error in HAInquiry...");
        return;
    }
    TargetCount[Host] = inquiry.Unique[3] == 16 ? 16 : 8;

    for (uint8_t target = 0; target < TargetCount[Host]; ++target) {
        for (uint8_t lun = 0; lun < 16; ++lun) {
            TSrbGetDevType devType = {};
            devType.Cmd = SC_GET_DEV_TYPE;
            devType.HaId = Host;
            devType.Target = target;
            devType.Lun = lun;
            SendASPI32Command(&devType);
            if (devType.Status != SS_COMP || devType.DeviceType != DTYPE_CDROM)
                continue;

            std::string name = " ";
            if (!AbandonedCommandPending()) {
                std::memset(InquiryReply, 0, sizeof(InquiryReply));
                BuildInquirySrb(CommandSrb, InquiryReply, Host, target, lun);
                if (ExecuteSrb(CommandSrb))
                    name = DeviceNameFromInquiry(InquiryReply);
            }
            CdDeviceNames[Host * 256 + target * 16 + lun] = name;

            if (CdDeviceCount < MaxCdDevices) {
                CdDeviceList[CdDeviceCount] = TCdDevice{Host, target, lun};
                ++CdDeviceCount;
            }
        }
    }
}

// Loads the library through Opener and runs the scan; Opener returns the
// handle or null.
template <typename TOpener>
void Initialize(TOpener Opener)
{
    for (uint8_t& count : TargetCount)
        count = 0;
    ClearNames();
    // A second start (tests do this) begins with an empty list, as the first does.
    CdDeviceCount = 0;
    for (TCdDevice& device : CdDeviceList)
        device = TCdDevice{0, 0, 0};
    HostAdapterCount = 0;
    ReleaseLibrary();

    AspiLibrary = Opener();
    if (AspiLibrary == nullptr) {
        SetAspiLastError("Can't load dynamic library \"WNASPI32.DLL\"!");
        return;
    }
    GetASPI32SupportInfo =
        reinterpret_cast<TGetASPI32SupportInfo>(dlsym(AspiLibrary, "GetASPI32SupportInfo"));
    SendASPI32Command = reinterpret_cast<TSendASPI32Command>(dlsym(AspiLibrary, "SendASPI32Command"));
    if (GetASPI32SupportInfo == nullptr || SendASPI32Command == nullptr) {
        SetAspiLastError("Can't resolve function addresses!");
        ReleaseLibrary();
        return;
    }

    uint32_t support = GetASPI32SupportInfo();
    uint32_t status = (support >> 8) & 0xFFFF;
    if (status != SS_COMP && status != SS_NO_ADAPTERS) {
        SetAspiLastError("Critical error, while initializing ASPI!");
        return;
    }
    if (status == SS_NO_ADAPTERS)
        SetAspiLastError("No SCSI adapters found!");

    uint32_t adapters = support & 0xFF;
    if (adapters > MaxHostAdapters) {
        SetAspiLastError("Too many host adapters...");
        adapters = MaxHostAdapters;
    }
    HostAdapterCount = static_cast<uint8_t>(adapters);

    for (uint8_t host = 0; host < HostAdapterCount; ++host)
        ScanAdapter(host);
}

// Clears Srb and fills what every command of the layer shares: an execute
// block for the device at Host, Target, Lun whose Bytes of data flow from the
// device into Buffer, with room for sense data.
void FillDataInSrb(TSrbExecScsiCmd& Srb, uint8_t* Buffer, uint32_t Bytes, uint8_t Host, uint8_t Target,
                   uint8_t Lun)
{
    std::memset(&Srb, 0, sizeof(Srb));
    Srb.Cmd = SC_EXEC_SCSI_CMD;
    Srb.HaId = Host;
    Srb.Flags = SRB_DIR_IN;
    Srb.Target = Target;
    Srb.Lun = Lun;
    Srb.BufLen = Bytes;
    Srb.BufPointer = Buffer;
    Srb.SenseLen = SENSE_LEN;
}

} // namespace

std::string AspiLastError()
{
    std::lock_guard<std::mutex> lock(LastErrorMutex);
    return LastErrorText;
}

void SetAspiLastError(const std::string& Text)
{
    std::lock_guard<std::mutex> lock(LastErrorMutex);
    LastErrorText = Text;
    LastSense = TScsiSense{};
}

TScsiSense AspiLastSense()
{
    std::lock_guard<std::mutex> lock(LastErrorMutex);
    return LastSense;
}

bool AspiLastCommand(TScsiCommandRecord& Record)
{
    std::lock_guard<std::mutex> lock(LastCommandMutex);
    Record = LastCommand;
    return LastCommandSent;
}

void SetScsiCommandHook(TScsiCommandHook Hook)
{
    CommandHook.store(Hook, std::memory_order_release);
}

TScsiSense SenseOfSrb(const TSrbExecScsiCmd& Srb)
{
    if (Srb.Status == SS_COMP || Srb.TargetStat != ScsiStatusCheckCondition)
        return {};
    const uint8_t* Sense = Srb.SenseArea;
    switch (Sense[0] & 0x7F) {
    case 0x70: // fixed format, current or deferred
    case 0x71:
        return {static_cast<uint8_t>(Sense[2] & 0x0F), Sense[12], Sense[13]};
    case 0x72: // descriptor format
    case 0x73:
        return {static_cast<uint8_t>(Sense[1] & 0x0F), Sense[2], Sense[3]};
    default:
        return {};
    }
}

void InitializeAspi()
{
    Initialize([] {
        void* handle = nullptr;
        std::string folder = ProgramFolder();
        // Beside the program in the build tree; in the program's private
        // library folder once installed (/usr/lib/tonvik for /usr/bin/tonvik).
        if (!folder.empty())
            handle = dlopen((folder + AspiLibraryFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr && !folder.empty())
            handle = dlopen((folder + TONVIK_PRIVATE_LIBDIR "/" + AspiLibraryFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
        // A bare name without a slash makes the loader search only the system's
        // library path, never the working directory.
        if (handle == nullptr)
            handle = dlopen(AspiLibraryFileName, RTLD_NOW | RTLD_LOCAL);
        return handle;
    });
}

void InitializeAspiFrom(const std::string& LibraryPath)
{
    Initialize([&LibraryPath] { return dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL); });
}

void FinalizeAspi()
{
    ReleaseLibrary();
    SetAspiLastError(std::string());
    ClearNames();
}

bool AbandonedCommandPending()
{
    if (AbandonedEvent == nullptr)
        return false;
    if (!WaitAspiEvent(AbandonedEvent, std::chrono::milliseconds(0)))
        return true;
    delete AbandonedEvent;
    AbandonedEvent = nullptr;
    return false;
}

bool ExecuteSrb(TSrbExecScsiCmd& Srb)
{
    if (SendASPI32Command == nullptr) {
        // Without a loaded library no command can be sent; the block keeps its
        // status (0, as cleared by the caller) and the caller reports it.
        return false;
    }
    // The library still owns the request block and the data buffer of an
    // abandoned command: nothing more is sent until that command has ended.
    if (AbandonedCommandPending())
        return false;
    TAspiEvent* event = new (std::nothrow) TAspiEvent;
    if (event == nullptr) {
        SetAspiLastError("Can't create event!");
        return false;
    }
    Srb.Flags |= SRB_EVENT_NOTIFY;
    Srb.PostProc = event;
    ResetAspiEvent(event);

    if (SendASPI32Command(&Srb) == SS_PENDING) {
        if (!WaitAspiEvent(event, ExecuteSrbTimeLimit)) {
            // The library may still complete the command: the event stays
            // allocated for its signal, and the block stays untouched.
            AbandonedEvent = event;
            RecordCommand(Srb, true);
            return false;
        }
    }
    Srb.PostProc = nullptr;
    delete event;
    RecordCommand(Srb, false);
    return Srb.Status == SS_COMP;
}

void BuildReadSrb(TSrbExecScsiCmd& Srb, uint8_t* Buffer, int32_t Lba, uint16_t Count, uint8_t Host,
                  uint8_t Target, uint8_t Lun, TReadMode Mode)
{
    uint32_t address = static_cast<uint32_t>(Lba);
    uint32_t bytes = static_cast<uint32_t>(Count) * CdSectorSize;
    FillDataInSrb(Srb, Buffer, bytes, Host, Target, Lun);
    uint8_t* cdb = Srb.Cdb;
    // Only bits 0 to 23 of the address are sent; byte 2 of every form stays 0.
    cdb[3] = static_cast<uint8_t>(address >> 16);
    cdb[4] = static_cast<uint8_t>(address >> 8);
    cdb[5] = static_cast<uint8_t>(address);
    switch (Mode) {
    case rmVendorCdda:
        cdb[0] = 0xD4;
        cdb[9] = static_cast<uint8_t>(Count);
        Srb.CdbLen = 12;
        break;
    case rmReadCd:
        cdb[0] = 0xBE;
        cdb[1] = 0x04;
        cdb[8] = static_cast<uint8_t>(Count);
        cdb[9] = 0xF0;
        Srb.CdbLen = 12;
        break;
    case rmReadLong:
        cdb[0] = 0x3E;
        cdb[1] = static_cast<uint8_t>((Lun & 0x07) << 5);
        cdb[7] = static_cast<uint8_t>(bytes >> 8);
        cdb[8] = static_cast<uint8_t>(bytes);
        Srb.CdbLen = 10;
        break;
    }
}

void BuildInquirySrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    FillDataInSrb(Srb, Reply, 36, Host, Target, Lun);
    Srb.CdbLen = 6;
    Srb.Cdb[0] = 0x12;
    Srb.Cdb[4] = 36;
}

std::string DeviceNameFromInquiry(const uint8_t* Reply)
{
    return TrimmedField(Reply + 8, 8) + " " + TrimmedField(Reply + 16, 16);
}

namespace {

// Fills CommandSrb with Fill and runs it, unless an abandoned command may
// still write into the block or its buffers: then nothing is filled or sent.
// On failure the block's status in decimal becomes AspiLastError; that is 0
// (still pending) while an abandoned command holds the block.
template <typename TFill>
bool RunCommandSrb(TFill Fill)
{
    if (AbandonedCommandPending()) {
        SetAspiLastError(std::to_string(SS_PENDING));
        return false;
    }
    Fill();
    if (!ExecuteSrb(CommandSrb)) {
        const bool Abandoned = AbandonedEvent != nullptr;
        const TScsiSense Sense = Abandoned ? TScsiSense{} : SenseOfSrb(CommandSrb);
        std::lock_guard<std::mutex> lock(LastErrorMutex);
        LastErrorText = std::to_string(Abandoned ? SS_PENDING : CommandSrb.Status);
        LastSense = Sense;
        return false;
    }
    return true;
}

} // namespace

bool ReadCdSectors(uint8_t* Buffer, int32_t Lba, uint16_t Count, uint8_t Host, uint8_t Target,
                   uint8_t Lun, TReadMode Mode)
{
    return RunCommandSrb([&] { BuildReadSrb(CommandSrb, Buffer, Lba, Count, Host, Target, Lun, Mode); });
}

namespace {

// READ TOC/PMA/ATIP in Format, for a reply of up to Length bytes.
void FillReadTocSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint16_t Length, uint8_t Host, uint8_t Target, uint8_t Lun,
                    uint8_t Format)
{
    FillDataInSrb(Srb, Reply, Length, Host, Target, Lun);
    Srb.CdbLen = 10;
    Srb.Cdb[0] = 0x43;
    Srb.Cdb[2] = Format & 0x0F;
    Srb.Cdb[6] = Format == 0 ? 1 : 0; // the table from the first track
    Srb.Cdb[7] = static_cast<uint8_t>(Length >> 8);
    Srb.Cdb[8] = static_cast<uint8_t>(Length);
}

} // namespace

void BuildTocSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint8_t Host, uint8_t Target, uint8_t Lun, uint8_t Format)
{
    FillReadTocSrb(Srb, Reply, TocReplySize, Host, Target, Lun, Format);
}

void BuildSubChannelSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint8_t Format, uint8_t Track, uint8_t Host,
                        uint8_t Target, uint8_t Lun)
{
    FillDataInSrb(Srb, Reply, SubChannelReplySize, Host, Target, Lun);
    Srb.CdbLen = 10;
    Srb.Cdb[0] = 0x42;
    Srb.Cdb[2] = 0x40; // the Q sub-channel's data
    Srb.Cdb[3] = Format;
    Srb.Cdb[6] = Track;
    Srb.Cdb[8] = SubChannelReplySize;
}

void BuildTestUnitReadySrb(TSrbExecScsiCmd& Srb, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    FillDataInSrb(Srb, nullptr, 0, Host, Target, Lun);
    Srb.CdbLen = 6;
}

void BuildSetCdSpeedSrb(TSrbExecScsiCmd& Srb, uint16_t ReadSpeed, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    FillDataInSrb(Srb, nullptr, 0, Host, Target, Lun);
    Srb.CdbLen = 12;
    Srb.Cdb[0] = 0xBB;
    Srb.Cdb[2] = static_cast<uint8_t>(ReadSpeed >> 8);
    Srb.Cdb[3] = static_cast<uint8_t>(ReadSpeed);
    // The writing speed: whatever the drive likes best.
    Srb.Cdb[4] = 0xFF;
    Srb.Cdb[5] = 0xFF;
}

void BuildAllowRemovalSrb(TSrbExecScsiCmd& Srb, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    FillDataInSrb(Srb, nullptr, 0, Host, Target, Lun);
    Srb.CdbLen = 6;
    Srb.Cdb[0] = 0x1E; // byte 4 stays 0: removal allowed
}

void BuildStartStopSrb(TSrbExecScsiCmd& Srb, bool Load, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    FillDataInSrb(Srb, nullptr, 0, Host, Target, Lun);
    Srb.CdbLen = 6;
    Srb.Cdb[0] = 0x1B;
    // LoEj, with Start: load the disc; without: eject it.
    Srb.Cdb[4] = Load ? 0x03 : 0x02;
}

namespace {

// The part of a READ TOC reply that its data length covers, within Length.
size_t StatedEnd(const uint8_t* Reply, size_t Length)
{
    if (Length < 4)
        return 0;
    // The data length counts the bytes after its own two.
    return std::min(Length, 2 + ((size_t(Reply[0]) << 8) | Reply[1]));
}

uint32_t BigEndian32(const uint8_t* Bytes)
{
    return (uint32_t(Bytes[0]) << 24) | (uint32_t(Bytes[1]) << 16) | (uint32_t(Bytes[2]) << 8) | Bytes[3];
}

// The highest address a CD can hold (about 100 minutes); beyond it a reply is garbage.
constexpr uint32_t HighestDiscAddress = 100 * 60 * 75;

} // namespace

bool ParseTocReply(const uint8_t* Reply, size_t Length, TDiscToc& Toc)
{
    Toc = TDiscToc{};
    const size_t End = StatedEnd(Reply, Length);
    bool LeadOutSeen = false;
    for (size_t At = 4; At + 8 <= End; At += 8) {
        const uint8_t* Descriptor = Reply + At;
        const uint32_t Address = BigEndian32(Descriptor + 4);
        if (Address > HighestDiscAddress)
            return false;
        if (Descriptor[2] == 0xAA) {
            Toc.LeadOut = static_cast<int32_t>(Address);
            LeadOutSeen = true;
            break;
        }
        TTocTrack Track;
        Track.Number = Descriptor[2];
        Track.Control = Descriptor[1] & 0x0F;
        Track.Start = static_cast<int32_t>(Address);
        Toc.Tracks.push_back(Track);
    }
    return LeadOutSeen && !Toc.Tracks.empty();
}

uint8_t LastSessionFirstTrackOf(const uint8_t* Reply, size_t Length)
{
    // The header names the first and last sessions; the one descriptor the
    // last session's first track.
    return StatedEnd(Reply, Length) >= 12 ? Reply[4 + 2] : 0;
}

bool ReadDiscToc(TDiscToc& Toc, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    const auto ReadFormat = [&](uint8_t Format) {
        return RunCommandSrb([&] {
            std::memset(TocBuffer, 0, sizeof(TocBuffer));
            BuildTocSrb(CommandSrb, TocBuffer, Host, Target, Lun, Format);
        });
    };
    if (!ReadFormat(0))
        return false;
    if (!ParseTocReply(TocBuffer, sizeof(TocBuffer), Toc)) {
        SetAspiLastError("The disc's table of contents names no track or no lead-out.");
        return false;
    }
    // Sessions matter only where data lies beside the music. A drive that
    // refuses to tell them (or fails to) still gave a good table; only the
    // drive's own state (no disc, becoming ready, a unit attention) makes
    // the whole question worth asking again.
    if (Toc.HasDataTrack()) {
        if (ReadFormat(1)) {
            Toc.LastSessionFirstTrack = LastSessionFirstTrackOf(TocBuffer, sizeof(TocBuffer));
        } else {
            const uint8_t Key = AspiLastSense().Key;
            if (Key == SenseNotReady || Key == SenseUnitAttention)
                return false;
            Toc.LastSessionFirstTrack = 0;
        }
    }
    return true;
}

void BuildCdTextSrb(TSrbExecScsiCmd& Srb, uint8_t* Reply, uint16_t Length, uint8_t Host, uint8_t Target,
                    uint8_t Lun)
{
    FillReadTocSrb(Srb, Reply, Length, Host, Target, Lun, 5);
}

bool ReadDiscCdText(TCdText& Text, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    Text = TCdText{};
    const auto ReadReply = [&](uint16_t Length) {
        return RunCommandSrb([&] {
            std::memset(CdTextBuffer, 0, sizeof(CdTextBuffer));
            BuildCdTextSrb(CommandSrb, CdTextBuffer, Length, Host, Target, Lun);
        });
    };
    if (!ReadReply(4))
        return false;
    // The data length counts the bytes after its own two. A reply of no
    // packs is a disc without CD-Text.
    const size_t Stated = 2 + ((size_t(CdTextBuffer[0]) << 8) | CdTextBuffer[1]);
    if (Stated < 4 + CdTextPackSize)
        return true;
    const uint16_t Length = static_cast<uint16_t>(std::min<size_t>(Stated, sizeof(CdTextBuffer)));
    if (!ReadReply(Length))
        return false;
    // Bytes the drive did not send stay zero, which no pack's check word
    // matches.
    ParseCdTextReply(CdTextBuffer, Length, Text);
    return true;
}

namespace {

// The code a READ SUB-CHANNEL reply of Format carries (13 digits of the
// catalogue number, 12 characters of an ISRC), when its valid bit says it
// has one and the code is made of what such codes are made of; else empty.
std::string SubChannelCode(const uint8_t* Reply, uint8_t Format)
{
    const size_t Length = Format == SubChannelMcn ? 13 : 12;
    if (Reply[4] != Format || (Reply[8] & 0x80) == 0)
        return {};
    std::string Code(reinterpret_cast<const char*>(Reply + 9), Length);
    for (size_t i = 0; i < Code.size(); ++i) {
        const char C = Code[i];
        const bool Digit = C >= '0' && C <= '9';
        const bool Letter = (C >= 'A' && C <= 'Z');
        // An ISRC: two letters of the country, three of the owner (letters or
        // digits), then seven digits.
        if (Format == SubChannelMcn ? !Digit : (i < 2 ? !Letter : i < 5 ? !(Digit || Letter) : !Digit))
            return {};
    }
    return Code;
}

bool ReadSubChannelCode(std::string& Code, uint8_t Format, uint8_t Track, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    Code.clear();
    uint8_t Reply[SubChannelReplySize] = {};
    if (!RunCommandSrb([&] { BuildSubChannelSrb(CommandSrb, Reply, Format, Track, Host, Target, Lun); }))
        return false;
    Code = SubChannelCode(Reply, Format);
    return true;
}

} // namespace

bool ReadDiscMcn(std::string& Mcn, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    return ReadSubChannelCode(Mcn, SubChannelMcn, 0, Host, Target, Lun);
}

bool ReadTrackIsrc(uint8_t Track, std::string& Isrc, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    return ReadSubChannelCode(Isrc, SubChannelIsrc, Track, Host, Target, Lun);
}

bool TestUnitReady(uint8_t Host, uint8_t Target, uint8_t Lun)
{
    return RunCommandSrb([&] { BuildTestUnitReadySrb(CommandSrb, Host, Target, Lun); });
}

bool SetCdSpeed(uint16_t ReadSpeed, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    return RunCommandSrb([&] { BuildSetCdSpeedSrb(CommandSrb, ReadSpeed, Host, Target, Lun); });
}

bool MoveTray(bool Load, uint8_t Host, uint8_t Target, uint8_t Lun)
{
    if (!Load)
        RunCommandSrb([&] { BuildAllowRemovalSrb(CommandSrb, Host, Target, Lun); });
    return RunCommandSrb([&] { BuildStartStopSrb(CommandSrb, Load, Host, Target, Lun); });
}
