// Tonvik: the player state and the selected device, shared by the window and the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// One flag at a time: every change stores one of these values.
enum TPlayerState : uint8_t { psPlaying = 1, psPaused = 2, psStopped = 4, psBuffering = 8 };

// Written by the window's transport commands on the main thread (and set to
// psStopped by the window at start-up); read by the wave output's block-done
// handler. Starts as psStopped.
extern std::atomic<uint8_t> PlayerState;

// The address of the selected CD-ROM device. The window sets it when the user
// picks a device; a reader takes it when it starts. Host, target and LUN are
// one value, so that no reader ever sees half a change. Starts at 0, 0, 0.
struct TDeviceAddress {
    uint8_t Host = 0, Target = 0, Lun = 0;
};

// Makes the device at Host, Target and Lun the selected one. Any thread.
void SelectCdDevice(uint8_t Host, uint8_t Target, uint8_t Lun);
// The selected device's address. Any thread.
TDeviceAddress SelectedCdDevice();

// Something the player must look at at once happened in the engine: the
// reader has its verdict or has read the music's end, or the sound device
// has gone away. The window sleeps between the things it knows are due; this
// wakes it for the ones it cannot foresee.
//
// Main thread. Handler runs on the main thread after each notification; null
// (the start) posts nothing.
void SetPlaybackEventHandler(std::function<void()> Handler);
// Any thread. Posts a run of the handler to the main thread, if one is set.
void NotifyPlaybackEvent();
