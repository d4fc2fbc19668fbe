#include "app/mpris.h"

#include "engine/digital_playback.h"
#include "engine/scsi_access.h"

#include <QApplication>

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
// paused player with the Pause key; nothing but Stop acts while buffering.
const struct {
    TMprisCommand Command;
    TKey Stopped, Buffering, Playing, Paused;
} Keys[] = {
    {TMprisCommand::Play, TKey::Play, TKey::None, TKey::None, TKey::Pause},
    {TMprisCommand::Pause, TKey::None, TKey::None, TKey::Pause, TKey::None},
    {TMprisCommand::PlayPause, TKey::Play, TKey::None, TKey::Pause, TKey::Pause},
    {TMprisCommand::Stop, TKey::Stop, TKey::Stop, TKey::Stop, TKey::Stop},
};

TKey KeyFor(TMprisCommand Command, uint8_t State)
{
    for (const auto& row : Keys)
        if (row.Command == Command)
            switch (State) {
            case psStopped: return row.Stopped;
            case psBuffering: return row.Buffering;
            case psPlaying: return row.Playing;
            case psPaused: return row.Paused;
            }
    return TKey::None;
}

} // namespace

TMprisAdapter::TMprisAdapter(Tf_MainForm& Form)
    : FForm(Form), FService(QString::fromLatin1(Name), QStringLiteral("Tonvik"), QString::fromLatin1(Name)),
      FWatch(&Form), FLastPlayerState(PlayerState.load())
{
    FService.OnCommand = [this](TMprisCommand c) { Command(c); };
    // Raise shows the window as a double click on the tray icon does; Quit
    // is the menu's Exit.
    FService.OnRaise = [this] { FForm.RxTrayIcon1DblClick(nullptr); };
    FService.OnQuit = [this] {
        if (!BoxOpen())
            FForm.m_ExitClick(FForm.m_Exit->Action());
    };
    FService.OnPosition = [] {
        uint32_t ms = 0;
        return WaveOutputPositionMs(ms) ? int64_t(ms) * 1000 : int64_t(0);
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

    FWatch.SetInterval(200);
    FWatch.OnTimer = [this](TObject*) { Update(); };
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
    switch (PlayerState.load()) {
    case psPlaying:
    case psBuffering: s.Status = TMprisStatus::Playing; break;
    case psPaused: s.Status = TMprisStatus::Paused; break;
    default: s.Status = TMprisStatus::Stopped; break;
    }
    s.CanControl = CanControl();
    if (s.CanControl) {
        s.TrackId = QStringLiteral("/org/tonvik/Drive%1").arg(unsigned(CurrentDevice));
        s.Title = DriveTitle(CurrentDevice);
    }
    return s;
}

void TMprisAdapter::Update()
{
    const uint8_t state = PlayerState.load();
    FService.SetState(CurrentState());
    // Play reports Playing at once, but the output and its clock start only
    // when enough is buffered: the position starts again from there.
    if (FLastPlayerState == psBuffering && state == psPlaying) {
        uint32_t ms = 0;
        FService.AnnounceSeek(WaveOutputPositionMs(ms) ? int64_t(ms) * 1000 : 0);
    }
    FLastPlayerState = state;
}

void TMprisAdapter::Command(TMprisCommand Value)
{
    if (BoxOpen())
        return;
    switch (KeyFor(Value, PlayerState.load())) {
    case TKey::Play: FForm.PressPlay(); break;
    case TKey::Pause: FForm.PressPause(); break;
    case TKey::Stop: FForm.PressStop(); break;
    case TKey::None: break;
    }
    Update();
}
