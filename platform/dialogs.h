// Tonvik: message boxes and the request to end the program.
#pragma once

#include <atomic>
#include <string>

#include <vector>

enum class TMsgIcon { None, Error, Warning };

// A box's text or title that never changes is marked for the translation
// tools as QT_TRANSLATE_NOOP("Messages", "..."), also where Qt is not used,
// and the window's box service translates it when it shows the box. A text
// made with numbers or names is translated where it is made instead.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

// What the settings dialog offers and what the user chose there.
struct TSetupChoices {
    std::vector<std::string> Devices; // one line for each device, in list order
    int Device = 0;                   // index into Devices
    bool FastestSpeed = false;        // the drive's fastest instead of quiet 4x
    std::vector<std::string> TimeModes; // the names of the time modes
    int TimeMode = 0;                   // index into TimeModes
    struct TSwitch {
        std::string Name;
        bool On = false;
        bool operator==(const TSwitch&) const = default;
    };
    std::vector<TSwitch> Switches; // the play modes, each on or off
    bool LookUpTitles = true;      // the disc's titles are looked up online
};

// A list to choose one row from: its columns' headings and its rows, one
// text for each column; Current is the row chosen at first.
struct TListChoice {
    std::string Title;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
    int Current = 0;
};

// The engine reports through this service and never draws a window itself.
// The window installs one that shows real message boxes; tests install one that
// records what was asked. Without either, messages go to standard error.
class TDialogService {
public:
    virtual ~TDialogService() = default;
    // Main thread. Shows a modal box without owner window with only an OK
    // button and returns once it is closed.
    virtual void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon) = 0;
    // Main thread. As MessageBox, with the picture in the file PicturePath
    // beside the text (a disc's cover); a service without pictures shows the
    // text alone.
    virtual void PictureBox(const std::string& Text, const std::string& Title, const std::string& PicturePath)
    {
        (void)PicturePath;
        MessageBox(Text, Title, TMsgIcon::None);
    }
    // Main thread. Asks the program to end once control is back in its event
    // loop (or, before the loop runs, as soon as the start-up finishes).
    virtual void RequestApplicationEnd() = 0;
    // Main thread. Shows the modal settings dialog filled from Choices; true,
    // with the choices made, when the user confirmed it. Without a window
    // system there is no dialog: false, nothing changed.
    virtual bool SetupDialog(TSetupChoices& Choices)
    {
        (void)Choices;
        return false;
    }
    // Main thread. Shows the modal list of List; the index of the row chosen
    // (a double click, or Enter or OK on the row selected), or -1 when it was
    // cancelled. Without a window system there is no list: -1.
    virtual int ListDialog(const TListChoice& List)
    {
        (void)List;
        return -1;
    }
};

// Main thread. Installs Service (kept alive by the caller until replaced); null
// restores the standard-error service.
void SetDialogService(TDialogService* Service);

// Main thread. Shortcuts to the installed service.
void ShowMessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon);
void ShowPictureBox(const std::string& Text, const std::string& Title, const std::string& PicturePath);
void RequestApplicationEnd();
bool ShowSetupDialog(TSetupChoices& Choices);
int ShowListDialog(const TListChoice& List);

// Any thread. Shows a box and waits until it is closed. On the main thread the
// box is shown at once. On another thread the box is posted to the main thread
// (PostToMainThread) and the caller waits for it to be closed, or until
// *Cancel becomes true (checked every 20 ms; Cancel may be null), so that a
// thread asked to end is never held by a box nobody closes. Returns true when
// the box was closed, false when the wait was cancelled (the box may still
// appear later; it refers to nothing of the caller's).
bool ShowMessageBoxAndWait(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                           const std::atomic<bool>* Cancel);
