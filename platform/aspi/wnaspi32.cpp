// Tonvik: the ASPI substitute, libwnaspi32.so: real drives first, then virtual ones.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/aspi/aspi.h"
#include "platform/aspi/aspi_machine.h"
#include "platform/aspi/real_drive.h"
#include "platform/aspi/sysfs_scan.h"
#include "platform/aspi/virtual_drive.h"

namespace {

struct TUnit {
    uint8_t Target, Lun;
    TAspiDevice* Device;
};

struct TAdapter {
    std::string Identifier;
    uint8_t Targets = 8;
    std::vector<TUnit> Units;
};

// The library's whole state. GetASPI32SupportInfo builds it afresh, so a
// program that loads the library again after changing TONVIK_VIRTUAL_DRIVES
// sees the new drives even when the loader kept the library in memory.
std::mutex StateMutex;
std::vector<std::unique_ptr<TAspiDevice>> Devices;
std::vector<TAdapter> Adapters;
std::vector<TVirtualDrive*> VirtualDrives;

void Rescan()
{
    Adapters.clear();
    VirtualDrives.clear();
    Devices.clear();

    const char* real = std::getenv("TONVIK_REAL_DRIVES");
    if (real == nullptr || std::string(real) != "0") {
        // Every (host, channel) pair with a CD-ROM device becomes one adapter,
        // in ascending order.
        TAspiMachine machine = AspiMachine();
        std::map<std::pair<int, int>, size_t> adapterOf;
        for (const TSysfsCdDevice& found : ScanSysfsCdDevices(machine.SysfsRoot)) {
            if (found.Target > 15 || found.Lun > 15)
                continue; // not addressable through a one-byte-per-field block
            auto key = std::make_pair(found.Host, found.Channel);
            if (!adapterOf.count(key)) {
                adapterOf[key] = Adapters.size();
                TAdapter adapter;
                adapter.Identifier = "scsi" + std::to_string(found.Host);
                Adapters.push_back(adapter);
            }
            TAdapter& adapter = Adapters[adapterOf[key]];
            if (found.Target >= 8)
                adapter.Targets = 16;
            Devices.push_back(std::make_unique<TRealDrive>(found, *machine.Calls));
            adapter.Units.push_back(TUnit{uint8_t(found.Target), uint8_t(found.Lun), Devices.back().get()});
        }
    }

    const char* list = std::getenv("TONVIK_VIRTUAL_DRIVES");
    int placed = 0;
    for (const std::string& entry : SplitVirtualDriveList(list ? list : "")) {
        TVirtualDriveOptions options;
        std::string error;
        std::unique_ptr<TVirtualDrive> drive;
        if (ParseVirtualDriveEntry(entry, &options, &error))
            drive = TVirtualDrive::Create(options, &error);
        if (!drive) {
            std::fprintf(stderr, "tonvik: virtual drive \"%s\" left out: %s\n", OneLine(entry).c_str(),
                         OneLine(error).c_str());
            continue;
        }
        // Sixteen virtual drives per adapter, one per target, LUN 0.
        if (placed % 16 == 0) {
            TAdapter adapter;
            adapter.Identifier = "virtual";
            adapter.Targets = 16;
            Adapters.push_back(adapter);
        }
        VirtualDrives.push_back(drive.get());
        Devices.push_back(std::move(drive));
        Adapters.back().Units.push_back(TUnit{uint8_t(placed % 16), 0, Devices.back().get()});
        ++placed;
    }
}

TAspiDevice* FindDevice(uint8_t Host, uint8_t Target, uint8_t Lun)
{
    if (Host >= Adapters.size())
        return nullptr;
    for (const TUnit& unit : Adapters[Host].Units)
        if (unit.Target == Target && unit.Lun == Lun)
            return unit.Device;
    return nullptr;
}

void CopyText(uint8_t* Field, size_t Width, const std::string& Text)
{
    for (size_t i = 0; i < Width; ++i)
        Field[i] = i < Text.size() ? static_cast<uint8_t>(Text[i]) : ' ';
}

} // namespace

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo()
{
    std::lock_guard<std::mutex> lock(StateMutex);
    Rescan();
    if (Adapters.empty())
        return uint32_t(SS_NO_ADAPTERS) << 8;
    return (uint32_t(SS_COMP) << 8) | static_cast<uint32_t>(std::min<size_t>(Adapters.size(), 255));
}

extern "C" __attribute__((visibility("default"))) uint32_t SendASPI32Command(void* Block)
{
    if (Block == nullptr)
        return SS_INVALID_SRB;
    std::lock_guard<std::mutex> lock(StateMutex);
    uint8_t command = *static_cast<uint8_t*>(Block);

    if (command == SC_HA_INQUIRY) {
        auto* srb = static_cast<TSrbHaInquiry*>(Block);
        if (srb->HaId >= Adapters.size()) {
            srb->Status = SS_INVALID_HA;
            return srb->Status;
        }
        const TAdapter& adapter = Adapters[srb->HaId];
        srb->HaCount = static_cast<uint8_t>(std::min<size_t>(Adapters.size(), 255));
        srb->HaScsiId = 7;
        CopyText(srb->ManagerId, sizeof(srb->ManagerId), "TONVIK ASPI");
        CopyText(srb->Identifier, sizeof(srb->Identifier), adapter.Identifier);
        std::memset(srb->Unique, 0, sizeof(srb->Unique));
        srb->Unique[3] = adapter.Targets;
        srb->Unique[6] = 0x02; // at most 128 KiB per transfer
        srb->Status = SS_COMP;
        return srb->Status;
    }

    if (command == SC_GET_DEV_TYPE) {
        auto* srb = static_cast<TSrbGetDevType*>(Block);
        if (srb->HaId >= Adapters.size())
            srb->Status = SS_INVALID_HA;
        else if (FindDevice(srb->HaId, srb->Target, srb->Lun) == nullptr)
            srb->Status = SS_NO_DEVICE;
        else {
            srb->DeviceType = DTYPE_CDROM;
            srb->Status = SS_COMP;
        }
        return srb->Status;
    }

    if (command == SC_EXEC_SCSI_CMD) {
        auto* srb = static_cast<TSrbExecScsiCmd*>(Block);
        srb->Status = SS_PENDING;
        if (srb->HaId >= Adapters.size())
            srb->Status = SS_INVALID_HA;
        else if (TAspiDevice* device = FindDevice(srb->HaId, srb->Target, srb->Lun))
            device->Execute(*srb);
        else
            srb->Status = SS_NO_DEVICE;
        if (srb->Status == SS_PENDING)
            srb->Status = SS_ERR; // a device must always end the command
        // Commands run to the end on the caller's thread; the event is
        // signalled all the same, so the caller's wait returns at once.
        if ((srb->Flags & SRB_EVENT_NOTIFY) && srb->PostProc != nullptr) {
            SetAspiEvent(srb->PostProc);
            return SS_PENDING;
        }
        return srb->Status;
    }

    static_cast<uint8_t*>(Block)[1] = SS_INVALID_CMD;
    return SS_INVALID_CMD;
}

// Not part of ASPI: the reads past the disc's end that the virtual drives
// refused since the last scan, for the tests of the player's end of disc.
extern "C" __attribute__((visibility("default"))) uint64_t TonvikVirtualReadsPastEnd()
{
    std::lock_guard<std::mutex> lock(StateMutex);
    uint64_t count = 0;
    for (const TVirtualDrive* drive : VirtualDrives)
        count += drive->ReadsPastEnd();
    return count;
}
