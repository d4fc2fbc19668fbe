// Tonvik: the reading thread, which keeps the ring filled from the disc.
#include "engine/reading_thread.h"

#include <algorithm>
#include <chrono>

#include "engine/player_state.h"
#include "engine/ring_buffer.h"
#include "engine/scsi_access.h"
#include "platform/thread_priority.h"

TAutoResetEvent ReadEvent;
std::atomic<int32_t> NextSector{0};
std::unique_ptr<TReadingThread> ReadingThread;

namespace {

// Every reader belongs to one playback, numbered in the order of creation. A
// reader runs its end steps only while its playback is the latest, so a
// reader that ends late never empties the ring of the next playback.
std::atomic<uint64_t> PlaybackGeneration{0};
// The playback whose reader has appended the disc's last sector; 0 for none.
std::atomic<uint64_t> DiscEndGeneration{0};

// Pauses between retries of a read that keeps failing, in milliseconds.
constexpr int RetryPauseFirstMs = 10;
constexpr int RetryPauseMaxMs = 100;

int32_t FreeSpace()
{
    return ReadBufferSize - BytesBuffered.load(std::memory_order_acquire);
}

} // namespace

TReadingThread::TReadingThread(std::unique_ptr<TReadingThread> Predecessor)
    : FPredecessor(std::move(Predecessor)),
      FGeneration(PlaybackGeneration.fetch_add(1, std::memory_order_acq_rel) + 1),
      FStartSector(NextSector.load(std::memory_order_acquire))
{
    if (FPredecessor)
        FPredecessor->Terminate();
    FThread = std::thread([this] { Execute(); });
}

TReadingThread::~TReadingThread()
{
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TReadingThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
    // The flag first, then the wake-up: a reader woken by the event must see it.
    ReadEvent.Set();
}

bool TReadingThread::WaitForEnd(int TimeoutMs)
{
    std::unique_lock<std::mutex> Guard(FEndLock);
    if (TimeoutMs < 0) {
        FEndSignal.wait(Guard, [this] { return FEnded; });
        return true;
    }
    return FEndSignal.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FEnded; });
}

bool TReadingThread::Ended() const
{
    std::lock_guard<std::mutex> Guard(FEndLock);
    return FEnded;
}

void TReadingThread::Abandon()
{
    if (FThread.joinable())
        FThread.detach();
}

void TReadingThread::Execute()
{
    // An error escaping the body (memory running out inside a search, say)
    // ends this reader quietly, without its end steps, instead of the whole
    // program; whoever waits for its end is still told.
    try {
        Run();
    } catch (...) {
    }
    std::lock_guard<std::mutex> Guard(FEndLock);
    FEnded = true;
    FEndSignal.notify_all();
}

void TReadingThread::Run()
{
    LowerCurrentThreadPriority();

    // Only one thread may send read commands: wait for the reader before this
    // one, which was asked to end and stops after its read in progress. This
    // reader waits even when it is asked to end meanwhile: letting the old one
    // go would let the next reader start while the old read is still in the
    // shared request block. The readers thus end in the order of their starts.
    if (FPredecessor) {
        FPredecessor->WaitForEnd(-1);
        FPredecessor.reset();
        // The old reader may have stepped NextSector on after a read that
        // ended just as Stop came; this playback starts where Play said.
        NextSector.store(FStartSector, std::memory_order_release);
    }

    ReadEvent.Reset();
    int FailuresInARow = 0;
    // Where the disc in the drive ends (its lead-out), read from the table of
    // contents of the device it came from; -1 while unknown.
    int32_t DiscEnd = -1;
    TCdDevice DiscEndDevice{0, 0, 0};
    bool ReachedEnd = false;
    while (!Terminated()) {
        bool LastCycle = false;
        while (!LastCycle && !Terminated()) {
            // Once the disc's last sector is in the ring there is nothing more
            // to read; the reader sleeps until it is asked to end.
            if (ReachedEnd || FreeSpace() - 1 <= PrebufferSeconds * BytesPerSecond)
                LastCycle = true;
            while (!ReachedEnd && FreeSpace() - 1 > SectorsPerRead * CdSectorSize && !Terminated()) {
                const int32_t Sector = NextSector.load(std::memory_order_acquire);
                // The device may be changed while buffering; its disc has an end of its own.
                const TCdDevice Device{CurrentHost.load(std::memory_order_acquire),
                                       CurrentTarget.load(std::memory_order_acquire),
                                       CurrentLun.load(std::memory_order_acquire)};
                if (DiscEnd >= 0 && (Device.Host != DiscEndDevice.Host || Device.Target != DiscEndDevice.Target ||
                                     Device.Lun != DiscEndDevice.Lun))
                    DiscEnd = -1;
                // A drive that cannot tell where its disc ends (no disc yet, a
                // passing failure) is asked again before the next read; the
                // read goes ahead as usual meanwhile.
                if (DiscEnd < 0 && ReadDiscLeadOut(DiscEnd, Device.Host, Device.Target, Device.Lun))
                    DiscEndDevice = Device;
                int32_t Count = SectorsPerRead;
                if (DiscEnd >= 0) {
                    if (Sector >= DiscEnd) {
                        ReachedEnd = true;
                        break;
                    }
                    // The last read takes only the sectors that remain.
                    Count = std::min(Count, DiscEnd - Sector);
                }
                if (ReadCdSectors(SectorBuffer, Sector, static_cast<uint16_t>(Count), Device.Host, Device.Target,
                                  Device.Lun, rmReadCd)) {
                    ReaderStatistics.Reads.fetch_add(1, std::memory_order_relaxed);
                    // A reader asked to end drops the read it just made: a new
                    // playback may already own the ring.
                    if (!AppendUnlessTerminated(SectorBuffer, FTerminated, Count))
                        break;
                    NextSector.store(Sector + SectorsPerRead - OverlapSectors, std::memory_order_release);
                    FailuresInARow = 0;
                    if (DiscEnd >= 0 && Sector + Count >= DiscEnd)
                        ReachedEnd = true;
                } else {
                    // The same sectors are tried again until Stop: at once after
                    // one failure, which is usually passing, then after pauses
                    // that grow to a tenth of a second, so that a drive that
                    // fails every read does not keep a core busy. Stop wakes
                    // the pause at once.
                    ReaderStatistics.FailedReads.fetch_add(1, std::memory_order_relaxed);
                    if (++FailuresInARow > 1)
                        ReadEvent.WaitFor(std::min(RetryPauseMaxMs, RetryPauseFirstMs << std::min(FailuresInARow - 2, 4)));
                }
            }
            if (ReachedEnd)
                DiscEndGeneration.store(FGeneration, std::memory_order_release);
        }
        if (Terminated())
            break;
        ReaderStatistics.Sleeps.fetch_add(1, std::memory_order_relaxed);
        ReadEvent.WaitFor(1000);
    }

    if (FGeneration == PlaybackGeneration.load(std::memory_order_acquire)) {
        NextSector.store(0, std::memory_order_release);
        ResetBufferCounters();
    }
}

void StartReadingThread()
{
    std::unique_ptr<TReadingThread> Previous = std::move(ReadingThread);
    if (Previous && Previous->Ended())
        Previous.reset();
    ReadingThread = std::make_unique<TReadingThread>(std::move(Previous));
}

void StopReadingThread()
{
    ReadEvent.Set();
    if (ReadingThread)
        ReadingThread->Terminate();
}

bool ReaderReachedDiscEnd()
{
    const uint64_t Generation = DiscEndGeneration.load(std::memory_order_acquire);
    return Generation != 0 && Generation == PlaybackGeneration.load(std::memory_order_acquire);
}

void SignalReadEvent()
{
    ReadEvent.Set();
}

bool EndReadingThread(int TimeoutMs)
{
    if (!ReadingThread)
        return true;
    ReadingThread->Terminate();
    if (ReadingThread->WaitForEnd(TimeoutMs)) {
        ReadingThread.reset();
        return true;
    }
    ReadingThread->Abandon();
    (void)ReadingThread.release();
    return false;
}
