// Tonvik: the player state and the selected device, shared by the window and the engine.
#include "engine/player_state.h"

#include "platform/main_thread.h"

std::atomic<uint8_t> PlayerState{psStopped};

namespace {

// Host, target and LUN in the low three bytes.
std::atomic<uint32_t> CurrentDeviceAddress{0};

// The handler lives on the main thread; other threads only learn whether
// there is one, so that nothing is posted where nobody listens (the engine's
// tests count what they pump).
std::function<void()> PlaybackEventHandler;
std::atomic<bool> PlaybackEventListened{false};

} // namespace

void SelectCdDevice(uint8_t Host, uint8_t Target, uint8_t Lun)
{
    CurrentDeviceAddress.store(uint32_t(Host) << 16 | uint32_t(Target) << 8 | Lun, std::memory_order_release);
}

TDeviceAddress SelectedCdDevice()
{
    const uint32_t Address = CurrentDeviceAddress.load(std::memory_order_acquire);
    return TDeviceAddress{uint8_t(Address >> 16), uint8_t(Address >> 8), uint8_t(Address)};
}

void SetPlaybackEventHandler(std::function<void()> Handler)
{
    PlaybackEventHandler = std::move(Handler);
    PlaybackEventListened.store(static_cast<bool>(PlaybackEventHandler), std::memory_order_release);
}

void NotifyPlaybackEvent()
{
    if (!PlaybackEventListened.load(std::memory_order_acquire))
        return;
    PostToMainThread([] {
        if (PlaybackEventHandler)
            PlaybackEventHandler();
    });
}
