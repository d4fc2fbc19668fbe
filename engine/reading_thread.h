// Tonvik: the reading thread, which keeps the ring filled from the disc.
#pragma once

// One reader exists at a time. It reads SectorsPerRead sectors at NextSector
// from the selected device, appends them (AddSectors) and steps on by
// SectorsPerRead - OverlapSectors sectors, as long as more than one read of
// space is free; when a filling cycle began with at most PrebufferSeconds of
// space free, it sleeps on ReadEvent for up to 1000 ms. The last read of the
// disc takes only the sectors before the lead-out; after it the reader reads
// nothing more. When it ends, it sets NextSector to 0 and empties the ring
// counters.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/auto_reset_event.h"

// The wake-up event of the reader: auto-reset, cleared when a reader starts.
// Any thread may signal it; a signal while no reader sleeps wakes the next
// wait, or is cleared by the next reader's start.
extern TAutoResetEvent ReadEvent;

// The address of the next read. Play sets it (to 0) before starting a reader;
// the reader advances it and sets it to 0 at its end.
extern std::atomic<int32_t> NextSector;

class TReadingThread {
public:
    // Main thread. Starts the body at once on a new thread, at below-normal
    // priority. Predecessor, if any, must have been asked to end: the new body
    // first waits for it to end (at most one read) and releases it, so that
    // only one thread ever sends read commands.
    explicit TReadingThread(std::unique_ptr<TReadingThread> Predecessor = nullptr);
    // Main thread. Asks the body to end and waits for it.
    ~TReadingThread();
    TReadingThread(const TReadingThread&) = delete;
    TReadingThread& operator=(const TReadingThread&) = delete;

    // Any thread. Asks the body to end and wakes it if it sleeps; does not wait.
    // The body ends after the read in progress, whose data it then drops.
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

    // Any thread. Waits at most TimeoutMs for the body to end; true when it has.
    bool WaitForEnd(int TimeoutMs);
    bool Ended() const;

    // Main thread, after WaitForEnd gave up: lets the thread run on unowned, so
    // that the object can be dropped without waiting for a hung drive.
    void Abandon();

private:
    void Execute();
    void Run();

    std::unique_ptr<TReadingThread> FPredecessor;
    std::atomic<bool> FTerminated{false};
    const uint64_t FGeneration;
    // NextSector as Play set it. The reader before this one may still advance
    // NextSector once after Play has set it, so this one sets it again when it
    // takes over.
    const int32_t FStartSector;
    mutable std::mutex FEndLock;
    std::condition_variable FEndSignal;
    bool FEnded = false;
    std::thread FThread;
};

// The latest reader; null until the first Play. Main thread only.
extern std::unique_ptr<TReadingThread> ReadingThread;

// Main thread, Play's last step (after ResetBufferCounters, NextSector := 0,
// OpenWaveOutput and PlayerState := psBuffering). Creates the new reader in
// ReadingThread. An earlier reader that still runs is asked to end and handed
// to the new one, which waits for it before its first read; the old reader's
// end steps then act only on its own playback, never on this one. Returns at
// once: the window never waits for a drive.
void StartReadingThread();

// Main thread, Stop. Asks the reader to end and wakes it (ReadEvent) without
// waiting for it.
void StopReadingThread();

// Any thread. Wakes a sleeping reader (the once-a-second work while playing).
void SignalReadEvent();

// Main thread. True once the reader of the latest playback has appended the
// disc's last sector (it learns where the disc ends from the drive's table of
// contents); it then reads nothing more and sleeps until it is asked to end.
bool ReaderReachedDiscEnd();

// Main thread, at program end. Asks the reader to end and waits for it at most
// TimeoutMs milliseconds. True when no reader runs any more; false when a
// reader is still stuck in a read (it is then let go and never waited for).
bool EndReadingThread(int TimeoutMs);
