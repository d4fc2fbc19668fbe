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

} // namespace

void Tf_MainForm::BindFrontPanel()
{
    // The keypad's keys are 1 to 9, then 0, then Clear.
    for (int i = 0; i < 10; ++i)
        MyBtnNew[i]->OnClick = [this, i](TObject*) { KeypadDigit((i + 1) % 10); };
    MyBtnNew[10]->OnClick = [this](TObject*) { KeypadClear(); };
    for (TLabel* Label : {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel})
        Label->OnClick = [this](TObject* s) { TimeLabelClick(s); };

    // The player's timers.
    const auto timer = [this](TPlayerTimer Which) {
        auto Timer = std::make_unique<TTimer>(this);
        Timer->SetEnabled(false);
        Timer->OnTimer = [this, Which](TObject*) { Player->TimerFired(Which); };
        return Timer;
    };
    KeypadTimer = timer(TPlayerTimer::Keypad);
    ScanTimer = timer(TPlayerTimer::Scan);
    JumpStartTimer = timer(TPlayerTimer::JumpStart);

    // Pressed quickly several times, each press of a track or transport key
    // counts: Pause pressed twice pauses and plays on.
    for (TCustomButton* Key : {static_cast<TCustomButton*>(PrevBtn), static_cast<TCustomButton*>(BackBtn),
                               static_cast<TCustomButton*>(ForwBtn), static_cast<TCustomButton*>(NextBtn),
                               static_cast<TCustomButton*>(PlayBtn), static_cast<TCustomButton*>(PauseBtn),
                               static_cast<TCustomButton*>(StopBtn)})
        Key->SetDoublePress(true);
    for (TMyBtnNew* Key : MyBtnNew)
        Key->SetDoublePress(true);

    BackBtn->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyDown(-1); };
    ForwBtn->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyDown(1); };
    BackBtn->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyUp(); };
    ForwBtn->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ScanKeyUp(); };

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
    SetPlaybackEventHandler([this] { Player->LookNow(); });
    SetNextDiscHandler([this](uint64_t Ticket, const TNextDisc& Found) {
        // The disc found is known at once, so that it plays without another
        // look at its table.
        const bool Current = Ticket == Player->NextDiscSearch() && Found.Drive >= 0 && Found.Drive < CdDeviceCount;
        if (Current)
            MakeDiscKnown(CdDeviceList[Found.Drive], &Found.Toc, &Found.Text, &Found.Codes);
        Player->NextDiscFound(Ticket, Found.Drive, Current ? TTrackList(Found.Toc) : TTrackList(),
                              Current ? MusicBrainzDiscId(Found.Toc) : std::string());
        if (Current)
            DiscKnownChanged();
    });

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
    if (Player->Transport() == TTransport::Stopped && Player->NextDiscSearch() == 0)
        LookUpDisc();
}

// What the panel knows of the disc

void Tf_MainForm::DiscKnownChanged()
{
    const TKnownDisc Disc = KnownDisc();
    const TDeviceAddress Selected = SelectedCdDevice();
    if (Disc.Device.Host != Selected.Host || Disc.Device.Target != Selected.Target || Disc.Device.Lun != Selected.Lun)
        return;
    // A disc seen before has its titles from the cache at once, so the
    // fields show them with the tracks, without "Audio CD" in between.
    OwnText = Disc.Text;
    OnlineTitles->SetDisc(Disc.Known ? Disc.Toc : TDiscToc{}, Disc.Codes.Mcn);
    Player->SetDiscText(OwnText.Empty() ? OnlineTitles->Text() : OwnText);
    UpdateTitleMenu();
    Player->DiscKnown(Disc.Known ? TTrackList(Disc.Toc) : TTrackList(),
                      Disc.Known ? MusicBrainzDiscId(Disc.Toc) : std::string());
}

void Tf_MainForm::ForgetTitles()
{
    OwnText = TCdText{};
    OnlineTitles->SetDisc(TDiscToc{}, {});
    UpdateTitleMenu();
}

// The display

void Tf_MainForm::DrawPlayer()
{
    const TPanelView& View = Player->View();
    // The time shown is timed against the sound by the whole-program test.
    const bool TimeChanged =
        View.Number.compare(0, 4, DigitPanel->Number(), 0, 4) != 0 && View.Number.compare(0, 4, "****") != 0;
    DigitPanel->SetNumber(View.Number);
    if (TimeChanged && OnTimeShown)
        OnTimeShown(View.Number);
    TLabel* Labels[4] = {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel};
    for (int i = 0; i < 4; ++i) {
        const TColor Color = i == View.TimeMode ? clLime : clGreen;
        if (Labels[i]->Font.Color != Color) {
            Labels[i]->Font.Color = Color;
            Labels[i]->FontChanged();
        }
    }
    ShowPlayModes();
    // The Stop and Play keys show whether the player runs, also when it
    // stopped by itself; a key the user holds down keeps its look.
    TMyButton* Lit = View.PlayLit ? PlayBtn : StopBtn;
    if (Lit->BtnStatus() != bsSelected && !Lit->Held())
        Lit->Select();
    // Pause is lit while paused, as a hardware player shows it; a click on
    // it still does not latch it.
    const bool Paused = View.Transport == TTransport::Paused || View.Transport == TTransport::PausedBuffering;
    if (!PauseBtn->Held())
        PauseBtn->SetBtnStatus(Paused ? bsSelected : bsNormal);
    ShowTitles();
}

void Tf_MainForm::ShowTitles()
{
    const TPanelView& View = Player->View();
    const TTitleTexts Texts = TitleTexts(Player->DiscText(), View.Track != 0, View.Track);
    if (Titles)
        Titles->Show(Texts);
    // The tray icon's hint: the track, its title and the time heard in it.
    QString Hint = QStringLiteral("Tonvik");
    if (View.Track != 0) {
        Hint += QStringLiteral("\n%1. %2").arg(View.Track).arg(QString::fromStdString(Texts.Song));
        if (View.Running)
            Hint += QString::fromStdString("  " + MinutesSeconds(View.TrackHeard));
    }
    if (RxTrayIcon1 && RxTrayIcon1->Hint() != Hint)
        RxTrayIcon1->SetHint(Hint);
}

// The time modes

void Tf_MainForm::TimeLabelClick(TObject* Sender)
{
    TLabel* Labels[4] = {TTimeLabel, TLeftLabel, DTimeLabel, DLeftLabel};
    for (int i = 0; i < 4; ++i)
        if (Sender == Labels[i])
            Player->SetTimeMode(i);
}

// The track keys

void Tf_MainForm::PrevBtnClick(TObject*)
{
    Player->Prev();
}

void Tf_MainForm::BackBtnClick(TObject*)
{
    Player->Back();
}

void Tf_MainForm::ForwBtnClick(TObject*)
{
    Player->Forw();
}

void Tf_MainForm::NextBtnClick(TObject*)
{
    Player->Next();
}

void Tf_MainForm::ScanKeyDown(int Direction)
{
    FScanKey = Direction;
    Player->ScanDown(Direction);
}

void Tf_MainForm::ScanKeyUp()
{
    FScanKey = 0;
    Player->ScanUp();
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
    // Space is the desktop's Play/Pause.
    bind(Qt::Key_Space, [this] { Player->PlayPause(); });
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
        TLabel* Next = TimeLabels[(Player->TimeMode() + 1) % 4];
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
        } else if (FScanKey == Direction) {
            (Direction < 0 ? BackBtn : ForwBtn)->Press();
            ScanKeyUp();
        }
    }
    return true;
}

void Tf_MainForm::KeypadDigit(int Digit)
{
    Player->KeypadDigit(Digit);
}

void Tf_MainForm::KeypadClear()
{
    Player->KeypadClear();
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
    const TTrackList& Tracks = Player->Tracks();
    if (Tracks.Empty()) {
        MessageBeep();
        return;
    }
    TListChoice List;
    List.Title = tr("Choose a Song").toStdString();
    List.Columns = {"#", tr("Title").toStdString(), tr("Length").toStdString()};
    for (const TTrack& Track : Tracks.Tracks())
        List.Rows.push_back({FormatTwoDigits(Track.Number, '0'),
                             TitleTexts(Player->DiscText(), true, Track.Number).Song, TrackLength(Track)});
    List.Current = Tracks.IndexAt(Player->HeardSector());
    const int Chosen = ShowListDialog(List);
    // The disc may have gone while the list was open.
    if (Chosen < 0 || Chosen >= Player->Tracks().Count())
        return;
    Player->ChooseTrack(Player->Tracks().Tracks()[size_t(Chosen)].Number);
}

std::string Tf_MainForm::ProgrammeText() const
{
    const std::vector<uint8_t>& Programme = Player->Order().Programme();
    if (Programme.empty())
        return tr("The programme is empty: type the tracks on the keypad.").toStdString();
    std::string Text;
    int32_t Sectors = 0;
    for (size_t i = 0; i < Programme.size(); ++i) {
        const TTrack* Track = Player->Tracks().Find(Programme[i]);
        Text += std::to_string(i + 1) + ".  " + FormatTwoDigits(Programme[i], '0');
        if (Track != nullptr) {
            Text += "  " + TitleTexts(Player->DiscText(), true, Track->Number).Song + "  " + TrackLength(*Track);
            Sectors += Track->End - Track->Start;
        }
        Text += "\n";
    }
    return Text + tr("Total: %1").arg(QString::fromStdString(TrackLength(TTrack{0, 0, Sectors}))).toStdString();
}

void Tf_MainForm::DiskNameClick(TObject*)
{
    // The programme is made while stopped, and shown then.
    if (!Player->Modes().Program || Player->Transport() != TTransport::Stopped)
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
    Player->Eject();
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
