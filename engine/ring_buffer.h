// Tonvik: the ring buffer between the reading thread and the wave output, and the overlap search.
#pragma once

// The reader appends each read to the ring; the wave output plays blocks that
// point straight into it. Successive reads overlap by OverlapSectors sectors:
// before appending, AddSectors looks for the tail of the ring inside the new
// read, so that a drive that starts a read a little early or late neither
// repeats nor drops samples. All amounts are bytes; 2352 bytes make a sector
// and 176400 bytes a second.
//
// No lock guards the bytes. The reader writes only free space (it reads only
// while more than one read of space is free, and an append is never longer
// than a read) and publishes BytesBuffered with a release add after the bytes
// are copied; whoever reads ring bytes loads BytesBuffered with acquire first.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/scsi_access.h"

constexpr int32_t OverlapSectors = 5;
constexpr int32_t PrebufferSeconds = 2;
constexpr int32_t BytesPerSecond = 176400;
// The default size: 20 seconds of audio.
constexpr int32_t DefaultReadBufferSize = 3528000;
// The size used when the requested one cannot be had.
constexpr int32_t FallbackReadBufferSize = 1000000;

// The ring's memory and size. Written only by AllocateReadBuffer and
// ReleaseReadBuffer on the main thread while no reading thread exists; read by
// both threads. ReadBufferSize starts at 3528000 and is 0 while nothing is
// allocated.
extern uint8_t* ReadBuffer;
extern int32_t ReadBufferSize;

// Bytes appended and not yet given back by finished wave blocks (queued and
// waiting bytes both count). The reader adds (release), the main thread
// subtracts when a block is done; both load it with acquire.
extern std::atomic<int32_t> BytesBuffered;
// Ring offset of the next appended byte. Written by the reader only (and by
// ResetBufferCounters); the main thread reads it to see whether the waiting
// audio wraps.
extern std::atomic<int32_t> WritePos;
// Ring offset where the next wave block starts. Main thread only (and
// ResetBufferCounters).
extern std::atomic<int32_t> FillPos;
// The outcome of the last overlap search: -1 found, 1 not found, 0 before the
// first. Written by the reader, read by the window once a second; kept from one
// playback to the next.
extern std::atomic<int32_t> SyncState;
// Set by the reader whenever a read could not be joined (a failed search, or
// a gap of silence put in for sectors that cannot be read), cleared by the
// window when it has shown it: the lamp shows every such moment, also one
// that a later join has already made good again.
extern std::atomic<bool> SyncMissed;

// Main thread, at start-up before any reading thread. Empties the ring,
// releases an old one, rounds Size up to a multiple of 4 and allocates it; if
// that fails, falls back to 1000000 bytes with the "Warning!" box; if that
// fails too, shows the "Error!" box and asks the program to end (ReadBuffer
// stays null, ReadBufferSize 0). Boxes go through the dialog service.
void AllocateReadBuffer(int32_t Size);

// How AllocateReadBuffer gets memory: std::malloc. Tests put a failing one in
// to reach the fallback and its boxes. Main thread, while no reader runs.
extern void* (*ReadBufferAllocator)(size_t Size);

// Main thread, at program end once no reading thread runs. Frees the ring;
// ReadBufferSize becomes 0.
void ReleaseReadBuffer();

// Any thread. Sets BytesBuffered, FillPos and WritePos to 0. It waits for an
// append in progress to finish, so after it returns no append of a reader that
// was asked to end can land in the emptied ring (see AddSectors).
void ResetBufferCounters();

// Reading thread (tests: any one thread while no reader runs). Appends the read
// just made: Data holds Sectors sectors (SectorBuffer), SectorsPerRead except
// for a shorter read (the disc's last, or a read narrowed down around a bad
// spot). The first read of a playback, and the first after a gap, has nothing
// to join and is appended whole; every later one is searched for the ring's
// tail first (FindOverlap) and what follows the tail is copied at WritePos
// (split at the ring's end); then the larger BytesBuffered is published. A
// read of no more than OverlapSectors sectors that joins lies inside the one
// before and adds nothing new (at most the few bytes a late drive has beyond
// it). Terminated, when given, is the reader's flag: under the lock that
// ResetBufferCounters takes, nothing is appended once it is set, and the
// result is then false. On a failure (no ring, no data, a count outside 0 ..
// SectorsPerRead) it shows the "AddSectors" box (after the lock is released,
// waiting for it to be closed or for *Terminated) and leaves the counters as
// they were. The caller must have made sure that more than
// SectorsPerRead * 2352 bytes are free; an append is never longer than a read.
bool AddSectors(const uint8_t* Data, int32_t Sectors = SectorsPerRead,
                const std::atomic<bool>* Terminated = nullptr);

// Reading thread. Appends Bytes bytes of digital silence in place of sectors
// that cannot be read (at most SectorsPerRead * 2352, with the same free-space
// rule as a read; a whole number of frames). The next read after it has
// nothing to join. False, appending nothing, once *Terminated is set.
bool AppendSilence(int32_t Bytes, const std::atomic<bool>& Terminated);

// Any thread. The bytes appended since the last ResetBufferCounters: the
// position, in the stream of this playback's sound, of the next byte appended.
int64_t BytesAppended();

// Any thread. Waits until BytesAppended() differs from Seen (an append, or a
// reset) or TimeoutMs milliseconds have passed; true when it differs.
bool WaitForRingChange(int64_t Seen, int TimeoutMs);

// Reading thread (inside AddSectors). The overlap search over Data (DataBytes
// bytes, a whole number of sectors) against the bytes before WritePos, which
// continue at the ring's end when WritePos is small. Sets SkipLength and
// CopyLength (bytes, CopyLength = DataBytes - SkipLength) and SyncState. When
// nothing matches, SkipLength is OverlapSectors * 2352, or all of a read
// shorter than that. A short read whose last sector lies in the ring's tail,
// where the drive's offset from the read before can have put it, already
// counts as found and appends nothing.
void FindOverlap(const uint8_t* Data, int32_t DataBytes, int32_t& SkipLength, int32_t& CopyLength);

// The pure search behind FindOverlap. Tail is the window (OverlapWindow bytes,
// the last ones before WritePos, oldest first); Data holds DataBytes bytes.
// Returns the end index c in Data of the first candidate in the search order
// whose window equals the ring's bytes, or -1:
// - first the candidates from FirstOverlapCandidate down to the last one of
//   their parity at or above LastOverlapCandidate, in steps of 2 bytes, each
//   comparing all of Tail with Data[c + 1 - OverlapWindow .. c]: a drive that
//   started the read early, exactly in time or up to 6 bytes late;
// - only when none of those matches, the late candidates from
//   FirstLateCandidate down to LastLateCandidate in steps of 2, each comparing
//   the last c + 1 bytes of Tail with Data[0 .. c]: a drive that started up to
//   9408 bytes late, whose read begins inside the ring's tail. These windows
//   shrink to one sector; a late candidate is tried only when its window lies
//   within the last TailBytes bytes of Tail, the ones this playback appended
//   since its last gap.
// The early candidates need a whole window of such bytes: with TailBytes below
// OverlapWindow only late candidates are tried. Candidates whose end lies at
// or beyond DataBytes are left out. Time linear in the read whatever the data.
constexpr int32_t OverlapWindow = OverlapSectors * CdSectorSize - 7;                          // 11753
constexpr int32_t FirstOverlapCandidate = (2 * OverlapSectors * CdSectorSize - 8) / 4 * 4 - 1; // 23511
// The lowest end a window allows; with the candidates' parity the last one tried is 11753.
constexpr int32_t LastOverlapCandidate = OverlapWindow - 1;                                   // 11752
// The late side goes on below the last candidate tried, keeping the parity.
constexpr int32_t FirstLateCandidate =
    FirstOverlapCandidate - ((FirstOverlapCandidate - LastOverlapCandidate) / 2 + 1) * 2;     // 11751
// A late window is never shorter than one sector: shorter ones match by chance.
constexpr int32_t LastLateCandidate = CdSectorSize - 1;                                       // 2351
// The end a read that starts exactly in time joins at: the last byte of its
// overlap (11759); a candidate c means the drive started 11759 - c bytes late
// (negative: early).
constexpr int32_t NominalOverlapEnd = OverlapSectors * CdSectorSize - 1;
int32_t FindOverlapEnd(const uint8_t* Tail, const uint8_t* Data, int32_t DataBytes = SectorsPerRead * CdSectorSize,
                       int32_t TailBytes = OverlapWindow);

// Reader statistics for the benchmark and the tests; reset by nothing.
struct TReaderStatistics {
    std::atomic<uint64_t> Reads{0};          // successful reads
    std::atomic<uint64_t> FailedReads{0};
    std::atomic<uint64_t> Searches{0};       // overlap searches run
    std::atomic<uint64_t> FailedSearches{0}; // searches that found nothing
    std::atomic<uint64_t> Sleeps{0};         // waits of the reader on ReadEvent
    // Reads that failed until a retry came in or a gap was put in their
    // place, and the time from the first failure of each to the next disc
    // sound appended after it, in all.
    std::atomic<uint64_t> Troubles{0};
    std::atomic<uint64_t> TroubleNs{0};
    std::atomic<uint64_t> Gaps{0};             // gaps of silence put in
    std::atomic<uint64_t> SectorsConcealed{0}; // the sectors they stand for
};
extern TReaderStatistics ReaderStatistics;
