// Tonvik: the wave device on SDL2 audio.
#include "platform/wave/sdl_wave_device.h"

#include <SDL.h>

#include <cstring>

namespace {

// Frames SDL asks the callback for at a time, about 93 ms; SDL asks the
// sound server for a buffer of that length. The shorter the buffer, the more
// often the server and SDL's thread wake to pass sound on: against 2048
// frames these halve the wake-ups and the CPU time of both. Sound already
// handed to the server still plays after Pause: here less than a tenth of a
// second of it.
constexpr uint16_t CallbackFrames = 4096;

} // namespace

TSdlWaveDevice::~TSdlWaveDevice()
{
    Stop();
}

bool TSdlWaveDevice::Start(TWaveSource& Source, std::string& Error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec Wanted{};
    Wanted.freq = static_cast<int>(WaveSamplesPerSecond);
    Wanted.format = AUDIO_S16LSB;
    Wanted.channels = WaveChannels;
    Wanted.samples = CallbackFrames;
    Wanted.callback = &TSdlWaveDevice::Callback;
    Wanted.userdata = this;
    FSource = &Source;
    // No changes allowed: SDL converts if the hardware wants another format.
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &Wanted, nullptr, 0);
    if (FDevice == 0) {
        Error = SDL_GetError();
        if (Error.empty())
            Error = "The sound device cannot be opened.";
        FSource = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

void TSdlWaveDevice::Stop()
{
    if (FDevice == 0)
        return;
    // Closing waits for a running callback, so no pull follows.
    SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
    FSource = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TSdlWaveDevice::Lost() const
{
    return FDevice != 0 && SDL_GetAudioDeviceStatus(FDevice) == SDL_AUDIO_STOPPED;
}

void TSdlWaveDevice::Callback(void* UserData, uint8_t* Stream, int Length)
{
    auto* Self = static_cast<TSdlWaveDevice*>(UserData);
    const size_t Count = static_cast<size_t>(Length);
    const size_t Taken = Self->FSource->Pull(Stream, Count);
    if (Taken < Count)
        std::memset(Stream + Taken, 0, Count - Taken);
}
