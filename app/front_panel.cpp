// Tonvik: the main window's panel beyond the transport: the disc's tracks in
// the Song and Total digits, the time modes, the track keys and the keypad.
#include "app/u_Player.h"
#include "app/title_lookup.h"

#include "engine/digital_playback.h"
#include "engine/disc_id.h"
#include "engine/disc_lookup.h"
#include "platform/dialogs.h"
#include "platform/disc_watch.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <algorithm>
#include <cstdlib>

namespace {

// "M:SS", as the lists and the tray icon's hint show a time.
std::string MinutesSeconds(int32_t Seconds)
{
    return std::to_string(Seconds / 60) + ":" + (Seconds % 60 < 10 ? "0" : "") + std::to_string(Seconds % 60);
}

bool SameTracks(const TTrackList& A, const TTrackList& B)
{
    return A.Range().First == B.Range().First && A.Range().End == B.Range().End &&
           std::equal(A.Tracks().begin(), A.Tracks().end(), B.Tracks().begin(), B.Tracks().end(),
                      [](const TTrack& X, const TTrack& Y) {
                          return X.Number == Y.Number && X.Start == Y.Start && X.End == Y.End;
                      });
}

} // namespace

void Tf_MainForm::BindFrontPanel()
{
    // The keypad's keys are 1 to 9, then 0, then Clear.
    for (int i = 0; i < 10; ++i)
        MyBtnNew[i]->OnClick = [this, i](TObject*) { KeypadDigit((i + 1) % 10); };
    MyBtnNew[10]->OnClick = [this](TObject*) { KeypadClear(); };
    for (TLabel* Label : {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel})
        Label->OnClick = [this](TObject* s) { TimeLabelClick(s); };

    KeypadTimer = std::make_unique<TTimer>(this);
    KeypadTimer->SetEnabled(false);
    KeypadTimer->SetInterval(KeypadWaitMs);
    KeypadTimer->OnTimer = [this](TObject* s) { KeypadTimerTimer(s); };

    // Pressed quickly several times, each press of a track or transport key
    // counts: Pause pressed twice pauses and plays on.
    for (TCustomButton* Key : {static_cast<TCustomButton*>(PrevBtn), static_cast<TCustomButton*>(BackBtn),
                               static_cast<TCustomButton*>(ForwBtn), static_cast<TCustomButton*>(NextBtn),
                               static_cast<TCustomButton*>(PlayBtn), static_cast<TCustomButton*>(PauseBtn),
                               static_cast<TCustomButton*>(StopBtn)})
        Key->SetDoublePress(true);
    for (TMyBtnNew* Key : MyBtnNew)
        Key->SetDoublePress(true);

    ScanTimer = std::make_unique<TTimer>(this);
    ScanTimer->SetEnabled(false);
    ScanTimer->OnTimer = [this](TObject* s) { ScanTimerTimer(s); };
    BackBtn->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyDown(-1); };
    ForwBtn->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyDown(1); };
    BackBtn->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyUp(); };
    ForwBtn->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyUp(); };
    JumpStartTimer = std::make_unique<TTimer>(this);
    JumpStartTimer->SetEnabled(false);
    JumpStartTimer->SetInterval(JumpStartMs);
    JumpStartTimer->OnTimer = [this](TObject* s) { JumpStartTimerTimer(s); };

    // The keyboard's digits (also on the number block) and Backspace work the
    // keypad while the window has the focus, whichever key holds it.
    for (int d = 0; d <= 9; ++d) {
        for (const QKeySequence& Keys : {QKeySequence(Qt::Key_0 + d), QKeySequence(Qt::KeypadModifier | (Qt::Key_0 + d))}) {
            auto* Shortcut = new QShortcut(Keys, this);
            QObject::connect(Shortcut, &QShortcut::activated, this, [this, d] { KeypadDigit(d); });
        }
    }
    auto* Erase = new QShortcut(QKeySequence(Qt::Key_Backspace), this);
    QObject::connect(Erase, &QShortcut::activated, this, [this] { KeypadClear(); });

    Titles = std::make_unique<TTitles>(DiskName, SongName, ArtistName);
    SongName->OnClick = [this](TObject* s) { SongNameClick(s); };
    DiskName->OnClick = [this](TObject* s) { DiskNameClick(s); };
    BindPlayModes();
    BindAccessibility();
    BindKeyboard();
    SetDiscKnownHandler([this] { DiscKnownChanged(); });
    SetTrayHandler([this](bool Load, bool Done) { TrayMoved(Load, Done); });
    SetPlaybackEventHandler([this] { LookNow = true; });
    SetNextDiscHandler([this](uint64_t Ticket, const TNextDisc& Found) { NextDiscFound(Ticket, Found); });
    SetTimeMode(tmDiscTime);

    const char* Real = std::getenv("TONVIK_REAL_DRIVES");
    const char* Virtual = std::getenv("TONVIK_VIRTUAL_DRIVES");
    DiscWatch = std::make_unique<TDiscWatch>(!(Real && std::string(Real) == "0"),
                                             VirtualDriveImagePaths(Virtual ? Virtual : ""),
                                             [this](const std::string&) { DiscMayHaveChanged(); });
}

void Tf_MainForm::DiscMayHaveChanged()
{
    // A playback's reader finds a disc gone by itself, and the drive is its.
    // Stopped, the selected drive is asked again: a change in another drive
    // costs one look at the table of contents.
    if (PlayerState == psStopped && NextDiscSearch == 0)
        LookUpDisc();
}

// What the panel knows of the disc

void Tf_MainForm::SelectedDeviceChanged()
{
    // Another drive: its disc is not known until its table has been read.
    if (DropNextDisc())
        PressStop();
    KeepProgramme();
    Tracks = TTrackList();
    DiscText = TCdText{};
    OwnText = TCdText{};
    OnlineTitles->SetDisc(TDiscToc{}, {});
    UpdateTitleMenu();
    Order.ClearProgramme();
    ProgramShown = false;
    Keypad.Clear();
    if (PlayerState == psStopped) {
        PlayStart = DiscStartSector;
        ShowStopped();
    } else {
        RefreshSong();
    }
    LookUpDisc();
}

void Tf_MainForm::DiscKnownChanged()
{
    const TKnownDisc Disc = KnownDisc();
    const TDeviceAddress Selected = SelectedCdDevice();
    if (Disc.Device.Host != Selected.Host || Disc.Device.Target != Selected.Target || Disc.Device.Lun != Selected.Lun)
        return;
    TTrackList Fresh = Disc.Known ? TTrackList(Disc.Toc) : TTrackList();
    const bool Same = SameTracks(Fresh, Tracks);
    Tracks = std::move(Fresh);
    // A disc seen before has its titles from the cache at once, so the
    // fields show them with the tracks, without "Audio CD" in between.
    OwnText = Disc.Text;
    OnlineTitles->SetDisc(Disc.Known ? Disc.Toc : TDiscToc{}, Disc.Codes.Mcn);
    DiscText = OwnText.Empty() ? OnlineTitles->Text() : OwnText;
    UpdateTitleMenu();
    if (!Same) {
        // A programme is one disc's, kept for it while the program runs; a
        // shuffled order is drawn for the tracks.
        KeepProgramme();
        Order.ClearProgramme();
        if (Disc.Known) {
            ProgrammeDisc = MusicBrainzDiscId(Disc.Toc);
            if (const auto Kept = Programmes.find(ProgrammeDisc); Kept != Programmes.end())
                Order.SetProgramme(Kept->second);
        }
        ProgramShown = false;
        // Known during a playback (Play pressed while the disc spun up), the
        // track heard leads the order and the rest follow it shuffled.
        const int Heard = PlayerState == psStopped || Tracks.Empty()
                              ? 0
                              : Tracks.Tracks()[size_t(Tracks.IndexAt(std::max(HeardSector(), Tracks.Range().First)))].Number;
        Order.Shuffle(Tracks, Random, Heard);
        if (Heard != 0)
            Order.Follow(Tracks, Modes, Heard);
    }
    if (PlayerState == psStopped) {
        // Another disc: Play starts from its first track.
        if (!Same) {
            const TTrackMove First = Order.First(Tracks, Modes);
            PlayStart = First.Stop ? Tracks.FirstStart() : First.Sector;
        }
        ShowStopped();
        return;
    }
    // The reader starts no earlier than the music.
    if (!Tracks.Empty())
        PlayStart = std::max(PlayStart, Tracks.Range().First);
    RefreshSong();
    UpdateReaderEnd();
}

void Tf_MainForm::KeepProgramme()
{
    if (ProgrammeDisc.empty())
        return;
    if (Order.Programme().empty())
        Programmes.erase(ProgrammeDisc);
    else
        Programmes[ProgrammeDisc] = Order.Programme();
    ProgrammeDisc.clear();
}

int32_t Tf_MainForm::SectorHeardAt(uint64_t Bytes) const
{
    // Whole sectors heard: the last sector of a stretch counts once every
    // byte of it has been heard, not before and not never.
    return PlayStart + static_cast<int32_t>(Bytes / CdSectorSize);
}

int32_t Tf_MainForm::HeardSector() const
{
    if (PlayerState == psPlaying || PlayerState == psPaused) {
        uint64_t Bytes = 0;
        if (WaveOutputPositionBytes(Bytes))
            return SectorHeardAt(Bytes);
    }
    return PlayStart;
}

// The display

int32_t Tf_MainForm::NextShownChange(int32_t Sector) const
{
    // The seconds shown turn over where the sectors from (or to) the
    // mode's reference make a whole second.
    int32_t Reference = Tracks.Range().First;
    int32_t Next = INT32_MAX;
    if (!Tracks.Empty()) {
        const TTrack& Track = Tracks.Tracks()[size_t(Tracks.IndexAt(Sector))];
        switch (TimeMode) {
        case tmTrackTime: Reference = Track.Start; break;
        case tmTrackLeft: Reference = Track.End; break;
        case tmDiscTime: Reference = Tracks.Range().First; break;
        case tmDiscLeft: Reference = Tracks.Range().End; break;
        }
        if (Track.End > Sector)
            Next = Track.End;
    }
    const int32_t ToMark = ((Reference - Sector) % SectorsPerSecond + SectorsPerSecond) % SectorsPerSecond;
    return std::min(Next, Sector + (ToMark == 0 ? SectorsPerSecond : ToMark));
}

std::string Tf_MainForm::SongAndTotal(int32_t Sector) const
{
    if (Tracks.Empty())
        return "****";
    std::string Song;
    // In Program mode Total is the programme's length, and after an entry is
    // added Song is the track added.
    const std::vector<uint8_t>& Programme = Order.Programme();
    const bool Program = Modes.Program && !Programme.empty();
    if (Keypad.Entering()) {
        Song = FormatTwoDigits(uint8_t(Keypad.Entry() % 100), '*');
    } else if (Program && ProgramShown && PlayerState == psStopped) {
        Song = FormatTwoDigits(Programme.back(), '0');
    } else {
        Song = FormatTwoDigits(Tracks.Tracks()[Tracks.IndexAt(Sector)].Number, '0');
    }
    const int Total = Program ? int(Programme.size()) : Tracks.Count();
    return Song + FormatTwoDigits(uint8_t(std::min(Total, 99)), '0');
}

void Tf_MainForm::ShowPosition(int32_t Sector)
{
    const TTrackTimes Times = Tracks.Times(Sector);
    int32_t Seconds = Times.DiscHeard;
    // Without the disc's tracks only the time since the start is known.
    if (!Tracks.Empty()) {
        switch (TimeMode) {
        case tmTrackTime: Seconds = Times.TrackHeard; break;
        case tmTrackLeft: Seconds = Times.TrackLeft; break;
        case tmDiscTime: Seconds = Times.DiscHeard; break;
        case tmDiscLeft: Seconds = Times.DiscLeft; break;
        }
    }
    const std::string Number =
        FormatTwoDigits(uint8_t(Seconds / 60), '*') + FormatTwoDigits(uint8_t(Seconds % 60), '0') + SongAndTotal(Sector);
    const bool Changed = Number != DigitPanel->Number();
    DigitPanel->SetNumber(Number);
    if (Changed && OnTimeShown)
        OnTimeShown(Number);
    ShowTitles(Sector, true);
}

void Tf_MainForm::ShowStopped()
{
    DigitPanel->SetNumber("****" + SongAndTotal(PlayStart));
    ShowTitles(PlayStart, false);
}

void Tf_MainForm::RefreshSong()
{
    std::string Number = DigitPanel->Number();
    Number.resize(4, '*');
    const int32_t Sector = HeardSector();
    DigitPanel->SetNumber(Number + SongAndTotal(Sector));
    ShowTitles(Sector, PlayerState == psPlaying || PlayerState == psPaused);
}

void Tf_MainForm::ShowTitles(int32_t Sector, bool Running)
{
    const TTrack* Track = Tracks.Empty() ? nullptr : &Tracks.Tracks()[Tracks.IndexAt(Sector)];
    const TTitleTexts Texts = TitleTexts(DiscText, Track != nullptr, Track ? Track->Number : 0);
    if (Titles)
        Titles->Show(Texts);
    // The tray icon's hint: the track, its title and the time heard in it.
    QString Hint = QStringLiteral("Tonvik");
    if (Track != nullptr) {
        Hint += QStringLiteral("\n%1. %2").arg(Track->Number).arg(QString::fromStdString(Texts.Song));
        if (Running) {
            Hint += QString::fromStdString("  " + MinutesSeconds(Tracks.Times(Sector).TrackHeard));
        }
    }
    if (RxTrayIcon1 && RxTrayIcon1->Hint() != Hint)
        RxTrayIcon1->SetHint(Hint);
}

void Tf_MainForm::BackToStart()
{
    // After a stop the next Play starts from the first track; the disc may
    // have changed or gone meanwhile, so its table is read again.
    Keypad.Clear();
    KeypadTimer->SetEnabled(false);
    ProgramShown = false;
    PlaceChosen = false;
    const TTrackMove First = Order.First(Tracks, Modes);
    PlayStart = First.Stop || Tracks.Empty() ? Tracks.FirstStart() : First.Sector;
    ShowStopped();
    LookUpDisc();
}

// The time modes

void Tf_MainForm::SetTimeMode(int Mode)
{
    if (Mode < tmTrackTime || Mode > tmDiscLeft)
        Mode = tmDiscTime;
    TimeMode = TTimeMode(Mode);
    TLabel* Labels[4] = {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel};
    for (int i = 0; i < 4; ++i) {
        const TColor Color = i == Mode ? clLime : clGreen;
        if (Labels[i]->Font.Color != Color) {
            Labels[i]->Font.Color = Color;
            Labels[i]->FontChanged();
        }
    }
    if (PlayerState == psPlaying || PlayerState == psPaused)
        ShowPosition(HeardSector());
}

void Tf_MainForm::TimeLabelClick(TObject* Sender)
{
    TLabel* Labels[4] = {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel};
    for (int i = 0; i < 4; ++i)
        if (Sender == Labels[i])
            SetTimeMode(i);
}

// The track keys

void Tf_MainForm::GoTo(const TTrackMove& Move)
{
    if (DropNextDisc())
        PressStop();
    if (Move.Stop) {
        if (PlayerState != psStopped)
            PressStop();
        return;
    }
    ++PlaceChanges;
    ProgramShown = false;
    if (PlayerState == psStopped) {
        PlayStart = Move.Sector;
        PlaceChosen = true;
        ShowStopped();
        return;
    }
    // What the output holds of the old place is not played out. A paused
    // player stays paused there.
    if (!JumpPlayback(Move.Sector)) {
        PressStop();
        return;
    }
    if (PlayerState != psPaused)
        StartJumpTimer();
    ShowPosition(PlayStart);
}

void Tf_MainForm::StartJumpTimer()
{
    JumpStartTicks = 0;
    JumpStartTimer->SetEnabled(true);
}

void Tf_MainForm::JumpStartTimerTimer(TObject*)
{
    // The new place's sound is awaited while buffering, and while playing
    // with nothing queued yet: resumed after a jump made while paused.
    // A drive that keeps the sound waiting (spinning up, failing) is left to
    // the once-a-second step after a while.
    if ((PlayerState != psBuffering && !(PlayerState == psPlaying && WaveBlockCount == 0)) ||
        ++JumpStartTicks > JumpStartLimitMs / JumpStartMs) {
        JumpStartTimer->SetEnabled(false);
        return;
    }
    // The once-a-second step starts the output once the prebuffer is in.
    if (PrebufferIn()) {
        JumpStartTimer->SetEnabled(false);
        SecondTick();
    }
}

void Tf_MainForm::PrevBtnClick(TObject*)
{
    if (!Tracks.Empty())
        GoTo(Order.Prev(Tracks, Modes, HeardSector()));
}

void Tf_MainForm::BackBtnClick(TObject*)
{
    // The release of a key that scanned moves nothing more.
    if (!Tracks.Empty() && !Scanning)
        GoTo(Tracks.Back(HeardSector()));
}

void Tf_MainForm::ForwBtnClick(TObject*)
{
    if (!Tracks.Empty() && !Scanning)
        GoTo(Tracks.Forw(HeardSector()));
}

void Tf_MainForm::NextBtnClick(TObject*)
{
    if (!Tracks.Empty())
        GoTo(Order.Next(Tracks, Modes, HeardSector()));
}

// Back and Forw held down

void Tf_MainForm::ScanKeyDown(int Direction)
{
    ScanDirection = Direction;
    Scanning = false;
    ScanTimer->SetEnabled(false);
    ScanTimer->SetInterval(ScanHoldMs);
    ScanTimer->SetEnabled(!Tracks.Empty());
}

void Tf_MainForm::ScanTimerTimer(TObject*)
{
    if (ScanDirection == 0 || Tracks.Empty()) {
        ScanTimer->SetEnabled(false);
        return;
    }
    if (!Scanning) {
        Scanning = true;
        ScanPlace = HeardSector();
        ScanTimer->SetInterval(ScanStepMs);
    }
    const TTrackMove Move =
        ScanDirection < 0 ? Tracks.Back(ScanPlace, ScanStepSectors) : Tracks.Forw(ScanPlace, ScanStepSectors);
    if (Move.Stop) {
        // Past the music's end the scan acts as Next does there.
        ScanTimer->SetEnabled(false);
        ScanDirection = 0;
        GoTo(Order.Next(Tracks, Modes, ScanPlace));
        return;
    }
    if (Move.Sector == ScanPlace)
        return;
    ScanPlace = Move.Sector;
    // Playing, each place plays until the next step, so that a short piece
    // of it is heard; paused, only the digits follow until the release.
    if (PlayerState == psPaused)
        ShowPosition(ScanPlace);
    else
        GoTo(Move);
}

void Tf_MainForm::ScanKeyUp()
{
    ScanTimer->SetEnabled(false);
    ScanDirection = 0;
    if (Scanning && PlayerState == psPaused)
        GoTo({false, ScanPlace});
    Scanning = false;
}

// The keyboard

void Tf_MainForm::BindKeyboard()
{
    // Each key runs what a click on its control runs (a transport key lights
    // as under the mouse), and the control's hint names its keys, with Qt's
    // own names of keys such as Space in the user's language.
    const auto names = [](std::initializer_list<Qt::Key> Keys) {
        QStringList Names;
        for (Qt::Key Key : Keys)
            Names << QKeySequence(Key).toString(QKeySequence::NativeText);
        return Names.join(QStringLiteral(", "));
    };
    const auto hint = [](TControl* Control, const QString& Keys) {
        Control->SetHint(QStringLiteral("%1 (%2)").arg(Control->Hint(), Keys));
    };
    const auto bind = [this](Qt::Key Key, std::function<void()> Action) {
        auto* Shortcut = new QShortcut(QKeySequence(Key), this);
        // A held key acts once, as a held mouse button clicks once.
        Shortcut->setAutoRepeat(false);
        QObject::connect(Shortcut, &QShortcut::activated, this, std::move(Action));
    };
    const auto click = [](TControl* Control) {
        return [Control] {
            if (Control->OnClick)
                Control->OnClick(Control);
        };
    };
    bind(Qt::Key_Space, [this] { PressPlayPause(); });
    bind(Qt::Key_X, [this] { PressPlay(); });
    hint(PlayBtn, names({Qt::Key_X, Qt::Key_Space}));
    const struct {
        Qt::Key Key;
        TControl* Control;
        std::function<void()> Action;
    } Keys[] = {
        {Qt::Key_Z, PrevBtn, [this] { PrevBtn->Press(); }},
        {Qt::Key_C, PauseBtn, [this] { PressPause(); }},
        {Qt::Key_V, StopBtn, [this] { PressStop(); }},
        {Qt::Key_B, NextBtn, [this] { NextBtn->Press(); }},
        {Qt::Key_E, EjectBtn, [this] { EjectBtn->Press(); }},
        {Qt::Key_Up, UpArrow, click(UpArrow)},
        {Qt::Key_Down, DownArrow, click(DownArrow)},
        {Qt::Key_R, RepeatLabel, click(RepeatLabel)},
        {Qt::Key_S, ShuffleLabel, click(ShuffleLabel)},
        {Qt::Key_I, IntroscanLabel, click(IntroscanLabel)},
        {Qt::Key_P, ProgramLabel, click(ProgramLabel)},
        {Qt::Key_M, Repeat2Label, click(Repeat2Label)},
    };
    for (const auto& Key : Keys) {
        bind(Key.Key, Key.Action);
        hint(Key.Control, names({Key.Key}));
    }
    // T steps to the next time mode, as a click on its label chooses it.
    TLabel* const TimeLabels[] = {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel};
    bind(Qt::Key_T, [this, TimeLabels] {
        TLabel* Next = TimeLabels[(TimeMode + 1) % 4];
        Next->OnClick(Next);
    });
    for (TLabel* Label : TimeLabels)
        hint(Label, names({Qt::Key_T}));
    // Left and Right are Back and Forw, held down too: they are followed
    // from their press to their release (eventFilter), which a shortcut
    // does not tell.
    hint(BackBtn, names({Qt::Key_Left}));
    hint(ForwBtn, names({Qt::Key_Right}));
    QCoreApplication::instance()->installEventFilter(this);
}

bool Tf_MainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    const bool Press = Event->type() == QEvent::KeyPress;
    if ((!Press && Event->type() != QEvent::KeyRelease) || !Watched->isWidgetType() ||
        static_cast<QWidget*>(Watched)->window() != this)
        return TForm::eventFilter(Watched, Event);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if ((Key->key() != Qt::Key_Left && Key->key() != Qt::Key_Right) ||
        (Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return TForm::eventFilter(Watched, Event);
    // The key's own repeats while held are not presses: the scan steps on
    // by itself. The release clicks the key, which moves the place unless
    // the hold scanned, as under the mouse.
    if (!Key->isAutoRepeat()) {
        const int Direction = Key->key() == Qt::Key_Left ? -1 : 1;
        if (Press) {
            ScanKeyDown(Direction);
        } else if (ScanDirection == Direction) {
            (Direction < 0 ? BackBtn : ForwBtn)->Press();
            ScanKeyUp();
        }
    }
    return true;
}

void Tf_MainForm::PressPlayPause()
{
    // As the desktop's Play/Pause: nothing while buffering, as the player
    // then waits for its sound.
    if (PlayerState == psStopped)
        PressPlay();
    else if (PlayerState == psPlaying || PlayerState == psPaused)
        PressPause();
}

// The keypad

void Tf_MainForm::KeypadDigit(int Digit)
{
    const TTrackKeypad::TResult Result = Keypad.Digit(Digit, Tracks);
    KeypadTimer->SetEnabled(false);
    switch (Result.Verdict) {
    case TTrackKeypad::kvNothing:
        break;
    case TTrackKeypad::kvWait:
        KeypadTimer->SetEnabled(true);
        RefreshSong();
        break;
    case TTrackKeypad::kvGo:
        ChooseTrack(Result.Track);
        RefreshSong();
        break;
    case TTrackKeypad::kvRefuse:
        MessageBeep();
        RefreshSong();
        break;
    }
}

void Tf_MainForm::KeypadTimerTimer(TObject*)
{
    KeypadTimer->SetEnabled(false);
    const TTrackKeypad::TResult Result = Keypad.Timeout(Tracks);
    if (Result.Verdict == TTrackKeypad::kvGo) {
        ChooseTrack(Result.Track);
    } else if (Result.Verdict == TTrackKeypad::kvRefuse) {
        MessageBeep();
    }
    RefreshSong();
}

void Tf_MainForm::ChooseTrack(int Number)
{
    // Stopped in Program mode, the track goes into the programme.
    if (ProgramKey(Number))
        return;
    // A track chosen ends a scan; it plays as its entry of the order.
    if (Modes.Introscan) {
        TPlayModes Value = Modes;
        Value.Introscan = false;
        SetPlayModes(Value);
    }
    // The order follows the track first, so that the reader of the jump
    // stops at the end of the chosen entry.
    Order.Follow(Tracks, Modes, Number);
    GoTo({false, Tracks.Find(Number)->Start});
    // A track chosen plays, also from Stop or Pause.
    if (PlayerState == psStopped)
        PressPlay();
    else if (PlayerState == psPaused)
        PressPause();
}

void Tf_MainForm::KeypadClear()
{
    KeypadTimer->SetEnabled(false);
    // Nothing typed: Clear takes the programme's last entry away.
    if (!Keypad.Entering() && ProgramKey(0))
        return;
    Keypad.Clear();
    RefreshSong();
}

// The text fields: the song choice and the programme

namespace {

// A track's length as minutes and seconds, rounded to the nearest second.
std::string TrackLength(const TTrack& Track)
{
    return MinutesSeconds((Track.End - Track.Start + SectorsPerSecond / 2) / SectorsPerSecond);
}

} // namespace

void Tf_MainForm::SongNameClick(TObject*)
{
    if (Tracks.Empty()) {
        MessageBeep();
        return;
    }
    TListChoice List;
    List.Title = tr("Choose a Song").toStdString();
    List.Columns = {"#", tr("Title").toStdString(), tr("Length").toStdString()};
    for (const TTrack& Track : Tracks.Tracks())
        List.Rows.push_back({FormatTwoDigits(Track.Number, '0'),
                             TitleTexts(DiscText, true, Track.Number).Song, TrackLength(Track)});
    List.Current = Tracks.IndexAt(HeardSector());
    const int Chosen = ShowListDialog(List);
    // The disc may have gone while the list was open.
    if (Chosen < 0 || Chosen >= Tracks.Count())
        return;
    Keypad.Clear();
    KeypadTimer->SetEnabled(false);
    ChooseTrack(Tracks.Tracks()[size_t(Chosen)].Number);
    RefreshSong();
}

std::string Tf_MainForm::ProgrammeText() const
{
    const std::vector<uint8_t>& Programme = Order.Programme();
    if (Programme.empty())
        return tr("The programme is empty: type the tracks on the keypad.").toStdString();
    std::string Text;
    int32_t Sectors = 0;
    for (size_t i = 0; i < Programme.size(); ++i) {
        const TTrack* Track = Tracks.Find(Programme[i]);
        Text += std::to_string(i + 1) + ".  " + FormatTwoDigits(Programme[i], '0');
        if (Track != nullptr) {
            Text += "  " + TitleTexts(DiscText, true, Track->Number).Song + "  " + TrackLength(*Track);
            Sectors += Track->End - Track->Start;
        }
        Text += "\n";
    }
    return Text + tr("Total: %1").arg(QString::fromStdString(TrackLength(TTrack{0, 0, Sectors}))).toStdString();
}

void Tf_MainForm::DiskNameClick(TObject*)
{
    // The programme is made while stopped, and shown then.
    if (!Modes.Program || PlayerState != psStopped)
        return;
    ShowMessageBox(ProgrammeText(), tr("Song Programme").toStdString(), TMsgIcon::None);
}

// The drive's tray

void Tf_MainForm::EjectBtnClick(TObject*)
{
    // Pressed while the tray is out, the key takes it in again.
    if (TrayOpen) {
        StartDoorClosing();
        MoveDriveTray(true);
        return;
    }
    StartDoorOpening();
    if (PlayerState != psStopped || DropNextDisc())
        PressStop();
    MoveDriveTray(false);
}

void Tf_MainForm::ImageOpenClick(TObject*)
{
    StartDoorClosing();
    if (TrayOpen)
        MoveDriveTray(true);
}

void Tf_MainForm::TrayMoved(bool Load, bool Done)
{
    if (Done) {
        TrayOpen = !Load;
        return;
    }
    // The pictures show the tray where the drive left it.
    if (Load)
        StartDoorOpening();
    else
        StartDoorClosing();
    ShowMessageBox(Load ? QT_TRANSLATE_NOOP("Messages", "The CD-ROM drive cannot close its tray.")
                        : QT_TRANSLATE_NOOP("Messages", "The CD-ROM drive cannot open its tray."),
                   QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
}
