// Tonvik: the wave device on SDL2 audio.
#pragma once

#include <cstdint>

#include "platform/wave/wave_out.h"

// Plays through SDL2's audio, which picks PulseAudio, PipeWire, ALSA or the
// back end named in SDL_AUDIODRIVER. SDL's audio thread pulls the sound; a
// block counts as done as soon as SDL has copied its last byte.
class TSdlWaveDevice : public TWaveDevice {
public:
    ~TSdlWaveDevice() override;
    bool Start(TWaveSource& Source, std::string& Error) override;
    void Stop() override;
    // SDL marks an open device stopped when it goes away: a USB device
    // unplugged, or the sound server gone.
    bool Lost() const override;

private:
    static void Callback(void* UserData, uint8_t* Stream, int Length);

    TWaveSource* FSource = nullptr;
    uint32_t FDevice = 0;
};
