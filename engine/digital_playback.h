// Tonvik: the digital playback engine: ring buffer, reading thread and wave output.
#pragma once

// How the window drives the engine, all on the main thread:
//   start-up   InitializeEngine() once, before the window exists.
//   Play       if PlayerState == psStopped: ResetBufferCounters(); NextSector = 0;
//              if (OpenWaveOutput()) { PlayerState = psBuffering; StartReadingThread(); }
//   Stop       PlayerState = psStopped; StopReadingThread(); CloseWaveOutput();
//   Pause      psPlaying: PauseWaveOutput(); psPaused: RestartWaveOutput().
//   each second  if psBuffering and (BytesBuffered > PrebufferSeconds * 176400
//              or ReaderReachedDiscEnd()): PlayerState = psPlaying; then if
//              psPlaying: SignalReadEvent(); QueueWaveBlock();
//              WaveOutputPositionMs(ms) for the time display. Then, unless
//              stopped: a non-empty WaveOutputFailure() means Stop and a box
//              with its text; else PlaybackFinished() while playing means Stop.
//   shutdown   FinalizeEngine() once, after the window has closed (and stopped).
// Block-done notifications of the wave output run WaveBlockDone on the main
// thread through the installed main-thread poster (platform/main_thread.h);
// message boxes go through the dialog service (platform/dialogs.h).

#include "engine/player_state.h"
#include "engine/reading_thread.h"
#include "engine/ring_buffer.h"
#include "engine/wave_output.h"

// Main thread, once at start-up, after the SCSI layer and before the window:
// WaveBlockSectors := ReadBufferSize / (WaveBlockLimit + 3) / 2352 from the
// initial size (125), then AllocateReadBuffer(ReadBufferSize) with its
// fallback and boxes (the last of which asks the program to end).
void InitializeEngine();

// Main thread, once at program end, after the window has stopped the player.
// Closes the output if still open, asks the reader to end and waits for it at
// most ReaderTimeoutMs; then releases the ring. If the reader is stuck in a
// read of a hung drive, the ring is left allocated for it (the process ends
// anyway) instead of being freed under it. Returns false in that case: the
// reader may still be inside a command, so the caller leaves the SCSI layer
// loaded and ends the process without running static destructors.
bool FinalizeEngine(int ReaderTimeoutMs = 5000);
