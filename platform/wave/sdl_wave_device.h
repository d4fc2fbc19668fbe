// Tonvik: the wave device on SDL2 audio.
#pragma once

#include <atomic>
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
    // unplugged, or the sound server gone. Some of its back ends (PipeWire's)
    // do not notice a sound server that died and simply stop asking for
    // sound; SDL asks once a buffer while a device lives, also while the
    // player is paused, so a device that has not asked for StallLimitMs is
    // gone as well.
    bool Lost() const override;
    // SDL hands each buffer it pulls to its back end, which plays the
    // buffers one after another: what was pulled and has not played out by
    // that reckoning is unheard (the back end's own latency aside).
    uint64_t Unheard() const override;
    // The buffers pulled before a flush still play: they are all SDL holds.
    void Flush() override;

    static constexpr int64_t StallLimitMs = 3000;

private:
    static void Callback(void* UserData, uint8_t* Stream, int Length);
    static int64_t NowMs();

    TWaveSource* FSource = nullptr;
    uint32_t FDevice = 0;
    // When SDL last asked for sound (NowMs), written on SDL's audio thread.
    std::atomic<int64_t> FLastPullMs{0};
    // When the sound pulled so far ends playing (steady clock, in
    // microseconds), written on SDL's audio thread; 0 before the first pull.
    std::atomic<int64_t> FPlayedOutUs{0};
    int64_t FBufferEndUs = 0; // SDL's audio thread only: when the last buffer ends
    static int64_t NowUs();
};
