// The dialog service and the main-thread poster of the platform helpers,
// carried out on the Qt event loop.
#pragma once

#include "platform/dialogs.h"
#include "platform/main_thread.h"

// Message boxes are modal QMessageBoxes without an owner window, with only an
// OK button and the icon asked for. The end request quits the event loop, or,
// when it comes before the loop runs, is remembered (EndRequested) so that the
// program entry does not start the loop at all.
class TQtDialogService : public TDialogService {
public:
    void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon) override;
    void RequestApplicationEnd() override;
    // The settings dialog (TSetupDialog), modal, without owner window.
    bool SetupDialog(TSetupChoices& Choices) override;
    bool EndRequested() const { return FEndRequested; }

private:
    bool FEndRequested = false;
};

// Posts work onto the Qt event loop of the main thread, to run in the order posted.
class TQtMainThreadPoster : public TMainThreadPoster {
public:
    void Post(std::function<void()> Work) override;
};
