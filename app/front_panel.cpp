// Tonvik: the main window's panel beyond the transport: the disc's tracks in
// the Song and Total digits, the time modes, the track keys and the keypad.
#include "app/u_Player.h"

#include "engine/digital_playback.h"
#include "engine/disc_lookup.h"
#include "platform/dialogs.h"

#include <QKeySequence>
#include <QShortcut>
#include <algorithm>

namespace {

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
    BindPlayModes();
    SetDiscKnownHandler([this] { DiscKnownChanged(); });
    SetTrayHandler([this](bool Load, bool Done) { TrayMoved(Load, Done); });
    SetPlaybackEventHandler([this] { LookNow = true; });
    SetTimeMode(tmDiscTime);
}

// What the panel knows of the disc

void Tf_MainForm::SelectedDeviceChanged()
{
    // Another drive: its disc is not known until its table has been read.
    Tracks = TTrackList();
    DiscText = TCdText{};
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
    DiscText = Disc.Text;
    if (!Same) {
        // A programme is one disc's; a shuffled order is drawn for the tracks.
        Order.ClearProgramme();
        ProgramShown = false;
        Order.Shuffle(Tracks, Random);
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
}

int32_t Tf_MainForm::HeardSector() const
{
    if (PlayerState == psPlaying || PlayerState == psPaused) {
        uint32_t Ms = 0;
        if (WaveOutputPositionMs(Ms))
            return PlayStart + static_cast<int32_t>(uint64_t(Ms) * SectorsPerSecond / 1000);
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
            const int32_t Heard = Tracks.Times(Sector).TrackHeard;
            Hint += QStringLiteral("  %1:%2").arg(Heard / 60).arg(Heard % 60, 2, 10, QLatin1Char('0'));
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
    if (Move.Stop) {
        if (PlayerState != psStopped)
            PressStop();
        return;
    }
    ++PlaceChanges;
    ProgramShown = false;
    if (PlayerState == psStopped) {
        PlayStart = Move.Sector;
        ShowStopped();
        return;
    }
    // As Stop and then Play do, from the new place: what the output holds of
    // the old place is not played out. A paused player stays paused there.
    const bool Paused = PlayerState == psPaused;
    EndPlayback();
    PlayStart = Move.Sector;
    PlayBtnClick(this);
    if (PlayerState == psStopped) {
        // The output could not be opened again (its box said why).
        DigitPanel->SetNumber("****" + SongAndTotal(PlayStart));
        BackToStart();
        return;
    }
    if (Paused)
        PauseWaveOutput();
    ShowPosition(PlayStart);
}

void Tf_MainForm::PrevBtnClick(TObject*)
{
    if (!Tracks.Empty())
        GoTo(Order.Prev(Tracks, Modes, HeardSector()));
}

void Tf_MainForm::BackBtnClick(TObject*)
{
    if (!Tracks.Empty())
        GoTo(Tracks.Back(HeardSector()));
}

void Tf_MainForm::ForwBtnClick(TObject*)
{
    if (!Tracks.Empty())
        GoTo(Tracks.Forw(HeardSector()));
}

void Tf_MainForm::NextBtnClick(TObject*)
{
    if (!Tracks.Empty())
        GoTo(Order.Next(Tracks, Modes, HeardSector()));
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
    GoTo({false, Tracks.Find(Number)->Start});
    Order.Follow(Tracks, Modes, Number);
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
    if (PlayerState != psStopped)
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
    ShowMessageBox(Load ? "The CD-ROM drive cannot close its tray." : "The CD-ROM drive cannot open its tray.",
                   "Error!", TMsgIcon::Error);
}
