// Tonvik: the table of contents of the selected drive's disc, for the panel.
#include "engine/disc_lookup.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "engine/player_state.h"
#include "engine/reading_thread.h"
#include "platform/main_thread.h"

std::mutex DriveCommandLock;

namespace {

using TClock = std::chrono::steady_clock;

// While a reader holds the drive the look-up tries again this often, and then
// leaves it to the reader, which makes its table known itself.
constexpr int BusyTries = 30;
constexpr int BusyPauseMs = 100;
constexpr int NotReadyPauseMs = 500;
// A disc changed since the drive was last asked says so once per command.
constexpr int AttentionTries = 3;

std::mutex KnownLock;
TKnownDisc Known;

std::function<void()> Handler; // main thread only

struct TWorker {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Wanted = false;
    bool Quit = false;
    bool Ended = false;
    std::condition_variable EndSignal;
    std::thread Thread;

    // Waits up to Ms; false once a newer request or the end has come.
    bool Pause(int Ms)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        return !Wake.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return Wanted || Quit; });
    }
    bool Called()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return Wanted || Quit;
    }
};

std::shared_ptr<TWorker> Worker; // main thread only

void LookUpOnce(TWorker& W)
{
    const TCdDevice Device{CurrentHost.load(), CurrentTarget.load(), CurrentLun.load()};
    const TClock::time_point Start = TClock::now();
    int Busy = 0, Attentions = 0;
    while (!W.Called()) {
        std::unique_lock<std::mutex> Drive(DriveCommandLock, std::try_to_lock);
        if (!Drive.owns_lock()) {
            if (++Busy > BusyTries)
                return;
            W.Pause(BusyPauseMs);
            continue;
        }
        TDiscToc Toc;
        if (ReadDiscToc(Toc, Device.Host, Device.Target, Device.Lun)) {
            Drive.unlock();
            MakeDiscKnown(Device, &Toc);
            return;
        }
        const TScsiSense Sense = AspiLastSense();
        Drive.unlock();
        const double Waited = std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
        if (Sense.Key == SenseNotReady && Sense.Asc != AscMediumNotPresent && Waited < NotReadyGiveUpMs) {
            W.Pause(NotReadyPauseMs);
            continue;
        }
        if (Sense.Key == SenseUnitAttention && ++Attentions <= AttentionTries)
            continue;
        MakeDiscKnown(Device, nullptr);
        return;
    }
}

void Work(std::shared_ptr<TWorker> W)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> Guard(W->Lock);
            W->Wake.wait(Guard, [&] { return W->Wanted || W->Quit; });
            if (W->Quit)
                break;
            W->Wanted = false;
        }
        LookUpOnce(*W);
    }
    std::lock_guard<std::mutex> Guard(W->Lock);
    W->Ended = true;
    W->EndSignal.notify_all();
}

} // namespace

void LookUpDisc()
{
    if (!Worker) {
        Worker = std::make_shared<TWorker>();
        Worker->Thread = std::thread(Work, Worker);
    }
    std::lock_guard<std::mutex> Guard(Worker->Lock);
    Worker->Wanted = true;
    Worker->Wake.notify_all();
}

void MakeDiscKnown(const TCdDevice& Device, const TDiscToc* Toc)
{
    {
        std::lock_guard<std::mutex> Guard(KnownLock);
        Known.Known = Toc != nullptr;
        Known.Device = Device;
        Known.Toc = Toc ? *Toc : TDiscToc{};
        ++Known.Generation;
    }
    PostToMainThread([] {
        if (Handler)
            Handler();
    });
}

TKnownDisc KnownDisc()
{
    std::lock_guard<std::mutex> Guard(KnownLock);
    return Known;
}

void SetDiscKnownHandler(std::function<void()> NewHandler)
{
    Handler = std::move(NewHandler);
}

bool EndDiscLookUp(int TimeoutMs)
{
    if (!Worker)
        return true;
    std::shared_ptr<TWorker> W = std::move(Worker);
    std::unique_lock<std::mutex> Guard(W->Lock);
    W->Quit = true;
    W->Wake.notify_all();
    const bool Ended = W->EndSignal.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [&] { return W->Ended; });
    Guard.unlock();
    if (Ended)
        W->Thread.join();
    else
        W->Thread.detach();
    return Ended;
}
