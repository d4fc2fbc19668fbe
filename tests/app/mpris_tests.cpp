// The desktop's controls of the player (MPRIS) against the real window: the
// commands come over a private session bus started by the tests, from a
// client connection of their own, as a panel or playerctl sends them.
#include "app/mpris.h"
#include "app/title_lookup.h"
#include "app/u_Player.h"
#include "engine/digital_playback.h"
#include "engine/scsi_access.h"
#include "platform/dialogs.h"
#include "platform/vcl/qt_services.h"
#include "platform/wave/null_wave_device.h"
#include "tools/demo_disc.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// Failures show the text of a string.
void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

const QString BusName = QStringLiteral("org.mpris.MediaPlayer2.tonvik");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int Patience = 20000; // ms; a loaded machine may be slow, a broken build must not hang

class TRecordingDialogs : public TDialogService {
public:
    void MessageBox(const std::string& Text, const std::string&, TMsgIcon) override { Boxes.push_back(Text); }
    void RequestApplicationEnd() override {}
    std::vector<std::string> Boxes;
};

// A value as Qt hands it over from a variant: maps arrive still marshalled.
QVariant Plain(const QVariant& Value)
{
    if (Value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = Value.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("a{sv}"))
            return qdbus_cast<QVariantMap>(arg);
    }
    return Value;
}

class Mpris : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = std::filesystem::temp_directory_path() / ("tonvik-mpris-" + std::to_string(getpid()));
        std::string cue, error;
        ASSERT_TRUE(WriteDemoDisc(Folder.string(), 3, 12, &cue, &error)) << error;
        // The demo disc names itself in CD-Text; the second drive's sheet of
        // the same music names nothing, the third's two tracks with titles,
        // the second with its own performer.
        const std::string plain = (Folder / "plain.cue").string();
        std::ofstream(plain) << "FILE \"demo.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        const std::string texts = (Folder / "texts.cue").string();
        std::ofstream(texts) << "PERFORMER \"Disc Performer\"\nTITLE \"Disc Title\"\nFILE \"demo.bin\" BINARY\n"
                                "  TRACK 01 AUDIO\n    TITLE \"First Song\"\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 AUDIO\n    TITLE \"Second Song\"\n    PERFORMER \"Guest\"\n"
                                "    INDEX 01 00:06:00\n";
        Drives = cue + "?product=First Drive:" + plain + "?product=Second Drive:" + texts;
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        setenv("TONVIK_VIRTUAL_DRIVES", Drives.c_str(), 1);
        SetMainThreadPoster(&Poster);
        InitializeAspi();
        InitializeEngine();

        // Qt's D-Bus thread, made as the program makes it (see SessionBus),
        // so that its late end does not count as a leak here either.
        SessionBus();

        // A private session bus for this program alone, which ends with it
        // even when a test crashes.
        Daemon = std::make_unique<QProcess>();
        Daemon->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        Daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        ASSERT_TRUE(Daemon->waitForStarted(Patience)) << "dbus-daemon (package dbus-daemon) does not start";
        while (!Daemon->canReadLine() && Daemon->waitForReadyRead(Patience)) {
        }
        Address = QString::fromUtf8(Daemon->readLine()).trimmed();
        ASSERT_FALSE(Address.isEmpty()) << "dbus-daemon gave no address";
        ASSERT_TRUE(PlayerBus().isConnected());
        ASSERT_TRUE(ClientBus().isConnected());
    }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("player"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (Daemon) {
            Daemon->terminate();
            Daemon->waitForFinished(Patience);
            Daemon.reset();
        }
        FinalizeEngine();
        FinalizeAspi();
        SetMainThreadPoster(nullptr);
        std::filesystem::remove_all(Folder);
    }

    static QDBusConnection PlayerBus() { return QDBusConnection::connectToBus(Address, QStringLiteral("player")); }
    static QDBusConnection ClientBus() { return QDBusConnection::connectToBus(Address, QStringLiteral("client")); }

    void SetUp() override
    {
        SetDialogService(&Dialogs);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((Folder / ("config-" + std::to_string(++Runs))).string()));
        Device = std::make_shared<TNullWaveDevice>();
        InjectWaveDevice(Device);
    }
    void TearDown() override
    {
        if (Form && PlayerState != psStopped)
            Form->StopBtnClick(Form.get());
        Adapter.reset();
        Form.reset();
        EndReadingThread(5000);
        InjectWaveDevice(nullptr);
        SetDialogService(nullptr);
        PlayerState = psStopped;
    }

    // The window and its adapter on the private bus.
    Tf_MainForm& Create()
    {
        Form = std::make_unique<Tf_MainForm>();
        Form->TicksByHand = true; // the tests run the service tick themselves
        Form->OnlineTitles->SetOnline(false); // no web service is asked
        Adapter = std::make_unique<TMprisAdapter>(*Form);
        QString error;
        EXPECT_TRUE(Adapter->Start(PlayerBus(), &error)) << error.toStdString();
        return *Form;
    }
    void Second()
    {
        for (int i = 0; i < 5; ++i)
            Form->ServiceTimerTimer(nullptr);
    }
    static void Press(TMyButton* Button) { QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(10, 10)); }
    // Waits until the next once-a-second step would start the output.
    static bool WaitBuffered()
    {
        for (int i = 0; i < Patience / 10 && BytesBuffered.load() <= PrebufferSeconds * BytesPerSecond; ++i)
            QTest::qWait(10);
        return BytesBuffered.load() > PrebufferSeconds * BytesPerSecond;
    }
    void PlayUntilPlaying()
    {
        Press(Form->PlayBtn);
        ASSERT_EQ(PlayerState, psBuffering);
        ASSERT_TRUE(WaitBuffered());
        Second();
        ASSERT_EQ(PlayerState, psPlaying);
    }

    // A call as a client sends it; the window's thread keeps running while
    // the client waits, as it does in the real program.
    static QDBusMessage Call(const QString& Interface, const QString& Member, const QVariantList& Args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(BusName, ObjectPath, Interface, Member);
        m.setArguments(Args);
        return ClientBus().call(m, QDBus::BlockWithGui, Patience);
    }
    static QVariant Get(const QString& Interface, const QString& Name)
    {
        const QDBusMessage reply = Call(Properties, QStringLiteral("Get"), {Interface, Name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty())
            return {};
        return Plain(reply.arguments().first().value<QDBusVariant>().variant());
    }
    static QString Status() { return Get(Player, QStringLiteral("PlaybackStatus")).toString(); }

    // Latches on the next PropertiesChanged of the player: a single-shot
    // timer that the signal starts and nothing else does.
    // (Or, given another interface and signal, on the next of those.)
    struct TChangeLatch {
        explicit TChangeLatch(const QString& Interface = Properties,
                              const QString& Signal = QStringLiteral("PropertiesChanged"))
            : Interface(Interface), Signal(Signal)
        {
            Timer.setSingleShot(true);
            Timer.setInterval(3600 * 1000);
            Connected = ClientBus().connect(BusName, ObjectPath, Interface, Signal, &Timer, SLOT(start()));
        }
        ~TChangeLatch() { ClientBus().disconnect(BusName, ObjectPath, Interface, Signal, &Timer, SLOT(start())); }
        bool Wait()
        {
            EXPECT_TRUE(Connected);
            for (int i = 0; i < Patience / 10 && !Timer.isActive(); ++i)
                QTest::qWait(10);
            const bool seen = Timer.isActive();
            Timer.stop();
            return seen;
        }
        QString Interface, Signal;
        QTimer Timer;
        bool Connected = false;
    };
    // Waits until the current track is TrackId (the disc's table is read by
    // a worker of its own, and the adapter looks five times a second).
    static bool WaitTrackId(const QString& TrackId)
    {
        const auto current = [] {
            return Get(Player, QStringLiteral("Metadata")).toMap().value("mpris:trackid").value<QDBusObjectPath>().path();
        };
        for (int i = 0; i < Patience / 10 && current() != TrackId; ++i)
            QTest::qWait(10);
        return current() == TrackId;
    }

    static inline std::filesystem::path Folder;
    static inline std::string Drives;
    static inline QString Address;
    static inline std::unique_ptr<QProcess> Daemon;
    static inline TQtMainThreadPoster Poster;
    static inline int Runs = 0;
    TRecordingDialogs Dialogs;
    std::shared_ptr<TNullWaveDevice> Device;
    std::unique_ptr<Tf_MainForm> Form;
    std::unique_ptr<TMprisAdapter> Adapter;
};

enum class TStart { Stopped, Buffering, Playing, Paused };

// A media key pressed and released on Target, as the keyboard sends it (the
// keys have no text).
void MediaKey(QWidget* Target, Qt::Key Key)
{
    QTest::sendKeyEvent(QTest::Press, Target, Key, QString(), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, Target, Key, QString(), Qt::NoModifier);
}

TEST_F(Mpris, CommandsActAsTheKeysInEveryState)
{
    struct TRow {
        TStart Start;
        const char* Command;
        TPlayerState After;
        bool PlayLit; // otherwise Stop is lit
    };
    const TRow rows[] = {
        {TStart::Stopped, "Play", psBuffering, true},
        {TStart::Stopped, "Pause", psStopped, false},
        {TStart::Stopped, "PlayPause", psBuffering, true},
        {TStart::Stopped, "Stop", psStopped, false},
        {TStart::Buffering, "Play", psBuffering, true},
        {TStart::Buffering, "Pause", psPaused, true},
        {TStart::Buffering, "PlayPause", psPaused, true},
        {TStart::Buffering, "Stop", psStopped, false},
        {TStart::Playing, "Play", psPlaying, true},
        {TStart::Playing, "Pause", psPaused, true},
        {TStart::Playing, "PlayPause", psPaused, true},
        {TStart::Playing, "Stop", psStopped, false},
        {TStart::Paused, "Play", psPlaying, true},
        {TStart::Paused, "Pause", psPaused, true},
        {TStart::Paused, "PlayPause", psPlaying, true},
        {TStart::Paused, "Stop", psStopped, false},
    };
    Tf_MainForm& f = Create();
    for (const TRow& row : rows) {
        const std::string what = std::to_string(int(row.Start)) + " " + row.Command;
        f.PressStop();
        ASSERT_TRUE(EndReadingThread(5000));
        if (row.Start == TStart::Buffering)
            Press(f.PlayBtn);
        if (row.Start == TStart::Playing || row.Start == TStart::Paused)
            PlayUntilPlaying();
        if (row.Start == TStart::Paused)
            Press(f.PauseBtn);

        const QDBusMessage reply = Call(Player, QString::fromLatin1(row.Command));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << what;
        // Buffering goes on to playing by itself once the prebuffer is in.
        if (row.After == psBuffering)
            EXPECT_TRUE(PlayerState == psBuffering || PlayerState == psPlaying) << what;
        else
            EXPECT_EQ(PlayerState, row.After) << what;
        EXPECT_EQ(f.PlayBtn->BtnStatus(), row.PlayLit ? bsSelected : bsNormal) << what;
        EXPECT_EQ(f.StopBtn->BtnStatus(), row.PlayLit ? bsNormal : bsSelected) << what;
        // Pause is lit while paused.
        EXPECT_EQ(f.PauseBtn->BtnStatus(), row.After == psPaused ? bsSelected : bsNormal) << what;
        const char* status = row.After == psPaused ? "Paused" : row.After == psStopped ? "Stopped" : "Playing";
        EXPECT_EQ(Status(), QString::fromLatin1(status)) << what;
        if (row.After == psStopped) {
            EXPECT_EQ(f.DigitPanel->Number().substr(0, 4), "****") << what;
        }
    }
}

TEST_F(Mpris, PlayThatCannotOpenTheOutputLeavesStopLit)
{
    Tf_MainForm& f = Create();
    Device->SetOpenError("no sound card here");
    Call(Player, QStringLiteral("Play"));
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsNormal);
    EXPECT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
}

TEST_F(Mpris, AKeyHeldDownWhileTheDesktopPlaysIsNotLeftLit)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::mousePress(f.StopBtn, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(f.StopBtn->BtnStatus(), bsPressed);
    Call(Player, QStringLiteral("Play"));
    EXPECT_EQ(PlayerState, psBuffering);
    QTest::mouseRelease(f.StopBtn, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(PlayerState, psBuffering);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsNormal);
}

TEST_F(Mpris, NothingActsWhileAMessageBoxWaits)
{
    Tf_MainForm& f = Create();
    f.show();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("a box"), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    for (const char* command : {"Play", "PlayPause"})
        EXPECT_EQ(Call(Player, QString::fromLatin1(command)).type(), QDBusMessage::ReplyMessage);
    Call(Root, QStringLiteral("Quit"));
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    EXPECT_TRUE(f.isVisible());

    box.close();
    Call(Player, QStringLiteral("Play"));
    EXPECT_EQ(PlayerState, psBuffering);
}

TEST_F(Mpris, PropertiesDescribeThePlayer)
{
    Create();
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive0/Track1")));
    const QDBusMessage root = Call(Properties, QStringLiteral("GetAll"), {Root});
    const QDBusMessage player = Call(Properties, QStringLiteral("GetAll"), {Player});
    ASSERT_EQ(root.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(player.type(), QDBusMessage::ReplyMessage);
    const QVariantMap r = qdbus_cast<QVariantMap>(root.arguments().first());
    const QVariantMap p = qdbus_cast<QVariantMap>(player.arguments().first());

    const std::vector<std::pair<QString, QVariant>> rootExpected = {
        {"CanQuit", true},          {"CanRaise", true},           {"HasTrackList", false},
        {"Fullscreen", false},      {"CanSetFullscreen", false},  {"Identity", QStringLiteral("Tonvik")},
        {"DesktopEntry", QStringLiteral("tonvik")},
        {"SupportedUriSchemes", QStringList()}, {"SupportedMimeTypes", QStringList()},
    };
    for (const auto& [name, value] : rootExpected)
        EXPECT_EQ(Plain(r.value(name)), value) << name.toStdString();
    const std::vector<std::pair<QString, QVariant>> playerExpected = {
        {"PlaybackStatus", QStringLiteral("Stopped")},
        {"CanPlay", true}, {"CanPause", true}, {"CanControl", true},
        // The disc's one track is its last: Next would not change it.
        {"CanGoNext", false}, {"CanGoPrevious", true}, {"CanSeek", true},
        {"Rate", 1.0}, {"MinimumRate", 1.0}, {"MaximumRate", 1.0}, {"Volume", 1.0},
        {"Position", qlonglong(0)},
    };
    for (const auto& [name, value] : playerExpected)
        EXPECT_EQ(Plain(p.value(name)), value) << name.toStdString();

    // The desktop finds the program's entry by this name.
    EXPECT_TRUE(QFile::exists(QStringLiteral(TONVIK_SOURCE_DIR "/app/") + r.value("DesktopEntry").toString() +
                              QStringLiteral(".desktop")));

    const QVariantMap metadata = Plain(p.value("Metadata")).toMap();
    EXPECT_EQ(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
              QStringLiteral("/org/tonvik/Drive0/Track1"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), QStringLiteral("Demo 1"));
    EXPECT_EQ(metadata.value("xesam:album").toString(), QStringLiteral("Demo disc"));
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Tonvik")});
    EXPECT_EQ(metadata.value("xesam:trackNumber").toInt(), 1);
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 12000000);
}

TEST_F(Mpris, PositionIsThePlayingTimeInMicroseconds)
{
    Create();
    PlayUntilPlaying();
    Device->Advance(1250); // within the first block
    EXPECT_EQ(Get(Player, QStringLiteral("Position")).toLongLong(), 1250000);
    Call(Player, QStringLiteral("Pause"));
    Device->Advance(250); // paused: the clock stands
    EXPECT_EQ(Get(Player, QStringLiteral("Position")).toLongLong(), 1250000);
    Call(Player, QStringLiteral("Stop"));
    EXPECT_EQ(Get(Player, QStringLiteral("Position")).toLongLong(), 0);
}

TEST_F(Mpris, ChangesMadeElsewhereReachTheClients)
{
    Tf_MainForm& f = Create();
    TChangeLatch changed;

    // The Play key under the mouse.
    Press(f.PlayBtn);
    ASSERT_TRUE(changed.Wait());
    EXPECT_EQ(Status(), QStringLiteral("Playing"));

    // A command from the bus.
    ASSERT_TRUE(WaitBuffered());
    Second();
    Call(Player, QStringLiteral("Pause"));
    ASSERT_TRUE(changed.Wait());
    EXPECT_EQ(Status(), QStringLiteral("Paused"));

    // The player stopping by itself, past the window's keys.
    f.StopBtnClick(&f);
    ASSERT_TRUE(changed.Wait());
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));

    // Another drive is another album.
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(changed.Wait());
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive1/Track1")));
    const QVariantMap metadata = Get(Player, QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(metadata.value("xesam:album").toString(), QStringLiteral("TONVIK Second Drive"));
}

TEST_F(Mpris, TrackAndPlaceCommandsMoveThePlayerWithinTheTrack)
{
    Tf_MainForm& f = Create();
    const QString track = QStringLiteral("/org/tonvik/Drive0/Track1");
    ASSERT_TRUE(WaitTrackId(track));
    PlayUntilPlaying();
    Device->Advance(1000);
    const auto path = [](const QString& Path) { return QVariant::fromValue(QDBusObjectPath(Path)); };
    const struct {
        const char* Member;
        QVariantList Args;
        TPlayerState After;
        qlonglong Position;
        bool Seeked; // the position jumped, and clients are told
    } calls[] = {
        // The disc's one track is its last: Next cannot change it.
        {"Next", {}, psPlaying, 1000000, false},
        {"OpenUri", {QStringLiteral("file:///tmp/x.wav")}, psPlaying, 1000000, false},
        // The playing goes on from the new place, as the keys make it.
        {"Seek", {qlonglong(5000000)}, psBuffering, 6000000, true},
        // More than three seconds heard: back to the track's start.
        {"Previous", {}, psBuffering, 0, true},
        {"SetPosition", {path(track), qlonglong(2000000)}, psBuffering, 2000000, true},
        // Another track's position, or one past the track's end: ignored.
        {"SetPosition", {path(QStringLiteral("/org/tonvik/Drive0")), qlonglong(0)}, psBuffering, 2000000, false},
        {"SetPosition", {path(track), qlonglong(13000000)}, psBuffering, 2000000, false},
        {"Seek", {qlonglong(-5000000)}, psBuffering, 0, true},
        // Any offset or position a client sends is taken without overflow.
        {"Seek", {qlonglong(INT64_MIN)}, psBuffering, 0, true},
        {"SetPosition", {path(track), qlonglong(INT64_MAX)}, psBuffering, 0, false},
        // Past the track's end, however far, is Next: after the last track
        // the player stops.
        {"Seek", {qlonglong(INT64_MAX)}, psStopped, 0, false},
    };
    for (const auto& c : calls) {
        TChangeLatch seeked(Player, QStringLiteral("Seeked"));
        const QDBusMessage reply = Call(Player, QString::fromLatin1(c.Member), c.Args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.Member << " " << reply.errorMessage().toStdString();
        // Buffering goes on to playing by itself once the prebuffer is in.
        if (c.After == psBuffering)
            EXPECT_TRUE(PlayerState == psBuffering || PlayerState == psPlaying) << c.Member;
        else
            EXPECT_EQ(PlayerState, c.After) << c.Member;
        EXPECT_EQ(Get(Player, QStringLiteral("Position")).toLongLong(), c.Position) << c.Member;
        if (c.Seeked) {
            EXPECT_TRUE(seeked.Wait()) << c.Member;
        }
    }
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
}

TEST_F(Mpris, WritesAndUnknownNamesAreAnsweredAsTheProtocolSays)
{
    Create();
    const QVariant half = QVariant::fromValue(QDBusVariant(0.5));
    struct TRow {
        QString Member;
        QVariantList Args;
        QString Error; // empty: an ordinary reply
    };
    const TRow rows[] = {
        {"Set", {Player, "Rate", half}, ""},
        {"Set", {Root, "Fullscreen", QVariant::fromValue(QDBusVariant(true))}, ""},
        {"Set", {Root, "Identity", QVariant::fromValue(QDBusVariant(QStringLiteral("x")))},
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"Set", {Player, "Loudness", half}, "org.freedesktop.DBus.Error.UnknownProperty"},
        {"Get", {Player, "Loudness"}, "org.freedesktop.DBus.Error.UnknownProperty"},
    };
    for (const TRow& row : rows) {
        const QDBusMessage reply = Call(Properties, row.Member, row.Args);
        const std::string what = row.Member.toStdString() + " " + row.Args[1].toString().toStdString();
        if (row.Error.isEmpty())
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << what << " " << reply.errorMessage().toStdString();
        else
            EXPECT_EQ(reply.errorName(), row.Error) << what;
    }
    EXPECT_EQ(Get(Player, QStringLiteral("Rate")).toDouble(), 1.0);
    EXPECT_EQ(Get(Root, QStringLiteral("Fullscreen")).toBool(), false);
    EXPECT_EQ(Call(Player, QStringLiteral("FastForward")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(Call(Player, QStringLiteral("Seek")).errorName(), // Seek needs its offset
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(Call(Properties, QStringLiteral("Get"), {Player}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(PlayerState, psStopped);

    // Clients that look before they call see both interfaces.
    const QDBusMessage xml = Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage);
    const QString text = xml.arguments().first().toString();
    EXPECT_TRUE(text.contains(QStringLiteral("<interface name=\"org.mpris.MediaPlayer2\">"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<interface name=\"org.mpris.MediaPlayer2.Player\">")));
}

TEST_F(Mpris, RaiseShowsTheHiddenWindowAndQuitIsExit)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.Hide();
    Call(Root, QStringLiteral("Raise"));
    EXPECT_TRUE(f.isVisible());

    PlayUntilPlaying();
    const QDBusMessage reply = Call(Root, QStringLiteral("Quit"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_FALSE(f.isVisible());
    // The close steps ran: the selection was stored.
    const QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "Brask_Soft", "Tonvik");
    EXPECT_TRUE(QFile::exists(stored.fileName()));
}

TEST_F(Mpris, KeyboardMediaKeysGiveTheSameCommands)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // A key of the window has the keyboard, as after a click on it.
    f.PauseBtn->setFocus();
    const struct {
        Qt::Key Key;
        TPlayerState After;
    } rows[] = {
        {Qt::Key_MediaPause, psStopped},
        {Qt::Key_MediaPlay, psBuffering},
        {Qt::Key_MediaTogglePlayPause, psPaused},
        {Qt::Key_MediaStop, psStopped},
        {Qt::Key_MediaTogglePlayPause, psBuffering},
    };
    for (const auto& row : rows) {
        MediaKey(f.PauseBtn, row.Key);
        EXPECT_EQ(PlayerState, row.After) << row.Key;
        EXPECT_EQ(f.PlayBtn->BtnStatus(), row.After == psStopped ? bsNormal : bsSelected) << row.Key;
    }
    ASSERT_TRUE(WaitBuffered());
    Second();
    ASSERT_EQ(PlayerState, psPlaying);
    MediaKey(f.PauseBtn, Qt::Key_MediaPlay);
    EXPECT_EQ(PlayerState, psPaused);
    MediaKey(f.PauseBtn, Qt::Key_MediaPause); // pauses only while playing
    EXPECT_EQ(PlayerState, psPaused);
    MediaKey(f.PauseBtn, Qt::Key_MediaPlay);
    EXPECT_EQ(PlayerState, psPlaying);
}

TEST_F(Mpris, WithoutADriveThePlayerTakesNoCommands)
{
    // A drive letter stands for the file, but no drive lists it.
    FinalizeAspi();
    setenv("TONVIK_VIRTUAL_DRIVES", "/proc/self/status", 1);
    InitializeAspi();
    ASSERT_EQ(CdDeviceCount, 0);
    Tf_MainForm& f = Create();
    ASSERT_TRUE(f.Created());
    EXPECT_FALSE(Get(Player, QStringLiteral("CanPlay")).toBool());
    EXPECT_FALSE(Get(Player, QStringLiteral("CanPause")).toBool());
    EXPECT_FALSE(Get(Player, QStringLiteral("CanControl")).toBool());
    EXPECT_TRUE(Get(Player, QStringLiteral("Metadata")).toMap().isEmpty());
    Call(Player, QStringLiteral("Play"));
    Call(Player, QStringLiteral("PlayPause"));
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);

    Adapter.reset();
    Form.reset();
    FinalizeAspi();
    setenv("TONVIK_VIRTUAL_DRIVES", Drives.c_str(), 1);
    InitializeAspi();
    ASSERT_EQ(CdDeviceCount, 3);
}

TEST_F(Mpris, TheDiscsTextNamesTheTrackTheAlbumAndThePerformers)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive0/Track1")));
    // Without CD-Text: the track's number, the drive's name and no performers.
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive1/Track1")));
    const QVariantMap metadata = Get(Player, QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(metadata.value("xesam:title").toString(), QStringLiteral("Track 1"));
    EXPECT_EQ(metadata.value("xesam:album").toString(), QStringLiteral("TONVIK Second Drive"));
    EXPECT_FALSE(metadata.contains("xesam:artist"));
    EXPECT_FALSE(metadata.contains("xesam:albumArtist"));

    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive2/Track1")));
    const auto texts = [] {
        const QVariantMap m = Get(Player, QStringLiteral("Metadata")).toMap();
        return QStringList{m.value("xesam:title").toString(), m.value("xesam:album").toString(),
                           m.value("xesam:artist").toStringList().join('|'),
                           m.value("xesam:albumArtist").toStringList().join('|')};
    };
    // The track's own performer, else the disc's.
    EXPECT_EQ(texts(), (QStringList{"First Song", "Disc Title", "Disc Performer", "Disc Performer"}));
    Press(f.NextBtn);
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive2/Track2")));
    EXPECT_EQ(texts(), (QStringList{"Second Song", "Disc Title", "Guest", "Disc Performer"}));
    // The artists are lists of strings, as the protocol has them.
    const QVariantMap m = Get(Player, QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(m.value("xesam:artist").typeId(), QMetaType::QStringList);
    EXPECT_EQ(m.value("xesam:albumArtist").typeId(), QMetaType::QStringList);
}

TEST_F(Mpris, LoopStatusAndShuffleAreTheRepeatAndShuffleLabels)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitTrackId(QStringLiteral("/org/tonvik/Drive0/Track1")));
    EXPECT_EQ(Get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("None"));
    EXPECT_EQ(Get(Player, QStringLiteral("Shuffle")).toBool(), false);
    // The disc's one track is its last: Next goes round only under Repeat.
    EXPECT_FALSE(Get(Player, QStringLiteral("CanGoNext")).toBool());
    TChangeLatch changed;
    QTest::mouseClick(f.RepeatLabel, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(changed.Wait());
    EXPECT_EQ(Get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
    EXPECT_TRUE(Get(Player, QStringLiteral("CanGoNext")).toBool());

    const auto set = [](const char* Name, const QVariant& Value) {
        return Call(Properties, QStringLiteral("Set"),
                    {Player, QString::fromLatin1(Name), QVariant::fromValue(QDBusVariant(Value))});
    };
    EXPECT_EQ(set("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(set("LoopStatus", QStringLiteral("None")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(f.Player->Modes().Shuffle);
    EXPECT_FALSE(f.Player->Modes().Repeat);
    EXPECT_EQ(f.ShuffleLabel->Font.Color, clLime);
    EXPECT_EQ(f.RepeatLabel->Font.Color, clGreen);
    EXPECT_EQ(Get(Player, QStringLiteral("Shuffle")).toBool(), true);
    // "Track" repeats the disc too; anything else is refused.
    EXPECT_EQ(set("LoopStatus", QStringLiteral("Track")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(f.Player->Modes().Repeat);
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(set("LoopStatus", QStringLiteral("Always")).errorName(), invalid);
    EXPECT_EQ(set("Shuffle", QStringLiteral("yes")).errorName(), invalid);
    EXPECT_TRUE(f.Player->Modes().Repeat);
    EXPECT_TRUE(f.Player->Modes().Shuffle);
}

// Volume is the player's own: what a client sets (kept within 0 to 1) is
// what the sound plays at, what the property reads, and what the settings
// keep for the next start.
TEST_F(Mpris, VolumeIsThePlayersOwnAndKept)
{
    Create();
    EXPECT_EQ(Get(Player, QStringLiteral("Volume")).toDouble(), 1.0);
    const auto set = [](const QVariant& Value) {
        return Call(Properties, QStringLiteral("Set"),
                    {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(Value))});
    };
    const struct {
        QVariant Value;
        double Volume;
    } Rows[] = {{0.25, 0.25}, {-0.5, 0.0}, {1.5, 1.0}, {0.5, 0.5}};
    for (const auto& Row : Rows) {
        TChangeLatch changed;
        EXPECT_EQ(set(Row.Value).type(), QDBusMessage::ReplyMessage) << Row.Value.toDouble();
        EXPECT_EQ(WaveVolume(), Row.Volume) << Row.Value.toDouble();
        EXPECT_EQ(Get(Player, QStringLiteral("Volume")).toDouble(), Row.Volume) << Row.Value.toDouble();
        EXPECT_TRUE(changed.Wait()) << "no PropertiesChanged for " << Row.Value.toDouble();
    }
    EXPECT_EQ(set(QStringLiteral("loud")).errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(WaveVolume(), 0.5);

    // Closed and started again, the player plays at the volume it had.
    TCloseAction Action = caFree;
    Form->FormClose(Form.get(), Action);
    Adapter.reset();
    Form.reset();
    SetWaveVolume(1.0);
    Create();
    EXPECT_EQ(WaveVolume(), 0.5);
    EXPECT_EQ(Get(Player, QStringLiteral("Volume")).toDouble(), 0.5);
    SetWaveVolume(1.0);
}

TEST_F(Mpris, NoBusOrATakenNameLeavesThePlayerAsItWas)
{
    Tf_MainForm& f = Create();
    // A second copy finds the name taken.
    TMprisAdapter second(f);
    QString error;
    EXPECT_FALSE(second.Start(ClientBus(), &error));
    EXPECT_TRUE(error.contains(BusName)) << error.toStdString();
    EXPECT_FALSE(error.contains('\n'));
    // No bus at all.
    TMprisAdapter third(f);
    error.clear();
    EXPECT_FALSE(third.Start(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                           QStringLiteral("nowhere")),
                             &error));
    EXPECT_EQ(error, QStringLiteral("no session bus"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));

    // The first copy still answers, and the window's keys work as before.
    TChangeLatch changed;
    Press(f.PlayBtn);
    EXPECT_EQ(PlayerState, psBuffering);
    ASSERT_TRUE(changed.Wait());
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
}

} // namespace
