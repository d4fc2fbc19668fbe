// Tonvik: message boxes and the request to end the program.
#pragma once

#include <atomic>
#include <string>

enum class TMsgIcon { None, Error, Warning };

// The engine reports through this service and never draws a window itself.
// The window installs one that shows real message boxes; tests install one that
// records what was asked. Without either, messages go to standard error.
class TDialogService {
public:
    virtual ~TDialogService() = default;
    // Main thread. Shows a modal box without owner window with only an OK
    // button and returns once it is closed.
    virtual void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon) = 0;
    // Main thread. Asks the program to end once control is back in its event
    // loop (or, before the loop runs, as soon as the start-up finishes).
    virtual void RequestApplicationEnd() = 0;
};

// Main thread. Installs Service (kept alive by the caller until replaced); null
// restores the standard-error service.
void SetDialogService(TDialogService* Service);

// Main thread. Shortcuts to the installed service.
void ShowMessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon);
void RequestApplicationEnd();

// Any thread. Shows a box and waits until it is closed. On the main thread the
// box is shown at once. On another thread the box is posted to the main thread
// (PostToMainThread) and the caller waits for it to be closed, or until
// *Cancel becomes true (checked every 20 ms; Cancel may be null), so that a
// thread asked to end is never held by a box nobody closes. Returns true when
// the box was closed, false when the wait was cancelled (the box may still
// appear later; it refers to nothing of the caller's).
bool ShowMessageBoxAndWait(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                           const std::atomic<bool>* Cancel);
