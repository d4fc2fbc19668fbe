// Tonvik: the table of contents of the selected drive's disc, for the panel.
#include "engine/disc_lookup.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

#include "engine/play_order.h"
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
std::function<void(uint64_t, const TNextDisc&)> NextHandler; // main thread only
uint64_t NextTickets = 0; // main thread only: the latest search's ticket

struct TWorker {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Wanted = false;
    int Tray = 0; // 1: open it, 2: close it
    bool Quit = false;
    // The next-disc search asked for. NextTicket is the latest search's,
    // asked for or dropped: a search whose ticket it no longer is stops.
    bool NextWanted = false;
    std::vector<TCdDevice> NextDrives;
    int NextCurrent = 0;
    bool NextRepeat = false;
    uint64_t NextTicket = 0;
    // Work of the window's (RunOnLookUpWorker), in order.
    std::deque<std::function<void()>> Tasks;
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
    // Whether search Ticket is still wanted.
    bool SearchWanted(uint64_t Ticket)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return !Quit && NextTicket == Ticket;
    }
    // Waits up to Ms; false once search Ticket is no longer wanted.
    bool SearchPause(uint64_t Ticket, int Ms)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        return !Wake.wait_for(Guard, std::chrono::milliseconds(Ms), [&] { return Quit || NextTicket != Ticket; });
    }
    bool CalledNow()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return Called();
    }
};

std::shared_ptr<TWorker> Worker; // main thread only

bool SameToc(const TDiscToc& A, const TDiscToc& B)
{
    return A.LeadOut == B.LeadOut && A.LastSessionFirstTrack == B.LastSessionFirstTrack &&
           std::equal(A.Tracks.begin(), A.Tracks.end(), B.Tracks.begin(), B.Tracks.end(),
                      [](const TTocTrack& X, const TTocTrack& Y) {
                          return X.Number == Y.Number && X.Control == Y.Control && X.Start == Y.Start;
                      });
}

// Whether the codes of the disc of Toc in Device are known already: a drive
// reads them from the disc's sub-channel, which takes it a while per track.
bool CodesKnown(const TCdDevice& Device, const TDiscToc& Toc)
{
    std::lock_guard<std::mutex> Guard(KnownLock);
    return Known.Known && Known.Device.Host == Device.Host && Known.Device.Target == Device.Target &&
           Known.Device.Lun == Device.Lun && SameToc(Known.Toc, Toc);
}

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
            const bool Again = CodesKnown(Device, Toc);
            const TDiscCodes Codes = Again ? TDiscCodes{} : ReadDiscCodes(Device, Toc);
            Drive.unlock();
            MakeDiscKnown(Device, &Toc, &Text, Again ? nullptr : &Codes);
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

void FindNextOnce(TWorker& W, const std::vector<TCdDevice>& Drives, int Current, bool Repeat, uint64_t Ticket)
{
    TNextDisc Found;
    Found.Drive = NextDiscDrive(int(Drives.size()), Current, Repeat, [&](int Index) {
        const TCdDevice Device = Drives[size_t(Index)];
        // The reader that played until now gives the drives up after its
        // read in progress, which a drive that hangs makes long.
        std::unique_lock<std::mutex> Drive(DriveCommandLock, std::defer_lock);
        while (W.SearchWanted(Ticket) && !Drive.try_lock())
            W.SearchPause(Ticket, BusyPauseMs);
        if (!Drive.owns_lock() || !W.SearchWanted(Ticket))
            return false;
        TDiscToc Toc;
        if (!ReadDiscToc(Toc, Device.Host, Device.Target, Device.Lun) || TTrackList(Toc).Empty())
            return false;
        Found.Toc = Toc;
        if (!ReadDiscCdText(Found.Text, Device.Host, Device.Target, Device.Lun))
            Found.Text = TCdText{};
        Found.Codes = ReadDiscCodes(Device, Toc);
        return true;
    });
    if (!W.SearchWanted(Ticket))
        return;
    PostToMainThread([Ticket, Found] {
        if (Ticket == NextTickets && NextHandler)
            NextHandler(Ticket, Found);
    });
}

void Work(std::shared_ptr<TWorker> W)
{
    for (;;) {
        int Tray = 0;
        bool Search = false;
        std::vector<TCdDevice> Drives;
        int Current = 0;
        bool Repeat = false;
        uint64_t Ticket = 0;
        std::function<void()> Task;
        {
            std::unique_lock<std::mutex> Guard(W->Lock);
            W->Wake.wait(Guard, [&] { return W->Called() || W->NextWanted || !W->Tasks.empty(); });
            if (W->Quit)
                break;
            Tray = W->Tray;
            W->Tray = 0;
            if (Tray == 0 && !W->NextWanted && !W->Tasks.empty()) {
                Task = std::move(W->Tasks.front());
                W->Tasks.pop_front();
            } else if (Tray == 0 && W->NextWanted) {
                Search = true;
                W->NextWanted = false;
                Drives = std::move(W->NextDrives);
                Current = W->NextCurrent;
                Repeat = W->NextRepeat;
                Ticket = W->NextTicket;
            } else if (Tray == 0) {
                W->Wanted = false;
            }
        }
        if (Tray != 0)
            MoveTrayOnce(*W, Tray == 2);
        else if (Task)
            Task();
        else if (Search)
            FindNextOnce(*W, Drives, Current, Repeat, Ticket);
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

uint64_t FindNextDiscDrive(const std::vector<TCdDevice>& Drives, int Current, bool Repeat)
{
    TWorker& W = StartedWorker();
    std::lock_guard<std::mutex> Guard(W.Lock);
    W.NextWanted = true;
    W.NextDrives = Drives;
    W.NextCurrent = Current;
    W.NextRepeat = Repeat;
    W.NextTicket = ++NextTickets;
    W.Wake.notify_all();
    return W.NextTicket;
}

void DropNextDiscDrive()
{
    ++NextTickets;
    if (!Worker)
        return;
    std::lock_guard<std::mutex> Guard(Worker->Lock);
    Worker->NextWanted = false;
    Worker->NextTicket = NextTickets;
    Worker->Wake.notify_all();
}

void RunOnLookUpWorker(std::function<void()> Task)
{
    TWorker& W = StartedWorker();
    std::lock_guard<std::mutex> Guard(W.Lock);
    W.Tasks.push_back(std::move(Task));
    W.Wake.notify_all();
}

void SetNextDiscHandler(std::function<void(uint64_t Ticket, const TNextDisc& Found)> NewHandler)
{
    NextHandler = std::move(NewHandler);
}


TDiscCodes ReadDiscCodes(const TCdDevice& Device, const TDiscToc& Toc)
{
    TDiscCodes Codes;
    if (!ReadDiscMcn(Codes.Mcn, Device.Host, Device.Target, Device.Lun))
        Codes.Mcn.clear();
    for (const TTocTrack& Track : Toc.Tracks) {
        if ((Track.Control & TocDataTrack) != 0 || Track.Number < 1 || Track.Number > 99)
            continue;
        std::string Isrc;
        if (!ReadTrackIsrc(Track.Number, Isrc, Device.Host, Device.Target, Device.Lun)) {
            // A drive that refuses the command refuses it for every track.
            if (AspiLastSense().Key == SenseIllegalRequest)
                break;
            continue;
        }
        if (Isrc.empty())
            continue;
        Codes.Isrc.resize(Track.Number);
        Codes.Isrc[Track.Number - 1] = Isrc;
    }
    return Codes;
}

void MakeDiscKnown(const TCdDevice& Device, const TDiscToc* Toc, const TCdText* Text, const TDiscCodes* Codes)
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
        if (Codes != nullptr)
            Known.Codes = *Codes;
        else if (!SameDisc)
            Known.Codes = TDiscCodes{};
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
