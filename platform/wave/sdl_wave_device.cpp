// Tonvik: the wave device on SDL2 audio.
#include "platform/wave/sdl_wave_device.h"

#include "platform/dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

TSdlWaveDevice::~TSdlWaveDevice()
{
    Stop();
}

bool TSdlWaveDevice::Start(TWaveSource& Source, std::string& Error)
{
    // SDL's audio brings up its event handling, which would otherwise take
    // SIGINT and SIGTERM for a quit event that nobody reads: the program
    // must still end when the desktop's session tells it to.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec Wanted{};
    Wanted.freq = static_cast<int>(WaveSamplesPerSecond);
    Wanted.format = AUDIO_S16LSB;
    Wanted.channels = WaveChannels;
    // The sound server keeps about one buffer ahead of what it plays (SDL
    // asks PulseAudio for that much). 2048 frames (46 ms) ran dry whenever a
    // loaded machine held the server or SDL's audio thread up a little, and
    // the server played a gap; 8192 frames (186 ms) still did now and then
    // through PipeWire's PulseAudio server, which then ran its graph in 46 ms
    // cycles and left one of them silent. 16384 frames (372 ms) ride that
    // out, and the server and SDL's thread wake half as often. The price:
    // what the server holds still plays after Pause.
    Wanted.samples = 16384;
    Wanted.callback = &TSdlWaveDevice::Callback;
    Wanted.userdata = this;
    FSource = &Source;
    FPlayedOutUs.store(0, std::memory_order_release);
    FBufferEndUs = 0;
    // No changes allowed: SDL converts if the hardware wants another format.
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &Wanted, nullptr, 0);
    if (FDevice == 0) {
        Error = SDL_GetError();
        if (Error.empty())
            Error = QT_TRANSLATE_NOOP("Messages", "The sound device cannot be opened.");
        FSource = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    FLastPullMs = NowMs();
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
    return FDevice != 0 && (SDL_GetAudioDeviceStatus(FDevice) == SDL_AUDIO_STOPPED ||
                            NowMs() - FLastPullMs.load(std::memory_order_relaxed) > StallLimitMs);
}

int64_t TSdlWaveDevice::NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t TSdlWaveDevice::Unheard() const
{
    const int64_t Left = FPlayedOutUs.load(std::memory_order_acquire) - NowUs();
    return Left <= 0 ? 0 : static_cast<uint64_t>(Left) * WaveBytesPerSecond / 1000000 / WaveBlockAlign * WaveBlockAlign;
}

void TSdlWaveDevice::Flush()
{
    // What SDL has pulled plays out whatever happens; the position after a
    // flush counts from the sound taken after it, which plays after that.
}

int64_t TSdlWaveDevice::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TSdlWaveDevice::Callback(void* UserData, uint8_t* Stream, int Length)
{
    auto* Self = static_cast<TSdlWaveDevice*>(UserData);
    Self->FLastPullMs.store(NowMs(), std::memory_order_relaxed);
    const size_t Count = static_cast<size_t>(Length);
    const size_t Taken = Self->FSource->Pull(Stream, Count);
    if (Taken < Count)
        std::memset(Stream + Taken, 0, Count - Taken);
    // The buffer plays once the one before it has, the sound first, then
    // any silence that filled it up.
    const int64_t Start = std::max(NowUs(), Self->FBufferEndUs);
    Self->FBufferEndUs = Start + static_cast<int64_t>(Count) * 1000000 / WaveBytesPerSecond;
    if (Taken > 0)
        Self->FPlayedOutUs.store(Start + static_cast<int64_t>(Taken) * 1000000 / WaveBytesPerSecond,
                                 std::memory_order_release);
}
