// Tonvik: the player as the desktop sees it. The desktop's media keys, its
// sound menu, the lock screen and tools such as playerctl control the player
// through the session bus (MPRIS), and a keyboard's media keys reach it while
// the window has the focus. Every command presses one of the window's
// transport keys, so the keys light as they do under the mouse.
#pragma once

#include "app/u_Player.h"
#include "platform/mpris.h"

#include <QPointer>
#include <QShortcut>
#include <cstdint>
#include <functional>
#include <vector>

class TMprisAdapter {
public:
    // The name on the bus and the desktop entry of the installed program.
    static constexpr const char* Name = "tonvik";

    // Binds the commands to Form and installs the keyboard's media keys on
    // it; the adapter must go before the form does.
    explicit TMprisAdapter(Tf_MainForm& Form);
    ~TMprisAdapter();
    TMprisAdapter(const TMprisAdapter&) = delete;
    TMprisAdapter& operator=(const TMprisAdapter&) = delete;

    // Puts the player on Bus. False, with a one-line reason, when there is no
    // bus or another copy holds the name; the window and its keyboard media
    // keys work as before then.
    bool Start(const QDBusConnection& Bus, QString* Error = nullptr);

    // A media command, from the desktop or the keyboard's media keys, while a
    // drive is selected (the service's CanControl) and no message box waits
    // for an answer: presses the key that the command means in the player's
    // state (the table in mpris.cpp), or none.
    void Command(TMprisCommand Value);

    // Reads the player's state and tells the desktop what changed. The
    // adapter does this after every command and whenever the program has
    // handled its events and is about to wait for more, since the player
    // also changes its state by itself (the output starts after buffering, a
    // failure stops it) and through its window.
    void Update();

    TMprisService& Service() { return FService; }

private:
    bool CanControl() const;
    // The track heard, or the one Play starts from; null while the disc's
    // tracks are not known.
    const TTrack* CurrentTrack() const;
    static int64_t SectorsToUs(int64_t Sectors);
    // The position in the current track (or, not knowing the tracks, since
    // the playback started).
    int64_t PositionUs() const;
    // Runs a command of the player unless a box waits for its answer, and
    // tells the desktop.
    void Run(const std::function<void()>& Command);
    void Seek(int64_t OffsetUs);
    void SetPosition(const QString& TrackId, int64_t PositionUs);
    static bool BoxOpen();
    TMprisState CurrentState() const;

    Tf_MainForm& FForm;
    TMprisService FService;
    TAppEvents FWatch;
    TTransport FLastTransport;
    unsigned FLastPlaceChanges = 0;
    std::vector<QPointer<QShortcut>> FKeys;
};
