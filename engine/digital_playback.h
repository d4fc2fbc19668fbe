// Tonvik: the digital playback engine: ring buffer, reading thread and wave output.
#pragma once

// How the window drives the engine, all on the main thread:
//   start-up   InitializeEngine() once, before the window exists.
//   Play       if PlayerState == psStopped: ResetBufferCounters(); NextSector = DiscStartSector;
//              if (OpenWaveOutput()) { PlayerState = psBuffering; StartReadingThread(DiscStartSector); }
//   Stop       PlayerState = psStopped; StopReadingThread(); CloseWaveOutput().
//   Pause      psPlaying: PauseWaveOutput(); psPaused: RestartWaveOutput().
//   each second  PlaybackSecondTick(); while playing, WaveOutputPositionMs for the time.
//   every tick  unless stopped: CheckPlaybackEnd(); when it says Stop, Stop, and
//              show its box text (if any) in an "Error!" box.
//   shutdown   FinalizeEngine() once, after the window has closed (and stopped).
// Block-done notifications of the wave output run WaveBlockDone on the main
// thread through the installed main-thread poster (platform/main_thread.h);
// message boxes go through the dialog service (platform/dialogs.h).

#include "engine/player_state.h"
#include "engine/reading_thread.h"
#include "engine/ring_buffer.h"
#include "engine/wave_output.h"

#include <string>

// Where Play starts a playback: the disc's start (the reader begins at the
// first sector of its music).
constexpr int32_t DiscStartSector = 0;

// Any thread. Whether a playback's output may start: more than
// PrebufferSeconds of sound are buffered, or the whole of a shorter disc is.
bool PrebufferIn();
// Main thread, once a second: the engine's part of the player's second. While
// buffering, switches to psPlaying once more than PrebufferSeconds of sound
// are buffered (or the whole of a shorter disc is); while playing, wakes the
// reader if the ring has room for its next read, and queues at most one more
// block. True when the player is playing.
bool PlaybackSecondTick();

// What the player must do now, decided in one place: stop, because the sound
// device failed, the reader cannot go on, or everything of the disc has been
// played; and, unless the end is an ordinary one (the disc's end, a disc
// changed), the text of the "Error!" box that says why.
struct TPlaybackEnd {
    bool Stop = false;
    std::string Box;
};
// Main thread, on every service tick while not stopped.
TPlaybackEnd CheckPlaybackEnd();

// Main thread, once at start-up, after the SCSI layer and before the window:
// WaveBlockSectors := ReadBufferSize / (WaveBlockLimit + 3) / 2352 from the
// initial size (125), then AllocateReadBuffer(ReadBufferSize) with its
// fallback and boxes (the last of which asks the program to end).
void InitializeEngine();

// Main thread, once at program end, after the window has stopped the player.
// Closes the output if still open, ends the look-up of discs (disc_lookup),
// asks the reader to end and waits for each at most ReaderTimeoutMs; then
// releases the ring. If the reader is stuck in a read of a hung drive, the
// ring is left allocated for it (the process ends anyway) instead of being
// freed under it. Returns false in that case, and when the look-up is stuck
// in a command: the reader or the look-up may still be inside a command, so
// the caller leaves the SCSI layer loaded and ends the process without
// running static destructors.
bool FinalizeEngine(int ReaderTimeoutMs = 5000);
