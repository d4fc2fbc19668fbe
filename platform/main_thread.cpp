// Tonvik: handing work from any thread to the main thread.
#include "platform/main_thread.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<TMainThreadPoster*> InstalledPoster{nullptr};

// Dynamic initialisation runs on the thread that starts the program, which is
// the main thread until someone installs a poster from another one.
std::thread::id MainThreadId = std::this_thread::get_id();
std::mutex MainThreadIdLock;

} // namespace

// The queue is built at the first call, so a post made during another file's static initialisation
// still finds it ready.
TManualMainQueue& DefaultMainQueue()
{
    static TManualMainQueue Queue;
    return Queue;
}

void SetMainThreadPoster(TMainThreadPoster* Poster)
{
    {
        std::lock_guard<std::mutex> Guard(MainThreadIdLock);
        MainThreadId = std::this_thread::get_id();
    }
    // Pairs with the acquire load in PostToMainThread: a thread that sees the new pointer also
    // sees the poster fully built.
    InstalledPoster.store(Poster, std::memory_order_release);
}

void PostToMainThread(std::function<void()> Work)
{
    TMainThreadPoster* Poster = InstalledPoster.load(std::memory_order_acquire);
    if (Poster == nullptr)
        Poster = &DefaultMainQueue();
    Poster->Post(std::move(Work));
}

bool IsMainThread()
{
    std::lock_guard<std::mutex> Guard(MainThreadIdLock);
    return std::this_thread::get_id() == MainThreadId;
}

void TManualMainQueue::Post(std::function<void()> Work)
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FQueue.push_back(std::move(Work));
    }
    FArrived.notify_all();
}

size_t TManualMainQueue::Pump()
{
    // The batch is taken out under the lock but run without it. Work may therefore call Post
    // itself, which would deadlock on FLock if it were still held.
    std::deque<std::function<void()>> Batch;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Batch.swap(FQueue);
    }
    for (auto& Work : Batch)
        Work();
    return Batch.size();
}

size_t TManualMainQueue::WaitAndPump(int TimeoutMs)
{
    {
        std::unique_lock<std::mutex> Guard(FLock);
        // The predicate makes the wait return at once when work is already queued and ignores
        // wake-ups without work. After a timeout Pump finds an empty queue and returns 0.
        FArrived.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return !FQueue.empty(); });
    }
    return Pump();
}

size_t TManualMainQueue::Pending() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FQueue.size();
}
