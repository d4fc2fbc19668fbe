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
#include "player/player.h"

#include <QCoreApplication>
#include <QPoint>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

class TSettingsKey;
struct TDiscLook;
class TDiscWatch;
class TTitleLookUp;
struct TNextDisc;
class TPlayerLink;

// The selected CD-ROM device: an index into CdDeviceList, stored as
// "DefaultSCSIId". Main thread only.
extern uint8_t CurrentDevice;

// The door animation's flags.
enum TDoorFlag : uint8_t { dfClosing = 1, dfOpening = 2 };

// The letters C to Z whose drive type is CD-ROM, in order; empty when none.
std::string FindCdDriveLetters();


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

    // The door pictures' animation.
    uint8_t DoorFlags = 0;

    // The player behind the panel, and what links it to the engine and to
    // this window.
    std::unique_ptr<TPlayerLink> Link;
    std::unique_ptr<TPlayer> Player;
    // Draws what the player publishes.
    void DrawPlayer();

    // The service tick comes when the player's next look at the sound is
    // due, and while the door moves; the program sleeps in between. Before
    // the program waits for its next event, PlanServiceTick arms the timer.
    // Tests run the service tick themselves: the timer is never armed, and
    // each tick counts as TPlayer::TickMs of the tick's own time.
    bool TicksByHand = false;
    bool TickPlanned = false;
    std::chrono::steady_clock::time_point PlannedTickAt;
    void PlanServiceTick();

    // Start-up and close.
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void LoadConfiguration();
    void SaveConfiguration();

    // The transport keys, the service tick and the door.
    void PlayBtnClick(TObject* Sender);
    void StopBtnClick(TObject* Sender);
    // Exit's and the window close's stop: no look-up of the disc follows.
    void StopForExit();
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
    void ShowSyncState();
    void StartDoorClosing();
    void StartDoorOpening();
    void DoorStep();

    // The track keys, the keypad and the time modes; the timers the player
    // asks for.
    std::unique_ptr<TTimer> KeypadTimer;
    std::unique_ptr<TTimer> ScanTimer;
    std::unique_ptr<TTimer> JumpStartTimer;
    void BindFrontPanel();
    void DiscKnownChanged();
    // Runs with the display's new number each time the time shown changes
    // (the whole-program test times the seconds shown against the sound).
    std::function<void(const std::string&)> OnTimeShown;
    void TimeLabelClick(TObject* Sender);
    void KeypadDigit(int Digit);
    void KeypadClear();
    void ScanKeyDown(int Direction);
    void ScanKeyUp();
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
    TCdText OwnText; // the disc's own CD-Text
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
    // The titles of the track the player shows, and the tray icon's hint.
    void ShowTitles();
    // The selected drive changed: its disc's titles are not known yet.
    void ForgetTitles();

    // The mode labels.
    void BindPlayModes();
    void ShowPlayModes();
    void ModeLabelClick(TObject* Sender);
    // The SongName field lists the tracks to choose one that plays as from
    // the keypad; the DiskName field, stopped in Program mode, shows the
    // programme in a box.
    void SongNameClick(TObject* Sender);
    void DiskNameClick(TObject* Sender);
    std::string ProgrammeText() const;
    void LoadPlayModes(const TSettingsKey& Key);
    bool SavePlayModes(TSettingsKey& Key) const;

    // The device selector: the digit, its hint and the arrows show the
    // selected drive.
    void ShowCurrentDevice();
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
    QPoint DragTarget() const;

    bool FCreated = false;
    // The arrow key held down (-1 Left, 1 Right, 0 none).
    int FScanKey = 0;
    bool FCursorsLoaded = false;
    // What a screen reader was last told of the display and the labels.
    std::string FAnnouncedNumber;
    unsigned FAnnouncedStates = 0;
};

// The main window of the running program; null before it is created.
extern Tf_MainForm* f_MainForm;
