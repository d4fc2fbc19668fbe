#include "app/mpris.h"

#include "app/title_lookup.h"

#include <QUrl>

#include "engine/digital_playback.h"
#include "engine/scsi_access.h"
#include "platform/wave/wave_out.h"

#include <QApplication>
#include <algorithm>

namespace {

// A device name made of blank INQUIRY fields reads as a generic title.
QString DriveTitle(uint8_t Device)
{
    const TCdDevice d = CdDeviceList[Device < MaxCdDevices ? Device : 0];
    const int index = d.Host * 256 + d.Target * 16 + d.Lun;
    const QString name = index < CdDeviceNameCount ? QString::fromStdString(CdDeviceNames[index]).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Audio CD") : name;
}

enum class TKey : uint8_t { None, Play, Pause, Stop };

// The key each media command presses in each player state. Play resumes a
// paused player with the Pause key; while buffering Pause pauses before
// anything is heard.
const struct {
    TMprisCommand Command;
    TKey Stopped, Buffering, Playing, Paused;
} Keys[] = {
    {TMprisCommand::Play, TKey::Play, TKey::None, TKey::None, TKey::Pause},
    {TMprisCommand::Pause, TKey::None, TKey::Pause, TKey::Pause, TKey::None},
    {TMprisCommand::PlayPause, TKey::Play, TKey::Pause, TKey::Pause, TKey::Pause},
    {TMprisCommand::Stop, TKey::Stop, TKey::Stop, TKey::Stop, TKey::Stop},
};

TKey KeyFor(TMprisCommand Command, TTransport State)
{
    for (const auto& row : Keys)
        if (row.Command == Command)
            switch (State) {
            case TTransport::Stopped: return row.Stopped;
            case TTransport::Buffering: return row.Buffering;
            case TTransport::Playing: return row.Playing;
            case TTransport::Paused:
            case TTransport::PausedBuffering: return row.Paused;
            }
    return TKey::None;
}

} // namespace

TMprisAdapter::TMprisAdapter(Tf_MainForm& Form)
    : FForm(Form), FService(QString::fromLatin1(Name), QStringLiteral("Tonvik"), QString::fromLatin1(Name)),
      FLastTransport(Form.Player->Transport())
{
    FService.OnCommand = [this](TMprisCommand c) { Command(c); };
    // Raise shows the window as a double click on the tray icon does; Quit
    // is the menu's Exit.
    FService.OnRaise = [this] { FForm.RxTrayIcon1DblClick(nullptr); };
    FService.OnQuit = [this] {
        if (!BoxOpen())
            FForm.m_ExitClick(FForm.m_Exit->Action());
    };
    FService.OnPosition = [this] { return PositionUs(); };
    // Next and Previous press the keys; a place in the track is gone to as
    // the keys go, from the place heard.
    FService.OnNext = [this] { Run([this] { FForm.Player->Next(); }); };
    FService.OnPrevious = [this] { Run([this] { FForm.Player->Prev(); }); };
    FService.OnSeek = [this](int64_t OffsetUs) { Seek(OffsetUs); };
    // LoopStatus and Shuffle are the Repeat and Shuffle labels.
    FService.OnLoop = [this](bool Loop) {
        if (BoxOpen())
            return;
        TPlayModes modes = FForm.Player->Modes();
        modes.Repeat = Loop;
        FForm.Player->SetModes(modes);
        Update();
    };
    FService.OnShuffle = [this](bool Shuffle) {
        if (BoxOpen())
            return;
        TPlayModes modes = FForm.Player->Modes();
        modes.Shuffle = Shuffle;
        FForm.Player->SetModes(modes);
        Update();
    };
    // The player's own volume on the sound server, kept in the settings.
    FService.OnVolume = [this](double Volume) {
        SetWaveVolume(Volume);
        Update();
    };
    FService.OnSetPosition = [this](const QString& TrackId, int64_t PositionUs) {
        SetPosition(TrackId, PositionUs);
    };
    FService.SetState(CurrentState());

    // The keyboard's media keys, whichever control has the keyboard. The
    // desktop usually takes these keys for itself and sends them over the
    // bus instead; without a desktop that does, they arrive here. The key
    // labelled Play is the play/pause key of most keyboards.
    const struct {
        Qt::Key Key;
        TMprisCommand Command;
    } keys[] = {{Qt::Key_MediaPlay, TMprisCommand::PlayPause},
                {Qt::Key_MediaTogglePlayPause, TMprisCommand::PlayPause},
                {Qt::Key_MediaPause, TMprisCommand::Pause},
                {Qt::Key_MediaStop, TMprisCommand::Stop}};
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(QKeySequence(k.Key), &Form);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, c = k.Command] { FService.Command(c); });
        FKeys.emplace_back(shortcut);
    }

    FLastPlaceChanges = FForm.Player->PlaceChanges();
    FWatch.OnIdle = [this](TObject*) { Update(); };
}

TMprisAdapter::~TMprisAdapter()
{
    for (const QPointer<QShortcut>& key : FKeys)
        delete key.data();
}

bool TMprisAdapter::Start(const QDBusConnection& Bus, QString* Error)
{
    FService.SetState(CurrentState());
    return FService.Start(Bus, Error);
}

bool TMprisAdapter::CanControl() const
{
    return CdDeviceCount > 0;
}

bool TMprisAdapter::BoxOpen()
{
    // A message box (the output that cannot be opened, a settings warning)
    // waits for its answer inside the command that showed it; the window's
    // keys cannot be pressed meanwhile, and neither can the desktop's.
    return QApplication::activeModalWidget() != nullptr;
}

TMprisState TMprisAdapter::CurrentState() const
{
    TMprisState s;
    switch (FForm.Player->Transport()) {
    case TTransport::Playing:
    case TTransport::Buffering: s.Status = TMprisStatus::Playing; break;
    case TTransport::Paused:
    case TTransport::PausedBuffering: s.Status = TMprisStatus::Paused; break;
    case TTransport::Stopped: s.Status = TMprisStatus::Stopped; break;
    }
    s.CanControl = CanControl();
    s.Volume = WaveVolume();
    if (!s.CanControl)
        return s;
    s.Loop = FForm.Player->Modes().Repeat;
    s.Shuffle = FForm.Player->Modes().Shuffle;
    const TTrack* track = CurrentTrack();
    if (track == nullptr) {
        // The disc's tracks are not known: the drive is the one "track".
        s.TrackId = QStringLiteral("/org/tonvik/Drive%1").arg(unsigned(CurrentDevice));
        s.Title = DriveTitle(CurrentDevice);
        return s;
    }
    s.TrackId = QStringLiteral("/org/tonvik/Drive%1/Track%2").arg(unsigned(CurrentDevice)).arg(track->Number);
    // The disc's CD-Text names the track, the disc and their performers.
    const TTitleTexts texts = TitleTexts(FForm.Player->DiscText(), true, track->Number);
    s.Title = QString::fromStdString(texts.Song);
    s.Album = texts.DiscFromText ? QString::fromStdString(texts.Disc) : DriveTitle(CurrentDevice);
    if (!texts.Artist.empty())
        s.Artist = QStringList{QString::fromStdString(texts.Artist)};
    if (const std::string& performer = FForm.Player->DiscText().Disc.Performer; !performer.empty())
        s.AlbumArtist = QStringList{QString::fromStdString(performer)};
    if (const QString cover = FForm.OnlineTitles->CoverPath(); !cover.isEmpty())
        s.ArtUrl = QUrl::fromLocalFile(cover).toString();
    s.TrackNumber = track->Number;
    s.LengthUs = SectorsToUs(track->End - track->Start);
    // Next on the last track of the order would stop the player, not change
    // the track (under Repeat it goes round).
    s.CanGoNext = FForm.Player->CanGoNext();
    s.CanGoPrevious = true;
    s.CanSeek = true;
    return s;
}

void TMprisAdapter::Update()
{
    const TTransport state = FForm.Player->Transport();
    FService.SetState(CurrentState());
    // Play reports Playing at once, but the output and its clock start only
    // when enough is buffered: the position starts again from there.
    // So does a jump made by a key or a command.
    if ((FLastTransport == TTransport::Buffering && state == TTransport::Playing) ||
        FLastPlaceChanges != FForm.Player->PlaceChanges())
        FService.AnnounceSeek(PositionUs());
    FLastTransport = state;
    FLastPlaceChanges = FForm.Player->PlaceChanges();
}

const TTrack* TMprisAdapter::CurrentTrack() const
{
    const TTrackList& tracks = FForm.Player->Tracks();
    if (tracks.Empty())
        return nullptr;
    return &tracks.Tracks()[tracks.IndexAt(FForm.Player->HeardSector())];
}

int64_t TMprisAdapter::SectorsToUs(int64_t Sectors)
{
    return Sectors * 1000000 / SectorsPerSecond;
}

int64_t TMprisAdapter::PositionUs() const
{
    // The output's clock counts from where the playback started, to the
    // millisecond; the position counts from the track's start.
    uint32_t ms = 0;
    const bool running = FForm.Player->Running() && WaveOutputPositionMs(ms);
    const TTrack* track = CurrentTrack();
    if (track == nullptr)
        return running ? int64_t(ms) * 1000 : 0;
    return std::max<int64_t>(0, SectorsToUs(int64_t(FForm.Player->PlayStart()) - track->Start) + (running ? int64_t(ms) * 1000 : 0));
}

void TMprisAdapter::Run(const std::function<void()>& Command)
{
    if (BoxOpen())
        return;
    Command();
    Update();
}

void TMprisAdapter::Seek(int64_t OffsetUs)
{
    const TTrack* track = CurrentTrack();
    if (track == nullptr || BoxOpen())
        return;
    // Before the track's start is its start; past its end is the next track.
    // Any offset a client sends is taken, however large: the sum saturates.
    const int64_t position = PositionUs();
    int64_t target = 0;
    if (__builtin_add_overflow(position, OffsetUs, &target))
        target = OffsetUs > 0 ? INT64_MAX : 0;
    target = std::max<int64_t>(0, target);
    if (target >= SectorsToUs(track->End - track->Start)) {
        FForm.Player->Next();
    } else {
        FForm.Player->GoToPlace(int32_t(track->Start + target * SectorsPerSecond / 1000000));
    }
    Update();
}

void TMprisAdapter::SetPosition(const QString& TrackId, int64_t PositionUs)
{
    const TTrack* track = CurrentTrack();
    // A position for another track than the current one, or outside the
    // track, is ignored.
    if (track == nullptr || BoxOpen() || TrackId != FService.State().TrackId || PositionUs < 0 ||
        PositionUs > SectorsToUs(track->End - track->Start))
        return;
    FForm.Player->GoToPlace(int32_t(track->Start + PositionUs * SectorsPerSecond / 1000000));
    Update();
}

void TMprisAdapter::Command(TMprisCommand Value)
{
    if (BoxOpen())
        return;
    switch (KeyFor(Value, FForm.Player->Transport())) {
    case TKey::Play: FForm.Player->Play(); break;
    case TKey::Pause: FForm.Player->Pause(); break;
    case TKey::Stop: FForm.Player->Stop(); break;
    case TKey::None: break;
    }
    Update();
}
