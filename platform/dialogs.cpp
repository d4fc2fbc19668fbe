// Tonvik: message boxes and the request to end the program.
#include "platform/dialogs.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>

#include "platform/main_thread.h"

namespace {

// Routes requests for boxes and for the program's end to the one installed service, or to a
// fallback that writes to standard error. The plain shortcuts call that service directly on the
// caller's thread. ShowMessageBoxAndWait alone crosses threads: it posts the box to the main
// thread and waits on a shared state until the box is closed or the caller cancels.
class TStderrDialogService : public TDialogService {
public:
    void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon) override
    {
        std::cerr << Title << ": " << Text << std::endl;
    }
    void RequestApplicationEnd() override { std::cerr << "The program was asked to end." << std::endl; }
};

TStderrDialogService StderrService;
std::atomic<TDialogService*> InstalledService{nullptr};

TDialogService& CurrentService()
{
    // Pairs with the release store in SetDialogService, so a thread that sees the pointer also
    // sees the service as it was when installed.
    TDialogService* Service = InstalledService.load(std::memory_order_acquire);
    return Service != nullptr ? *Service : StderrService;
}

} // namespace

void SetDialogService(TDialogService* Service)
{
    InstalledService.store(Service, std::memory_order_release);
}

void ShowMessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon)
{
    CurrentService().MessageBox(Text, Title, Icon);
}

void RequestApplicationEnd()
{
    CurrentService().RequestApplicationEnd();
}

void ShowPictureBox(const std::string& Text, const std::string& Title, const std::string& PicturePath)
{
    CurrentService().PictureBox(Text, Title, PicturePath);
}

bool ShowSetupDialog(TSetupChoices& Choices)
{
    return CurrentService().SetupDialog(Choices);
}

int ShowListDialog(const TListChoice& List)
{
    return CurrentService().ListDialog(List);
}

bool ShowMessageBoxAndWait(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                           const std::atomic<bool>* Cancel)
{
    // Waiting here for posted work would block the very thread that has to run it; Cancel plays no
    // part on this path.
    if (IsMainThread()) {
        ShowMessageBox(Text, Title, Icon);
        return true;
    }
    // The posted work may run after the caller has given up waiting, so the
    // state both sides touch is shared, not on the caller's stack.
    struct TBoxState {
        std::mutex Lock;
        std::condition_variable Closed;
        bool Done = false;
    };
    auto State = std::make_shared<TBoxState>();
    PostToMainThread([State, Text, Title, Icon] {
        ShowMessageBox(Text, Title, Icon);
        {
            // Setting Done under the lock keeps the waiter from missing the notification between
            // its test and its sleep.
            std::lock_guard<std::mutex> Guard(State->Lock);
            State->Done = true;
        }
        State->Closed.notify_all();
    });
    std::unique_lock<std::mutex> Guard(State->Lock);
    while (!State->Done) {
        if (Cancel != nullptr && Cancel->load(std::memory_order_acquire))
            return false;
        // Nothing notifies Closed when *Cancel changes, so the wait is cut short to look at it
        // again.
        State->Closed.wait_for(Guard, std::chrono::milliseconds(20));
    }
    return true;
}
