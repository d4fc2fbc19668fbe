// The dialog service and the main-thread poster of the platform helpers,
// carried out on the Qt event loop.
#pragma once

#include "platform/dialogs.h"
#include "platform/main_thread.h"

#include <memory>
#include <string>
#include <vector>

#include <QString>

class QLocale;
class QTranslator;

// Message boxes are modal QMessageBoxes without an owner window, with only an
// OK button and the icon asked for. The end request quits the event loop, or,
// when it comes before the loop runs, is remembered (EndRequested) so that the
// program entry does not start the loop at all.
class TQtDialogService : public TDialogService {
public:
    void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon) override;
    // A message box with the picture in place of the icon.
    void PictureBox(const std::string& Text, const std::string& Title, const std::string& PicturePath) override;
    void RequestApplicationEnd() override;
    // The settings dialog (TSetupDialog), modal, without owner window.
    bool SetupDialog(TSetupChoices& Choices) override;
    // The list (TListDialog), modal, without owner window.
    int ListDialog(const TListChoice& List) override;
    bool EndRequested() const { return FEndRequested; }

private:
    bool FEndRequested = false;
};

// Installs the program's translation for Locale's languages, the first of
// them that Name has (Name_ru.qm among the resources under :/i18n), and Qt's
// own (qtbase_ru.qm from Qt's translations folder) for the standard buttons
// and key names. A language without a translation stays in the English of the
// sources. The translators stay installed while the returned objects live.
std::vector<std::unique_ptr<QTranslator>> InstallTranslations(const QLocale& Locale, const QString& Name);

// Posts work onto the Qt event loop of the main thread, to run in the order posted.
class TQtMainThreadPoster : public TMainThreadPoster {
public:
    void Post(std::function<void()> Work) override;
};

// The desktop's services that the player's menu uses.
namespace Desktop {
// Puts Text on the clipboard (and the X11 primary selection where there is one).
void SetClipboardText(const std::string& Text);
// The full path of the executable Name in the folders of SearchPath (a PATH
// value: folders separated by ':'), the first that holds one; empty when none.
std::string FindExecutable(const std::string& Name, const std::string& SearchPath);
// Starts Program with Arguments, without a shell, as a process of its own
// that outlives the player. False when it could not be started.
bool StartDetached(const std::string& Program, const std::vector<std::string>& Arguments);
// Opens the web page Url in the desktop's browser (xdg-open on Linux). False
// when the desktop has none for it.
bool OpenUrl(const std::string& Url);
} // namespace Desktop
