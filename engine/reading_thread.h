// Tonvik: the reading thread, which keeps the ring filled from the disc.
#pragma once

// One reader exists at a time. Before its first read it reads the disc's
// table of contents and learns where the music lies (the first run of audio
// tracks), asks the drive for a quiet reading speed, and then reads
// SectorsPerRead sectors at NextSector from the device selected when it
// started (another drive picked means another playback), appends them
// (AddSectors) and steps on so that each read overlaps the one before by
// OverlapSectors sectors, as long as more than one read of space is free; when
// a filling cycle began with at most PrebufferSeconds of space free, it sleeps
// on ReadEvent for up to 1000 ms and then asks the drive whether its disc is
// still there. The last read takes only the sectors before the music's end,
// or before an earlier end that the player sets (where its play order leaves
// the disc's order: nothing after it may be heard); after it the reader reads
// nothing more.
//
// A read that fails is tried again while the ring holds enough sound to hide
// the time it takes; then the reader narrows it down (smaller reads, down to
// single sectors) to keep every sector that can be read, puts digital silence
// in place of those that cannot (the sound fades out before and in after it)
// and reads on. With the ring short it first finds where the bad spot ends,
// and proves the spot's sectors unreadable only while the ring's sound hides
// the failing reads that takes. When the drive says the disc has gone or
// changed, that it has no disc or does not become ready, or when nothing could
// be read for a long while, the reader says so (ReaderVerdict) and waits to be
// asked to end.
// When it ends, it gives the drive its full speed back, sets NextSector to 0
// and empties the ring counters.

#include <atomic>
#include <condition_variable>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/stream_shaping.h"
#include "platform/auto_reset_event.h"

// The wake-up event of the reader: auto-reset, cleared when a reader starts.
// Any thread may signal it; a signal while no reader sleeps wakes the next
// wait, or is cleared by the next reader's start.
extern TAutoResetEvent ReadEvent;

// The address of the next read. Play sets it (to 0) before starting a reader;
// the reader advances it and sets it to 0 at its end.
extern std::atomic<int32_t> NextSector;

// Why the reader of the latest playback cannot go on.
enum class TReaderVerdict {
    None,        // it reads on (or has read the whole disc)
    NoDisc,      // there is no disc in the drive
    NotReady,    // the drive said it was becoming ready for too long
    TakenOut,    // the disc went out of the drive after the playback began
    DiscChanged, // another disc went in meanwhile
    NoAudio,     // the disc has no audio track
    Unreadable,  // nothing could be read for too long
    Failed,      // an error ended the reader (ReaderFailureText says which)
};

// How long the reader keeps trying, in milliseconds: with reads that all fail
// before it gives the disc up as unreadable, and with a drive that says it is
// becoming ready. Tests shorten them; set them only while no reader runs.
extern int UnreadableGiveUpMs; // 15000
extern int NotReadyGiveUpMs;   // 30000
// The reading speed the reader asks for, in kB/s: 4x (the reader needs 27/22
// of real time) keeps a fast drive quiet. MaxReadSpeed leaves the drive at
// its maximum. Set it only while no reader runs.
extern uint16_t QuietReadSpeed;

class TReadingThread {
public:
    // Main thread. Starts the body at once on a new thread, at below-normal
    // priority, to play from StartSector (the disc's start: Play's value),
    // shaping its sound through Shaping. Predecessor, if any, must have been
    // asked to end: the new body first waits for it to end (at most one read)
    // and releases it, so that only one thread ever sends read commands.
    // Hurry: a jump, whose sound is awaited: the drive reads at its full
    // speed until the ring is full, then at the quiet one. ReadEnd: the
    // reader reads nothing from this sector on (INT32_MAX: the music's end).
    TReadingThread(int32_t StartSector, std::shared_ptr<TStreamShaping> Shaping,
                   std::unique_ptr<TReadingThread> Predecessor = nullptr, bool Hurry = false,
                   int32_t ReadEnd = INT32_MAX);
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

    // Any thread. Moves the end before which the reader stops reading. A
    // reader that has stopped at an earlier end (short of the music's end)
    // reads on from there: the sound after it follows without a gap.
    void SetReadEnd(int32_t End);

    // Main thread, after WaitForEnd gave up: lets the thread run on unowned, so
    // that the object can be dropped without waiting for a hung drive.
    void Abandon();

private:
    friend class TReaderSession;
    void Execute();
    void Run();

    std::unique_ptr<TReadingThread> FPredecessor;
    std::atomic<bool> FTerminated{false};
    const uint64_t FGeneration;
    // Where Play said this playback starts. The reader before this one may
    // still advance NextSector once after Play has set it, so this one sets it
    // again when it takes over.
    const int32_t FStartSector;
    const bool FHurry;
    const std::shared_ptr<TStreamShaping> FShaping;
    // The end the player set, and where the reader stopped (FStopped, at
    // FStoppedAt, which is the music's end when FStoppedAtMusicEnd): an end
    // moved on after the stop wakes the reader to read on (FReadOn).
    std::atomic<int32_t> FReadEnd;
    std::mutex FReadEndLock;
    bool FStopped = false;
    bool FReadOn = false;
    int32_t FStoppedAt = 0;
    bool FStoppedAtMusicEnd = false;
    mutable std::mutex FEndLock;
    std::condition_variable FEndSignal;
    bool FEnded = false;
    std::thread FThread;
};

// The latest reader; null until the first Play. Main thread only.
extern std::unique_ptr<TReadingThread> ReadingThread;

// Main thread, Play's last step (after ResetBufferCounters, NextSector := 0,
// OpenWaveOutput and PlayerState := psBuffering). Creates the reader of the
// new playback in ReadingThread, to start at StartSector (Play's NextSector,
// passed on as a value: the reader before may still be storing into the
// shared one). An earlier reader that still runs is asked to end and handed
// to the new one, which waits for it before its first read; the old reader's
// end steps then act only on its own playback, never on this one. Returns at
// once: the window never waits for a drive. Hurry: a jump, ReadEnd: where the
// reader stops (see TReadingThread).
void StartReadingThread(int32_t StartSector, bool Hurry = false, int32_t ReadEnd = INT32_MAX);

// Main thread. Moves the end of the running playback's reader
// (TReadingThread::SetReadEnd); nothing without one.
void SetReaderEnd(int32_t End);

// Main thread, Stop. Asks the reader to end and wakes it (ReadEvent) without
// waiting for it.
void StopReadingThread();

// Any thread. Wakes a sleeping reader (the once-a-second work while playing).
void SignalReadEvent();

// Main thread. True once the reader of the latest playback has appended the
// music's last sector (it learns where the music ends from the drive's table
// of contents), or the last before the end the player set; it then reads
// nothing more and sleeps until it is asked to end.
bool ReaderReachedDiscEnd();

// Main thread. Whether the reader of the latest playback still fills the
// ring: it has not been asked to end, has no verdict, has not read the
// music's end, and the ring has room for another read.
bool ReaderFilling();

// Main thread. Why the reader of the latest playback cannot go on, and for
// TReaderVerdict::Failed the error that ended it.
TReaderVerdict ReaderVerdict();
std::string ReaderFailureText();

// Main thread, at program end. Asks the reader to end and waits for it at most
// TimeoutMs milliseconds. True when no reader runs any more; false when a
// reader is still stuck in a read (it is then let go and never waited for).
bool EndReadingThread(int TimeoutMs);
