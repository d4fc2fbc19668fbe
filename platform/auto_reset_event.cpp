// Tonvik: an auto-reset event, the wake-up signal of a sleeping worker.
#include "platform/auto_reset_event.h"

#include <chrono>

// Keeps the signal as one flag under a mutex, so repeated Sets before a wait merge into one
// wake-up.
void TAutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FSet = true;
    }
    FSignalled.notify_one();
}

void TAutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FSet = false;
}

bool TAutoResetEvent::WaitFor(int TimeoutMs)
{
    std::unique_lock<std::mutex> Guard(FLock);
    // The predicate catches a Set made before the wait and ignores spurious wake-ups.
    const bool Signalled =
        FSignalled.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FSet; });
    FSet = false;
    return Signalled;
}
