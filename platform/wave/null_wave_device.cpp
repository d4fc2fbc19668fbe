// Tonvik: a wave device that plays nothing, and one that records what it plays.
#include "platform/wave/null_wave_device.h"

#include <chrono>

TNullWaveDevice::TNullWaveDevice(TClock Clock) : FClock(Clock) {}

TNullWaveDevice::~TNullWaveDevice()
{
    Stop();
}

// Source is kept by pointer, so it must live until Stop() returns. With the RealTime clock a
// thread pulls from it; otherwise nothing is pulled until Advance() or AdvanceBytes() is called.
// Call Stop() before starting a RealTime device again, since assigning to a std::thread that is
// still joinable ends the program.
bool TNullWaveDevice::Start(TWaveSource& Source, std::string& Error)
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        if (!FOpenError.empty()) {
            Error = FOpenError;
            return false;
        }
        FSource = &Source;
        FLost = false;
    }
    FStarts.fetch_add(1, std::memory_order_acq_rel);
    if (FClock == TClock::RealTime) {
        std::lock_guard<std::mutex> Guard(FThreadLock);
        FStopThread = false;
        FThread = std::thread([this] { ClockThread(); });
    }
    return true;
}

void TNullWaveDevice::Stop()
{
    // The thread is joined before FLock is taken, because AdvanceBytes() needs FLock on that
    // thread and the join would otherwise never end. Once FSource is cleared, no further Pull()
    // can begin.
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> Guard(FThreadLock);
            FStopThread = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    std::lock_guard<std::mutex> Guard(FLock);
    FSource = nullptr;
}

bool TNullWaveDevice::AcceptWrite(std::string& Error)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FFailWrites) {
        Error = FWriteError;
        return false;
    }
    return true;
}

size_t TNullWaveDevice::Advance(uint32_t Ms)
{
    // If a second were 176400 bytes and a block 4, 5 ms would give 882 bytes, which AdvanceBytes()
    // cuts to 880; the cut bytes are not carried over to the next call.
    return AdvanceBytes(static_cast<size_t>(Ms) * WaveBytesPerSecond / 1000);
}

size_t TNullWaveDevice::AdvanceBytes(size_t Bytes)
{
    Bytes -= Bytes % WaveBlockAlign;
    // FLock stays held during Pull() and Played(), so neither may call back into a method that
    // takes it, such as Lost() or Stop().
    std::lock_guard<std::mutex> Guard(FLock);
    if (FSource == nullptr || FLost)
        return 0;
    if (FScratch.size() < Bytes)
        FScratch.resize(Bytes);
    // The source may give less than asked; only what it gave is played and counted.
    const size_t Taken = FSource->Pull(FScratch.data(), Bytes);
    if (Taken > 0)
        Played(FScratch.data(), Taken);
    FBytesPlayed.fetch_add(Taken, std::memory_order_acq_rel);
    return Taken;
}

void TNullWaveDevice::SetOpenError(const std::string& Text)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FOpenError = Text;
}

void TNullWaveDevice::SetFailWrites(bool Fail, const std::string& Text)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FFailWrites = Fail;
    FWriteError = Text;
}

// The clock thread keeps running, but AdvanceBytes() returns 0 without touching the source until
// the next successful Start() clears FLost.
void TNullWaveDevice::Vanish()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FLost = true;
}

bool TNullWaveDevice::Lost() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FLost;
}

void TNullWaveDevice::ClockThread()
{
    // The clock counts real time from the start and plays whatever is due, so
    // a late wake-up does not slow the sound down.
    using TSteady = std::chrono::steady_clock;
    const auto Begin = TSteady::now();
    uint64_t BytesDue = 0;
    std::unique_lock<std::mutex> Guard(FThreadLock);
    while (!FStopThread) {
        FWake.wait_for(Guard, std::chrono::milliseconds(10), [this] { return FStopThread; });
        if (FStopThread)
            break;
        const auto Elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now() - Begin).count();
        // Rounding the total down to whole blocks, not each step, loses nothing over time: with
        // 176400 bytes per second and blocks of 4, 25000 microseconds make 4410 bytes, cut to
        // 4408, and the other 2 count in the next total.
        const uint64_t Due = static_cast<uint64_t>(Elapsed) * WaveBytesPerSecond / 1000000 / WaveBlockAlign *
                             WaveBlockAlign;
        // The lock is released while the source is pulled, so Stop() can set its flag meanwhile.
        // BytesDue then moves on even after a short pull, so missing sound is not made up later.
        Guard.unlock();
        AdvanceBytes(static_cast<size_t>(Due - BytesDue));
        BytesDue = Due;
        Guard.lock();
    }
}

TCaptureWaveDevice::TCaptureWaveDevice(TClock Clock, const std::string& FilePath, bool KeepInMemory)
    : TNullWaveDevice(Clock), FKeepInMemory(KeepInMemory)
{
    if (!FilePath.empty()) {
        FFile = std::fopen(FilePath.c_str(), "wb");
        FFileOk = FFile != nullptr;
    }
}

// The base destructor's own Stop() would come too late, when the members Played() uses are already
// destroyed.
TCaptureWaveDevice::~TCaptureWaveDevice()
{
    // The clock thread must be gone before the file closes under it.
    Stop();
    if (FFile != nullptr)
        std::fclose(FFile);
}

// Returns a copy made under the lock, so the caller can read it while the clock thread goes on
// appending.
std::vector<uint8_t> TCaptureWaveDevice::Captured() const
{
    std::lock_guard<std::mutex> Guard(FCaptureLock);
    return FCaptured;
}

bool TCaptureWaveDevice::FileOk() const
{
    std::lock_guard<std::mutex> Guard(FCaptureLock);
    return FFileOk;
}

// AdvanceBytes() calls this with FLock held, so FCaptureLock is the inner lock: code holding it
// must not take FLock. One short write leaves FFileOk false for good, though later data is still
// written.
void TCaptureWaveDevice::Played(const uint8_t* Data, size_t Count)
{
    std::lock_guard<std::mutex> Guard(FCaptureLock);
    if (FKeepInMemory)
        FCaptured.insert(FCaptured.end(), Data, Data + Count);
    if (FFile != nullptr && std::fwrite(Data, 1, Count, FFile) != Count)
        FFileOk = false;
}
