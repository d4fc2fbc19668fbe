// The main window on virtual drives: transport, the service tick, the device
// selector, the stored selection, the views, the door pictures and closing.
#include "app/pictures.h"
#include "app/system_menu_actions.h"
#include "app/titles.h"
#include "app/title_lookup.h"
#include "app/u_Player.h"
#include "engine/digital_playback.h"
#include "engine/disc_id.h"
#include "engine/disc_lookup.h"
#include "engine/scsi_access.h"
#include "platform/dialogs.h"
#include "platform/disc_watch.h"
#include "platform/drive_type.h"
#include "platform/vcl/list_dialog.h"
#include "platform/vcl/qt_services.h"
#include "platform/vcl/setup_dialog.h"
#include "platform/wave/null_wave_device.h"
#include "tools/demo_disc.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTranslator>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

struct TBox {
    std::string Text, Title;
    TMsgIcon Icon;
};

// Records the boxes instead of showing them.
class TRecordingDialogs : public TDialogService {
public:
    void MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon) override
    {
        Boxes.push_back({Text, Title, Icon});
        if (WhileOpen)
            WhileOpen();
    }
    // Runs while a box is open, to look at the program then.
    std::function<void()> WhileOpen;
    void RequestApplicationEnd() override { ++EndRequests; }
    // The settings dialog: records what it was shown and answers with
    // SetupAnswer (or cancels without one).
    bool SetupDialog(TSetupChoices& Choices) override
    {
        SetupShown.push_back(Choices);
        if (!SetupAnswer)
            return false;
        Choices = *SetupAnswer;
        return true;
    }
    // The lists: records each and answers with ListAnswer.
    int ListDialog(const TListChoice& List) override
    {
        Lists.push_back(List);
        return ListAnswer;
    }
    std::vector<TListChoice> Lists;
    int ListAnswer = -1;
    std::vector<TBox> Boxes;
    int EndRequests = 0;
    std::vector<TSetupChoices> SetupShown;
    std::optional<TSetupChoices> SetupAnswer;
};

// The first byte of the disc that a playback from sector 0 plays.
constexpr long FirstHeard = 0;

// A double click on the disc picture as the user makes it: the first click
// opens the menu, which then receives the second press (at Second, in the
// picture's coordinates).
void DoubleClickTheDiscPicture(Tf_MainForm& f, QPoint Second)
{
    QTest::mouseClick(f.SystemImage, Qt::LeftButton, {}, QPoint(5, 5));
    QMenu* menu = f.SystemMenu->Menu();
    ASSERT_TRUE(menu->isVisible());
    QTest::mousePress(menu, Qt::LeftButton, {}, menu->mapFromGlobal(f.SystemImage->mapToGlobal(Second)));
    QTest::qWait(20);
}

const std::string Restored = "Error accessing the settings. The configuration cannot be restored.";
const std::string Saved = "Error accessing the settings. The configuration cannot be saved.";

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpDrives(false); }
    // Three drives with the same music: the demo disc of one track, or in the
    // first drive the same sound as three tracks of 4 s each.
    static void SetUpDrives(bool ThreeTracks)
    {
        SetUpDrives(ThreeTracks ? "FILE \"demo.bin\" BINARY\n"
                                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"
                                  "  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n"
                                : "",
                    "");
    }
    // The same, with the sheets of the first and second drives given (empty:
    // the demo disc's own), and the third's.
    static void SetUpDrives(const std::string& FirstSheet, const std::string& SecondSheet,
                            const std::string& ThirdSheet = "")
    {
        Folder = std::filesystem::temp_directory_path() / ("tonvik-app-" + std::to_string(getpid()));
        std::string cue, error;
        ASSERT_TRUE(WriteDemoDisc(Folder.string(), 7, 12, &cue, &error)) << error;
        Cue = cue;
        std::ifstream in(Folder / "demo.bin", std::ios::binary);
        Image.assign(std::istreambuf_iterator<char>(in), {});
        const auto sheet = [](const std::string& Text, const char* Name) {
            if (Text.empty())
                return Cue;
            const std::string path = (Folder / Name).string();
            std::ofstream(path) << Text;
            return path;
        };
        const std::string first = sheet(FirstSheet, "first.cue"), second = sheet(SecondSheet, "second.cue"),
                          third = sheet(ThirdSheet, "third.cue");
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        setenv("TONVIK_VIRTUAL_DRIVES", (first + ":" + second + ":" + third).c_str(), 1);
        SetMainThreadPoster(&Poster);
        InitializeAspi();
        InitializeEngine();
        // The drives read as fast as they can: the window's tests wait for them.
        QuietReadSpeed = MaxReadSpeed;
    }
    static void TearDownTestSuite()
    {
        FinalizeEngine();
        FinalizeAspi();
        SetMainThreadPoster(nullptr);
        std::filesystem::remove_all(Folder);
    }

    void SetUp() override
    {
        ASSERT_EQ(CdDeviceCount, 3);
        SetDialogService(&Dialogs);
        SetMessageBeepHook([this] { ++Beeps; });
        ConfigDir = Folder / ("config-" + std::to_string(++ConfigRuns));
        UseConfig(QString::fromStdString(ConfigDir.string()));
        Device = std::make_shared<TCaptureWaveDevice>();
        InjectWaveDevice(Device);
    }
    void TearDown() override
    {
        if (Form && PlayerState != psStopped)
            Form->StopBtnClick(Form.get());
        Form.reset();
        EndReadingThread(5000);
        // A tray the test opened (Eject) is closed again, once the look-up's
        // worker has done what it was asked, so that the next test finds
        // every disc in its drive.
        EndDiscLookUp(5000);
        {
            std::lock_guard<std::mutex> drive(DriveCommandLock);
            for (int i = 0; i < CdDeviceCount; ++i) {
                const TCdDevice d = CdDeviceList[i];
                if (!TestUnitReady(d.Host, d.Target, d.Lun) && AspiLastSense() == TScsiSense{SenseNotReady, 0x3A, 0})
                    MoveTray(true, d.Host, d.Target, d.Lun);
            }
        }
        InjectWaveDevice(nullptr);
        SetMessageBeepHook(nullptr);
        SetDialogService(nullptr);
        PlayerState = psStopped;
    }

    static void UseConfig(const QString& Dir)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir);
    }
    QString ConfigFile() const { return QString::fromStdString((ConfigDir / "Brask_Soft" / "Tonvik.conf").string()); }

    Tf_MainForm& Create()
    {
        Form = std::make_unique<Tf_MainForm>();
        // The tests run the service tick themselves.
        Form->TicksByHand = true;
        // No test asks a web service for titles; the whole-program tests do,
        // against a server of their own.
        Form->OnlineTitles->SetOnline(false);
        return *Form;
    }
    // Five ticks of the service timer: one once-a-second step.
    void Second()
    {
        for (int i = 0; i < 5; ++i)
            Form->ServiceTimerTimer(nullptr);
    }
    // Runs the posted block-done notifications.
    static void Pump() { QCoreApplication::processEvents(); }
    // Presses a key as the user does: it lights and the command runs.
    static void Press(TMyButton* Button) { QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(10, 10)); }
    // Waits until more than Bytes are buffered; the bound is only there so
    // that a broken reader fails the test instead of hanging it.
    bool WaitBuffered(int32_t Bytes)
    {
        for (int i = 0; i < 3000 && BytesBuffered.load() <= Bytes; ++i)
            QTest::qWait(10);
        return BytesBuffered.load() > Bytes;
    }
    // Wakes the reader and waits until it has nothing more to read (a full
    // ring, or the disc's end), so that the sound a test then plays is all
    // there however slowly the machine runs.
    bool WaitReaderDone()
    {
        SignalReadEvent();
        for (int i = 0; i < 3000; ++i) {
            if (ReadBufferSize - BytesBuffered.load() - 1 <= SectorsPerRead * CdSectorSize || ReaderReachedDiscEnd())
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    // Waits until the display reads Number (the disc's table is read by a
    // worker of its own); false, after a bound, when it never does.
    bool WaitNumber(const std::string& Number)
    {
        for (int i = 0; i < 3000 && Form->DigitPanel->Number() != Number; ++i)
            QTest::qWait(10);
        return Form->DigitPanel->Number() == Number;
    }
    // Waits until Count boxes were shown (a menu entry that asks the drive
    // shows its box once the look-up's worker has the answer).
    bool WaitBoxes(size_t Count)
    {
        for (int i = 0; i < 3000 && Dialogs.Boxes.size() < Count; ++i)
            QTest::qWait(10);
        return Dialogs.Boxes.size() >= Count;
    }
    // Play, then the once-a-second steps until playing.
    void PlayUntilPlaying()
    {
        Press(Form->PlayBtn);
        ASSERT_EQ(PlayerState, psBuffering);
        ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
        Second();
        ASSERT_EQ(PlayerState, psPlaying);
        // The reader has told the window of the disc's tracks by now.
        Pump();
    }

    static inline std::filesystem::path Folder;
    static inline std::string Cue;
    static inline std::vector<uint8_t> Image;
    static inline TQtMainThreadPoster Poster;
    static inline int ConfigRuns = 0;
    std::filesystem::path ConfigDir;
    TRecordingDialogs Dialogs;
    int Beeps = 0;
    std::shared_ptr<TCaptureWaveDevice> Device;
    std::unique_ptr<Tf_MainForm> Form;
};

TEST_F(MainWindow, StartsStoppedWithTheFullViewAndDeviceZero)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(f.Created());
    EXPECT_EQ(f.Width(), 544);
    EXPECT_EQ(f.Height(), 211);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.DigitPanel->Number(), "********");
    // The disc's table is read at the start: its one track of one.
    EXPECT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.DiskChar->Character(), '0');
    EXPECT_TRUE(f.DiskChar->ShowHint());
    EXPECT_EQ(f.nb_CDImages->PageIndex(), 0);
    EXPECT_EQ(f.SyncBits->Color1(), clGreen);
    EXPECT_TRUE(f.RxTrayIcon1->Active());
    EXPECT_TRUE(Dialogs.Boxes.empty());
    // The hand cursors are registered with their hot spots.
    EXPECT_EQ(Screen::Cursor(crHandUp).hotSpot(), QPoint(10, 0));
    EXPECT_EQ(Screen::Cursor(crHandDown).hotSpot(), QPoint(21, 31));
}

TEST_F(MainWindow, PlayBuffersThenPlaysShowsTimePausesAndStops)
{
    Tf_MainForm& f = Create();
    Press(f.PlayBtn);
    EXPECT_EQ(PlayerState, psBuffering);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsNormal);
    // Play while buffering changes nothing; Pause pauses before a sound is
    // heard, and Pause again buffers on.
    Press(f.PlayBtn);
    EXPECT_EQ(PlayerState, psBuffering);
    Press(f.PauseBtn);
    EXPECT_EQ(PlayerState, psPaused);
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    Pump();
    EXPECT_EQ(PlayerState, psPaused);
    EXPECT_EQ(WaveBlockCount, 0);
    Press(f.PauseBtn);
    EXPECT_NE(PlayerState, psPaused);

    // The output starts once more than two seconds are buffered: at once,
    // or at the latest with the once-a-second step.
    Pump();
    Second();
    ASSERT_EQ(PlayerState, psPlaying);
    const int Blocks = WaveBlockCount;
    EXPECT_GE(Blocks, 1);
    // Each step waits for the reader, so that every block is a whole one and
    // the seconds played are the seconds advanced, on any machine.
    ASSERT_TRUE(WaitReaderDone());
    Second();
    EXPECT_GT(WaveBlockCount, Blocks);

    Device->AdvanceBytes(3 * BytesPerSecond);
    Pump();
    ASSERT_TRUE(WaitReaderDone());
    Second();
    EXPECT_EQ(f.DigitPanel->Number(), "*0030101");

    // Pause freezes the time and is lit; the second Pause resumes.
    Press(f.PauseBtn);
    EXPECT_EQ(PlayerState, psPaused);
    EXPECT_EQ(f.PauseBtn->BtnStatus(), bsSelected);
    Device->AdvanceBytes(2 * BytesPerSecond);
    Pump();
    Second();
    EXPECT_EQ(f.DigitPanel->Number(), "*0030101");
    Press(f.PauseBtn);
    EXPECT_EQ(PlayerState, psPlaying);
    // Pressed twice quickly (a double click to the platform), Pause pauses
    // and plays on.
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, f.PauseBtn->mapTo(&f, QPoint(10, 10)));
    EXPECT_EQ(PlayerState, psPlaying);
    EXPECT_EQ(f.PauseBtn->BtnStatus(), bsNormal);
    Device->AdvanceBytes(2 * BytesPerSecond);
    Pump();
    ASSERT_TRUE(WaitReaderDone());
    Second();
    EXPECT_EQ(f.DigitPanel->Number(), "*0050101");

    Press(f.StopBtn);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.DigitPanel->Number(), "****0101");
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_EQ(WaveBlockCount, 0);

    // What was played is the disc from its first byte on, byte for byte.
    const std::vector<uint8_t> played = Device->Captured();
    ASSERT_GE(played.size(), size_t(5 * BytesPerSecond));
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + 5 * BytesPerSecond, Image.begin() + FirstHeard));
}

TEST_F(MainWindow, PlayAfterStopStartsAgainFromTheFirstSector)
{
    Create();
    PlayUntilPlaying();
    Device->AdvanceBytes(BytesPerSecond + BytesPerSecond / 2);
    Pump();
    Press(Form->StopBtn);
    const size_t before = Device->Captured().size();

    PlayUntilPlaying();
    Device->AdvanceBytes(BytesPerSecond);
    Pump();
    const std::vector<uint8_t> played = Device->Captured();
    ASSERT_GE(played.size(), before + BytesPerSecond);
    const auto start = played.begin() + long(before);
    EXPECT_TRUE(std::equal(start, start + BytesPerSecond, Image.begin() + FirstHeard))
        << "found at " << (std::search(Image.begin(), Image.end(), start, start + 4096) - Image.begin());
}

TEST_F(MainWindow, AtTheDiscsEndThePlayerStopsByItselfAsStopDoes)
{
    Tf_MainForm& f = Create();
    PlayUntilPlaying();
    std::string lastTime;
    for (int second = 0; second < 60 && PlayerState != psStopped; ++second) {
        ASSERT_TRUE(WaitReaderDone());
        Device->AdvanceBytes(BytesPerSecond);
        Pump();
        Second();
        if (PlayerState == psPlaying)
            lastTime = f.DigitPanel->Number();
    }
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.DigitPanel->Number(), "****0101");
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsNormal);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    // The time counted on to the last second of the 12 s disc.
    EXPECT_EQ(lastTime.substr(0, 4), "*011");
    // Everything from the first sector heard to the disc's last byte was played, once.
    const std::vector<uint8_t> played = Device->Captured();
    ASSERT_EQ(played.size(), Image.size() - FirstHeard);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), Image.begin() + FirstHeard));

    // Play then starts from the disc's first sector again.
    PlayUntilPlaying();
    ASSERT_TRUE(WaitReaderDone());
    Device->AdvanceBytes(BytesPerSecond);
    Pump();
    const std::vector<uint8_t> again = Device->Captured();
    ASSERT_EQ(again.size(), played.size() + BytesPerSecond);
    EXPECT_TRUE(std::equal(again.begin() + long(played.size()), again.end(), Image.begin() + FirstHeard));
}

// A disc whose length is no whole number of milliseconds: the first drive
// holds the demo disc less its last sector (899 sectors).
class OddLength : public MainWindow {
protected:
    static void SetUpTestSuite()
    {
        SetUpDrives(false);
        FinalizeAspi();
        const std::string Short = (Folder / "short.bin").string();
        std::ofstream(Short, std::ios::binary)
            .write(reinterpret_cast<const char*>(Image.data()), std::streamsize(Image.size() - CdSectorSize));
        setenv("TONVIK_VIRTUAL_DRIVES", (Short + ":" + Cue + ":" + Cue).c_str(), 1);
        InitializeAspi();
    }
};

// The last sector is heard too: the time left counts down to 0:00 before
// the player stops at the end.
TEST_F(OddLength, TheTimeLeftReachesZeroAtTheEnd)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    QTest::mouseClick(f.DLeftLabel, Qt::LeftButton, {}, QPoint(5, 5));
    std::vector<std::string> Shown;
    f.OnTimeShown = [&Shown](const std::string& Number) { Shown.push_back(Number); };
    PlayUntilPlaying();
    for (int i = 0; i < 60 && PlayerState != psStopped; ++i) {
        ASSERT_TRUE(WaitReaderDone());
        Device->AdvanceBytes(BytesPerSecond / 2);
        Pump();
        Second();
    }
    EXPECT_EQ(PlayerState, psStopped);
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.back(), "*0000101");
    EXPECT_EQ(Device->Captured().size(), Image.size() - CdSectorSize);
}

TEST_F(MainWindow, AnOutputThatCannotGoOnStopsThePlayerAndSaysWhy)
{
    struct TCase {
        const char* Name;
        std::function<void(TNullWaveDevice&)> Fault;
        const char* Text;
    };
    const TCase cases[] = {
        {"RefusedBlock", [](TNullWaveDevice& d) { d.SetFailWrites(true, "The card refused the block."); },
         "The card refused the block."},
        {"VanishedDevice", [](TNullWaveDevice& d) { d.Vanish(); }, "The sound device has gone away"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Boxes.clear();
        Device = std::make_shared<TCaptureWaveDevice>();
        InjectWaveDevice(Device);
        Tf_MainForm& f = Create();
        PlayUntilPlaying();
        ASSERT_TRUE(WaitReaderDone());
        c.Fault(*Device);
        Second();
        EXPECT_EQ(PlayerState, psStopped);
        EXPECT_EQ(f.DigitPanel->Number(), "****0101");
        EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
        EXPECT_EQ(f.PlayBtn->BtnStatus(), bsNormal);
        EXPECT_EQ(WaveOutput, nullptr);
        ASSERT_EQ(Dialogs.Boxes.size(), 1u);
        EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
        EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(Dialogs.Boxes[0].Text.rfind(c.Text, 0), 0u) << Dialogs.Boxes[0].Text;
        Form.reset();
        EndReadingThread(5000);
    }
}

TEST_F(MainWindow, PlayThatCannotOpenTheOutputStaysStopped)
{
    Tf_MainForm& f = Create();
    Device->SetOpenError("no sound card here");
    Press(f.PlayBtn);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsNormal);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    Second();
    EXPECT_EQ(PlayerState, psStopped);
}

TEST_F(MainWindow, SyncIndicatorFollowsTheLastOverlapSearch)
{
    Tf_MainForm& f = Create();
    const struct {
        int32_t State;
        TColor Expected;
    } rows[] = {{0, clGreen}, {1, clRed}, {0, clRed}, {-1, clLime}, {5, clLime}, {1, clRed}};
    for (const auto& row : rows) {
        SyncState = row.State;
        Second();
        EXPECT_EQ(f.SyncBits->Color1(), row.Expected) << "SyncState " << row.State;
    }
    SyncState = 0;
}

// A sound server's stand-in: asked how much it still holds, it first takes
// the next piece of its request, as a server's request taken under its
// library's lock comes in while the question waits for that lock; the piece
// is then held unheard.
class TRequestingWaveDevice : public TCaptureWaveDevice {
public:
    void TakeWhenAsked(size_t Bytes) { FNext = Bytes; }
    uint64_t Unheard() const override
    {
        if (FNext > 0) {
            const size_t Bytes = FNext;
            FNext = 0;
            FHeld += const_cast<TRequestingWaveDevice*>(this)->AdvanceBytes(Bytes);
        }
        return FHeld;
    }

private:
    mutable size_t FNext = 0;
    mutable uint64_t FHeld = 0;
};

TEST_F(MainWindow, TheTickOfASecondHeardShowsItWhileTheServerTakesARequest)
{
    auto Requesting = std::make_shared<TRequestingWaveDevice>();
    Device = Requesting;
    InjectWaveDevice(Device);
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    ASSERT_TRUE(WaitReaderDone());
    // Just before the third second, then just after it, as the tick planned
    // for it comes: the server takes a second's request as the place is read.
    // The ticks queue the blocks that the device then plays.
    const auto PlayTo = [&](uint64_t Heard) {
        for (int i = 0; i < 1000 && Device->BytesPlayed() < Heard; ++i) {
            const uint64_t Step = std::min<uint64_t>(BytesPerSecond / 10, Heard - Device->BytesPlayed());
            Device->AdvanceBytes(static_cast<size_t>(Step));
            Pump();
            f.ServiceTimerTimer(nullptr);
        }
        return Device->BytesPlayed() == Heard;
    };
    ASSERT_TRUE(PlayTo(3 * BytesPerSecond - BytesPerSecond / 50));
    f.ServiceTimerTimer(nullptr);
    ASSERT_EQ(f.DigitPanel->Number(), "*0020101");
    ASSERT_TRUE(PlayTo(3 * BytesPerSecond + BytesPerSecond / 50));
    Requesting->TakeWhenAsked(BytesPerSecond);
    f.ServiceTimerTimer(nullptr);
    EXPECT_EQ(f.DigitPanel->Number(), "*0030101") << "the second heard is shown on its tick";
}

TEST_F(MainWindow, OnItsOwnTimerThePlayerShowsTheSecondsHeardAndStopsAtTheEnd)
{
    Tf_MainForm& f = Create();
    f.TicksByHand = false;
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    QTest::qWait(20);
    EXPECT_FALSE(f.ServiceTimer->Enabled()) << "stopped, the timer sleeps";

    Press(f.PlayBtn);
    for (int i = 0; i < 1000 && PlayerState != psPlaying; ++i)
        QTest::qWait(10);
    ASSERT_EQ(PlayerState, psPlaying);
    // The output takes the blocks as the ticks queue them.
    for (int i = 0; i < 3000 && Device->Captured().size() < size_t(5 * BytesPerSecond); ++i) {
        Device->AdvanceBytes(std::min<size_t>(BytesPerSecond / 10, 5 * BytesPerSecond - Device->Captured().size()));
        QTest::qWait(10);
    }
    EXPECT_TRUE(WaitNumber("*0050101")) << f.DigitPanel->Number();

    // The rest of the disc plays: the player stops by itself, as Stop does.
    for (int i = 0; i < 3000 && PlayerState != psStopped; ++i) {
        Device->AdvanceBytes(BytesPerSecond / 10);
        QTest::qWait(10);
    }
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.DigitPanel->Number(), "****0101");
    EXPECT_TRUE(Dialogs.Boxes.empty());
    const std::vector<uint8_t> played = Device->Captured();
    ASSERT_EQ(played.size(), Image.size() - FirstHeard);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), Image.begin() + FirstHeard));
    QTest::qWait(20);
    EXPECT_FALSE(f.ServiceTimer->Enabled()) << "stopped at the end, the timer sleeps";
}

TEST_F(MainWindow, ArrowsStepThroughThreeDrives)
{
    Tf_MainForm& f = Create();
    EXPECT_EQ(f.UpArrow->Variant(), 2);
    EXPECT_EQ(f.DownArrow->Variant(), 1);

    f.DownArrowClick(f.DownArrow);
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(f.DiskChar->Character(), '1');
    EXPECT_EQ(f.UpArrow->Variant(), 1);
    EXPECT_EQ(f.DownArrow->Variant(), 1);
    const TCdDevice d = CdDeviceList[1];
    EXPECT_EQ(SelectedCdDevice().Host, d.Host);
    EXPECT_EQ(SelectedCdDevice().Target, d.Target);
    EXPECT_EQ(SelectedCdDevice().Lun, d.Lun);
    EXPECT_EQ(f.DiskChar->Hint(), QStringLiteral("%1:%2:%3:%4")
                                      .arg(d.Host)
                                      .arg(d.Target)
                                      .arg(d.Lun)
                                      .arg(QString::fromStdString(CdDeviceNames[d.Host * 256 + d.Target * 16 + d.Lun])));

    f.DownArrowClick(f.DownArrow);
    EXPECT_EQ(CurrentDevice, 2);
    EXPECT_EQ(f.DownArrow->Variant(), 2);
    f.DownArrowClick(f.DownArrow); // dim: nothing
    EXPECT_EQ(CurrentDevice, 2);
    EXPECT_EQ(Beeps, 0);

    f.UpArrowClick(f.UpArrow);
    f.UpArrowClick(f.UpArrow);
    EXPECT_EQ(CurrentDevice, 0);
    EXPECT_EQ(f.UpArrow->Variant(), 2);
}

TEST_F(MainWindow, DoubleClickOnAnArrowStepsTwice)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Through the window, so that the platform turns two clicks into a double click.
    const QPoint at = f.DownArrow->mapTo(&f, QPoint(6, 3));
    QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(CurrentDevice, 2);
    EXPECT_EQ(f.DiskChar->Character(), '2');
}

TEST_F(MainWindow, AnArrowWhileBufferingPlaysTheNewDrivesDiscFromItsStart)
{
    Tf_MainForm& f = Create();
    Press(f.PlayBtn);
    ASSERT_EQ(PlayerState, psBuffering);
    f.DownArrowClick(f.DownArrow);
    EXPECT_EQ(Beeps, 0);
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(SelectedCdDevice().Target, CdDeviceList[1].Target);
    ASSERT_EQ(PlayerState, psBuffering);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsSelected);
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    // The reader of the first drive has ended: the drive read last is the new one.
    TScsiCommandRecord Last;
    ASSERT_TRUE(AspiLastCommand(Last));
    EXPECT_EQ(Last.Target, CdDeviceList[1].Target) << "the old drive's reader goes on";
    Second();
    ASSERT_EQ(PlayerState, psPlaying);
    Device->AdvanceBytes(BytesPerSecond);
    const std::vector<uint8_t> Played = Device->Captured();
    ASSERT_GE(Played.size(), size_t(BytesPerSecond));
    EXPECT_TRUE(std::equal(Played.begin(), Played.begin() + BytesPerSecond, Image.begin()))
        << "the new disc plays from its music's start";
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(MainWindow, SelectedDeviceIsStoredAtCloseAndRestoredAtStart)
{
    {
        Tf_MainForm& f = Create();
        EXPECT_FALSE(QFile::exists(ConfigFile()));
        f.DownArrowClick(f.DownArrow);
        f.DownArrowClick(f.DownArrow);
        f.Close();
        Form.reset();
    }
    QSettings stored(ConfigFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("Digital/DefaultSCSIId").toInt(), 2);

    Tf_MainForm& again = Create();
    EXPECT_EQ(CurrentDevice, 2);
    EXPECT_EQ(again.DiskChar->Character(), '2');
    EXPECT_EQ(again.DownArrow->Variant(), 2);
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(MainWindow, StoredValueOutsideTheListOrNotANumberSelectsDeviceZero)
{
    for (const char* value : {"7", "-1", "abc"}) {
        QDir().mkpath(QString::fromStdString((ConfigDir / "Brask_Soft").string()));
        {
            QSettings stored(ConfigFile(), QSettings::IniFormat);
            stored.setValue("Digital/DefaultSCSIId", QString::fromLatin1(value));
        }
        Tf_MainForm& f = Create();
        EXPECT_EQ(CurrentDevice, 0) << value;
        EXPECT_EQ(f.DiskChar->Character(), '0') << value;
        Form.reset();
    }
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(MainWindow, UnreadableSettingsFileIsReplacedWithoutWarnings)
{
    // Bytes that are no settings file at all: nothing can be read from them,
    // and the close writes a good file in their place without a warning.
    QDir().mkpath(QString::fromStdString((ConfigDir / "Brask_Soft").string()));
    {
        std::ofstream garbage(ConfigFile().toStdString(), std::ios::binary);
        uint32_t x = 12345;
        for (int i = 0; i < 3000; ++i) {
            x = x * 1103515245u + 12345u;
            garbage.put(char(x >> 24));
        }
    }
    Tf_MainForm& f = Create();
    EXPECT_EQ(CurrentDevice, 0);
    f.DownArrowClick(f.DownArrow);
    f.Close();
    EXPECT_TRUE(Dialogs.Boxes.empty());
    Form.reset();
    QSettings stored(ConfigFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("Digital/DefaultSCSIId").toInt(), 1);
}

TEST_F(MainWindow, SettingsThatCannotBeCreatedShowBothWarnings)
{
    // A folder under a regular file cannot be created, not even by root.
    const std::filesystem::path blocker = ConfigDir.parent_path() / "plain-file";
    std::ofstream(blocker) << "x";
    UseConfig(QString::fromStdString((blocker / "config").string()));

    Tf_MainForm& f = Create();
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, Restored);
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(CurrentDevice, 0);
    EXPECT_TRUE(f.Created());

    f.Close();
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Text, Saved);
    EXPECT_EQ(Dialogs.Boxes[1].Icon, TMsgIcon::Warning);
}

TEST_F(MainWindow, ViewsSwitchBetweenCompactAndFull)
{
    Tf_MainForm& f = Create();
    EXPECT_EQ(f.Height(), 211);
    f.CaptionLabelDblClick(f.CaptionLabel);
    EXPECT_EQ(f.Height(), 113);
    EXPECT_EQ(f.MainPanel->Height(), 85);
    EXPECT_FALSE(f.SmallBtn->Visible());
    EXPECT_TRUE(f.MaxBtn->Visible());
    EXPECT_EQ(f.MaxBtn->Left(), 24);
    for (TControl* c : {static_cast<TControl*>(f.DiskName), static_cast<TControl*>(f.SongName),
                        static_cast<TControl*>(f.ArtistName), static_cast<TControl*>(f.BtnTrackPanel)})
        EXPECT_FALSE(c->Visible());
    EXPECT_EQ(f.DigitPanel->Top(), 3);
    EXPECT_EQ(f.Image1->Top(), 3);
    EXPECT_EQ(f.nb_CDImages->Top(), 11);
    EXPECT_EQ(f.SwitchPanel->Top(), 3);
    EXPECT_EQ(f.PlayerPanel->Top(), 53);
    EXPECT_EQ(f.DiskName->Top(), 3); // hidden controls keep their places

    f.CaptionLabelDblClick(f.CaptionLabel);
    EXPECT_EQ(f.Height(), 212);
    EXPECT_EQ(f.MainPanel->Height(), 184);
    EXPECT_TRUE(f.SmallBtn->Visible());
    EXPECT_FALSE(f.MaxBtn->Visible());
    EXPECT_EQ(f.DigitPanel->Top(), 102);
    EXPECT_EQ(f.nb_CDImages->Top(), 110);
    EXPECT_EQ(f.PlayerPanel->Top(), 152);
    EXPECT_TRUE(f.DiskName->Visible());
    EXPECT_TRUE(f.BtnTrackPanel->Visible());
    EXPECT_EQ(f.Width(), 544);
}

TEST_F(MainWindow, DoorPagesStepOncePerTick)
{
    const struct {
        const char* Name;
        int StartPage;
        std::vector<std::string> Commands; // per tick: "close", "eject" or ""
        std::vector<int> Pages;            // the page at the end of each tick
    } rows[] = {
        {"closing", 0, {"close", "", "", ""}, {1, 2, 3, 3}},
        {"eject while open", 0, {"eject", "", "", ""}, {2, 1, 0, 0}},
        {"eject while closing", 0, {"close", "eject", "", "", ""}, {1, 2, 2, 1, 0}},
    };
    for (const auto& row : rows) {
        Tf_MainForm& f = Create();
        f.nb_CDImages->SetPageIndex(row.StartPage);
        for (size_t i = 0; i < row.Commands.size(); ++i) {
            if (row.Commands[i] == "close")
                f.ImageOpenClick(f.ImageOpen);
            else if (row.Commands[i] == "eject")
                f.EjectBtnClick(f.EjectBtn);
            f.DoorStep();
            EXPECT_EQ(f.nb_CDImages->PageIndex(), row.Pages[i]) << row.Name << ", tick " << i + 1;
        }
        EXPECT_EQ(f.DoorFlags, 0) << row.Name;
        EXPECT_EQ(PlayerState, psStopped) << row.Name;
        Form.reset();
    }
}

TEST_F(MainWindow, DoorPicturesDifferPageByPage)
{
    std::vector<QImage> pages;
    for (int p = dpOpen; p <= dpInUse; ++p) {
        pages.push_back(DoorPicture(TDoorPage(p)));
        EXPECT_EQ(pages.back().size(), QSize(209, 37));
        for (size_t q = 0; q + 1 < pages.size(); ++q)
            EXPECT_NE(pages[q], pages.back()) << "pages " << q << " and " << p;
    }
    // Only the lamp tells "in use" from "closed".
    int differing = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 209; ++x)
            if (pages[dpClosed].pixel(x, y) != pages[dpInUse].pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 6 * 3);
    EXPECT_EQ(DriveFramePicture().size(), QSize(216, 48));
    EXPECT_EQ(DiscPicture(32).size(), QSize(32, 32));
    EXPECT_EQ(DiscPicture(24).size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(DiscPicture(32).pixel(0, 0)), 0);
}

TEST_F(MainWindow, ClosingWhileBufferingStopsBeforeSaving)
{
    Tf_MainForm& f = Create();
    Press(f.PlayBtn);
    ASSERT_EQ(PlayerState, psBuffering);
    f.Close();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_TRUE(QFile::exists(ConfigFile()));
    EXPECT_TRUE(EndReadingThread(5000));
}

TEST_F(MainWindow, ExitFromTheMenuWhilePlayingStopsTheOutput)
{
    Tf_MainForm& f = Create();
    f.show();
    PlayUntilPlaying();
    f.m_Exit->Click();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.DigitPanel->Number(), "****0101");
}

TEST_F(MainWindow, EveryWayToCloseRunsTheCloseSteps)
{
    const std::vector<std::function<void(Tf_MainForm&)>> ways = {
        [](Tf_MainForm& f) { f.m_ExitClick(f.m_Exit->Action()); },
        [](Tf_MainForm& f) { f.SpeedButton2Click(f.SpeedButton2); },
        [](Tf_MainForm& f) { f.SystemImageDblClick(f.SystemImage); },
        [](Tf_MainForm& f) { QTest::keyClick(&f, Qt::Key_F4, Qt::AltModifier); },
        [](Tf_MainForm& f) {
            // Alt+F4 while a key of the window has the keyboard, as after a click on it.
            f.PlayBtn->setFocus();
            QTest::keyClick(f.PlayBtn, Qt::Key_F4, Qt::AltModifier);
        },
        [](Tf_MainForm& f) { DoubleClickTheDiscPicture(f, QPoint(5, 5)); },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        Tf_MainForm& f = Create();
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        f.setFocus();
        f.DownArrowClick(f.DownArrow); // device 1, to be stored
        QFile::remove(ConfigFile());
        ways[i](f);
        EXPECT_FALSE(f.isVisible()) << "way " << i;
        EXPECT_TRUE(QFile::exists(ConfigFile())) << "way " << i;
        Form.reset();
    }
}

TEST_F(MainWindow, SecondClickOutsideTheDiscPictureOnlyClosesTheMenu)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    DoubleClickTheDiscPicture(f, QPoint(60, 5)); // the second press lands on the caption
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.SystemMenu->Menu()->isVisible());
}

TEST_F(MainWindow, ExitWhileHiddenRunsTheSameCloseSteps)
{
    Tf_MainForm& f = Create();
    f.show();
    PlayUntilPlaying();
    f.Hide();
    f.m_Exit->Click();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_TRUE(QFile::exists(ConfigFile()));
}

TEST_F(MainWindow, CaptionGlyphsShowTheFaceWhereTheyAreSilver)
{
    Tf_MainForm& f = Create();
    const QImage face = f.SpeedButton2->Snapshot();
    ASSERT_EQ(face.size(), QSize(22, 22));
    // The cross's glyph sits centred: its black strokes show, its silver
    // ground is the button face, and the raised edge is white at the top left.
    EXPECT_EQ(QRgbToColor(face.pixel(0, 0)), clWhite);
    EXPECT_EQ(QRgbToColor(face.pixel(6 + 1, 6 + 1)), clBlack);
    EXPECT_EQ(QRgbToColor(face.pixel(6 + 0, 6 + 0)), clSilver);
    EXPECT_EQ(QRgbToColor(face.pixel(6 + 5, 6 + 1)), clSilver);
    EXPECT_EQ(f.SpeedButton2->Glyph(), GlyphCross().convertToFormat(QImage::Format_RGB32));
}

// In Russian the window's texts are the Russian ones (the original texts
// where there are such), the key names and the standard buttons Qt's own; a
// language without a translation stays English, also for Qt's texts.
TEST_F(MainWindow, TheTextsFollowTheLanguage)
{
    {
        const auto Russian = InstallTranslations(QLocale(QStringLiteral("ru_RU")), QStringLiteral("tonvik"));
        ASSERT_EQ(Russian.size(), 2u) << "the program's and Qt's translations";
        Tf_MainForm& f = Create();
        const struct {
            QString Text;
            const char* Russian;
        } Rows[] = {
            {f.PlayBtn->Hint(), "Воспроизведение (X, Пробел)"},
            {f.ForwBtn->Hint(), "Вперед (Вправо)"},
            {f.UpArrow->Hint(), "Предыдущий CD-Rom (Вверх)"},
            {f.Repeat2Label->Hint(), "Воспроизведение Нескольких Дисков (M)"},
            {f.DiskName->Hint(), "Название Диска / Задание песен"},
            {f.m_AlwaysOnTop->Caption(), "&Поверх остальных"},
            {f.m_Exit->Caption(), "Выход                   Alt+F4"},
            {QCoreApplication::translate("Messages", "Error accessing the settings. The configuration cannot be saved."),
             "Ошибка при работе с реестром. Конфигурация не может быть сохранена."},
            {QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена"},
        };
        for (const auto& Row : Rows)
            EXPECT_EQ(Row.Text.toStdString(), Row.Russian);
        // The settings dialog names the modes in the language too.
        f.m_SetupClick(&f);
        ASSERT_EQ(Dialogs.SetupShown.size(), 1u);
        EXPECT_EQ(Dialogs.SetupShown[0].TimeModes[0], "Прошло Времени (Трек)");
        EXPECT_EQ(Dialogs.SetupShown[0].Switches[1].Name, "Режим ознакомления");
        // What the panel paints stays as drawn.
        EXPECT_EQ(f.Repeat2Label->Caption(), QStringLiteral("Repeat M"));
        EXPECT_EQ(f.MyBtnNew12->Caption(), QStringLiteral("Mixer"));
        Form.reset();
    }
    const auto German = InstallTranslations(QLocale(QStringLiteral("de_DE")), QStringLiteral("tonvik"));
    EXPECT_TRUE(German.empty());
    Tf_MainForm& f = Create();
    EXPECT_EQ(f.PlayBtn->Hint(), QStringLiteral("Play (X, Space)"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(MainWindow, PopupMenuOpensBelowTheDiscPicture)
{
    Tf_MainForm& f = Create();
    f.SystemImageClick(f.SystemImage);
    const QPoint at = f.ScreenPosition();
    EXPECT_EQ(f.SystemMenu->LastPopupPoint(), QPoint(at.x() + f.SystemImage->Left(),
                                                     at.y() + f.SystemImage->Top() + f.SystemImage->Height()));
    f.SystemMenu->Menu()->close();
    const struct {
        TMenuItem* Item;
        const char* Caption;
        bool Enabled, Visible;
    } rows[] = {
        {f.m_Minimize, "&Minimize", true, true},
        {f.m_Restore, "&Restore", false, true},
        {f.N1, "-", true, true},
        {f.m_AlwaysOnTop, "Always on &Top", true, true},
        {f.N2, "-", true, true},
        {f.m_Mixer, "External &Mixer", true, true},
        {f.m_Setup, "&Setup", true, true},
        {f.N4, "-", true, true},
        {f.ShowCurrentTrack1, "Show Current Track", true, true},
        {f.ShowLastCommand1, "Show Last Command", true, true},
        {f.ShowCDStatus1, "Show CD Status", true, true},
        {f.ShowDiskID1, "Copy Disk ID", true, true},
        {f.ChooseRelease1, "C&hoose Release…", false, true},
        {f.LookUpAgain1, "Look Up Titles A&gain", false, true},
        {f.AddDisc1, "Add This Disc to M&usicBrainz…", false, true},
        {f.ShowLastError1, "Show Last Error", true, true},
        {f.N5, "-", true, true},
        {f.DebugMode1, "&Debug Mode", true, true},
        {f.N3, "-", true, true},
        {f.m_Exit, "Exit                    Alt+F4", true, true},
    };
    ASSERT_EQ(f.SystemMenu->Count(), int(std::size(rows)));
    for (int i = 0; i < f.SystemMenu->Count(); ++i) {
        const auto& row = rows[i];
        const QString caption = QString::fromUtf8(row.Caption);
        EXPECT_EQ(f.SystemMenu->Items(i), row.Item) << i;
        EXPECT_EQ(row.Item->Caption(), caption) << i;
        EXPECT_EQ(row.Item->Enabled(), row.Enabled) << i;
        EXPECT_EQ(row.Item->Action()->isVisible(), row.Visible) << i;
        EXPECT_FALSE(row.Item->Checked()) << i;
        // What the menu draws: a separator is a bare line, without the "-".
        EXPECT_EQ(row.Item->Action()->isSeparator(), caption == "-") << i;
        EXPECT_EQ(row.Item->Action()->text(), caption == "-" ? QString() : caption) << i;
    }
    EXPECT_EQ(f.RxTrayIcon1->PopupMenu(), f.SystemMenu.get());
    // The program's name leads the hint (the track heard follows it).
    EXPECT_TRUE(f.RxTrayIcon1->Hint().startsWith(QStringLiteral("Tonvik")));
}

TEST_F(MainWindow, CaptionColourFollowsActivation)
{
    Tf_MainForm& f = Create();
    f.FormDeactivate(&f);
    EXPECT_EQ(f.CaptionPanel->Color(), clGray);
    f.FormActivate(&f);
    EXPECT_EQ(f.CaptionPanel->Color(), clNavy);
}

TEST_F(MainWindow, HideWithoutATrayMinimisesAndKeepsTheTaskbarButton)
{
    Tf_MainForm& f = Create();
    if (f.RxTrayIcon1->Shown())
        GTEST_SKIP() << "this desktop has a tray";
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.SpeedButton1Click(f.SpeedButton1);
    EXPECT_TRUE(f.ShowInTaskbar());
    EXPECT_TRUE(f.isMinimized() || f.isVisible());
    f.RxTrayIcon1DblClick(nullptr);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(MainWindow, TrayIconClickOrDoubleClickShowsTheHiddenWindowInItsPlace)
{
    const struct {
        QSystemTrayIcon::ActivationReason Reason;
        const char* Name;
        bool Shows;
    } rows[]{
        {QSystemTrayIcon::Trigger, "click", true},
        {QSystemTrayIcon::DoubleClick, "double click", true},
        {QSystemTrayIcon::Context, "context menu", false},
        {QSystemTrayIcon::MiddleClick, "middle click", false},
    };
    for (const auto& row : rows) {
        Tf_MainForm& f = Create();
        f.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f)) << row.Name;
        const QPoint at = f.ScreenPosition();
        f.Hide();
        // As the desktop's tray reports it, through Qt's signal.
        emit f.RxTrayIcon1->Icon()->activated(row.Reason);
        EXPECT_EQ(f.isVisible(), row.Shows) << row.Name;
        if (row.Shows) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f)) << row.Name;
            EXPECT_EQ(f.ScreenPosition(), at) << row.Name;
        }
        Form.reset();
    }
}

TEST_F(MainWindow, AWindowTheWindowManagerMovedStaysThroughViewSwitchesAndHiding)
{
    Tf_MainForm& f = Create();
    if (!Application::CanPlaceWindows())
        GTEST_SKIP() << "the compositor places the windows";
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Moved by the window manager (Alt+drag, the keyboard), not by the program.
    f.windowHandle()->setPosition(150, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QPoint(f.Left(), f.Top()) == QPoint(150, 150); }, 20000));
    f.CaptionLabelDblClick(f.CaptionLabel);
    EXPECT_EQ(f.Height(), 113);
    EXPECT_EQ(f.ScreenPosition(), QPoint(150, 150));
    f.CaptionLabelDblClick(f.CaptionLabel);
    EXPECT_EQ(f.Height(), 212);
    EXPECT_EQ(f.ScreenPosition(), QPoint(150, 150));
    f.Hide();
    f.RxTrayIcon1DblClick(f.RxTrayIcon1->Icon());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.ScreenPosition(), QPoint(150, 150));
    f.CaptionLabelDblClick(f.CaptionLabel);
    EXPECT_EQ(f.ScreenPosition(), QPoint(150, 150));
}

TEST_F(MainWindow, TheWindowOpensWhollyOnASmallScreen)
{
    Tf_MainForm& f = Create();
    if (!Application::CanPlaceWindows())
        GTEST_SKIP() << "the compositor places the windows";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QRect window(f.ScreenPosition(), f.size());
    EXPECT_TRUE(area.contains(window)) << "a " << area.width() << " x " << area.height() << " screen";
    // Where it fits, the stored place (340, 442); else just inside the edge.
    EXPECT_EQ(window.x(), std::min(340, area.right() + 1 - window.width()));
    EXPECT_EQ(window.y(), std::min(442, area.bottom() + 1 - window.height()));
}

TEST_F(MainWindow, CaptionDragMovesTheWindowByTheCursorOffset)
{
    Tf_MainForm& f = Create();
    if (!Application::CanPlaceWindows())
        GTEST_SKIP() << "the compositor places the windows";
    f.SetBounds(100, 100, f.Width(), f.Height());
    QCursor::setPos(150, 110);
    if (QCursor::pos() != QPoint(150, 110))
        GTEST_SKIP() << "this platform has no pointer to place";
    f.CaptionLabelMouseDown(f.CaptionLabel, mbLeft, 0, 50, 10);
    QCursor::setPos(170, 140);
    f.CaptionLabelMouseMove(f.CaptionLabel, 0, 70, 40);
    EXPECT_EQ(f.ScreenPosition(), QPoint(120, 130));
    f.CaptionLabelMouseUp(f.CaptionLabel, mbRight, 0, 70, 40); // ignored
    EXPECT_TRUE(f.CaptionDragging);
    QCursor::setPos(160, 105);
    f.CaptionLabelMouseUp(f.CaptionLabel, mbLeft, 0, 60, 5);
    EXPECT_EQ(f.ScreenPosition(), QPoint(110, 95));
    EXPECT_FALSE(f.CaptionDragging);
    // The right button starts no drag.
    f.CaptionLabelMouseDown(f.CaptionLabel, mbRight, 0, 50, 10);
    EXPECT_FALSE(f.CaptionDragging);
}

TEST_F(MainWindow, NoCdRomDriveShowsTheBoxAndEnds)
{
    const std::string saved = getenv("TONVIK_VIRTUAL_DRIVES");
    setenv("TONVIK_VIRTUAL_DRIVES", "", 1);
    bool iconWhileOpen = true;
    Dialogs.WhileOpen = [&] { iconWhileOpen = f_MainForm && f_MainForm->RxTrayIcon1->Active(); };
    Tf_MainForm& f = Create();
    setenv("TONVIK_VIRTUAL_DRIVES", saved.c_str(), 1);
    EXPECT_FALSE(f.Created());
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "Can't find any CD-ROM drive in this system. Exiting!");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(Dialogs.EndRequests, 1);
    EXPECT_FALSE(QFile::exists(ConfigFile())); // nothing read or written
    // No tray icon, neither while the box is open nor after it.
    EXPECT_FALSE(iconWhileOpen);
    EXPECT_FALSE(f.RxTrayIcon1->Active());
}

TEST(DriveLetters, StandForTheDrivesFromCOn)
{
    setenv("TONVIK_REAL_DRIVES", "0", 1);
    const char* saved = getenv("TONVIK_VIRTUAL_DRIVES");
    const std::string keep = saved ? saved : "";
    // An image that is not there yet is an empty drive; a folder or a missing
    // file of no image type is no drive.
    setenv("TONVIK_VIRTUAL_DRIVES", "/proc/self/status:/tmp:/nonexistent.iso:/proc/self/status?seed=3", 1);
    EXPECT_EQ(FindCdDriveLetters(), "CD");
    setenv("TONVIK_VIRTUAL_DRIVES", "/proc/self/status:/nonexistent.cue", 1);
    EXPECT_EQ(FindCdDriveLetters(), "CD");
    EXPECT_EQ(GetDriveTypeA("A:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeA("B:\\"), DRIVE_NO_ROOT_DIR);
    setenv("TONVIK_VIRTUAL_DRIVES", keep.c_str(), 1);
}


// The system menu and the caption keys

// The whole text of a file, empty when it is missing.
std::string FileText(const std::filesystem::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& Text, const std::string& Part)
{
    return Text.find(Part) != std::string::npos;
}

// Runs Step, which asks for a look-up of the selected drive's disc, and waits
// until the look-up has told what it found: the drive is then left alone.
bool AndLookedUp(const std::function<void()>& Step)
{
    const uint64_t before = KnownDisc().Generation;
    Step();
    return QTest::qWaitFor([&] { return KnownDisc().Generation > before; }, 20000);
}

TEST_F(MainWindow, MinimiseAndRestoreFromTheMenuWhichKnowsWhenRestoringHelps)
{
    Tf_MainForm& f = Create();
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_FALSE(f.m_Restore->Enabled());
    f.m_Minimize->Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.isMinimized(); }, 20000));
    EXPECT_TRUE(f.m_Restore->Enabled());
    f.m_Restore->Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isMinimized() && f.isVisible(); }, 20000));
    EXPECT_FALSE(f.m_Restore->Enabled());
    // Hidden to the tray counts as well.
    f.Hide();
    EXPECT_TRUE(f.m_Restore->Enabled());
    f.m_Restore->Click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.m_Restore->Enabled());
}

TEST_F(MainWindow, StayOnTopIsTickedStoredAndRestored)
{
    for (bool on : {true, false}) {
        {
            Tf_MainForm& f = Create();
            f.Show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
            EXPECT_EQ(f.m_AlwaysOnTop->Checked(), !on);
            f.m_AlwaysOnTop->Click();
            EXPECT_EQ(f.m_AlwaysOnTop->Checked(), on);
            EXPECT_EQ(bool(f.windowFlags() & Qt::WindowStaysOnTopHint), on);
            // Changing what the window manager is asked leaves the window shown.
            EXPECT_TRUE(f.isVisible());
            f.Close();
            Form.reset();
        }
        QSettings stored(ConfigFile(), QSettings::IniFormat);
        EXPECT_EQ(stored.value("Digital/AlwaysOnTop").toInt(), on ? 1 : 0);
        EXPECT_EQ(stored.value("Digital/DefaultSCSIId").toInt(), 0);
        Tf_MainForm& again = Create();
        EXPECT_EQ(again.m_AlwaysOnTop->Checked(), on);
        EXPECT_EQ(bool(again.windowFlags() & Qt::WindowStaysOnTopHint), on);
        Form.reset();
    }
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(MainWindow, CopyDiskIdPutsTheDiscsIdOnTheClipboardWhetherStoppedOrPlaying)
{
    TDiscToc toc;
    {
        std::lock_guard<std::mutex> drive(DriveCommandLock);
        ASSERT_TRUE(ReadDiscToc(toc, CdDeviceList[0].Host, CdDeviceList[0].Target, CdDeviceList[0].Lun));
    }
    const std::string id = MusicBrainzDiscId(toc);
    ASSERT_EQ(id.size(), 28u);

    Tf_MainForm& f = Create();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f.ShowDiskID1->Click();
    ASSERT_TRUE(WaitBoxes(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), id);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The disc ID " + id + " is on the clipboard.");

    // The window never waits for the drive: while something else holds it,
    // the click returns at once, and the box comes once the drive answered.
    {
        std::lock_guard<std::mutex> drive(DriveCommandLock);
        f.ShowDiskID1->Click();
        f.ShowCDStatus1->Click();
        EXPECT_EQ(Dialogs.Boxes.size(), 1u);
    }
    ASSERT_TRUE(WaitBoxes(3));
    EXPECT_EQ(Dialogs.Boxes[1].Text, "The disc ID " + id + " is on the clipboard.");
    EXPECT_EQ(Dialogs.Boxes[2].Title, "Show CD Status");
    Dialogs.Boxes.resize(1);

    // While playing, the reader holds the drive; the menu takes the table it read.
    PlayUntilPlaying();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f.ShowDiskID1->Click();
    ASSERT_TRUE(WaitBoxes(2));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), id);
    EXPECT_EQ(Dialogs.Boxes.size(), 2u);
}

TEST_F(MainWindow, CopyDiskIdWithoutADiscSaysSoAndLeavesTheClipboard)
{
    ASSERT_TRUE(AndLookedUp([&] { Create(); }));
    Tf_MainForm& f = *Form;
    const std::filesystem::path cue = Cue, away = Cue + ".away";
    std::filesystem::rename(cue, away); // the disc is taken out of every drive
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f.ShowDiskID1->Click();
    ASSERT_TRUE(WaitBoxes(1));
    f.ShowLastError1->Click();
    std::filesystem::rename(away, cue);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "There is no disc in the CD-ROM drive.");
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
    EXPECT_EQ(Dialogs.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Contains(Dialogs.Boxes[1].Text, "Last sense: 2/3A/00 (not ready)")) << Dialogs.Boxes[1].Text;
}

TEST_F(MainWindow, StatusLastCommandAndLastErrorBoxesDescribeTheDrive)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(AndLookedUp([&] { f.DownArrowClick(f.DownArrow); }));
    const TCdDevice d = CdDeviceList[1];
    const std::string address =
        std::to_string(d.Host) + ":" + std::to_string(d.Target) + ":" + std::to_string(d.Lun);
    TDiscToc toc;
    {
        std::lock_guard<std::mutex> drive(DriveCommandLock);
        ASSERT_TRUE(ReadDiscToc(toc, d.Host, d.Target, d.Lun));
    }
    f.ShowCDStatus1->Click();
    ASSERT_TRUE(WaitBoxes(1));
    f.ShowLastCommand1->Click();
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    const std::string status = Dialogs.Boxes[0].Text;
    EXPECT_TRUE(Contains(status, "Drive 1: " + CdDeviceNames[d.Host * 256 + d.Target * 16 + d.Lun] + " at " + address))
        << status;
    EXPECT_TRUE(Contains(status, "Disc: present, " + std::to_string(toc.Tracks.size()) + " tracks, " +
                                     FormatDiscTime(toc.LeadOut - toc.Tracks[0].Start)))
        << status;
    EXPECT_TRUE(Contains(status, "SINC: ")) << status;
    EXPECT_TRUE(Contains(status, "Output: ")) << status;
    EXPECT_TRUE(Contains(status, ", closed")) << status;
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Show CD Status");
    EXPECT_EQ(Dialogs.Boxes[1].Text, "Last command: " + address + " READ TOC (43h) format=0, 804 bytes: ok");

    // A read the drive refuses: past the disc's end. The boxes only look.
    {
        std::lock_guard<std::mutex> drive(DriveCommandLock);
        ReadCdSectors(SectorBuffer, toc.LeadOut + 100, 1, d.Host, d.Target, d.Lun, rmReadCd);
        f.ShowLastCommand1->Click();
        f.ShowLastError1->Click();
    }
    ASSERT_EQ(Dialogs.Boxes.size(), 4u);
    EXPECT_TRUE(Contains(Dialogs.Boxes[2].Text, address + " READ CD (BEh) lba=" + std::to_string(toc.LeadOut + 100) +
                                                    " count=1, 2352 bytes: failed, status 4, sense 5/"))
        << Dialogs.Boxes[2].Text;
    EXPECT_EQ(Dialogs.Boxes[3].Text, "Last error: 4 (the drive refused the command)\nLast sense: 5/21/00 (illegal request)");
}

TEST_F(MainWindow, DebugModeLogsEveryCommandWhileOnAndNothingWhileOff)
{
    const std::filesystem::path state = ConfigDir / "state";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::filesystem::path log = state / "tonvik" / "scsi-commands.log";
    Tf_MainForm& f = Create();
    f.DebugMode1->Click();
    EXPECT_TRUE(f.DebugMode1->Checked());
    f.ShowCDStatus1->Click();
    ASSERT_TRUE(WaitBoxes(1));
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_TRUE(Contains(Dialogs.Boxes[0].Text, "Debug log: " + log.string() + " (on)")) << Dialogs.Boxes[0].Text;
    EXPECT_TRUE(Contains(FileText(log), "READ TOC (43h) format=0, 804 bytes: ok")) << FileText(log);

    // The reader's commands come from its own thread.
    PlayUntilPlaying();
    EXPECT_TRUE(Contains(FileText(log), "READ CD (BEh) lba=0 count=27, 63504 bytes: ok")) << FileText(log);
    Press(f.StopBtn);
    ASSERT_TRUE(ReadingThread->WaitForEnd(5000));

    f.DebugMode1->Click();
    EXPECT_FALSE(f.DebugMode1->Checked());
    const std::string before = FileText(log);
    f.ShowCDStatus1->Click();
    f.ShowDiskID1->Click();
    ASSERT_TRUE(WaitBoxes(3));
    EXPECT_EQ(FileText(log), before);
    EXPECT_TRUE(Contains(Dialogs.Boxes[1].Text, "Debug log: " + log.string() + " (off)")) << Dialogs.Boxes[1].Text;
    unsetenv("XDG_STATE_HOME");
}

TEST_F(MainWindow, MixerStartsTheFirstMixerFoundOnThePath)
{
    const std::filesystem::path bin = ConfigDir / "bin", empty = ConfigDir / "empty";
    std::filesystem::create_directories(empty);
    const QByteArray savedPath = qgetenv("PATH");
    const std::filesystem::path ran = ConfigDir / "ran.txt";
    const struct {
        std::vector<const char*> Present;
        const char* Expected; // what the mixer found was started with; null: none
    } rows[] = {
        {{"systemsettings", "gnome-control-center", "pwvucontrol", "pavucontrol"}, "pavucontrol"},
        {{"systemsettings", "gnome-control-center", "pwvucontrol"}, "pwvucontrol"},
        {{"systemsettings", "gnome-control-center"}, "gnome-control-center sound"},
        {{"systemsettings"}, "systemsettings kcm_pulseaudio"},
        {{}, nullptr},
    };
    Tf_MainForm& f = Create();
    int row = 0;
    for (const auto& r : rows) {
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        std::filesystem::remove(ran);
        for (const char* name : r.Present) {
            const std::filesystem::path script = bin / name;
            // Only the shell's own commands: PATH holds nothing else.
            std::ofstream(script) << "#!/bin/sh\necho \"${0##*/}\" \"$@\" > \"" << ran.string() << ".tmp\"\n/bin/mv \""
                                  << ran.string() << ".tmp\" \"" << ran.string() << "\"\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(empty.string() + ":" + bin.string()));
        Dialogs.Boxes.clear();
        // The caption key and the menu entry do the same.
        if (row++ % 2 == 0)
            QTest::mouseClick(f.MyBtnNew12, Qt::LeftButton, {}, QPoint(10, 10));
        else
            f.m_Mixer->Click();
        qputenv("PATH", savedPath);
        if (r.Expected) {
            EXPECT_TRUE(Dialogs.Boxes.empty()) << r.Expected;
            ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ran); }, 20000)) << r.Expected;
            EXPECT_EQ(FileText(ran), std::string(r.Expected) + "\n");
        } else {
            ASSERT_EQ(Dialogs.Boxes.size(), 1u);
            EXPECT_TRUE(Contains(Dialogs.Boxes[0].Text, "Install pavucontrol")) << Dialogs.Boxes[0].Text;
            EXPECT_EQ(Dialogs.Boxes[0].Title, "Error!");
        }
    }
}

TEST_F(MainWindow, SetupChoosesTheDriveAndTheReadingSpeedWhichAreStored)
{
    {
        Tf_MainForm& f = Create();
        QTest::mouseClick(f.MyBtnNew13, Qt::LeftButton, {}, QPoint(10, 10)); // cancelled
        ASSERT_EQ(Dialogs.SetupShown.size(), 1u);
        const TSetupChoices shown = Dialogs.SetupShown[0];
        ASSERT_EQ(shown.Devices.size(), 3u);
        const TCdDevice d = CdDeviceList[2];
        EXPECT_EQ(shown.Devices[2], "2: " + std::to_string(d.Host) + ":" + std::to_string(d.Target) + ":" +
                                        std::to_string(d.Lun) + " " + CdDeviceNames[d.Host * 256 + d.Target * 16 + d.Lun]);
        EXPECT_EQ(shown.Device, 0);
        EXPECT_TRUE(shown.FastestSpeed); // what the tests' reader uses
        EXPECT_EQ(CurrentDevice, 0);

        // The time mode and the play modes, as the labels show them.
        EXPECT_EQ(shown.TimeModes, (std::vector<std::string>{"T Time", "T Left", "D Time", "D Left"}));
        EXPECT_EQ(shown.TimeMode, tmDiscTime);
        using TSwitch = TSetupChoices::TSwitch;
        EXPECT_EQ(shown.Switches, (std::vector<TSwitch>{
                                      {"Repeat M", false}, {"Introscan", false}, {"Repeat", false},
                                      {"Shuffle", false}, {"Program", false}}));

        TSetupChoices answer = shown;
        answer.Device = 2;
        answer.FastestSpeed = false;
        answer.TimeMode = tmTrackLeft;
        answer.Switches[0].On = answer.Switches[2].On = true;
        Dialogs.SetupAnswer = answer;
        f.m_Setup->Click();
        EXPECT_EQ(f.Player->TimeMode(), tmTrackLeft);
        EXPECT_EQ(f.TLeftLabel->Font.Color, clLime);
        EXPECT_EQ(f.Player->Modes(), (TPlayModes{.Repeat = true, .RepeatM = true}));
        EXPECT_EQ(f.Repeat2Label->Font.Color, clLime);
        EXPECT_EQ(f.RepeatLabel->Font.Color, clLime);
        EXPECT_EQ(CurrentDevice, 2);
        EXPECT_EQ(f.DiskChar->Character(), '2');
        EXPECT_EQ(f.DownArrow->Variant(), 2);
        EXPECT_EQ(QuietReadSpeed, 706);
        f.Close();
        Form.reset();
    }
    QuietReadSpeed = MaxReadSpeed;
    QSettings stored(ConfigFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("Digital/ReadSpeed").toInt(), 706);
    EXPECT_EQ(stored.value("Digital/DefaultSCSIId").toInt(), 2);
    EXPECT_EQ(stored.value("Digital/RepeatM").toInt(), 1);
    {
        Tf_MainForm& again = Create();
        EXPECT_EQ(QuietReadSpeed, 706);
        EXPECT_EQ(again.Player->TimeMode(), tmTrackLeft);
        EXPECT_EQ(again.Player->Modes(), (TPlayModes{.Repeat = true, .RepeatM = true}));
        EXPECT_EQ(CurrentDevice, 2);
        // While playing, the drive stays and the new speed waits for the next playback.
        TSetupChoices answer;
        answer.Devices = Dialogs.SetupShown[0].Devices;
        answer.Device = 0;
        answer.FastestSpeed = true;
        answer.TimeMode = tmTrackLeft;
        Dialogs.SetupAnswer = answer;
        PlayUntilPlaying();
        again.m_Setup->Click();
        EXPECT_EQ(Beeps, 1);
        EXPECT_EQ(CurrentDevice, 2);
        EXPECT_EQ(QuietReadSpeed, 706);
        Press(again.StopBtn);
        ASSERT_TRUE(ReadingThread->WaitForEnd(5000));
        Press(again.PlayBtn);
        EXPECT_EQ(QuietReadSpeed, MaxReadSpeed);
    }
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST(SetupDialog, ShowsTheChoicesAndGivesBackWhatIsChosen)
{
    TSetupChoices choices;
    choices.Devices = {"0: 0:0:0 A", "1: 0:1:0 B"};
    choices.Device = 1;
    choices.TimeModes = {"T Time", "T Left", "D Time", "D Left"};
    choices.TimeMode = 2;
    choices.Switches = {{"Repeat M", false}, {"Repeat", true}};
    choices.LookUpTitles = true;
    TSetupDialog dialog(choices);
    EXPECT_TRUE(dialog.LookUpTitlesBox->isChecked());
    dialog.LookUpTitlesBox->setChecked(false);
    EXPECT_EQ(dialog.TimeModeBox->currentIndex(), 2);
    ASSERT_EQ(dialog.SwitchBoxes.size(), 2u);
    EXPECT_EQ(dialog.SwitchBoxes[1]->text(), QStringLiteral("Repeat"));
    EXPECT_FALSE(dialog.SwitchBoxes[0]->isChecked());
    EXPECT_TRUE(dialog.SwitchBoxes[1]->isChecked());
    dialog.TimeModeBox->setCurrentIndex(0);
    dialog.SwitchBoxes[0]->setChecked(true);
    dialog.SwitchBoxes[1]->setChecked(false);
    ASSERT_EQ(dialog.DeviceBox->count(), 2);
    EXPECT_EQ(dialog.DeviceBox->itemText(1), QStringLiteral("1: 0:1:0 B"));
    EXPECT_EQ(dialog.DeviceBox->currentIndex(), 1);
    EXPECT_TRUE(dialog.QuietSpeed->isChecked());
    dialog.DeviceBox->setCurrentIndex(0);
    dialog.FastestSpeed->setChecked(true);
    const TSetupChoices chosen = dialog.Choices();
    EXPECT_EQ(chosen.Device, 0);
    EXPECT_TRUE(chosen.FastestSpeed);
    EXPECT_EQ(chosen.Devices, choices.Devices);
    EXPECT_EQ(chosen.TimeMode, 0);
    EXPECT_EQ(chosen.Switches, (std::vector<TSetupChoices::TSwitch>{{"Repeat M", true}, {"Repeat", false}}));
    EXPECT_FALSE(chosen.LookUpTitles);
}

// The panel on a disc of three tracks of 4 s each (sectors 0, 300 and 600;
// the music ends at 900): the Song and Total digits, the track keys, the
// time modes and the keypad.
class FrontPanel : public MainWindow {
protected:
    static void SetUpTestSuite() { SetUpDrives(true); }

    static constexpr long TrackTwo = 300L * CdSectorSize;
    static constexpr long TrackThree = 600L * CdSectorSize;

    template <class TKey>
    static void Click(TKey* Key)
    {
        QTest::mouseClick(Key, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // One second played: the reader has filled the ring, the device plays a
    // second, and the once-a-second step follows.
    void PlayASecond()
    {
        ASSERT_TRUE(WaitReaderDone());
        Device->AdvanceBytes(BytesPerSecond);
        Pump();
        Second();
    }
    // Plays on until the player goes to another place by itself (the next
    // track of the play modes), then until that place plays; returns how much
    // was played before it.
    size_t PlayUntilTheNextTrack()
    {
        const unsigned Jumps = Form->Player->PlaceChanges();
        for (int i = 0; i < 10 && Form->Player->PlaceChanges() == Jumps && PlayerState == psPlaying; ++i)
            PlayASecond();
        EXPECT_NE(Form->Player->PlaceChanges(), Jumps) << "the player did not go on by itself";
        const size_t AtJump = Device->Captured().size();
        if (PlayerState == psBuffering) {
            EXPECT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
            Second();
        }
        EXPECT_EQ(PlayerState, psPlaying);
        return AtJump;
    }
    // Whether the sound played since Before bytes is the disc's from byte At.
    ::testing::AssertionResult PlayedFrom(size_t Before, long At, size_t Bytes = BytesPerSecond) const
    {
        const std::vector<uint8_t> Played = Device->Captured();
        if (Played.size() < Before + Bytes)
            return ::testing::AssertionFailure() << "only " << Played.size() - Before << " bytes played";
        const auto Start = Played.begin() + long(Before);
        if (std::equal(Start, Start + long(Bytes), Image.begin() + At))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "played from byte " << (std::search(Image.begin(), Image.end(), Start, Start + 4096) - Image.begin());
    }
};

TEST_F(FrontPanel, StoppedTheTrackKeysChooseWherePlayStartsAndSongFollowsTheTrackHeard)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    const struct {
        TMyButton* Key;
        const char* Number;
    } Rows[] = {{f.NextBtn, "****0203"}, {f.NextBtn, "****0303"}, {f.NextBtn, "****0303"},
                {f.PrevBtn, "****0203"}, {f.ForwBtn, "****0303"}, {f.BackBtn, "****0203"}};
    for (const auto& Row : Rows) {
        Press(Row.Key);
        EXPECT_EQ(PlayerState, psStopped);
        EXPECT_EQ(f.DigitPanel->Number(), Row.Number);
    }

    // Play starts at track 2; the disc's time counts from the music's start.
    PlayUntilPlaying();
    PlayASecond();
    EXPECT_EQ(f.DigitPanel->Number(), "*0050203");
    EXPECT_TRUE(PlayedFrom(0, TrackTwo));
    // Song follows the sector heard into track 3.
    for (int i = 0; i < 3; ++i)
        PlayASecond();
    EXPECT_EQ(f.DigitPanel->Number(), "*0080303");

    // After Stop, Play starts from the first track again.
    Press(f.StopBtn);
    EXPECT_EQ(f.DigitPanel->Number(), "****0103");
}

TEST_F(FrontPanel, PlayingOrPausedTheTrackKeysPlayOnFromTheNewPlace)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    PlayASecond();
    EXPECT_EQ(f.DigitPanel->Number(), "*0010103");

    // Next: what was queued of track 1 is dropped, track 2 plays.
    size_t Before = Device->Captured().size();
    Press(f.NextBtn);
    EXPECT_EQ(PlayerState, psBuffering);
    EXPECT_EQ(WaveBlockCount, 0);
    EXPECT_EQ(f.DigitPanel->Number(), "*0040203");
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsSelected);
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    Second();
    ASSERT_EQ(PlayerState, psPlaying);
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(Before, TrackTwo));
    EXPECT_EQ(f.DigitPanel->Number(), "*0050203");

    // Paused, each press counts and the player stays paused at the new place.
    Press(f.PauseBtn);
    const struct {
        TMyButton* Key;
        const char* Number;
    } Rows[] = {{f.PrevBtn, "*0000103"}, {f.PrevBtn, "*0000103"}, {f.ForwBtn, "*0050203"},
                {f.BackBtn, "*0000103"}, {f.NextBtn, "*0040203"}, {f.NextBtn, "*0080303"}};
    for (const auto& Row : Rows) {
        Press(Row.Key);
        EXPECT_EQ(PlayerState, psPaused);
        EXPECT_EQ(f.DigitPanel->Number(), Row.Number);
    }
    Before = Device->Captured().size();
    Device->AdvanceBytes(BytesPerSecond);
    Pump();
    EXPECT_EQ(Device->Captured().size(), Before);

    // Resumed, it plays from track 3 once its sound is buffered.
    Press(f.PauseBtn);
    EXPECT_NE(PlayerState, psPaused);
    ASSERT_TRUE(WaitReaderDone());
    Second();
    EXPECT_EQ(PlayerState, psPlaying);
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(Before, TrackThree));
    EXPECT_EQ(f.DigitPanel->Number(), "*0090303");

    // Next on the last track ends the playing as Stop does.
    Press(f.NextBtn);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsNormal);
    EXPECT_EQ(WaveOutput, nullptr);
    EXPECT_EQ(f.DigitPanel->Number(), "****0103");
}

TEST_F(FrontPanel, TheTimeModeLabelsChooseTheTimeShownAndTheChoiceIsKept)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Press(f.NextBtn);
    PlayUntilPlaying();
    PlayASecond();
    // Sector 375: 1 s into track 2 (of 4 s), 5 s into the music (of 12 s).
    TLabel* Labels[4] = {f.TTimeLabel, f.TLeftLabel, f.DTimeLabel, f.DLeftLabel};
    const struct {
        int Label;
        const char* Number;
    } Rows[] = {{2, "*0050203"}, {0, "*0010203"}, {1, "*0030203"}, {3, "*0070203"}};
    for (const auto& Row : Rows) {
        if (Row.Label != 2)
            Click(Labels[Row.Label]);
        EXPECT_EQ(f.DigitPanel->Number(), Row.Number) << Row.Label;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Labels[i]->Font.Color, i == Row.Label ? clLime : clGreen) << Row.Label << " " << i;
    }
    Click(f.TLeftLabel);
    Press(f.StopBtn);
    EXPECT_EQ(f.DigitPanel->Number(), "****0103");

    // Kept beside the device, and lit again at the next start.
    f.Close();
    Form.reset();
    Tf_MainForm& g = Create();
    EXPECT_EQ(g.Player->TimeMode(), tmTrackLeft);
    EXPECT_EQ(g.TLeftLabel->Font.Color, clLime);
    EXPECT_EQ(g.DTimeLabel->Font.Color, clGreen);
    // A stored mode that names none is the default.
    g.Close();
    Form.reset();
    QSettings(ConfigFile(), QSettings::IniFormat).setValue(QStringLiteral("Digital/TimeMode"), 9);
    EXPECT_EQ(Create().Player->TimeMode(), tmDiscTime);
}

TEST_F(FrontPanel, TheKeypadGoesToTheTrackTyped)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    TMyBtnNew* const* Key = f.MyBtnNew; // 1 to 9, 0, Clear
    // No track 20 to 29: 2 goes at once.
    Click(Key[1]);
    EXPECT_EQ(f.DigitPanel->Number(), "****0203");
    EXPECT_FALSE(f.KeypadTimer->Enabled());
    // 0 may go on (to 01 .. 03): the entry shows and waits; alone it is no track.
    Click(Key[9]);
    EXPECT_EQ(f.DigitPanel->Number(), "*****003");
    EXPECT_TRUE(f.KeypadTimer->Enabled());
    f.Player->TimerFired(TPlayerTimer::Keypad);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(f.DigitPanel->Number(), "****0203");
    // 7 is no track: refused at once.
    Click(Key[6]);
    EXPECT_EQ(Beeps, 2);
    EXPECT_EQ(f.DigitPanel->Number(), "****0203");
    // Clear drops the entry.
    Click(Key[9]);
    Click(Key[10]);
    EXPECT_FALSE(f.KeypadTimer->Enabled());
    EXPECT_EQ(f.DigitPanel->Number(), "****0203");
    // 0 then 3: track 3 plays, from Stop as from anywhere.
    Click(Key[9]);
    Click(Key[2]);
    // (The output may start as soon as the prebuffer is in, and the time
    // digits with it.)
    EXPECT_NE(PlayerState, psStopped);
    EXPECT_EQ(f.PlayBtn->BtnStatus(), bsSelected);
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0303");
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    Second();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(0, TrackThree));

    // Paused, a track typed plays too.
    Press(f.PauseBtn);
    ASSERT_EQ(PlayerState, psPaused);
    size_t Before = Device->Captured().size();
    Click(Key[1]);
    EXPECT_TRUE(PlayerState == psBuffering || PlayerState == psPlaying);
    EXPECT_EQ(f.DigitPanel->Number(), "*0040203");
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    Second();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(Before, TrackTwo));

    // Playing, a track typed plays at once.
    Before = Device->Captured().size();
    Click(Key[0]);
    EXPECT_TRUE(PlayerState == psBuffering || PlayerState == psPlaying);
    EXPECT_EQ(f.DigitPanel->Number(), "*0000103");
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    Second();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(Before, 0));
    EXPECT_EQ(Beeps, 2);
}

TEST_F(FrontPanel, TheKeyboardsDigitsAndBackspaceWorkTheKeypad)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    // Whichever key has the focus.
    f.PlayBtn->setFocus();
    QTest::keyClick(f.PlayBtn, Qt::Key_3);
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0303");
    EXPECT_NE(PlayerState, psStopped);
    QTest::keyClick(f.PlayBtn, Qt::Key_0);
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "*003");
    QTest::keyClick(f.PlayBtn, Qt::Key_Backspace);
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0303");
    QTest::keyClick(f.PlayBtn, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(f.DigitPanel->Number(), "*0040203");
    EXPECT_EQ(Beeps, 0);
}

TEST_F(FrontPanel, EjectStopsAndTakesTheDiscOutUntilPressedAgain)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    Press(f.EjectBtn);
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
    // The tray is out: no disc.
    EXPECT_TRUE(WaitNumber("********")) << f.DigitPanel->Number();
    EXPECT_TRUE(f.TrayOpen);
    Press(f.PlayBtn);
    for (int i = 0; i < 3000 && PlayerState != psStopped; ++i) {
        QTest::qWait(10);
        f.ServiceTimerTimer(nullptr);
    }
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "There is no disc in the CD-ROM drive.");
    // Pressed again, the tray goes in with the disc.
    Press(f.EjectBtn);
    EXPECT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    EXPECT_FALSE(f.TrayOpen);
    PlayUntilPlaying();
    PlayASecond();
    EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

TEST_F(FrontPanel, TheModeLabelsSwitchTheirModesAndTheChoiceIsKept)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    TLabel* Labels[4] = {f.RepeatLabel, f.ShuffleLabel, f.IntroscanLabel, f.ProgramLabel};
    for (int i = 0; i < 4; ++i) {
        Click(Labels[i]);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(Labels[j]->Font.Color, i == j ? clLime : clGreen) << i << " " << j;
        EXPECT_EQ(f.Label2->Font.Color, clLime);
        Click(Labels[i]);
        EXPECT_EQ(Labels[i]->Font.Color, clGreen) << i;
    }
    EXPECT_EQ(f.Player->Modes(), TPlayModes{});
    Click(f.Repeat2Label);
    EXPECT_EQ(f.Repeat2Label->Font.Color, clLime);
    EXPECT_EQ(f.Player->Modes(), TPlayModes{.RepeatM = true});

    Click(f.RepeatLabel);
    Click(f.ProgramLabel);
    f.Close();
    Form.reset();
    EXPECT_EQ(QSettings(ConfigFile(), QSettings::IniFormat).value(QStringLiteral("Digital/Repeat")).toInt(), 1);
    Tf_MainForm& g = Create();
    EXPECT_EQ(g.Player->Modes(), (TPlayModes{.Repeat = true, .Program = true, .RepeatM = true}));
    EXPECT_EQ(g.Repeat2Label->Font.Color, clLime);
    EXPECT_EQ(g.RepeatLabel->Font.Color, clLime);
    EXPECT_EQ(g.ProgramLabel->Font.Color, clLime);
    EXPECT_EQ(g.ShuffleLabel->Font.Color, clGreen);
    EXPECT_EQ(g.IntroscanLabel->Font.Color, clGreen);
}

TEST_F(FrontPanel, RepeatPlaysOnFromTheFirstTrackAfterTheMusicsEnd)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.RepeatLabel);
    // Next on the last track goes round.
    for (const char* Number : {"****0203", "****0303", "****0103", "****0203", "****0303"}) {
        Press(f.NextBtn);
        EXPECT_EQ(f.DigitPanel->Number(), Number);
    }
    PlayUntilPlaying();
    const size_t AtJump = PlayUntilTheNextTrack();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(AtJump, 0));
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0103");
}

TEST_F(FrontPanel, ProgramPlaysTheTracksTypedInTheirOrder)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    TMyBtnNew* const* Key = f.MyBtnNew; // 1 to 9, 0, Clear
    Click(f.ProgramLabel);
    // Song is the track added, Total the programme's length.
    const struct {
        TMyBtnNew* Key;
        const char* Number;
    } Rows[] = {{Key[2], "****0301"}, {Key[0], "****0102"}, {Key[1], "****0203"}, {Key[10], "****0102"}};
    for (const auto& Row : Rows) {
        Click(Row.Key);
        EXPECT_EQ(f.DigitPanel->Number(), Row.Number);
    }
    EXPECT_EQ(f.Player->Order().Programme(), (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(PlayerState, psStopped);

    // Play plays the programme: track 3, then track 1, then the player stops.
    PlayUntilPlaying();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(0, TrackThree));
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0302");
    const size_t AtJump = PlayUntilTheNextTrack();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(AtJump, 0));
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0102");
    for (int i = 0; i < 10 && PlayerState != psStopped; ++i)
        PlayASecond();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.DigitPanel->Number(), "****0302");
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// Where the order leaves the disc's order, the reader stops at the entry's
// end: not one sample of the track that follows on the disc is played before
// the next entry, however late the jump comes (here the device plays on in
// steps of 1.5 s, so that the step over track 1's end ends half a second past
// it).
TEST_F(FrontPanel, NothingAfterAnEntrysEndIsPlayedBeforeTheNextEntry)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.ProgramLabel);
    Click(f.MyBtnNew[0]);
    Click(f.MyBtnNew[2]);
    ASSERT_EQ(f.Player->Order().Programme(), (std::vector<uint8_t>{1, 3}));
    PlayUntilPlaying();
    for (int i = 0; i < 20 && PlayerState != psStopped; ++i) {
        ASSERT_TRUE(WaitReaderDone());
        Device->AdvanceBytes(BytesPerSecond * 3 / 2);
        Pump();
        Second();
    }
    ASSERT_EQ(PlayerState, psStopped);
    // Track 1 whole, then (after the silence of the jump) track 3 whole.
    const std::vector<uint8_t> Played = Device->Captured();
    ASSERT_GE(Played.size(), size_t(TrackTwo));
    EXPECT_TRUE(std::equal(Image.begin(), Image.begin() + TrackTwo, Played.begin())) << "track 1 was not played whole";
    auto Next = std::find_if(Played.begin() + TrackTwo, Played.end(), [](uint8_t b) { return b != 0; });
    Next -= (Next - Played.begin()) % 4;
    const long Rest = long(Image.size()) - TrackThree;
    ASSERT_GE(Played.end() - Next, Rest) << "track 3 was not played whole";
    EXPECT_TRUE(std::equal(Image.begin() + TrackThree, Image.end(), Next))
        << "after track 1 the disc from byte "
        << (std::search(Image.begin(), Image.end(), Next, Next + 4096) - Image.begin()) << " was played, not track 3";
    EXPECT_TRUE(std::all_of(Next + Rest, Played.end(), [](uint8_t b) { return b == 0; }));
}

// An entry that begins where the one before it ends plays on from it
// without a jump, as the disc plays.
TEST_F(FrontPanel, AnEntryThatFollowsOnTheDiscPlaysOnWithoutAJump)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.ProgramLabel);
    Click(f.MyBtnNew[0]);
    Click(f.MyBtnNew[1]);
    PlayUntilPlaying();
    const unsigned Jumps = f.Player->PlaceChanges();
    for (int i = 0; i < 20 && PlayerState != psStopped; ++i) {
        ASSERT_TRUE(WaitReaderDone());
        Device->AdvanceBytes(BytesPerSecond * 3 / 2);
        Pump();
        Second();
        if (PlayerState != psStopped && f.Player->Order().Position() == 1) {
            EXPECT_EQ(f.DigitPanel->Number().substr(4), "0202");
        }
    }
    ASSERT_EQ(PlayerState, psStopped);
    EXPECT_EQ(f.Player->PlaceChanges(), Jumps);
    const std::vector<uint8_t> Played = Device->Captured();
    ASSERT_GE(Played.size(), size_t(TrackThree));
    EXPECT_TRUE(std::equal(Image.begin(), Image.begin() + TrackThree, Played.begin()));
    EXPECT_TRUE(std::all_of(Played.begin() + TrackThree, Played.end(), [](uint8_t b) { return b == 0; }));
}

// Shuffle switched on while a programme plays: the programme stays the order,
// at the entry playing. Programme 3, 1: switched on during track 1 (its
// second entry), the player stops after track 1, and nothing of track 2 (which
// follows it on the disc) is played.
TEST_F(FrontPanel, ShuffleSwitchedOnWhileAProgrammePlaysKeepsTheProgrammesPlace)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.ProgramLabel);
    Click(f.MyBtnNew[2]);
    Click(f.MyBtnNew[0]);
    PlayUntilPlaying();
    const size_t AtJump = PlayUntilTheNextTrack();
    EXPECT_EQ(f.Player->Order().Position(), 1);
    Click(f.ShuffleLabel);
    EXPECT_EQ(f.Player->Order().Position(), 1);
    for (int i = 0; i < 10 && PlayerState != psStopped; ++i)
        PlayASecond();
    EXPECT_EQ(PlayerState, psStopped);
    const std::vector<uint8_t> Played = Device->Captured();
    ASSERT_GE(Played.size(), AtJump + TrackTwo);
    EXPECT_TRUE(PlayedFrom(AtJump, 0, TrackTwo));
    EXPECT_TRUE(std::all_of(Played.begin() + long(AtJump) + TrackTwo, Played.end(), [](uint8_t b) { return b == 0; }));
}

// The modes changed once the reader has stopped at an entry's end: it reads
// on from there, with no restart and no gap. Programme 1, 3 read to track 1's
// end; Program switched off, track 2 follows track 1 as on the disc.
TEST_F(FrontPanel, ModesChangedAfterTheReaderStoppedAtAnEntrysEndPlayOnWithoutARestart)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.ProgramLabel);
    Click(f.MyBtnNew[0]);
    Click(f.MyBtnNew[2]);
    PlayUntilPlaying();
    ASSERT_TRUE(WaitReaderDone());
    ASSERT_TRUE(ReaderReachedDiscEnd());
    const unsigned Jumps = f.Player->PlaceChanges();
    Click(f.ProgramLabel);
    for (int i = 0; i < 6; ++i)
        PlayASecond();
    EXPECT_EQ(f.Player->PlaceChanges(), Jumps);
    EXPECT_TRUE(PlayedFrom(0, 0, 6 * BytesPerSecond));
}

// A jump keeps the one output open: the device is started once, and each
// jump drops what it held.
TEST_F(FrontPanel, JumpsFlushTheOutputInsteadOfOpeningItAgain)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    PlayASecond();
    const int Flushes = Device->Flushes();
    for (TMyButton* Key : {f.NextBtn, f.ForwBtn, f.BackBtn, f.PrevBtn})
        Press(Key);
    Press(f.PauseBtn);
    Press(f.NextBtn);
    Press(f.PauseBtn);
    EXPECT_EQ(Device->Starts(), 1);
    EXPECT_EQ(Device->Flushes(), Flushes + 5);
    ASSERT_TRUE(WaitReaderDone());
    Second();
    ASSERT_EQ(PlayerState, psPlaying);
    const size_t Before = Device->Captured().size();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(Before, TrackTwo));
}

TEST_F(FrontPanel, ShufflePlaysEachTrackOnceInADrawnOrder)
{
    // A seed whose order (drawn at the label, then again at Play) jumps from
    // its first track to its second.
    qputenv("TONVIK_SHUFFLE_SEED", "3");
    Tf_MainForm& f = Create();
    qunsetenv("TONVIK_SHUFFLE_SEED");
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.ShuffleLabel);
    PlayUntilPlaying();
    const std::vector<uint8_t> Order = f.Player->Order().Sequence(f.Player->Tracks(), f.Player->Modes());
    ASSERT_NE(Order[1], Order[0] + 1) << "the seed draws another order now";
    ASSERT_EQ(Order.size(), 3u);
    EXPECT_EQ(std::set<uint8_t>(Order.begin(), Order.end()), (std::set<uint8_t>{1, 2, 3}));
    const auto Start = [](int Track) { return (Track - 1) * 300L * CdSectorSize; };
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(0, Start(Order[0])));
    // At the end of a track the next of the order plays.
    const size_t AtJump = PlayUntilTheNextTrack();
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(AtJump, Start(Order[1])));
    EXPECT_EQ(f.DigitPanel->Number().substr(4, 2), FormatTwoDigits(Order[1], '0'));
    // Next walks the order.
    Press(f.NextBtn);
    EXPECT_EQ(f.DigitPanel->Number().substr(4, 2), FormatTwoDigits(Order[2], '0'));
    // Switched off, the disc's order plays on from the track heard.
    Click(f.ShuffleLabel);
    Press(f.PrevBtn);
    EXPECT_EQ(f.DigitPanel->Number().substr(4, 2), FormatTwoDigits(uint8_t(std::max(Order[2] - 1, 1)), '0'));
}

TEST_F(FrontPanel, PlayOrATrackTypedDuringTheScanEndsIt)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.IntroscanLabel);
    PlayUntilPlaying();
    PlayASecond();
    // Play while playing: the scan ends, the track plays on where it is.
    Press(f.PlayBtn);
    EXPECT_FALSE(f.Player->Modes().Introscan);
    EXPECT_EQ(f.IntroscanLabel->Font.Color, clGreen);
    EXPECT_EQ(PlayerState, psPlaying);
    EXPECT_EQ(f.DigitPanel->Number(), "*0010103");
    // A track typed: the scan ends, the track plays.
    Click(f.IntroscanLabel);
    EXPECT_TRUE(f.Player->Modes().Introscan);
    Click(f.MyBtnNew[1]);
    EXPECT_FALSE(f.Player->Modes().Introscan);
    EXPECT_EQ(PlayerState, psBuffering);
    EXPECT_EQ(f.DigitPanel->Number(), "*0040203");
}

TEST_F(FrontPanel, RepeatMPlaysTheNextDrivesDiscAndStopsAfterTheLastOrGoesRound)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.Repeat2Label);
    // Plays on until the music of the drive playing has ended and the player
    // went on by itself (or stopped).
    const auto PlayToTheEnd = [&] {
        const unsigned Jumps = f.Player->PlaceChanges();
        for (int i = 0; i < 20 && f.Player->PlaceChanges() == Jumps && PlayerState == psPlaying; ++i)
            PlayASecond();
        const size_t AtJump = Device->Captured().size();
        // The drives are asked on the look-up's worker; the window waits for it.
        for (int i = 0; i < 3000 && f.Player->NextDiscSearch() != 0; ++i)
            QTest::qWait(10);
        EXPECT_EQ(f.Player->NextDiscSearch(), 0u);
        if (PlayerState == psBuffering) {
            EXPECT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
            Second();
            Pump();
        }
        return AtJump;
    };
    // The first drive's last track, then the second drive's disc from its start.
    Press(f.NextBtn);
    Press(f.NextBtn);
    PlayUntilPlaying();
    size_t AtJump = PlayToTheEnd();
    ASSERT_EQ(PlayerState, psPlaying);
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(f.DiskChar->Character(), '1');
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(AtJump, 0));
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0101");

    // From the last drive: with Repeat too, round to the first drive's disc.
    Click(f.RepeatLabel);
    Press(f.StopBtn);
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    ASSERT_EQ(CurrentDevice, 2);
    PlayUntilPlaying();
    AtJump = PlayToTheEnd();
    ASSERT_EQ(PlayerState, psPlaying);
    EXPECT_EQ(CurrentDevice, 0);
    EXPECT_EQ(f.DiskChar->Character(), '0');
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(AtJump, 0));
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0103");

    // Without Repeat the last drive's end stops the player there.
    Click(f.RepeatLabel);
    Press(f.StopBtn);
    f.DownArrowClick(f.DownArrow);
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    PlayToTheEnd();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(CurrentDevice, 2);
    EXPECT_EQ(f.DigitPanel->Number(), "****0101");
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// Holds every command sent to the second drive at its end until let go, as a
// drive that does not answer does; the thread that sent it waits there.
class THungSecondDrive {
public:
    THungSecondDrive()
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Hanging = true;
        }
        SetScsiCommandHook(&Held);
    }
    ~THungSecondDrive()
    {
        LetGo();
        SetScsiCommandHook(nullptr);
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> guard(Lock);
        Hanging = false;
        Wake.notify_all();
    }
    // Waits until a command hangs there; false, after a bound, when none does.
    static bool Caught()
    {
        std::unique_lock<std::mutex> guard(Lock);
        return Wake.wait_for(guard, std::chrono::seconds(30), [] { return Waiting > 0; });
    }

private:
    static void Held(const TScsiCommandRecord& Record)
    {
        const TCdDevice second = CdDeviceList[1];
        if (Record.Host != second.Host || Record.Target != second.Target || Record.Lun != second.Lun)
            return;
        std::unique_lock<std::mutex> guard(Lock);
        ++Waiting;
        Wake.notify_all();
        Wake.wait(guard, [] { return !Hanging; });
        --Waiting;
    }
    static inline std::mutex Lock;
    static inline std::condition_variable Wake;
    static inline bool Hanging = true;
    static inline int Waiting = 0;
};

TEST_F(FrontPanel, RepeatMAsksTheDrivesOffTheWindowAndStopDropsTheSearch)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.Repeat2Label);
    Press(f.NextBtn);
    Press(f.NextBtn);
    PlayUntilPlaying();
    {
        THungSecondDrive hung;
        for (int i = 0; i < 20 && PlayerState == psPlaying; ++i)
            PlayASecond();
        // The search waits for the second drive; the window runs on and
        // takes its keys meanwhile, the Play key lit.
        ASSERT_TRUE(THungSecondDrive::Caught()) << "the music's end did not ask the next drive";
        Pump();
        Second();
        ASSERT_NE(f.Player->NextDiscSearch(), 0u);
        EXPECT_EQ(PlayerState, psStopped);
        EXPECT_EQ(f.PlayBtn->BtnStatus(), bsSelected);
        Press(f.PlayBtn);
        EXPECT_NE(f.Player->NextDiscSearch(), 0u) << "Play dropped the search";
        Press(f.StopBtn);
        EXPECT_EQ(f.Player->NextDiscSearch(), 0u);
        EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
        hung.LetGo();
    }
    // The worker serves its requests in turn: once the next drive's table
    // has been read for the arrow, the dropped search has ended too, and
    // nothing played.
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    Pump();
    EXPECT_EQ(PlayerState, psStopped);
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(f.StopBtn->BtnStatus(), bsSelected);
}

TEST_F(FrontPanel, EachDiscKeepsItsProgrammeWhileTheProgramRuns)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Click(f.ProgramLabel);
    Click(f.MyBtnNew[2]);
    Click(f.MyBtnNew[0]);
    EXPECT_EQ(f.DigitPanel->Number(), "****0102");
    // The next drive's disc has a programme of its own, empty at first.
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    EXPECT_TRUE(f.Player->Order().Programme().empty());
    Click(f.MyBtnNew[0]);
    EXPECT_EQ(f.DigitPanel->Number(), "****0101");
    // Back on the first drive, its programme is there again, Play starting with it.
    f.UpArrowClick(f.UpArrow);
    ASSERT_TRUE(WaitNumber("****0302")) << f.DigitPanel->Number();
    EXPECT_EQ(f.Player->Order().Programme(), (std::vector<uint8_t>{3, 1}));
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    EXPECT_EQ(f.Player->Order().Programme(), (std::vector<uint8_t>{1}));
}

TEST_F(FrontPanel, DiskNameShowsTheProgrammeWhileStoppedInProgramMode)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    // Not in Program mode: nothing.
    Click(f.DiskName);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    Click(f.ProgramLabel);
    Click(f.DiskName);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The programme is empty: type the tracks on the keypad.");
    for (int Key : {2, 0, 2})
        Click(f.MyBtnNew[Key]);
    Click(f.DiskName);
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Title, "Song Programme");
    EXPECT_EQ(Dialogs.Boxes[1].Text, "1.  03  Track 3  0:04\n2.  01  Track 1  0:04\n3.  03  Track 3  0:04\n"
                                     "Total: 0:12");
    // Playing, the programme is not edited, nor shown.
    PlayUntilPlaying();
    Click(f.DiskName);
    EXPECT_EQ(Dialogs.Boxes.size(), 2u);
}

TEST_F(FrontPanel, AnotherDriveShowsItsOwnDisc)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    Press(f.NextBtn);
    f.DownArrowClick(f.DownArrow);
    EXPECT_TRUE(WaitNumber("****0101")) << f.DigitPanel->Number();
    f.UpArrowClick(f.UpArrow);
    // Back on the first drive, Play starts from its first track.
    EXPECT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
}

// Back or Forw held down scans a second of music a step, each place played
// anew while playing, the digits following; the release plays on from where
// the scan is, without the click's five seconds. Paused, only the digits
// follow, and the player stays paused at the release's place.
TEST_F(FrontPanel, BackOrForwHeldDownScansAndPlaysOnFromTheRelease)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    const unsigned Jumps = f.Player->PlaceChanges();
    QTest::mousePress(f.ForwBtn, Qt::LeftButton, {}, QPoint(10, 10));
    for (int i = 0; i < 3000 && f.Player->PlaceChanges() < Jumps + 3; ++i)
        QTest::qWait(5);
    QTest::mouseRelease(f.ForwBtn, Qt::LeftButton, {}, QPoint(10, 10));
    const int Steps = int(f.Player->PlaceChanges() - Jumps);
    ASSERT_GE(Steps, 3);
    ASSERT_LE(Steps, 3);  // nothing heard moves the place on a device that is not played
    EXPECT_EQ(f.Player->PlayStart(), Steps * SectorsPerSecond);
    EXPECT_EQ(f.DigitPanel->Number(), "*0030103");
    EXPECT_FALSE(f.Player->Scanning());

    // Playing goes on from the scan's last place.
    const size_t Before = Device->Captured().size();
    if (PlayerState == psBuffering) {
        ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
        Second();
    }
    ASSERT_EQ(PlayerState, psPlaying);
    PlayASecond();
    EXPECT_TRUE(PlayedFrom(Before, long(f.Player->PlayStart()) * CdSectorSize));
    EXPECT_EQ(f.DigitPanel->Number(), "*0040203");

    // Paused, Back held: the digits go back a second a step, the place moves at the release.
    Press(f.PauseBtn);
    const int32_t Paused = f.Player->PlayStart() + SectorsPerSecond;
    const unsigned PausedJumps = f.Player->PlaceChanges();
    QTest::mousePress(f.BackBtn, Qt::LeftButton, {}, QPoint(10, 10));
    for (int i = 0; i < 3000 && f.DigitPanel->Number() != "*0020103"; ++i)
        QTest::qWait(5);
    QTest::mouseRelease(f.BackBtn, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.Player->PlaceChanges(), PausedJumps + 1);
    EXPECT_EQ(PlayerState, psPaused);
    EXPECT_LT(f.Player->PlayStart(), Paused);
    EXPECT_EQ((Paused - f.Player->PlayStart()) % SectorsPerSecond, 0);
    EXPECT_EQ(f.DigitPanel->Number().substr(4), "0103");
}

// The keyboard: each key, typed while the window has the focus (whichever
// control holds it), does what a click on its control does, in turn from
// the state the row before left.
TEST_F(FrontPanel, EachKeyDoesWhatItsControlDoes)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    f.PauseBtn->setFocus();
    const struct {
        Qt::Key Key;
        const char* Number; // the display afterwards; null: not looked at
        std::function<bool()> Holds;
        const char* What;
    } Rows[] = {
        {Qt::Key_B, "****0203", nullptr, "B is Next"},
        {Qt::Key_B, "****0303", nullptr, "B is Next"},
        {Qt::Key_Z, "****0203", nullptr, "Z is Prev"},
        {Qt::Key_Right, "****0303", nullptr, "Right pressed briefly is Forw"},
        {Qt::Key_Left, "****0203", nullptr, "Left pressed briefly is Back"},
        {Qt::Key_R, nullptr, [&] { return f.Player->Modes().Repeat; }, "R switches Repeat on"},
        {Qt::Key_R, nullptr, [&] { return !f.Player->Modes().Repeat; }, "R switches Repeat off"},
        {Qt::Key_S, nullptr, [&] { return f.Player->Modes().Shuffle; }, "S switches Shuffle on"},
        {Qt::Key_S, nullptr, [&] { return !f.Player->Modes().Shuffle; }, "S switches Shuffle off"},
        {Qt::Key_I, nullptr, [&] { return f.Player->Modes().Introscan; }, "I switches Introscan on"},
        {Qt::Key_I, nullptr, [&] { return !f.Player->Modes().Introscan; }, "I switches Introscan off"},
        {Qt::Key_M, nullptr, [&] { return f.Player->Modes().RepeatM; }, "M switches Repeat M on"},
        {Qt::Key_M, nullptr, [&] { return !f.Player->Modes().RepeatM; }, "M switches Repeat M off"},
        {Qt::Key_P, nullptr, [&] { return f.Player->Modes().Program; }, "P switches Program on"},
        {Qt::Key_P, nullptr, [&] { return !f.Player->Modes().Program; }, "P switches Program off"},
        {Qt::Key_T, nullptr, [&] { return f.Player->TimeMode() == tmDiscLeft; }, "T steps from D Time to D Left"},
        {Qt::Key_T, nullptr, [&] { return f.Player->TimeMode() == tmTrackTime; }, "T steps round to T Time"},
        {Qt::Key_T, nullptr, [&] { return f.Player->TimeMode() == tmTrackLeft; }, "T steps to T Left"},
        {Qt::Key_T, nullptr, [&] { return f.Player->TimeMode() == tmDiscTime; }, "T steps to D Time"},
        {Qt::Key_Down, nullptr, [&] { return CurrentDevice == 1; }, "Down is the next drive"},
        {Qt::Key_Down, nullptr, [&] { return CurrentDevice == 2; }, "Down is the next drive"},
        {Qt::Key_Up, nullptr, [&] { return CurrentDevice == 1; }, "Up is the previous drive"},
        {Qt::Key_Up, nullptr, [&] { return CurrentDevice == 0; }, "Up is the previous drive"},
        {Qt::Key_X, nullptr, [&] { return PlayerState == psBuffering && f.PlayBtn->BtnStatus() == bsSelected; },
         "X is Play, lit"},
        {Qt::Key_Space, nullptr, [&] { return PlayerState == psPaused; }, "Space while buffering pauses"},
        {Qt::Key_V, nullptr, [&] { return PlayerState == psStopped && f.StopBtn->BtnStatus() == bsSelected; },
         "V is Stop, lit"},
        {Qt::Key_Space, nullptr, [&] { return PlayerState == psBuffering; }, "Space stopped is Play"},
        {Qt::Key_V, nullptr, [&] { return PlayerState == psStopped; }, "V is Stop"},
        {Qt::Key_E, nullptr, [&] { return f.TrayOpen; }, "E is Eject"},
    };
    for (const auto& Row : Rows) {
        QTest::keyClick(QApplication::focusWidget(), Row.Key);
        if (Row.Number != nullptr) {
            EXPECT_TRUE(WaitNumber(Row.Number)) << Row.What << ": " << f.DigitPanel->Number();
        }
        // The drive's tray moves on a worker of its own.
        if (Row.Holds) {
            EXPECT_TRUE(QTest::qWaitFor(Row.Holds, 10000)) << Row.What;
        }
    }
    EXPECT_EQ(Beeps, 0);
}

TEST_F(FrontPanel, SpaceAndTheTransportKeysPlayPauseAndPlayOn)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    // A key that has the focus does not take Space for itself.
    f.StopBtn->setFocus();
    QTest::keyClick(f.StopBtn, Qt::Key_Space);
    ASSERT_EQ(PlayerState, psBuffering);
    ASSERT_TRUE(WaitBuffered(PrebufferSeconds * BytesPerSecond));
    Second();
    ASSERT_EQ(PlayerState, psPlaying);
    const struct {
        Qt::Key Key;
        uint8_t State;
        TMyButton* Lit; // the key of the group lit afterwards
    } Rows[] = {{Qt::Key_Space, psPaused, f.PlayBtn}, {Qt::Key_Space, psPlaying, f.PlayBtn},
                {Qt::Key_C, psPaused, f.PlayBtn},     {Qt::Key_C, psPlaying, f.PlayBtn},
                {Qt::Key_X, psPlaying, f.PlayBtn},     {Qt::Key_V, psStopped, f.StopBtn}};
    for (const auto& Row : Rows) {
        QTest::keyClick(f.StopBtn, Row.Key);
        const std::string Name = QKeySequence(Row.Key).toString().toStdString();
        EXPECT_EQ(PlayerState, Row.State) << Name;
        EXPECT_EQ(Row.Lit->BtnStatus(), bsSelected) << Name;
    }
}

TEST_F(FrontPanel, RightHeldDownScansAndPlaysOnFromTheRelease)
{
    Tf_MainForm& f = Create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    PlayUntilPlaying();
    const unsigned Jumps = f.Player->PlaceChanges();
    QTest::keyPress(f.PlayBtn, Qt::Key_Right);
    for (int i = 0; i < 3000 && f.Player->PlaceChanges() < Jumps + 3; ++i) {
        // The key's own repeats while held change nothing.
        QKeyEvent Repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(f.PlayBtn, &Repeat);
        QTest::qWait(5);
    }
    QTest::keyRelease(f.PlayBtn, Qt::Key_Right);
    EXPECT_EQ(f.Player->PlaceChanges(), Jumps + 3);
    EXPECT_EQ(f.Player->PlayStart(), 3 * SectorsPerSecond);
    EXPECT_FALSE(f.Player->Scanning());
    EXPECT_EQ(f.DigitPanel->Number(), "*0030103");
}

// The segment display as a screen reader reads it: what the digits show, the
// time in the words of the time mode.
TEST_F(FrontPanel, TheDisplayReadsAsText)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    const struct {
        const char* Number;
        TTimeMode Mode;
        const char* Text;
    } Rows[] = {
        {"****0103", tmDiscTime, "Track 1 of 3"},
        {"*0050203", tmDiscTime, "Track 2 of 3, 0:05 of the disc elapsed"},
        {"*0050203", tmDiscLeft, "Track 2 of 3, 0:05 of the disc left"},
        {"12340312", tmTrackTime, "Track 3 of 12, 12:34 elapsed"},
        {"*1090312", tmTrackLeft, "Track 3 of 12, 1:09 left"},
        {"********", tmDiscTime, "No disc"},
    };
    for (const auto& Row : Rows) {
        f.Player->SetTimeMode(Row.Mode);
        f.DigitPanel->SetNumber(Row.Number);
        EXPECT_EQ(f.DisplayText().toStdString(), Row.Text) << Row.Number;
    }
    // A number typed on the keypad, waiting for a second digit.
    f.Player->SetTimeMode(tmDiscTime);
    f.KeypadDigit(0);
    EXPECT_EQ(f.DigitPanel->Number(), "*****003");
    EXPECT_EQ(f.DisplayText().toStdString(), "Track 0 typed, of 3");
}

TEST_F(FrontPanel, EachKeysHintNamesItsKeys)
{
    Tf_MainForm& f = Create();
    const struct {
        TControl* Control;
        const char* Hint;
    } Rows[] = {
        {f.PlayBtn, "Play (X, Space)"},     {f.PauseBtn, "Pause (C)"},         {f.StopBtn, "Stop (V)"},
        {f.PrevBtn, "Previous track (Z)"},  {f.NextBtn, "Next track (B)"},     {f.BackBtn, "Back (Left)"},
        {f.ForwBtn, "Forward (Right)"},     {f.EjectBtn, "Eject (E)"},         {f.UpArrow, "Previous CD-ROM drive (Up)"},
        {f.DownArrow, "Next CD-ROM drive (Down)"}, {f.RepeatLabel, "Continuous play (R)"},
        {f.ShuffleLabel, "Shuffled order (S)"},    {f.IntroscanLabel, "Intro scan (I)"},
        {f.ProgramLabel, "Programme (one disc) (P)"}, {f.Repeat2Label, "Play several discs (M)"},
        {f.TTimeLabel, "Time elapsed (track) (T)"},   {f.DLeftLabel, "Time left (disc) (T)"},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(Row.Control->Hint().toStdString(), Row.Hint);
}

// A disc taken out of the selected drive or put in while stopped shows at
// once: the virtual drive's image renamed away and back.
TEST_F(FrontPanel, ADiscTakenOutOrPutInWhileStoppedShowsAtOnce)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
    ASSERT_TRUE(f.DiscWatch->WatchesImages());
    const std::filesystem::path Sheet = Folder / "first.cue", Away = Folder / "first.away";
    std::filesystem::rename(Sheet, Away);
    EXPECT_TRUE(WaitNumber("********")) << f.DigitPanel->Number();
    std::filesystem::rename(Away, Sheet);
    EXPECT_TRUE(WaitNumber("****0103")) << f.DigitPanel->Number();
}

// The disc's titles in the text fields: the first drive's disc has CD-Text
// (three tracks of 4 s, a disc title longer than a field), the second's has
// Latin-1 accents, the third's sheet has no TITLE or PERFORMER.
class Titles : public MainWindow {
protected:
    static void SetUpTestSuite()
    {
        SetUpDrives("PERFORMER \"The Testing Ensemble\"\n"
                    "TITLE \"Songs for a Long Afternoon in the Garden\"\n"
                    "FILE \"demo.bin\" BINARY\n"
                    "  TRACK 01 AUDIO\n    TITLE \"Overture\"\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    TITLE \"Interlude\"\n    PERFORMER \"Guest Soloist\"\n"
                    "    INDEX 01 00:04:00\n"
                    "  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n",
                    "PERFORMER \"Orquesta Señorial\"\n"
                    "TITLE \"Canción de Mayo\"\n"
                    "FILE \"demo.bin\" BINARY\n"
                    "  TRACK 01 AUDIO\n    TITLE \"Ça ira, Straße\"\n    INDEX 01 00:00:00\n",
                    "FILE \"demo.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }
    struct TFields {
        std::string Disc, Song, Artist;
        bool operator==(const TFields&) const = default;
        friend std::ostream& operator<<(std::ostream& Out, const TFields& F)
        {
            return Out << '[' << F.Disc << "] [" << F.Song << "] [" << F.Artist << ']';
        }
    };
    // What the fields show, without the blanks around it.
    TFields Fields() const
    {
        const auto text = [](TCharPanel* Panel) {
            std::string t;
            for (int i = 0; i < Panel->CharacterCount(); ++i)
                t += char(Panel->Characters(i)->Character());
            const size_t first = t.find_first_not_of(' '), last = t.find_last_not_of(' ');
            return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
        };
        return {text(Form->DiskName), text(Form->SongName), text(Form->ArtistName)};
    }
    bool WaitFields(const TFields& Wanted)
    {
        for (int i = 0; i < 3000 && Fields() != Wanted; ++i)
            QTest::qWait(10);
        return Fields() == Wanted;
    }
};

TEST_F(Titles, TheFieldsShowTheDiscTheTrackAndItsPerformer)
{
    Tf_MainForm& f = Create();
    // The long disc title shows its start until it scrolls.
    ASSERT_TRUE(WaitFields({"Songs for a Long Afternoon", "Overture", "The Testing Ensemble"})) << Fields();
    EXPECT_EQ(f.DiskName->Hint(), QStringLiteral("Songs for a Long Afternoon in the Garden"));
    EXPECT_EQ(f.SongName->Hint(), QStringLiteral("Overture"));
    EXPECT_EQ(f.ArtistName->Hint(), QStringLiteral("The Testing Ensemble"));
    EXPECT_TRUE(f.RxTrayIcon1->Hint().contains(QStringLiteral("1. Overture"))) << f.RxTrayIcon1->Hint().toStdString();

    // The track Play starts from; a track's own performer; a track without a
    // title.
    Press(f.NextBtn);
    EXPECT_EQ(Fields(), (TFields{"Songs for a Long Afternoon", "Interlude", "Guest Soloist"}));
    EXPECT_EQ(f.ArtistName->Hint(), QStringLiteral("Guest Soloist"));
    Press(f.NextBtn);
    EXPECT_EQ(Fields(), (TFields{"Songs for a Long Afternoon", "Track 3", "The Testing Ensemble"}));
    // "Track 3" is not the disc's text: the field keeps its own hint.
    EXPECT_EQ(f.SongName->Hint(), QStringLiteral("Song title / Choose a song"));

    // Playing, the track heard, and its time in the tray icon's hint.
    Press(f.PrevBtn);
    PlayUntilPlaying();
    ASSERT_TRUE(WaitReaderDone());
    Device->AdvanceBytes(BytesPerSecond);
    Pump();
    Second();
    EXPECT_EQ(Fields().Song, "Interlude");
    EXPECT_TRUE(f.RxTrayIcon1->Hint().endsWith(QStringLiteral("2. Interlude  0:01")))
        << f.RxTrayIcon1->Hint().toStdString();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitReaderDone());
        Device->AdvanceBytes(BytesPerSecond);
        Pump();
        Second();
    }
    EXPECT_EQ(Fields().Song, "Track 3");
}

TEST_F(Titles, SongNameListsTheTracksAndTheOneChosenPlaysAsFromTheKeypad)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitFields({"Songs for a Long Afternoon", "Overture", "The Testing Ensemble"})) << Fields();
    // Cancelled: nothing changes.
    QTest::mouseClick(f.SongName, Qt::LeftButton, {}, QPoint(200, 15));
    ASSERT_EQ(Dialogs.Lists.size(), 1u);
    const TListChoice& List = Dialogs.Lists[0];
    EXPECT_EQ(List.Title, "Choose a Song");
    EXPECT_EQ(List.Columns, (std::vector<std::string>{"#", "Title", "Length"}));
    EXPECT_EQ(List.Rows, (std::vector<std::vector<std::string>>{
                             {"01", "Overture", "0:04"}, {"02", "Interlude", "0:04"}, {"03", "Track 3", "0:04"}}));
    EXPECT_EQ(List.Current, 0);
    EXPECT_EQ(f.DigitPanel->Number(), "****0103");

    // Stopped, the track chosen is where Play starts.
    Dialogs.ListAnswer = 2;
    QTest::mouseClick(f.SongName, Qt::LeftButton, {}, QPoint(200, 15));
    EXPECT_EQ(f.DigitPanel->Number(), "****0303");
    EXPECT_EQ(Fields().Song, "Track 3");
    // Playing, it plays; the list opens on the track heard.
    PlayUntilPlaying();
    Dialogs.ListAnswer = 1;
    QTest::mouseClick(f.SongName, Qt::LeftButton, {}, QPoint(200, 15));
    ASSERT_EQ(Dialogs.Lists.size(), 3u);
    EXPECT_EQ(Dialogs.Lists[2].Current, 2);
    EXPECT_NE(PlayerState, psStopped);
    EXPECT_EQ(f.DigitPanel->Number(), "*0040203");
    EXPECT_EQ(Fields().Song, "Interlude");
}

TEST(ListDialog, ShowsTheRowsAndGivesTheOneChosen)
{
    TListChoice List;
    List.Title = "Choose a Song";
    List.Columns = {"#", "Title", "Length"};
    List.Rows = {{"01", "Overture", "0:04"}, {"02", "Interlude", "3:10"}};
    List.Current = 1;
    TListDialog Dialog(List);
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Choose a Song"));
    ASSERT_EQ(Dialog.Rows->topLevelItemCount(), 2);
    EXPECT_EQ(Dialog.Rows->topLevelItem(1)->text(1), QStringLiteral("Interlude"));
    EXPECT_EQ(Dialog.Rows->headerItem()->text(2), QStringLiteral("Length"));
    EXPECT_EQ(Dialog.Chosen(), 1);
    // A double click (an activation) on a row chooses it and closes the list.
    Dialog.Rows->setCurrentItem(Dialog.Rows->topLevelItem(0));
    emit Dialog.Rows->itemActivated(Dialog.Rows->topLevelItem(0), 0);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.Chosen(), 0);
}

TEST_F(Titles, ShowCurrentTrackTellsTheTrackItsTitlesLengthAndTimeHeard)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitFields({"Songs for a Long Afternoon", "Overture", "The Testing Ensemble"})) << Fields();
    Press(f.NextBtn);
    f.ShowCurrentTrack1Click(&f);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Title, "Show Current Track");
    EXPECT_EQ(Dialogs.Boxes[0].Text,
              "Track 2 of 3\nTitle: Interlude\nPerformer: Guest Soloist\nLength: 00:04\nHeard: not playing\n"
              "Titles from: the disc's CD-Text");

    PlayUntilPlaying();
    ASSERT_TRUE(WaitReaderDone());
    Device->AdvanceBytes(BytesPerSecond);
    Pump();
    Second();
    f.ShowCurrentTrack1Click(&f);
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Text,
              "Track 2 of 3\nTitle: Interlude\nPerformer: Guest Soloist\nLength: 00:04\nHeard: 00:01\n"
              "Titles from: the disc's CD-Text");
}

TEST_F(Titles, AccentsLoseTheirMarksAndADiscWithoutTextIsAnAudioCd)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitFields({"Songs for a Long Afternoon", "Overture", "The Testing Ensemble"})) << Fields();
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitFields({"Cancion de Mayo", "Ca ira, Strasse", "Orquesta Senorial"})) << Fields();
    // The hints say the texts as the disc has them.
    EXPECT_EQ(f.DiskName->Hint(), QStringLiteral("Canción de Mayo"));
    EXPECT_EQ(f.SongName->Hint(), QStringLiteral("Ça ira, Straße"));
    EXPECT_EQ(f.ArtistName->Hint(), QStringLiteral("Orquesta Señorial"));
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitFields({"Audio CD", "Track 1", ""})) << Fields();
    EXPECT_EQ(f.ArtistName->Hint(), QStringLiteral("Artist"));
    EXPECT_FALSE(f.Titles->ScrollTimer().Enabled());
}

TEST_F(Titles, OnlyATextLongerThanItsFieldScrollsAndOnlyWhileShown)
{
    Tf_MainForm& f = Create();
    ASSERT_TRUE(WaitFields({"Songs for a Long Afternoon", "Overture", "The Testing Ensemble"})) << Fields();
    // Not on screen: nothing wakes the program.
    EXPECT_FALSE(f.Titles->ScrollTimer().Enabled());
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_TRUE(f.Titles->ScrollTimer().Enabled());
    EXPECT_EQ(f.Titles->ScrollTimer().Interval(), 300);
    // The text rests at its start for a few steps, then moves a character a
    // step, and after a gap starts again.
    std::vector<std::string> Seen{f.DiskName->Caption()};
    for (int i = 0; i < 60; ++i) {
        f.Titles->ScrollStep();
        Seen.push_back(f.DiskName->Caption());
    }
    const std::string Start = "Songs for a Long Afternoon ";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Seen[i], Start) << i;
    EXPECT_EQ(Seen[4], "ongs for a Long Afternoon i");
    EXPECT_EQ(Seen[4 + 26], "in the Garden    Songs for ");
    // 40 characters and a gap of 4: back at the start after 43 moves.
    EXPECT_EQ(Seen[3 + 43], " Songs for a Long Afternoon");
    EXPECT_EQ(Seen[4 + 43], Start);
    // The short fields stay as they are.
    EXPECT_EQ(Fields().Song, "Overture");
    // The compact view hides the fields, and the timer stops.
    f.SmallBtnClick(f.SmallBtn);
    EXPECT_FALSE(f.Titles->ScrollTimer().Enabled());
    f.MaxBtnClick(f.MaxBtn);
    EXPECT_TRUE(f.Titles->ScrollTimer().Enabled());
    // Another disc without long texts: no timer.
    f.DownArrowClick(f.DownArrow);
    ASSERT_TRUE(WaitFields({"Cancion de Mayo", "Ca ira, Strasse", "Orquesta Senorial"})) << Fields();
    EXPECT_FALSE(f.Titles->ScrollTimer().Enabled());
}

TEST(DotMatrixText, KeepsWhatTheFontHasAndPlainsOrBlanksTheRest)
{
    const struct {
        const char* Utf8;
        const char* Shown;
    } Rows[] = {
        {"Plain ASCII 123 !?", "Plain ASCII 123 !?"},
        {"Émile Zola à Saint-Étienne", "Emile Zola a Saint-Etienne"},
        {"Ærø Straße Øresund Œuvre", "AEro Strasse Oresund OEuvre"},
        {"Dvořák Łódź", "Dvorak Lodz"},
        {"“Quoted” – dash…", "\"Quoted\" - dash..."},
        {"Ёжик в тумане", "\xF0\xA6\xA8\xAA \xA2 \xE2\xE3\xAC\xA0\xAD\xA5"},
        {"Кино", "\x8A\xA8\xAD\xAE"},
        {"日本 x", "   x"},
        {"tab\there", "tab here"},
        {"bad \xFF byte", "bad   byte"},
        {"", ""},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(DotMatrixText(Row.Utf8), Row.Shown) << Row.Utf8;
}

TEST(FormatTwoDigits, PadsOrCutsToTwoCharacters)
{
    const struct {
        int Value;
        char Pad;
        const char* Expected;
    } rows[] = {{0, '*', "*0"}, {5, '*', "*5"}, {7, '0', "07"}, {59, '0', "59"}, {100, '*', "10"}, {255, '*', "25"},
                {256 + 10, '*', "10"}};
    for (const auto& row : rows)
        EXPECT_EQ(FormatTwoDigits(uint8_t(row.Value), row.Pad), row.Expected) << row.Value;
}

} // namespace

namespace {

TEST(Pictures, TheInstalledIconIsTheWindowsDiscPicture)
{
    const QImage installed(QStringLiteral(TONVIK_SOURCE_DIR "/app/tonvik.png"));
    ASSERT_FALSE(installed.isNull());
    EXPECT_EQ(installed.convertToFormat(QImage::Format_ARGB32), DiscPicture(32).convertToFormat(QImage::Format_ARGB32))
        << "app/tonvik.png no longer matches the disc the program draws: write it again from DiscPicture(32)";
}

// One datagram of the kernel's uevent socket: a CD drive's media change is
// told with the drive's name; other devices, other changes and udev's own
// copies are not.
TEST(DiscWatch, TellsACdDrivesMediaChangeFromTheKernelsMessages)
{
    using namespace std::string_literals;
    const std::string Change = "change@/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0\0"
                               "ACTION=change\0DEVPATH=/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/"
                               "1:0:0:0/block/sr0\0SUBSYSTEM=block\0DISK_MEDIA_CHANGE=1\0MAJOR=11\0MINOR=0\0"
                               "DEVNAME=sr0\0DEVTYPE=disk\0SEQNUM=4242\0"s;
    const struct {
        const char* Name;
        std::string Data;
        const char* Device; // "" when nothing is told
    } Rows[] = {
        {"MediaChange", Change, "sr0"},
        {"WithoutTheLastZero", Change.substr(0, Change.size() - 1), "sr0"},
        {"DeviceNameWithItsFolder", "change@/block/sr12\0SUBSYSTEM=block\0DISK_MEDIA_CHANGE=1\0DEVNAME=/dev/sr12\0"s,
         "sr12"},
        {"EjectRequestOnly", "change@/block/sr0\0SUBSYSTEM=block\0DISK_EJECT_REQUEST=1\0DEVNAME=sr0\0"s, ""},
        {"AHardDisk", "change@/block/sda\0SUBSYSTEM=block\0DISK_MEDIA_CHANGE=1\0DEVNAME=sda\0"s, ""},
        {"NotABlockDevice", "change@/class/sr0\0SUBSYSTEM=scsi\0DISK_MEDIA_CHANGE=1\0DEVNAME=sr0\0"s, ""},
        {"UdevsCopy", "libudev\0SUBSYSTEM=block\0DISK_MEDIA_CHANGE=1\0DEVNAME=sr0\0"s, ""},
        {"Empty", "", ""},
    };
    for (const auto& Row : Rows) {
        std::string Device = "unchanged";
        const bool Told = ParseMediaChangeUevent(Row.Data.data(), Row.Data.size(), &Device);
        EXPECT_EQ(Told, Row.Device[0] != 0) << Row.Name;
        EXPECT_EQ(Device, Told ? Row.Device : "unchanged") << Row.Name;
    }
    EXPECT_EQ(VirtualDriveImagePaths("/a/one.cue?jitter=-4..4&seed=1:two.bin::/c/three.cue"),
              (std::vector<std::string>{"/a/one.cue", "two.bin", "/c/three.cue"}));
}

} // namespace
