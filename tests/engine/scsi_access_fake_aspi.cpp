// Tonvik tests: a stand-in ASPI library whose adapters and devices are chosen
// at compile time (FAKE_VARIANT), so the SCSI layer's scan, caps and failure
// texts can be checked against every answer a library may give.
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/aspi/aspi.h"

namespace {

struct TFakeDevice {
    int Host, Target, Lun;
    uint8_t Type;
    bool InquiryFails;
};

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#if FAKE_VARIANT == 1 // no SendASPI32Command
constexpr uint32_t Support = 0x0101;
constexpr TFakeDevice Devices[] = {{0, 0, 0, 5, false}};
#elif FAKE_VARIANT == 2 // status 232, no adapters
constexpr uint32_t Support = 232u << 8;
constexpr TFakeDevice Devices[] = {{0, 0, 0, 5, false}};
#elif FAKE_VARIANT == 3 // a status that is neither 1 nor 232
constexpr uint32_t Support = (3u << 8) | 1;
constexpr TFakeDevice Devices[] = {{0, 0, 0, 5, false}};
#elif FAKE_VARIANT == 4 // seventeen adapters, a drive on the first and on the last
constexpr uint32_t Support = 0x0100 | 17;
constexpr TFakeDevice Devices[] = {{0, 0, 0, 5, false}, {16, 0, 0, 5, false}};
#elif FAKE_VARIANT == 5 // three adapters: 16 targets, "0" targets (means 8), and a failing one
constexpr uint32_t Support = 0x0100 | 3;
constexpr TFakeDevice Devices[] = {{0, 12, 3, 5, false}, {0, 1, 0, 0, false}, {0, 0, 0, 5, false},
                                   {1, 7, 15, 5, true},  {1, 9, 0, 5, false}, {2, 0, 0, 5, false}};
#elif FAKE_VARIANT == 6 // eleven CD-ROM devices over two adapters; commands finish at once
constexpr uint32_t Support = 0x0100 | 2;
constexpr TFakeDevice Devices[] = {{0, 0, 0, 5, false}, {0, 0, 1, 5, false}, {0, 0, 2, 5, false},
                                   {0, 0, 3, 5, false}, {0, 0, 4, 5, false}, {0, 0, 5, 5, false},
                                   {1, 0, 0, 5, false}, {1, 1, 0, 5, false}, {1, 2, 0, 5, false},
                                   {1, 3, 0, 5, false}, {1, 4, 0, 5, false}};
#define FAKE_SYNCHRONOUS 1
#elif FAKE_VARIANT == 7 // one drive whose reads complete only once the test lets them
constexpr uint32_t Support = 0x0101;
constexpr TFakeDevice Devices[] = {{0, 0, 0, 5, false}};
#define FAKE_HELD_READS 1
#else
#error "FAKE_VARIANT must be 1 to 7"
#endif

// Adapter 2 of variant 5 fails its inquiry; adapter 1 reports 0 targets.
[[maybe_unused]] uint8_t TargetsOf(int Host) { return Host == 1 ? 0 : 16; }
[[maybe_unused]] bool InquiryFailsFor(int Host) { return FAKE_VARIANT == 5 && Host == 2; }

[[maybe_unused]] const TFakeDevice* Find(int Host, int Target, int Lun)
{
    for (const TFakeDevice& device : Devices)
        if (device.Host == Host && device.Target == Target && device.Lun == Lun)
            return &device;
    return nullptr;
}

// What the tests ask afterwards: the adapters inquired, the highest target
// and the number of LUNs asked, and the last execute block as it arrived.
std::mutex LogMutex;
int AdaptersInquired = 0;
int HighestTarget[32];
int DevTypeRequests = 0;
TSrbExecScsiCmd LastExec;
std::thread Completer;
// Variant 7: reads wait while Held; the commands sent and the reads completed.
std::mutex HoldMutex;
std::condition_variable HoldChanged;
bool Held = false;
int ExecCount = 0;
int CompletedCount = 0;

struct TJoinAtUnload {
    ~TJoinAtUnload()
    {
        if (Completer.joinable())
            Completer.join();
    }
} JoinAtUnload;

[[maybe_unused]] void Finish(TSrbExecScsiCmd* Srb)
{
    const TFakeDevice* device = Find(Srb->HaId, Srb->Target, Srb->Lun);
    if (device == nullptr) {
        Srb->Status = SS_NO_DEVICE;
    } else if (Srb->Cdb[0] == 0x12) {
        if (device->InquiryFails) {
            Srb->Status = SS_ERR;
            return;
        }
        uint8_t reply[36] = {};
        std::memcpy(reply + 8, "FAKE    ", 8);
        char product[17];
        std::snprintf(product, sizeof(product), "H%dT%dL%d          ", device->Host, device->Target, device->Lun);
        std::memcpy(reply + 16, product, 16);
        std::memcpy(Srb->BufPointer, reply, std::min<size_t>(Srb->BufLen, 36));
        Srb->Status = SS_COMP;
    } else if (FAKE_VARIANT == 7) {
        std::memset(Srb->BufPointer, 0x5A, Srb->BufLen);
        Srb->Status = SS_COMP;
    } else {
        // Every read fails as a drive without a disc would.
        Srb->Status = SS_ERR;
    }
}

} // namespace

FAKE_EXPORT uint32_t GetASPI32SupportInfo() { return Support; }

#if FAKE_VARIANT != 1
FAKE_EXPORT uint32_t SendASPI32Command(void* Block)
{
    uint8_t command = *static_cast<uint8_t*>(Block);
    std::lock_guard<std::mutex> lock(LogMutex);
    if (command == SC_HA_INQUIRY) {
        auto* srb = static_cast<TSrbHaInquiry*>(Block);
        ++AdaptersInquired;
        srb->Status = InquiryFailsFor(srb->HaId) ? SS_INVALID_HA : SS_COMP;
        srb->Unique[3] = TargetsOf(srb->HaId);
        return srb->Status;
    }
    if (command == SC_GET_DEV_TYPE) {
        auto* srb = static_cast<TSrbGetDevType*>(Block);
        ++DevTypeRequests;
        if (srb->HaId < 32)
            HighestTarget[srb->HaId] = std::max(HighestTarget[srb->HaId], static_cast<int>(srb->Target));
        const TFakeDevice* device = Find(srb->HaId, srb->Target, srb->Lun);
        srb->Status = device ? SS_COMP : SS_NO_DEVICE;
        srb->DeviceType = device ? device->Type : 0;
        return srb->Status;
    }
    auto* srb = static_cast<TSrbExecScsiCmd*>(Block);
    LastExec = *srb;
#ifdef FAKE_HELD_READS
    ++ExecCount;
    if (srb->Cdb[0] == 0x12) {
        Finish(srb);
        return srb->Status;
    }
    // A read ends on another thread once the test no longer holds it back; it
    // then writes the block, the buffer and the event it was given.
    if (Completer.joinable())
        Completer.join();
    Completer = std::thread([srb] {
        std::unique_lock<std::mutex> hold(HoldMutex);
        HoldChanged.wait(hold, [] { return !Held; });
        Finish(srb);
        SetAspiEvent(srb->PostProc);
        ++CompletedCount;
    });
    return SS_PENDING;
#elif defined(FAKE_SYNCHRONOUS)
    Finish(srb);
    return srb->Status;
#else
    // Finish on another thread a moment later, as a real adapter does.
    if (Completer.joinable())
        Completer.join();
    Completer = std::thread([srb] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Finish(srb);
        SetAspiEvent(srb->PostProc);
    });
    return SS_PENDING;
#endif
}
#endif

FAKE_EXPORT int FakeAdaptersInquired() { return AdaptersInquired; }
FAKE_EXPORT int FakeHighestTarget(int Host) { return HighestTarget[Host]; }
FAKE_EXPORT int FakeDevTypeRequests() { return DevTypeRequests; }
FAKE_EXPORT void FakeHoldReads(int Hold)
{
    std::lock_guard<std::mutex> lock(HoldMutex);
    Held = Hold != 0;
    HoldChanged.notify_all();
}
FAKE_EXPORT int FakeExecCount()
{
    std::lock_guard<std::mutex> lock(LogMutex);
    return ExecCount;
}
FAKE_EXPORT int FakeCompletedCount()
{
    std::lock_guard<std::mutex> lock(HoldMutex);
    return CompletedCount;
}
FAKE_EXPORT void FakeLastExec(TSrbExecScsiCmd* Out)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    *Out = LastExec;
}
