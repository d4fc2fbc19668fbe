// Tonvik: handing work from any thread to the main thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// The main thread runs the window's event loop. Other threads (the reading
// thread, the sound device's thread) never touch the window or the wave block
// queue themselves; they post a piece of work, and the main thread runs it
// later, between its other events. The window installs a poster that puts the
// work on its event loop; tests install a TManualMainQueue and pump it.
class TMainThreadPoster {
public:
    virtual ~TMainThreadPoster() = default;
    // Any thread. Queues Work to run later on the main thread, after the work
    // posted before it. Never runs Work before returning.
    virtual void Post(std::function<void()> Work) = 0;
};

// Main thread, while no other thread posts. Installs Poster (the caller keeps it
// alive until it is replaced) and records the calling thread as the main
// thread. Null restores the built-in DefaultMainQueue.
void SetMainThreadPoster(TMainThreadPoster* Poster);

// Any thread. Posts Work through the installed poster.
void PostToMainThread(std::function<void()> Work);

// Any thread. True on the thread recorded as the main thread: the thread that
// started the program, or the last one that called SetMainThreadPoster.
bool IsMainThread();

// A poster whose queue the main thread empties by itself with Pump. Tests and
// the benchmark use it in place of an event loop.
class TManualMainQueue : public TMainThreadPoster {
public:
    void Post(std::function<void()> Work) override;

    // Main thread. Runs the work queued at the moment of the call, in order,
    // and returns how many pieces ran. Work posted meanwhile waits for the next
    // call, so work that posts itself again cannot hold the caller for ever.
    size_t Pump();

    // Main thread. Waits at most TimeoutMs milliseconds for work to arrive,
    // then pumps once. Returns how many pieces ran.
    size_t WaitAndPump(int TimeoutMs);

    // Any thread. The number of pieces waiting.
    size_t Pending() const;

private:
    mutable std::mutex FLock;
    std::condition_variable FArrived;
    std::deque<std::function<void()>> FQueue;
};

// The queue used while no other poster is installed. Nobody pumps it unless the
// program does, so a program with an event loop installs its own poster.
TManualMainQueue& DefaultMainQueue();
