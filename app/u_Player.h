// Tonvik: the main window, its start-up and close steps, the transport
// commands, the device selector and the window's chrome.
#pragma once

#include "controls/Digit.h"
#include "controls/Digpanel.h"
#include "controls/Mybutt.h"
#include "controls/Userbits.h"
#include "controls/charpan.h"
#include "controls/chars.h"
#include "engine/scsi_access.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imagectrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tray.h"

#include "app/titles.h"
#include "engine/cd_text.h"
#include "engine/play_order.h"
#include "engine/track_rules.h"

#include <QCoreApplication>
#include <QPoint>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

class TSettingsKey;
struct TDiscLook;
class TDiscWatch;
class TTitleLookUp;
struct TNextDisc;

// The selected CD-ROM device: an index into CdDeviceList, stored as
// "DefaultSCSIId". Main thread only.
extern uint8_t CurrentDevice;

// The door animation's flags.
enum TDoorFlag : uint8_t { dfClosing = 1, dfOpening = 2 };

// What the minute and second digits show: the time heard in the track, left
// in it, heard since the music's start (the default), left to its end.
enum TTimeMode : uint8_t { tmTrackTime = 0, tmTrackLeft = 1, tmDiscTime = 2, tmDiscLeft = 3 };

// The letters C to Z whose drive type is CD-ROM, in order; empty when none.
std::string FindCdDriveLetters();

// Two characters for Value (taken modulo 256): its decimal form cut to two
// characters, or padded in front with Pad.
std::string FormatTwoDigits(uint8_t Value, char Pad);

class Tf_MainForm : public TForm {
public:
    // Builds the window and its controls, then runs FormCreate. When FormCreate
    // finds no CD-ROM drive it shows its box and asks the program to end;
    // Created() is then false and the window must not be shown.
    explicit Tf_MainForm(QWidget* AOwner = nullptr);
    ~Tf_MainForm() override;
    bool Created() const { return FCreated; }

    // The caption bar.
    TPanel* CaptionPanel;
    TImage* SystemImage;
    TLabel* CaptionLabel;
    TMyBtnNew* MyBtnNew12;
    TMyBtnNew* MyBtnNew13;
    TPanel* BtnPanel;
    TSpeedButton* SpeedButton1;
    TSpeedButton* SmallBtn;
    TSpeedButton* MaxBtn;
    TSpeedButton* SpeedButton2;

    // The main panel and what it holds.
    TPanel* MainPanel;
    TImage* Image1;
    TCharPanel* ArtistName;
    TCharPanel* SongName;
    TCharPanel* DiskName;
    TDigitPanel* DigitPanel;
    TUserBits* UserBits3;
    TUserBits* UserBits1;
    TDigit* Digit1;
    TDigit* Digit2;
    TDigit* Digit3;
    TDigit* Digit4;
    TDigit* Digit5;
    TDigit* Digit6;
    TDigit* Digit7;
    TDigit* Digit8;
    TUserBits* UserBits2;
    TUserBits* UserBits4;
    TUserBits* UserBits5;
    TUserBits* UserBits6;
    TDigit* Digit9;
    TUserBits* UpArrow;
    TUserBits* DownArrow;
    TUserBits* UserBits9;
    TLabel* AboveTrackLabel;
    TLabel* AboveDiskLabel;
    TUserBits* SyncBits;
    TCharacter* DiskChar;
    TPanel* BtnTrackPanel;
    TMyBtnNew* MyBtnNew[11]; // MyBtnNew1 .. MyBtnNew11
    TPanel* PlayerPanel;
    TMyButton* StopBtn;
    TMyButton* PlayBtn;
    TMyButton* PauseBtn;
    TMyButton* PrevBtn;
    TMyButton* BackBtn;
    TMyButton* ForwBtn;
    TMyButton* NextBtn;
    TMyButton* EjectBtn;
    TNotebook* nb_CDImages;
    TImage* ImageOpen;
    TImage* ImageHalfOpen;
    TImage* ImageHalfClosed;
    TImage* ImageClosed;
    TImage* ImageInUse;
    TPanel* SwitchPanel;
    TLabel* TTimeLabel;
    TLabel* TLeftLabel;
    TLabel* DTimeLabel;
    TLabel* DLeftLabel;
    TLabel* Label1;
    TLabel* Repeat2Label;
    TLabel* IntroscanLabel;
    TLabel* RepeatLabel;
    TLabel* ShuffleLabel;
    TLabel* Label3;
    TLabel* ProgramLabel;
    TLabel* Label2;

    // The components without a window.
    std::unique_ptr<TTimer> ServiceTimer;
    std::unique_ptr<TPopupMenu> SystemMenu;
    TMenuItem* m_Minimize;
    TMenuItem* m_Restore;
    TMenuItem* N1;
    TMenuItem* m_AlwaysOnTop;
    TMenuItem* N2;
    TMenuItem* m_Mixer;
    TMenuItem* m_Setup;
    TMenuItem* N4;
    TMenuItem* ShowCurrentTrack1;
    TMenuItem* ShowLastCommand1;
    TMenuItem* ShowCDStatus1;
    TMenuItem* ShowDiskID1;
    TMenuItem* ChooseRelease1;
    TMenuItem* LookUpAgain1;
    TMenuItem* AddDisc1;
    TMenuItem* ShowLastError1;
    TMenuItem* N5;
    TMenuItem* DebugMode1;
    TMenuItem* N3;
    TMenuItem* m_Exit;
    std::unique_ptr<TRxTrayIcon> RxTrayIcon1;
    std::unique_ptr<TAppEvents> AppEvents1;

    // Player state of the window.
    uint8_t DoorFlags = 0;

    // The service tick runs when something is due, and the program sleeps in
    // between: every 200 ms while the door moves or the music's last sound
    // plays out; once a second while buffering, while playing, and while
    // paused as long as the reader still fills the ring; while playing, also
    // when the display's next second is heard and when the play order's
    // entry ends; at once when the engine asks (NotifyPlaybackEvent). Stopped
    // or paused with a full ring, nothing is due. Before the program waits for
    // its next event, PlanServiceTick arms the timer for the earliest of them.
    using TServiceClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds TickMs{200};
    // How early a tick may come and still do the once-a-second work.
    static constexpr std::chrono::milliseconds SecondSlack{50};
    // While playing, the once-a-second work rides on the tick of the second
    // heard, so that the program wakes once a second, not twice: any tick at
    // least SecondRide after the last work does it, and the work's own time
    // is then only the latest it may come (SecondLatest after the last). As
    // SecondLatest is a second more than SecondRide, a work done between two
    // seconds heard is followed by one on a second heard. Otherwise the work
    // keeps to the window's one-second marks.
    static constexpr std::chrono::milliseconds SecondRide{500};
    static constexpr std::chrono::milliseconds SecondLatest{1500};
    // How long after the next second is heard its tick comes, so that the
    // position read then has surely reached it.
    static constexpr std::chrono::milliseconds HeardMargin{3};
    // The shortest time between two ticks planned for the sound heard.
    static constexpr std::chrono::milliseconds MinTickGap{10};
    // Tests run the service tick themselves: the timer is never armed, and
    // each tick counts as TickMs of the tick's own time.
    bool TicksByHand = false;
    // The 200 ms and one-second marks of the ticks count from here.
    TServiceClock::time_point ServiceStart = TServiceClock::now();
    TServiceClock::time_point LastTickAt = ServiceStart;
    // When the once-a-second work is next due.
    TServiceClock::time_point NextSecondAt = ServiceStart + std::chrono::seconds(1);
    TServiceClock::time_point LastSecondAt = ServiceStart;
    // The engine asked for a look at once.
    bool LookNow = false;
    bool TickPlanned = false;
    TServiceClock::time_point PlannedTickAt;
    void PlanServiceTick();
    // When the once-a-second work is due at the latest.
    TServiceClock::time_point SecondDueAt() const;
    // When the next tick is due; none when nothing is.
    std::optional<TServiceClock::time_point> NextTickDue(TServiceClock::time_point Now) const;
    // The first mark of Step after At on the ticks' grid.
    TServiceClock::time_point MarkAfter(TServiceClock::time_point At, std::chrono::milliseconds Step) const;
    // The first sector after Sector at which the display shows something
    // else: the next second of the time mode, or the next track.
    int32_t NextShownChange(int32_t Sector) const;

    // Start-up and close.
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void LoadConfiguration();
    void SaveConfiguration();

    // Transport and the service tick.
    void PlayBtnClick(TObject* Sender);
    void StopBtnClick(TObject* Sender);
    // Ends the playing as Stop does (reader, output, state), leaving the
    // display and the place Play starts from as they are.
    void EndPlayback();
    // Exit's and the window close's stop: no look-up of the disc follows.
    void StopForExit();
    // A jump while playing or paused: plays on from Sector, the output kept
    // open; false when there is no output to keep.
    bool JumpPlayback(int32_t Sector);
    void PauseBtnClick(TObject* Sender);
    void PrevBtnClick(TObject* Sender);
    void BackBtnClick(TObject* Sender);
    void ForwBtnClick(TObject* Sender);
    void NextBtnClick(TObject* Sender);
    void EjectBtnClick(TObject* Sender);
    void ImageOpenClick(TObject* Sender);
    void m_ExitClick(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);
    void ServiceTimerTimer(TObject* Sender);
    // The transport keys pressed by the program: the key lights as a
    // completed click lights it, then its handler runs, in every state, as
    // under the mouse.
    void PressPlay();
    void PressPause();
    void PressStop();
    void SecondTick();
    void ShowPlayTime();
    void ShowSyncState();
    void StartDoorClosing();
    void StartDoorOpening();
    void DoorStep();

    // The disc's tracks on the panel: the Song and Total digits, the time
    // modes, the track keys and the keypad.
    TTrackList Tracks;          // the selected drive's music; empty while not known
    TTimeMode TimeMode = tmDiscTime;
    // Stopped: where Play starts. Otherwise where the playback started: the
    // sector that the output's position 0 plays.
    int32_t PlayStart = 0;
    // Stopped: a track key or the keypad chose where Play starts (a shuffled
    // order then plays on from there instead of being drawn anew).
    bool PlaceChosen = false;
    TTrackKeypad Keypad;
    // Counts the jumps of the playing place made by the track keys, the keypad
    // and the desktop's commands, for those who follow the position.
    unsigned PlaceChanges = 0;
    std::unique_ptr<TTimer> KeypadTimer;
    void BindFrontPanel();
    void DiscKnownChanged();
    int32_t HeardSector() const;
    // The sector heard when the output's position is Bytes.
    int32_t SectorHeardAt(uint64_t Bytes) const;
    void ShowPosition(int32_t Sector);
    // Runs with the display's new number each time ShowPosition changes it
    // (the whole-program test times the seconds shown against the sound).
    std::function<void(const std::string&)> OnTimeShown;
    void ShowStopped();
    void RefreshSong();
    void BackToStart();
    void SelectedDeviceChanged();
    void SetTimeMode(int Mode);
    void TimeLabelClick(TObject* Sender);
    void GoTo(const TTrackMove& Move);
    void KeypadDigit(int Digit);
    void KeypadClear();
    // Goes to track Number as the keypad chose it.
    void ChooseTrack(int Number);
    void KeypadTimerTimer(TObject* Sender);
    // Back and Forw held down scan: after ScanHoldMs the place moves one
    // second of music every ScanStepMs, playing a short piece at each place
    // while playing; the playing goes on from where the scan is at release.
    static constexpr int ScanHoldMs = 400;
    static constexpr int ScanStepMs = 100;
    std::unique_ptr<TTimer> ScanTimer;
    int ScanDirection = 0; // -1 Back held, 1 Forw held, 0 neither
    bool Scanning = false;  // the held key has begun to move the place
    int32_t ScanPlace = 0;
    void ScanKeyDown(int Direction);
    void ScanKeyUp();
    void ScanTimerTimer(TObject* Sender);
    // After a jump while playing the output starts as soon as enough of the
    // new place is buffered, not at the next once-a-second step.
    static constexpr int JumpStartMs = 10;
    static constexpr int JumpStartLimitMs = 3000;
    std::unique_ptr<TTimer> JumpStartTimer;
    int JumpStartTicks = 0;
    void StartJumpTimer();
    void JumpStartTimerTimer(TObject* Sender);
    // A disc that goes in or out while stopped is looked up at once.
    std::unique_ptr<TDiscWatch> DiscWatch;
    void DiscMayHaveChanged();
    // Whether the drive's tray was opened by the Eject key (and not closed since).
    bool TrayOpen = false;
    void TrayMoved(bool Load, bool Done);

    // The disc's titles in the text fields and the tray icon's hint. They
    // come from the disc's CD-Text when it names the disc or its tracks, else
    // from the cache of titles seen before, else from MusicBrainz; a source
    // that answers later takes the place of what is shown.
    TCdText DiscText; // shown for the selected drive's disc; empty while not known
    TCdText OwnText;  // the disc's own CD-Text
    std::unique_ptr<TTitles> Titles;
    std::unique_ptr<TTitleLookUp> OnlineTitles;
    void BindTitles();
    // After the disc's own text or the online titles changed: shows the best.
    void TitlesChanged();
    void LoadTitleSettings(const TSettingsKey& Key);
    bool SaveTitleSettings(TSettingsKey& Key) const;
    // Where the titles shown come from, for "Show Current Track".
    std::string TitleSourceText() const;
    void ChooseRelease1Click(TObject* Sender);
    void LookUpAgain1Click(TObject* Sender);
    void AddDisc1Click(TObject* Sender);
    // The menu entries that need a disc, releases or an unknown disc.
    void UpdateTitleMenu();
    // Running: the player plays or is paused at Sector, which the hint's time
    // then says.
    void ShowTitles(int32_t Sector, bool Running);

    // The play modes of the mode panel and the order of tracks they play.
    TPlayModes Modes;
    TPlayOrder Order;
    // Seeded from TONVIK_SHUFFLE_SEED when it is set.
    std::mt19937 Random{ShuffleSeed(std::getenv("TONVIK_SHUFFLE_SEED"))};
    // The Song and Total digits show the track just added to the programme
    // and the programme's length.
    bool ProgramShown = false;
    // The programmes made while the program runs, by the disc's MusicBrainz
    // ID, and the disc whose programme Order holds ("" while none is known).
    std::map<std::string, std::vector<uint8_t>> Programmes;
    std::string ProgrammeDisc;
    // Keeps the programme of the disc shown, before another takes its place.
    void KeepProgramme();
    void BindPlayModes();
    void ShowPlayModes();
    void ModeLabelClick(TObject* Sender);
    void SetPlayModes(const TPlayModes& Value);
    void PlayKeyClick(TObject* Sender);
    // On every service tick while playing: the entry of the order playing has
    // ended, and the next one was gone to (true). A next entry that begins
    // where the last one ended becomes the entry playing without a jump.
    bool FollowPlayOrder();
    // Where the reader of a playback at Sector stops: where the play order
    // leaves the disc's order (INT32_MAX: the music's end).
    int32_t ReaderEndAt(int32_t Sector) const;
    // After a change of the modes or of the disc's tracks while a playback
    // runs: its reader stops where the order now leaves the disc's order; a
    // reader that has already stopped short of it reads on from there.
    void UpdateReaderEnd();
    // At the music's end: the modes play on (true), or the player stops.
    bool PlayOnAtTheEnd();
    // Repeat M: ends the playback and has the look-up's worker find the next
    // drive that holds a disc with music, as a drive may take long to answer.
    // Meanwhile the player is stopped with the Play key lit; NextDiscFound
    // then plays that disc (the device digit follows), or stops when none is
    // left.
    void PlayNextDisc();
    void NextDiscFound(uint64_t Ticket, const TNextDisc& Found);
    // The ticket of the search running (0: none). Any key that chooses what
    // plays drops it: true when one was dropped; the caller then stops.
    uint64_t NextDiscSearch = 0;
    bool DropNextDisc();
    // A track typed (Track > 0) or Clear (0) while stopped in Program mode
    // edits the programme; false when the key does what it does otherwise.
    bool ProgramKey(int Track);
    // The SongName field lists the tracks to choose one that plays as from
    // the keypad; the DiskName field, stopped in Program mode, shows the
    // programme in a box.
    void SongNameClick(TObject* Sender);
    void DiskNameClick(TObject* Sender);
    std::string ProgrammeText() const;
    void LoadPlayModes(const TSettingsKey& Key);
    bool SavePlayModes(TSettingsKey& Key) const;

    // The device selector.
    void ShowCurrentDevice();
    void UpdateDeviceArrows();
    void NextDevice();
    void PreviousDevice();
    void RestartBuffering();
    void UpArrowClick(TObject* Sender);
    void DownArrowClick(TObject* Sender);

    // The chrome.
    void FormActivate(TObject* Sender);
    void FormDeactivate(TObject* Sender);
    void FormShow(TObject* Sender);
    void CaptionLabelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void CaptionLabelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void CaptionLabelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void CaptionLabelDblClick(TObject* Sender);
    void SystemImageClick(TObject* Sender);
    void SystemImageDblClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void SmallBtnClick(TObject* Sender);
    void MaxBtnClick(TObject* Sender);
    void RxTrayIcon1DblClick(TObject* Sender);
    void RxTrayIcon1Click(TObject* Sender);
    void RxTrayIcon1ShownChange(TObject* Sender);

    // The system menu and the caption keys (system_menu_actions.cpp).
    void ConnectSystemMenu();
    void m_MinimizeClick(TObject* Sender);
    void m_RestoreClick(TObject* Sender);
    void m_AlwaysOnTopClick(TObject* Sender);
    void SetAlwaysOnTop(bool Value);
    void m_MixerClick(TObject* Sender);
    void m_SetupClick(TObject* Sender);
    void ShowLastCommand1Click(TObject* Sender);
    void ShowCDStatus1Click(TObject* Sender);
    void ShowCurrentTrack1Click(TObject* Sender);
    // The box of "Show Current Track": the track heard (or the one Play
    // starts from), its title, performer, length and the time heard in it.
    std::string CurrentTrackText() const;
    void ShowDiskID1Click(TObject* Sender);
    void ShowLastError1Click(TObject* Sender);
    void DebugMode1Click(TObject* Sender);
    void FormWindowStateChange(TObject* Sender);
    // The text of the "Show CD Status" box, with what the drive said.
    std::string CdStatusText(const TDiscLook& Look) const;
    // Asks the selected drive for its disc on the look-up's worker; Then
    // runs on the window's thread with the answer, while the window lives.
    void AskDrive(std::function<void(const TDiscLook&)> Then);
    void DiskIdLooked(const TDiscLook& Look);
    // Whether a reading thread still sends commands to the drive.
    bool ReaderHoldsDrive() const;
    TCdDevice SelectedDevice() const;

    // The caption drag's state.
    bool CaptionDragging = false;
    bool CaptionMoving = false;
    QPoint DragCursorStart;
    QPoint DragWindowStart;

    // The keyboard (front_panel.cpp): while the window has the focus, each
    // key does what its control does under the mouse, and the control's hint
    // names its keys. Left and Right held down scan as Back and Forw do.
    void BindKeyboard();
    // Space: plays when stopped, pauses while playing, plays on when paused,
    // as the desktop's Play/Pause does.
    void PressPlayPause();
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // What a screen reader learns of the panel (accessibility.cpp): each
    // control's name, role and state; the segment display reads as
    // DisplayText ("Track 3 of 12, 1:23 elapsed").
    void BindAccessibility();
    QString DisplayText() const;

    // Every text the window shows goes through the translations, in the
    // context "Tf_MainForm".
    Q_DECLARE_TR_FUNCTIONS(Tf_MainForm)

private:
    void CreateCaptionBar();
    void CreateMainPanel();
    void CreateDigitPanel();
    void CreateTrackPanel();
    void CreatePlayerPanel();
    void CreateDoorPictures();
    void CreateSwitchPanel();
    void CreateComponents();
    // Characters 5 to 8 of DigitPanel.Number, which the player never changes.
    std::string NumberTail() const;
    QPoint DragTarget() const;
    // Characters 5 to 8 of DigitPanel.Number for Sector: the track and the
    // number of tracks, or the keypad's entry in place of the track.
    std::string SongAndTotal(int32_t Sector) const;

    bool FCreated = false;
    bool FCursorsLoaded = false;
    // What a screen reader was last told of the display and the labels.
    std::string FAnnouncedNumber;
    unsigned FAnnouncedStates = 0;
};

// The main window of the running program; null before it is created.
extern Tf_MainForm* f_MainForm;
