// Tonvik: the table of contents of the selected drive's disc, for the panel.
#include "engine/disc_lookup.h"

#include <algorithm>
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
// The tray waits this long for a reader that was asked to end.
constexpr int TrayBusyTries = 100;

std::mutex KnownLock;
TKnownDisc Known;

std::function<void()> Handler; // main thread only
std::function<void(bool, bool)> TrayHandler; // main thread only

struct TWorker {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Wanted = false;
    int Tray = 0; // 1: open it, 2: close it
    bool Quit = false;
    bool Ended = false;
    std::condition_variable EndSignal;
    std::thread Thread;

    // Waits up to Ms; false once a newer request or the end has come.
    bool Pause(int Ms)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        return !Wake.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return Called(); });
    }
    // Waits up to Ms; false once the end has come.
    bool Sleep(int Ms)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        return !Wake.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return Quit; });
    }
    bool Called() const { return Wanted || Tray != 0 || Quit; } // under Lock
    bool CalledNow()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return Called();
    }
};

std::shared_ptr<TWorker> Worker; // main thread only

void LookUpOnce(TWorker& W)
{
    const TDeviceAddress Selected = SelectedCdDevice();
    const TCdDevice Device{Selected.Host, Selected.Target, Selected.Lun};
    const TClock::time_point Start = TClock::now();
    int Busy = 0, Attentions = 0;
    while (!W.CalledNow()) {
        std::unique_lock<std::mutex> Drive(DriveCommandLock, std::try_to_lock);
        if (!Drive.owns_lock()) {
            if (++Busy > BusyTries)
                return;
            W.Pause(BusyPauseMs);
            continue;
        }
        TDiscToc Toc;
        if (ReadDiscToc(Toc, Device.Host, Device.Target, Device.Lun)) {
            // A drive answers a disc without CD-Text with an error: no titles.
            TCdText Text;
            if (!ReadDiscCdText(Text, Device.Host, Device.Target, Device.Lun))
                Text = TCdText{};
            Drive.unlock();
            MakeDiscKnown(Device, &Toc, &Text);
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

void MoveTrayOnce(TWorker& W, bool Load)
{
    const TDeviceAddress Selected = SelectedCdDevice();
    const TCdDevice Device{Selected.Host, Selected.Target, Selected.Lun};
    bool Done = false;
    for (int Busy = 0; Busy <= TrayBusyTries; ++Busy) {
        std::unique_lock<std::mutex> Drive(DriveCommandLock, std::try_to_lock);
        if (Drive.owns_lock()) {
            Done = MoveTray(Load, Device.Host, Device.Target, Device.Lun);
            break;
        }
        // A reader that was asked to end gives the drive up after its read.
        if (!W.Sleep(BusyPauseMs))
            return;
    }
    PostToMainThread([Load, Done] {
        if (TrayHandler)
            TrayHandler(Load, Done);
    });
    if (Done && !Load)
        MakeDiscKnown(Device, nullptr);
    if (Done && Load) {
        std::lock_guard<std::mutex> Guard(W.Lock);
        W.Wanted = true;
    }
}

void Work(std::shared_ptr<TWorker> W)
{
    for (;;) {
        int Tray = 0;
        {
            std::unique_lock<std::mutex> Guard(W->Lock);
            W->Wake.wait(Guard, [&] { return W->Called(); });
            if (W->Quit)
                break;
            Tray = W->Tray;
            W->Tray = 0;
            if (Tray == 0)
                W->Wanted = false;
        }
        if (Tray != 0)
            MoveTrayOnce(*W, Tray == 2);
        else
            LookUpOnce(*W);
    }
    std::lock_guard<std::mutex> Guard(W->Lock);
    W->Ended = true;
    W->EndSignal.notify_all();
}

} // namespace

namespace {

TWorker& StartedWorker()
{
    if (!Worker) {
        Worker = std::make_shared<TWorker>();
        Worker->Thread = std::thread(Work, Worker);
    }
    return *Worker;
}

} // namespace

void LookUpDisc()
{
    TWorker& W = StartedWorker();
    std::lock_guard<std::mutex> Guard(W.Lock);
    W.Wanted = true;
    W.Wake.notify_all();
}

void MoveDriveTray(bool Load)
{
    TWorker& W = StartedWorker();
    std::lock_guard<std::mutex> Guard(W.Lock);
    W.Tray = Load ? 2 : 1;
    W.Wake.notify_all();
}

void SetTrayHandler(std::function<void(bool Load, bool Done)> NewHandler)
{
    TrayHandler = std::move(NewHandler);
}

namespace {

bool SameToc(const TDiscToc& A, const TDiscToc& B)
{
    return A.LeadOut == B.LeadOut && A.LastSessionFirstTrack == B.LastSessionFirstTrack &&
           std::equal(A.Tracks.begin(), A.Tracks.end(), B.Tracks.begin(), B.Tracks.end(),
                      [](const TTocTrack& X, const TTocTrack& Y) {
                          return X.Number == Y.Number && X.Control == Y.Control && X.Start == Y.Start;
                      });
}

} // namespace

void MakeDiscKnown(const TCdDevice& Device, const TDiscToc* Toc, const TCdText* Text)
{
    {
        std::lock_guard<std::mutex> Guard(KnownLock);
        const bool SameDisc = Known.Known && Toc != nullptr && Known.Device.Host == Device.Host &&
                              Known.Device.Target == Device.Target && Known.Device.Lun == Device.Lun &&
                              SameToc(Known.Toc, *Toc);
        if (Text != nullptr)
            Known.Text = *Text;
        else if (!SameDisc)
            Known.Text = TCdText{};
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
