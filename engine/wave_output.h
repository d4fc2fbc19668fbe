// Tonvik: playing the ring through the wave output, block by block.
#pragma once

// Up to WaveBlockLimit block headers point straight into the ring; each
// finished block gives its bytes back to the ring (BytesBuffered shrinks) and
// the same header is refilled with the next stretch and queued again.
// Everything here runs on the main thread. A block only ever covers bytes the
// reader has appended and that no other queued block covers; so when reading
// falls behind, blocks get shorter or the queue empties, and nothing stale is
// played.

#include <cstdint>
#include <memory>

#include "platform/wave/wave_out.h"

constexpr int32_t WaveBlockLimit = 9;
constexpr int32_t WaveBlockTableSize = 11;

// The open output; null while closed.
extern std::unique_ptr<TWaveOut> WaveOutput;
// Entries 0 .. WaveBlockCount - 1 are the existing headers; each header's User
// field holds its index here.
extern TWaveHeader* WaveBlocks[WaveBlockTableSize];
extern int32_t WaveBlockCount;
// A normal block's length in sectors, set by InitializeEngine (125).
extern int32_t WaveBlockSectors;
// Set by QueueWaveBlock while the output is open, cleared by CloseWaveOutput;
// finished blocks are refilled only while it is set.
extern bool OutputActive;
// Bytes covered by the queued blocks, the part of BytesBuffered that is
// already in the device's hands.
extern int32_t BytesQueued;

// Main thread. Bytes appended and not yet in a block: BytesBuffered - BytesQueued.
int32_t BytesWaiting();

// Any thread. The sound still to be heard: BytesBuffered less what the device
// has already taken of the queued blocks, plus what it holds unheard (as
// WaveOutputAllHeard last noted it).
// A block gives its bytes back to the ring only once the device has taken
// all of it, so BytesBuffered alone counts part of a block the device has
// already taken.
int32_t BytesUnplayed();

// Any thread. Whether the open output plays at the pace of a clock, as a
// sound card does, so that a ring that runs dry is heard. An output driven as
// fast as its owner likes (a benchmark's) has no deadline. False while closed.
bool OutputPaced();

// Main thread, Play. Opens the output for 44100 Hz 16-bit stereo with
// block-done notifications to WaveBlockDone, and a new shaping of its sound
// (CurrentStreamShaping) that the reader of this playback feeds. On failure
// shows the device's error text in the "Error!" box, leaves WaveOutput null
// and returns false; the caller must then not start playing.
bool OpenWaveOutput();

// Main thread, once a second while playing. Does nothing without an open
// output or after a failure; otherwise sets OutputActive and adds one block
// when fewer than WaveBlockLimit exist and more than 100 bytes wait (any
// whole frame with AllAppended: the music's last bytes are in the ring). A
// refused write is a failure of the output (WaveOutputFailure).
void QueueWaveBlock(bool AllAppended = false);

// Main thread. Points Header at the next stretch of waiting audio from FillPos
// and moves FillPos: a normal block (WaveBlockSectors sectors), or up to the
// ring's end when the waiting audio wraps or a normal block would pass the end;
// never more than the bytes waiting (rounded down to whole frames).
void FillData(TWaveHeader* Header);

// Main thread. Releases Header and removes it from WaveBlocks, moving the later
// entries down and renumbering their User fields.
void FreeWaveBlock(TWaveHeader* Header);

// Main thread: the wave output's block-done notification. Ignores a header
// that is no longer in WaveBlocks or whose Ticket is not the one of its last
// write (a late notification after CloseWaveOutput). Otherwise gives the
// block's bytes back to the ring and, unless stopped, refills and requeues the
// header, or releases it when the output is inactive or fewer than 4 bytes wait.
// A refused write is a failure of the output (WaveOutputFailure).
void WaveBlockDone(TWaveHeader* Header, uint64_t Ticket);

// Main thread. PlayerState := psPaused, then the device pauses.
void PauseWaveOutput();
// Main thread. PlayerState := psPlaying, then the device resumes.
void RestartWaveOutput();

// Main thread, Stop. Clears OutputActive, resets the device, releases every
// header and closes the device. Harmless when no output is open.
void CloseWaveOutput();

// Main thread. The playing position in milliseconds since the output was
// opened (or last flushed); it stands still while paused. False when no
// output is open.
bool WaveOutputPositionMs(uint32_t& Ms);
// The same in bytes, exact: once the last block is heard, all of its bytes.
bool WaveOutputPositionBytes(uint64_t& Bytes);
// Main thread, a jump. Keeps the output open (a sound server's stream stays
// connected) and drops what it holds: every queued block and the sound the
// device has taken and not yet played. The position starts again at 0 and
// the playback's sound gets a new shaping (CurrentStreamShaping), which the
// next reader feeds. A paused output stays paused. Without an open output
// it does nothing and returns false.
bool FlushWaveOutput();

// Main thread, every tick while playing. Whether the device has played out
// every byte it has taken (a sound server may hold seconds of them); true
// while no output is open. Notes what it still holds for BytesUnplayed,
// which counts it less the time since.
bool WaveOutputAllHeard();

// Main thread. Why the open output cannot go on, as a text for the user: the
// device refused a block (its own error text), or the device has gone away
// (unplugged, its sound server stopped). Empty while it plays on and while no
// output is open. Once it says something, nothing more is queued or refilled;
// the player is expected to stop and show the text.
std::string WaveOutputFailure();
