// Tonvik: the player state and the selected device, shared by the window and the engine.
#pragma once

#include <atomic>
#include <cstdint>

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
