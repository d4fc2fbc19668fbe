// Tonvik: an auto-reset event, the wake-up signal of a sleeping worker.
#pragma once

#include <condition_variable>
#include <mutex>

// Set wakes one waiter, or the next one to wait if nobody waits yet; a wait
// that returns because of it clears the signal again. Every member may be
// called from any thread.
class TAutoResetEvent {
public:
    // Signals the event.
    void Set();
    // Clears a pending signal.
    void Reset();
    // Waits until the event is signalled or TimeoutMs milliseconds have passed.
    // True when it was signalled; the signal is consumed.
    bool WaitFor(int TimeoutMs);

private:
    std::mutex FLock;
    std::condition_variable FSignalled;
    bool FSet = false;
};
