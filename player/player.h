// Tonvik: the player behind the panel. It holds the transport, the place,
// the play modes and their order, the keypad's entry, the scan and when the
// next look at the sound is due; the window, the keyboard, the tray and the
// desktop's media controls send it commands and draw what it publishes. It
// knows neither Qt nor the engine's globals: it asks the engine through
// TPlayerEngine and the window through TPlayerHost.
#pragma once

#include "engine/cd_text.h"
#include "engine/play_order.h"
#include "engine/track_rules.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Two characters for Value (taken modulo 256): its decimal form cut to two
// characters, or padded in front with Pad.
std::string FormatTwoDigits(uint8_t Value, char Pad);

// Where the player is. Paused while buffering: paused before the sound of
// the place was in (right after Play, after a jump): resumed, the sound is
// awaited as after Play.
enum class TTransport : uint8_t { Stopped, Buffering, Playing, Paused, PausedBuffering };

// What the minute and second digits show: the time heard in the track, left
// in it, heard since the music's start (the default), left to its end.
enum TTimeMode : uint8_t { tmTrackTime = 0, tmTrackLeft = 1, tmDiscTime = 2, tmDiscLeft = 3 };

// Why the playback must end, and what to tell the user (empty: it ended
// well, at the music's end).
struct TPlaybackVerdict {
    bool Stop = false;
    std::string Box;
};

// What the player asks of the sound output, the reader and the drives.
class TPlayerEngine {
public:
    virtual ~TPlayerEngine() = default;

    // The transport as the reader and the output must know it.
    virtual void SetTransport(TTransport State) = 0;
    // Opens the output for a playback that starts at Sector; false when it
    // cannot be (the user has been told why).
    virtual bool OpenOutput(int32_t Sector) = 0;
    // Drops what the output holds and makes it ready for Sector; false when
    // there is no output to keep.
    virtual bool FlushOutput(int32_t Sector) = 0;
    virtual void CloseOutput() = 0;
    virtual void PauseOutput() = 0;
    virtual void ResumeOutput() = 0;
    // Bytes of music heard since the output's start; false while unknown.
    virtual bool HeardBytes(uint64_t& Bytes) const = 0;
    // Whether the output holds sound written but not yet played.
    virtual bool OutputQueued() const = 0;
    // Enough is buffered for the output to start.
    virtual bool PrebufferIn() const = 0;
    // Once a second while playing: keeps the output fed.
    virtual void FeedOutput() = 0;
    // On every look while running: whether the playback must end.
    virtual TPlaybackVerdict CheckEnd() = 0;

    // The reader starts at Start at full speed and stops at End (INT32_MAX:
    // the music's end); SetReaderEnd moves the end of the one running.
    virtual void ApplyReadSpeed() = 0;
    virtual void StartReader(int32_t Start, int32_t End) = 0;
    virtual void StopReader() = 0;
    virtual void SetReaderEnd(int32_t End) = 0;
    virtual bool ReaderAtDiscEnd() const = 0;
    virtual bool ReaderFilling() const = 0;

    // The drives: their number and the one selected; the selected one's
    // disc is looked up again (its answer comes back as DiscKnown).
    virtual int DeviceCount() const = 0;
    virtual int Device() const = 0;
    virtual void SelectDevice(int Index) = 0;
    virtual void LookUpDisc() = 0;
    // Repeat M: the search for the next drive with music (its ticket), and
    // its drop. The drive found is made known before it plays.
    virtual uint64_t FindNextDisc(bool Repeat) = 0;
    virtual void DropNextDisc() = 0;
};

// The timers the player runs through its host; each fires TimerFired once
// per interval until it is set to 0.
enum class TPlayerTimer : uint8_t { Keypad, Scan, JumpStart };

// What the player asks of the window.
class TPlayerHost {
public:
    virtual ~TPlayerHost() = default;
    // Something the panel shows changed: draw View().
    virtual void Changed() = 0;
    virtual void SetTimer(TPlayerTimer Timer, int IntervalMs) = 0;
    virtual void Beep() = 0;
    virtual void ShowError(const std::string& Text) = 0;
    // The selected drive changed: what is known of its disc is forgotten.
    virtual void DeviceChanged() = 0;
};

// What the panel shows.
struct TPanelView {
    TTransport Transport = TTransport::Stopped;
    // The Play key is lit: running, or Repeat M looks for its next disc.
    bool PlayLit = false;
    // The eight characters of the display: minutes and seconds ("****"
    // while stopped), then Song and Total.
    std::string Number = "********";
    TTimeMode TimeMode = tmDiscTime;
    TPlayModes Modes;
    // The track shown (0 while no disc is known) and, while running, the
    // seconds heard in it.
    int Track = 0;
    bool Running = false;
    int32_t TrackHeard = 0;
    // The keypad's entry while a number is typed (-1: none).
    int Typed = -1;
    int Device = 0;
    bool operator==(const TPanelView&) const = default;
};

class TPlayer {
public:
    using TClock = std::chrono::steady_clock;
    // The look at the sound comes every TickMs while the door moves or the
    // music's last sound plays out; once a second while buffering, playing,
    // and while paused as long as the reader fills the ring; while playing,
    // also when the display's next second is heard and when the play
    // order's entry ends; at once when the engine asks (LookNow).
    static constexpr std::chrono::milliseconds TickMs{200};
    // How early a look may come and still do the once-a-second work.
    static constexpr std::chrono::milliseconds SecondSlack{50};
    // While playing, the once-a-second work rides on the look at the second
    // heard, so that the program wakes once a second, not twice: any look at
    // least SecondRide after the last work does it, and the work's own time
    // is then only the latest it may come (SecondLatest after the last).
    static constexpr std::chrono::milliseconds SecondRide{500};
    static constexpr std::chrono::milliseconds SecondLatest{1500};
    // How long after the next second is heard its look comes, so that the
    // position read then has surely reached it.
    static constexpr std::chrono::milliseconds HeardMargin{3};
    // The shortest time between two looks planned for the sound heard.
    static constexpr std::chrono::milliseconds MinTickGap{10};
    // Back and Forw held down scan: after ScanHoldMs the place moves one
    // second of music every ScanStepMs, playing a short piece at each place
    // while playing; the playing goes on from where the scan is at release.
    static constexpr int ScanHoldMs = 400;
    static constexpr int ScanStepMs = 100;
    // After a jump the output starts as soon as enough of the new place is
    // buffered, not at the next once-a-second step; a drive that keeps the
    // sound waiting is left to that step after JumpStartLimitMs.
    static constexpr int JumpStartMs = 10;
    static constexpr int JumpStartLimitMs = 3000;

    TPlayer(TPlayerEngine& Engine, TPlayerHost& Host, uint32_t Seed, TClock::time_point Start = TClock::now());

    // Commands.
    void Play();
    void Pause();
    void PlayPause(); // the desktop's Play/Pause
    void Stop();
    // Exit's stop: no look-up of the disc follows.
    void StopForExit();
    void Next();
    void Prev();
    void Back();
    void Forw();
    // Back (-1) or Forw (1) held down, and let go.
    void ScanDown(int Direction);
    void ScanUp();
    void KeypadDigit(int Digit);
    void KeypadClear();
    // A track chosen from the list: it plays, as from the keypad.
    void ChooseTrack(int Number);
    // A place in the track heard (the desktop's Seek and SetPosition).
    void GoToPlace(int32_t Sector);
    void SetTimeMode(int Mode);
    void NextTimeMode();
    void SetModes(const TPlayModes& Value);
    // The drive arrows and the Setup dialog's choice: refused (a beep) while
    // running.
    void DeviceUp();
    void DeviceDown();
    void ChooseDevice(int Index);
    // Eject: the playback ends first.
    void Eject();

    // Events.
    // The selected drive's disc: its tracks (none: not known) and the key its
    // programme is kept under.
    void DiscKnown(TTrackList Tracks, const std::string& DiscKey);
    // The selected drive is another one (the player's own choice included).
    void DeviceSelected();
    void SetDiscText(const TCdText& Text);
    // The engine asks for a look at once.
    void LookNow() { FLookNow = true; }
    void TimerFired(TPlayerTimer Timer);
    // Repeat M's search answered: Drive < 0 when no drive has music.
    void NextDiscFound(uint64_t Ticket, int Drive, const TTrackList& Tracks, const std::string& DiscKey);
    // The look at the sound, at Now; true when the once-a-second work was
    // done. When the next one is due (none: nothing is); Animating asks for
    // the 200 ms looks.
    bool Tick(TClock::time_point Now);
    std::optional<TClock::time_point> NextTickDue(TClock::time_point Now, bool Animating) const;
    TClock::time_point LastTickAt() const { return FLastTickAt; }

    // What it publishes.
    const TPanelView& View() const { return FView; }
    TTransport Transport() const { return FState; }
    // Playing or paused: the display shows the place.
    bool Running() const
    {
        return FState == TTransport::Playing || FState == TTransport::Paused || FState == TTransport::PausedBuffering;
    }
    const TTrackList& Tracks() const { return FTracks; }
    const TPlayModes& Modes() const { return FModes; }
    const TPlayOrder& Order() const { return FOrder; }
    TTimeMode TimeMode() const { return FView.TimeMode; }
    const TCdText& DiscText() const { return FDiscText; }
    const TTrackKeypad& Keypad() const { return FKeypad; }
    // The ticket of Repeat M's search for the next disc (0: none runs).
    uint64_t NextDiscSearch() const { return FNextDiscSearch; }
    // Stopped: where Play starts; otherwise the sector the output's start plays.
    int32_t PlayStart() const { return FPlayStart; }
    // The sector heard now (stopped: where Play starts), and at a position
    // of the output.
    int32_t HeardSector() const;
    int32_t SectorHeardAt(uint64_t Bytes) const { return FPlayStart + static_cast<int32_t>(Bytes / CdSectorBytes); }
    // The track the next Next goes to, or none (Next would stop).
    bool CanGoNext() const;
    // A held Back or Forw has begun to move the place.
    bool Scanning() const { return FScanning; }
    // Counts the jumps of the place made by keys and commands, for those who
    // follow the position.
    unsigned PlaceChanges() const { return FPlaceChanges; }
    // The programmes made while the program runs, by disc.
    const std::map<std::string, std::vector<uint8_t>>& Programmes() const { return FProgrammes; }

    static constexpr int32_t CdSectorBytes = 2352;
    static constexpr int32_t BytesPerSecond = 44100 * 4;

private:
    void SetState(TTransport State);
    void StartPlayback();
    void EndPlayback();
    bool JumpPlayback(int32_t Sector);
    void GoTo(const TTrackMove& Move);
    void StartJumpTimer();
    void JumpStartStep();
    void ScanStep();
    void KeypadTimeout();
    void Choose(int Number);
    bool ProgramKey(int Track);
    bool DropNextDisc();
    void PlayNextDisc();
    bool FollowPlayOrder();
    bool PlayOnAtTheEnd();
    int32_t ReaderEndAt(int32_t Sector) const;
    void UpdateReaderEnd();
    void KeepProgramme();
    void BackToStart();
    void SecondWork();
    void EndIfDue();
    void SelectDevice(int Index);
    // The display.
    int32_t NextShownChange(int32_t Sector) const;
    std::string SongAndTotal(int32_t Sector) const;
    void ShowPosition(int32_t Sector);
    void ShowPlayTime();
    void ShowStopped();
    void RefreshSong();
    void ShowTrack(int32_t Sector, bool Running);
    void Publish();
    TClock::time_point MarkAfter(TClock::time_point At, std::chrono::milliseconds Step) const;
    TClock::time_point SecondDueAt() const;

    TPlayerEngine& FEngine;
    TPlayerHost& FHost;
    TTransport FState = TTransport::Stopped;
    TPanelView FView;
    TTrackList FTracks;
    TCdText FDiscText;
    TPlayModes FModes;
    TPlayOrder FOrder;
    std::mt19937 FRandom;
    int32_t FPlayStart = 0;
    // Stopped: a track key or the keypad chose where Play starts (a shuffled
    // order then plays on from there instead of being drawn anew).
    bool FPlaceChosen = false;
    // The Song and Total digits show the track just added to the programme.
    bool FProgramShown = false;
    std::map<std::string, std::vector<uint8_t>> FProgrammes;
    std::string FProgrammeDisc;
    TTrackKeypad FKeypad;
    unsigned FPlaceChanges = 0;
    int FScanDirection = 0; // -1 Back held, 1 Forw held, 0 neither
    bool FScanning = false; // the held key has begun to move the place
    int32_t FScanPlace = 0;
    int FJumpStartSteps = 0;
    uint64_t FNextDiscSearch = 0;
    // The looks: their grid counts from FServiceStart.
    TClock::time_point FServiceStart, FLastTickAt, FNextSecondAt, FLastSecondAt;
    bool FLookNow = false;
};
