// The remote control that Linux desktops offer media players (MPRIS 2 on the
// session bus): the desktop's media keys, its sound menu, the lock screen,
// panel widgets and tools such as playerctl reach a player through it. This
// is only the bus side: the owner says what the commands do and tells the
// service what the player shows.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

enum class TMprisStatus : uint8_t { Stopped, Playing, Paused };

// The transport commands of the Player interface.
enum class TMprisCommand : uint8_t { Play, Pause, PlayPause, Stop };

// What clients see of the player, apart from the position.
struct TMprisState {
    TMprisStatus Status = TMprisStatus::Stopped;
    // Whether the player takes commands at all: CanPlay, CanPause and
    // CanControl. Without it the transport commands are ignored.
    bool CanControl = false;
    // The current "track" as an object path (never under /org/mpris, which
    // the protocol reserves), and its title. An empty TrackId means that
    // there is no track and the metadata is empty.
    QString TrackId;
    QString Title;
    // The track's album (the disc), number and length in microseconds; left
    // out of the metadata while empty or 0.
    QString Album;
    // The track's performers and the disc's; left out while empty.
    QStringList Artist;
    QStringList AlbumArtist;
    int TrackNumber = 0;
    int64_t LengthUs = 0;
    // The disc's cover as a file:// address; left out while empty.
    QString ArtUrl;
    // What the track commands can do now: go to the next track, to the
    // previous one (or back to this one's start), move within the track.
    bool CanGoNext = false;
    bool CanGoPrevious = false;
    bool CanSeek = false;
    // The play modes: the whole disc again after its end (LoopStatus
    // "Playlist", else "None"), and a shuffled order.
    bool Loop = false;
    bool Shuffle = false;
    // The player's own volume, 0 to 1.
    double Volume = 1.0;

    bool operator==(const TMprisState&) const = default;
};

// Qt's shared connection to the session bus, which Qt's tray icon uses too.
// The program asks for it here before anything else does (before the window
// and its tray icon exist): see the reason in mpris.cpp. Not connected when
// there is no session bus.
QDBusConnection SessionBus();

class TMprisObject;

// One player on one bus: the object /org/mpris/MediaPlayer2 with the root
// and the Player interfaces, and the name org.mpris.MediaPlayer2.<Name>.
//
// Every call from a client arrives on the main thread. The service answers
// it first and then runs the command's handler, so a handler that ends the
// program (Quit) still lets the client have its answer. Next and Previous
// act while the state says CanControl and CanGoNext or CanGoPrevious, Seek
// and SetPosition while it says CanControl and CanSeek; otherwise they are
// accepted and do nothing, as OpenUri always is. Rate is always 1.0;
// setting it changes nothing. Volume is the state's; a client sets it
// through OnVolume, below 0 as 0 and above 1 as 1.
class TMprisService {
public:
    TMprisService(const QString& Name, const QString& Identity, const QString& DesktopEntry);
    ~TMprisService();
    TMprisService(const TMprisService&) = delete;
    TMprisService& operator=(const TMprisService&) = delete;

    // The transport commands (see Command) and the commands of the root
    // interface.
    std::function<void(TMprisCommand)> OnCommand;
    std::function<void()> OnRaise;
    std::function<void()> OnQuit;
    // The playing position in microseconds, asked for whenever a client
    // reads it; 0 without a handler.
    std::function<int64_t()> OnPosition;
    // The track commands: Seek by an offset in microseconds, SetPosition to
    // a position in the track named.
    std::function<void()> OnNext;
    std::function<void()> OnPrevious;
    std::function<void(int64_t OffsetUs)> OnSeek;
    std::function<void(const QString& TrackId, int64_t PositionUs)> OnSetPosition;
    // A client sets the play modes: LoopStatus "Playlist" (or "Track", which
    // the player plays as "Playlist") or "None", and Shuffle. They act while
    // the player takes commands.
    std::function<void(bool Loop)> OnLoop;
    std::function<void(bool Shuffle)> OnShuffle;
    // A client sets the volume (0 to 1), also while the player takes no
    // commands.
    std::function<void(double Volume)> OnVolume;

    // The bus name this service takes.
    QString BusName() const;

    // Puts the object on Bus and takes the bus name. False when there is no
    // bus or another program holds the name; Error then gets a short reason
    // (one line, no full stop). Calling it again after success does nothing.
    bool Start(const QDBusConnection& Bus, QString* Error = nullptr);
    bool Started() const { return FStarted; }

    // A transport command, from a client or from the keyboard's media keys:
    // runs OnCommand while the state says CanControl, else nothing.
    void Command(TMprisCommand Value);

    const TMprisState& State() const { return FState; }
    // Stores the state; once started, a change is announced to the clients
    // (PropertiesChanged with what changed), so panels follow without asking.
    void SetState(const TMprisState& Value);
    // Announces that the position jumped (the Seeked signal), for a change
    // that the playing state does not explain.
    void AnnounceSeek(int64_t PositionUs);

private:
    friend class TMprisObject;
    // Runs a track command's Handler while the player takes commands and Can.
    void Track(bool Can, const std::function<void()>& Handler);

    QString FName;
    QString FIdentity;
    QString FDesktopEntry;
    TMprisState FState;
    bool FStarted = false;
    std::unique_ptr<QDBusConnection> FBus;
    std::unique_ptr<TMprisObject> FObject;
};
