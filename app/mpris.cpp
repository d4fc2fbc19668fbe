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

} // namespace

TMprisAdapter::TMprisAdapter(Tf_MainForm& Form)
    : FForm(Form), FService(QString::fromLatin1(Name), QStringLiteral("Tonvik"), QString::fromLatin1(Name)),
      FWatch(&Form), FLastPlayerState(PlayerState.load())
{
    FService.OnPlay = [this] { Play(); };
    FService.OnPause = [this] { Pause(); };
    FService.OnPlayPause = [this] { PlayPause(); };
    FService.OnStop = [this] { Stop(); };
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
        void (TMprisAdapter::*Command)();
    } keys[] = {{Qt::Key_MediaPlay, &TMprisAdapter::PlayPause},
                {Qt::Key_MediaTogglePlayPause, &TMprisAdapter::PlayPause},
                {Qt::Key_MediaPause, &TMprisAdapter::Pause},
                {Qt::Key_MediaStop, &TMprisAdapter::Stop}};
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(QKeySequence(k.Key), &Form);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, c = k.Command] { (this->*c)(); });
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

void TMprisAdapter::Play()
{
    if (!CanControl() || BoxOpen())
        return;
    if (PlayerState == psStopped)
        FForm.PressPlay();
    else if (PlayerState == psPaused)
        FForm.PressPause();
    Update();
}

void TMprisAdapter::Pause()
{
    if (!CanControl() || BoxOpen())
        return;
    if (PlayerState == psPlaying)
        FForm.PressPause();
    Update();
}

void TMprisAdapter::PlayPause()
{
    if (!CanControl() || BoxOpen())
        return;
    if (PlayerState == psStopped)
        FForm.PressPlay();
    else if (PlayerState == psPlaying || PlayerState == psPaused)
        FForm.PressPause();
    Update();
}

void TMprisAdapter::Stop()
{
    if (!CanControl() || BoxOpen())
        return;
    FForm.PressStop();
    Update();
}
