// Tonvik: the system menu's entries and the caption keys.
#include "app/system_menu_actions.h"

#include "app/title_lookup.h"
#include "app/u_Player.h"
#include "engine/digital_playback.h"
#include "engine/disc_id.h"
#include "engine/disc_lookup.h"
#include "platform/dialogs.h"
#include "platform/main_thread.h"
#include "platform/settings.h"
#include "platform/vcl/qt_services.h"

#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

// The speed the user chose, in kB/s or MaxReadSpeed. It is kept apart from QuietReadSpeed, which
// the reader uses, so that a choice made while the reader runs can wait; ApplyChosenReadSpeed
// carries it over.
uint16_t ChosenReadSpeed = 706;

namespace {

const QString ReadSpeedValue = QStringLiteral("ReadSpeed");
const QString AlwaysOnTopValue = QStringLiteral("AlwaysOnTop");
constexpr uint16_t QuietSpeed = 706;

// Only the low byte is written, always as two digits: 5 gives "05" and 0x3A gives "3A".
std::string Hex2(unsigned Value)
{
    char Text[8];
    std::snprintf(Text, sizeof(Text), "%02X", Value & 0xFF);
    return Text;
}

// Command blocks hold their numbers with the highest byte first: 00 01 00 00 is 65536. Each byte
// is widened before the shift, since a byte promoted to a signed int could run into the sign bit
// when shifted by 24.
uint32_t Bytes32(const uint8_t* B)
{
    return (uint32_t(B[0]) << 24) | (uint32_t(B[1]) << 16) | (uint32_t(B[2]) << 8) | B[3];
}

// The two-byte form of the same order: 02 C2 is 2 * 256 + 194 = 706.
uint32_t Bytes16(const uint8_t* B)
{
    return (uint32_t(B[0]) << 8) | B[1];
}

// The key is written in decimal and the two codes in hex, so key 2 with codes 0x3A and 0 reads
// "2/3A/00".
std::string SenseText(const TScsiSense& Sense)
{
    return std::to_string(Sense.Key) + "/" + Hex2(Sense.Asc) + "/" + Hex2(Sense.Ascq);
}

const char* SenseKeyName(uint8_t Key)
{
    switch (Key) {
    case 0x1: return "recovered error";
    case 0x2: return "not ready";
    case 0x3: return "medium error";
    case 0x4: return "hardware error";
    case 0x5: return "illegal request";
    case 0x6: return "unit attention";
    case 0xB: return "aborted command";
    default: return "other";
    }
}

// The command log: the file and the lock that keeps lines whole when the
// reader and the main thread send commands at the same time.
std::mutex LogLock;
// Null means that the log is off. LogLock guards both this pointer and LogPath.
std::FILE* LogFile = nullptr;
std::string LogPath;

std::string Now()
{
    const auto Time = std::chrono::system_clock::now();
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Time);
    // The count since the epoch modulo 1000 leaves the milliseconds within the current second.
    const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count() % 1000;
    std::tm Local{};
    // The reentrant form fills a buffer of the caller's, where localtime would share one among all
    // threads.
    localtime_r(&Seconds, &Local);
    char Text[40];
    const size_t Length = std::strftime(Text, sizeof(Text), "%Y-%m-%d %H:%M:%S", &Local);
    // strftime returns the length without the closing zero, so the milliseconds are written over
    // that zero and continue the same text, as in "12:30:05.042".
    std::snprintf(Text + Length, sizeof(Text) - Length, ".%03d", int(Ms));
    return Text;
}

void WriteLogLine(const std::string& Line)
{
    std::lock_guard<std::mutex> Guard(LogLock);
    // Tested under the lock that also covers closing, so a line is either written whole or
    // dropped, and never goes to a closed file. The time is taken under the lock too, which gives
    // the lines their stamps in the order they are written.
    if (LogFile == nullptr)
        return;
    std::fprintf(LogFile, "%s %s\n", Now().c_str(), Line.c_str());
    // Flushed line by line, so the lines up to a crash or a hang have already left the program's
    // buffer.
    std::fflush(LogFile);
}

std::string LastTitlesError; // main thread only

void LogCommand(const TScsiCommandRecord& Record)
{
    WriteLogLine(DescribeScsiCommand(Record));
}

} // namespace

std::string StateFolder()
{
    const char* State = std::getenv("XDG_STATE_HOME");
    // The XDG rules accept absolute paths only, so a relative value is passed over like a missing
    // one and the folder under HOME is used.
    if (State != nullptr && State[0] == '/')
        return std::string(State) + "/tonvik";
    const char* Home = std::getenv("HOME");
    return std::string(Home != nullptr ? Home : "") + "/.local/state/tonvik";
}

// Builds one line from the address, the command with its main parameters, the buffer size and the
// outcome. A read of 26 sectors from sector 16 on drive 1:0:0 gives "1:0:0 READ CD (BEh) lba=16
// count=26, 61152 bytes: ok". The command log and LastCommandText both use it, so a change here
// shows in both.
std::string DescribeScsiCommand(const TScsiCommandRecord& Record)
{
    const uint8_t* Cdb = Record.Cdb;
    std::string Text = std::to_string(Record.Host) + ":" + std::to_string(Record.Target) + ":" +
                       std::to_string(Record.Lun) + " ";
    const std::string Code = " (" + Hex2(Cdb[0]) + "h)";
    switch (Cdb[0]) {
    case 0x00:
        Text += "TEST UNIT READY" + Code;
        break;
    case 0x12:
        Text += "INQUIRY" + Code;
        break;
    case 0x43:
        Text += "READ TOC" + Code + " format=" + std::to_string(Cdb[2] & 0x0F);
        break;
    case 0xBE:
        // The sector count of this command is three bytes long: byte 6 is the highest, and bytes 7
        // and 8 follow through Bytes16.
        Text += "READ CD" + Code + " lba=" + std::to_string(Bytes32(Cdb + 2)) +
                " count=" + std::to_string((uint32_t(Cdb[6]) << 16) | Bytes16(Cdb + 7));
        break;
    case 0xD4:
        // Here the count is taken from byte 9 alone.
        Text += "vendor CD-DA read" + Code + " lba=" + std::to_string(Bytes32(Cdb + 2)) +
                " count=" + std::to_string(Cdb[9]);
        break;
    case 0x3E:
        Text += "READ LONG" + Code + " lba=" + std::to_string(Bytes32(Cdb + 2));
        break;
    case 0xBB: {
        // The speed sits in bytes 2 and 3. MaxReadSpeed is a marker for the fastest the drive can
        // do, so it is named instead of being printed as a number.
        const uint32_t Speed = Bytes16(Cdb + 2);
        Text += "SET CD SPEED" + Code + " speed=" + (Speed == MaxReadSpeed ? std::string("fastest")
                                                                            : std::to_string(Speed) + " kB/s");
        break;
    }
    default:
        Text += "command" + Code;
        break;
    }
    Text += ", " + std::to_string(Record.BufLen) + " bytes: ";
    // Abandonment is tested first, so the status of a command that was given up is not shown,
    // whatever it holds.
    if (Record.Abandoned)
        Text += "no answer in time, abandoned";
    else if (Record.Status == SS_COMP)
        Text += "ok";
    else {
        Text += "failed, status " + std::to_string(Record.Status);
        // A failure without a sense key or code shows its status alone, not an empty "0/00/00".
        if (Record.Sense.Key != 0 || Record.Sense.Asc != 0)
            Text += ", sense " + SenseText(Record.Sense);
    }
    return Text;
}

void WriteDebugLine(const std::string& Line)
{
    WriteLogLine(Line);
}

// An empty text clears the error, and LastErrorText then leaves out its line on titles. Call it on
// the main thread, as LastTitlesError has no lock.
void SetLastTitlesError(const std::string& Error)
{
    LastTitlesError = Error;
}

// Opens the file first and sets the hook last, so logging of commands starts only once there is a
// file to write to. On failure Error holds a translated message and no hook is set. A call while
// the log is open keeps the open file and succeeds.
bool StartCommandLog(std::string& Error)
{
    const std::string Folder = StateFolder();
    std::error_code Failure;
    // With an error_code the call reports failure there instead of throwing, and a folder that
    // already exists is no failure.
    std::filesystem::create_directories(Folder, Failure);
    if (Failure) {
        Error = QCoreApplication::translate("Tf_MainForm", "The folder %1 cannot be created: %2.")
                    .arg(QString::fromStdString(Folder), QString::fromStdString(Failure.message()))
                    .toStdString();
        return false;
    }
    const std::string Path = Folder + "/scsi-commands.log";
    {
        // The lock is held for this block only. WriteLogLine below takes it again, and a
        // std::mutex locked twice by the same thread would hang.
        std::lock_guard<std::mutex> Guard(LogLock);
        if (LogFile == nullptr) {
            // Opened for appending, so the lines of earlier sessions stay.
            LogFile = std::fopen(Path.c_str(), "a");
            if (LogFile == nullptr) {
                Error = QCoreApplication::translate("Tf_MainForm", "The log file %1 cannot be opened: %2")
                            .arg(QString::fromStdString(Path), QString::fromLocal8Bit(std::strerror(errno)))
                            .toStdString();
                return false;
            }
        }
        LogPath = Path;
    }
    WriteLogLine("Debug mode on.");
    SetScsiCommandHook(&LogCommand);
    return true;
}

void StopCommandLog()
{
    // The hook goes first so that new commands stop coming, then the last line is written while
    // the file is still open. The lock is taken only after that, because WriteLogLine needs it
    // itself.
    SetScsiCommandHook(nullptr);
    WriteLogLine("Debug mode off.");
    // A command that saw the hook just before it went finds the file closed
    // under the lock and writes nothing.
    std::lock_guard<std::mutex> Guard(LogLock);
    if (LogFile != nullptr)
        std::fclose(LogFile);
    // Null makes later log lines drop silently and lets StartCommandLog open the file again.
    LogFile = nullptr;
}

bool CommandLogOn()
{
    std::lock_guard<std::mutex> Guard(LogLock);
    return LogFile != nullptr;
}

std::string CommandLogPath()
{
    std::lock_guard<std::mutex> Guard(LogLock);
    // With the log off this is the path the log would use, so the status text can name it either
    // way.
    return LogFile != nullptr ? LogPath : StateFolder() + "/scsi-commands.log";
}

std::optional<TMixerCommand> FindSoundMixer(const std::string& SearchPath)
{
    // The order is the order of preference: the first program found wins. The two desktop settings
    // programs get an argument that opens their sound page; the plain mixers get none.
    static const struct {
        const char* Name;
        const char* Argument;
    } Mixers[] = {{"pavucontrol", nullptr},
                  {"pwvucontrol", nullptr},
                  {"gnome-control-center", "sound"},
                  {"systemsettings", "kcm_pulseaudio"}};
    for (const auto& Mixer : Mixers) {
        const std::string Found = Desktop::FindExecutable(Mixer.Name, SearchPath);
        if (Found.empty())
            continue;
        TMixerCommand Command{Found, {}};
        if (Mixer.Argument != nullptr)
            Command.Arguments.push_back(Mixer.Argument);
        return Command;
    }
    return std::nullopt;
}

// Returns an empty text on success and otherwise the message to show. A missing PATH is searched
// as an empty one. Success means only that the program was started, as it runs on detached.
std::string StartSoundMixer()
{
    const char* Path = std::getenv("PATH");
    const std::optional<TMixerCommand> Mixer = FindSoundMixer(Path != nullptr ? Path : "");
    if (!Mixer)
        return QT_TRANSLATE_NOOP("Messages", "No sound mixer was found. Install pavucontrol (or pwvucontrol, GNOME "
                                             "Settings or KDE System Settings).");
    if (!Desktop::StartDetached(Mixer->Program, Mixer->Arguments))
        return QCoreApplication::translate("Tf_MainForm", "The sound mixer %1 could not be started.")
            .arg(QString::fromStdString(Mixer->Program))
            .toStdString();
    return {};
}

// Ends in one of three ways: Read with a table of contents, NoDisc, or a Failure text. It can
// sleep for up to a second and then wait for the drive, so AskDrive runs it on the look-up worker
// and not on the main thread.
TDiscLook LookAtDisc(const TCdDevice& Device, bool ReaderHoldsDrive)
{
    TDiscLook Look;
    // Only tried, not waited for: the loop below limits the wait to 100 rounds of 10 ms, about one
    // second. When the reader holds the drive there is no wait at all, and the remembered disc has
    // to answer.
    std::unique_lock<std::mutex> Drive(DriveCommandLock, std::try_to_lock);
    // The look-up of discs holds the drive for one command at a time.
    for (int Wait = 0; !Drive.owns_lock() && !ReaderHoldsDrive && Wait < 100; ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Drive.try_lock();
    }
    if (!Drive.owns_lock()) {
        const TKnownDisc Known = KnownDisc();
        // The remembered disc counts only if host, target and unit all match; otherwise the disc
        // of another drive would be reported as this one's.
        Look.Read = Known.Known && Known.Device.Host == Device.Host && Known.Device.Target == Device.Target &&
                    Known.Device.Lun == Device.Lun;
        if (Look.Read)
            Look.Toc = Known.Toc;
        else
            Look.Failure = QCoreApplication::translate("Tf_MainForm", "the drive is busy.").toStdString();
        return Look;
    }
    // A drive tells of a disc put in (or of its own reset) once, as a unit
    // attention that fails the command; asked again it answers.
    for (int Try = 0; Try < 3; ++Try) {
        // At most three tries. If the first fails with a unit attention and the second succeeds,
        // the caller sees only the success; a failure of another kind ends the loop at once, since
        // repeating would not help.
        if (ReadDiscToc(Look.Toc, Device.Host, Device.Target, Device.Lun)) {
            Look.Read = true;
            return Look;
        }
        if (AspiLastSense().Key != SenseUnitAttention)
            break;
    }
    // The drive lock is still held here, so no other user of that lock can send a command between
    // the failed read and this look at its sense.
    const TScsiSense Sense = AspiLastSense();
    // Not ready with code 0x3A is the SCSI answer for no medium. Other not-ready answers, such as
    // a disc still spinning up, are reported as failures with their sense. Without a sense key,
    // the text of the command layer is all there is to show.
    if (Sense.Key == SenseNotReady && Sense.Asc == 0x3A)
        Look.NoDisc = true;
    else if (Sense.Key != 0)
        Look.Failure = QCoreApplication::translate("Tf_MainForm", "the drive answered %1 (%2).")
                           .arg(QString::fromStdString(SenseText(Sense)), QString::fromLatin1(SenseKeyName(Sense.Key)))
                           .toStdString();
    else
        Look.Failure = AspiLastError() + ".";
    return Look;
}

std::string FormatDiscTime(int32_t Sectors)
{
    // An audio disc has 75 sectors a second, and the rest is dropped: 16725 sectors are 223
    // seconds, shown as "03:43". A negative length becomes "00:00". Minutes are not turned into
    // hours, so 360000 sectors show as "80:00".
    const int32_t Seconds = std::max<int32_t>(0, Sectors) / 75;
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%02d:%02d", int(Seconds / 60), int(Seconds % 60));
    return Text;
}

// Joins the last error, the last sense and, if there is one, the last error of the title look-up.
// That last part belongs to the main thread, so this must be called there too.
std::string LastErrorText()
{
    const std::string Error = AspiLastError();
    const TScsiSense Sense = AspiLastSense();
    std::string Text = QCoreApplication::translate("Tf_MainForm", "Last error: %1")
                           .arg(Error.empty() ? QCoreApplication::translate("Tf_MainForm", "none") : QString::fromStdString(Error))
                           .toStdString();
    // A failed command leaves its request block's status, in decimal.
    if (!Error.empty() && Error.size() <= 3 && Error.find_first_not_of("0123456789") == std::string::npos) {
        // The test above lets through only one to three digits, so stoi cannot throw here. An
        // error that is already words keeps its text and gets no explanation.
        switch (std::stoi(Error)) {
        case SS_PENDING: Text += QCoreApplication::translate("Tf_MainForm", " (the command did not end in time)").toStdString(); break;
        case SS_ABORTED: Text += QCoreApplication::translate("Tf_MainForm", " (the command was aborted)").toStdString(); break;
        case SS_ERR: Text += QCoreApplication::translate("Tf_MainForm", " (the drive refused the command)").toStdString(); break;
        case SS_INVALID_CMD: Text += QCoreApplication::translate("Tf_MainForm", " (not a command the layer knows)").toStdString(); break;
        case SS_INVALID_HA: Text += QCoreApplication::translate("Tf_MainForm", " (no such host adapter)").toStdString(); break;
        case SS_NO_DEVICE: Text += QCoreApplication::translate("Tf_MainForm", " (no such device)").toStdString(); break;
        default: Text += QCoreApplication::translate("Tf_MainForm", " (the status of the failed command)").toStdString(); break;
        }
    }
    Text += QCoreApplication::translate("Tf_MainForm", "\nLast sense: ").toStdString();
    // A sense equal to a freshly made one means that the drive reported nothing.
    if (Sense == TScsiSense{})
        Text += QCoreApplication::translate("Tf_MainForm", "none").toStdString();
    else
        Text += SenseText(Sense) + " (" + SenseKeyName(Sense.Key) + ")";
    if (!LastTitlesError.empty())
        Text += "\nTitles: " + LastTitlesError;
    return Text;
}

std::string LastCommandText()
{
    TScsiCommandRecord Record;
    if (!AspiLastCommand(Record))
        return QCoreApplication::translate("Tf_MainForm", "No command has been sent to a drive yet.").toStdString();
    return QCoreApplication::translate("Tf_MainForm", "Last command: %1").arg(QString::fromStdString(DescribeScsiCommand(Record))).toStdString();
}

void ApplyChosenReadSpeed(bool ReaderRuns)
{
    // While the reader runs its speed is left alone and the choice stays in ChosenReadSpeed.
    // TPlayerLink::ApplyReadSpeed makes the same call when the player asks for it.
    if (!ReaderRuns)
        QuietReadSpeed = ChosenReadSpeed;
}

void ReadMenuSettings(const TSettingsKey& Key, bool& AlwaysOnTop)
{
    int Value = 0;
    // A missing value gives false, and any number but 0 gives true.
    AlwaysOnTop = Key.ReadInteger(AlwaysOnTopValue, Value) && Value != 0;
    // Only the two speeds the settings offer are taken; anything else keeps
    // what the reader uses now.
    ChosenReadSpeed = QuietReadSpeed;
    // The stored number is compared as a full int before it is narrowed to 16 bits, so one out of
    // range cannot wrap round into a valid speed.
    if (Key.ReadInteger(ReadSpeedValue, Value) && (Value == QuietSpeed || Value == MaxReadSpeed))
        ChosenReadSpeed = uint16_t(Value);
}

bool WriteMenuSettings(TSettingsKey& Key, bool AlwaysOnTop)
{
    // A failed first write skips the second. The speed saved is the chosen one, even if the reader
    // has not taken it over yet.
    return Key.WriteInteger(AlwaysOnTopValue, AlwaysOnTop ? 1 : 0) && Key.WriteInteger(ReadSpeedValue, ChosenReadSpeed);
}

// The window's handlers

void Tf_MainForm::ConnectSystemMenu()
{
    m_Mixer->SetVisible(true);
    m_Setup->SetVisible(true);
    N4->SetVisible(true);
    m_Minimize->OnClick = [this](TObject* s) { m_MinimizeClick(s); };
    m_Restore->OnClick = [this](TObject* s) { m_RestoreClick(s); };
    m_AlwaysOnTop->OnClick = [this](TObject* s) { m_AlwaysOnTopClick(s); };
    m_Mixer->OnClick = [this](TObject* s) { m_MixerClick(s); };
    m_Setup->OnClick = [this](TObject* s) { m_SetupClick(s); };
    ShowLastCommand1->OnClick = [this](TObject* s) { ShowLastCommand1Click(s); };
    ShowCDStatus1->OnClick = [this](TObject* s) { ShowCDStatus1Click(s); };
    ShowCurrentTrack1->OnClick = [this](TObject* s) { ShowCurrentTrack1Click(s); };
    ShowDiskID1->OnClick = [this](TObject* s) { ShowDiskID1Click(s); };
    ShowLastError1->OnClick = [this](TObject* s) { ShowLastError1Click(s); };
    DebugMode1->OnClick = [this](TObject* s) { DebugMode1Click(s); };
    // These two buttons run the same handlers as the menu entries, so both ways behave alike.
    MyBtnNew12->OnClick = [this](TObject* s) { m_MixerClick(s); };
    MyBtnNew13->OnClick = [this](TObject* s) { m_SetupClick(s); };
    OnWindowStateChange = [this](TObject* s) { FormWindowStateChange(s); };
}

bool Tf_MainForm::ReaderHoldsDrive() const
{
    // A thread object that is still there but has ended does not count: the drive is then free for
    // commands.
    return ReadingThread && !ReadingThread->Ended();
}

TCdDevice Tf_MainForm::SelectedDevice() const
{
    // Returned as a copy, which AskDrive can hand to the worker thread. An index past the list
    // falls back to the first entry.
    return CdDeviceList[CurrentDevice < MaxCdDevices ? CurrentDevice : 0];
}

void Tf_MainForm::FormWindowStateChange(TObject*)
{
    // Restoring makes sense only for a window that is minimized or hidden, so the entry is greyed
    // otherwise.
    m_Restore->SetEnabled(Minimized() || !Visible());
}

void Tf_MainForm::m_MinimizeClick(TObject*)
{
    Minimize();
    // Called directly as well, so the menu entry is right without waiting for OnWindowStateChange.
    FormWindowStateChange(this);
}

void Tf_MainForm::m_RestoreClick(TObject*)
{
    Restore();
    FormWindowStateChange(this);
}

void Tf_MainForm::m_AlwaysOnTopClick(TObject*)
{
    SetAlwaysOnTop(!m_AlwaysOnTop->Checked());
}

// Sets the tick and the window's state together. Going through here keeps them in step, and the
// click handler relies on that, as it takes the tick for the present state.
void Tf_MainForm::SetAlwaysOnTop(bool Value)
{
    m_AlwaysOnTop->SetChecked(Value);
    SetStayOnTop(Value);
}

void Tf_MainForm::m_MixerClick(TObject*)
{
    const std::string Failure = StartSoundMixer();
    if (!Failure.empty())
        ShowMessageBox(Failure, QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
}

// Fills the dialog's choices from the present state, shows it, and applies the answers one after
// another. Nothing is changed before the dialog is accepted, so cancelling leaves all as it was.
void Tf_MainForm::m_SetupClick(TObject*)
{
    TSetupChoices Choices;
    for (int i = 0; i < CdDeviceCount; ++i) {
        const TCdDevice& D = CdDeviceList[i];
        // Host, target and unit are packed into one index for the name table: 1:2:0 gives 256 + 32
        // + 0 = 288. CdStatusText computes the same index, so the two must change together.
        const int Index = D.Host * 256 + D.Target * 16 + D.Lun;
        Choices.Devices.push_back(std::to_string(i) + ": " + std::to_string(D.Host) + ":" + std::to_string(D.Target) +
                                  ":" + std::to_string(D.Lun) + " " + CdDeviceNames[Index]);
    }
    Choices.Device = CurrentDevice;
    Choices.FastestSpeed = ChosenReadSpeed == MaxReadSpeed;
    // The dialog names the modes as the labels do, in the user's language.
    Choices.TimeModes = {tr("T Time").toStdString(), tr("T Left").toStdString(), tr("D Time").toStdString(),
                         tr("D Left").toStdString()};
    Choices.TimeMode = Player->TimeMode();
    const TPlayModes& Modes = Player->Modes();
    // The answers are read back below by position, so this order and the indexes 0 to 4 must be
    // kept the same.
    Choices.Switches = {{tr("Repeat M").toStdString(), Modes.RepeatM},
                        {tr("Introscan").toStdString(), Modes.Introscan},
                        {tr("Repeat").toStdString(), Modes.Repeat},
                        {tr("Shuffle").toStdString(), Modes.Shuffle},
                        {tr("Program").toStdString(), Modes.Program}};
    Choices.LookUpTitles = OnlineTitles->Online();
    if (!ShowSetupDialog(Choices))
        return;

    // Off, nothing more is asked; on again, the disc shown is looked up.
    OnlineTitles->SetOnline(Choices.LookUpTitles);
    UpdateTitleMenu();
    // Stored first and applied after, because the next line may hold the speed back while the
    // reader runs.
    ChosenReadSpeed = Choices.FastestSpeed ? MaxReadSpeed : QuietSpeed;
    ApplyChosenReadSpeed(ReaderHoldsDrive());
    Player->SetTimeMode(Choices.TimeMode);
    // Guards the fixed indexes below: a list of another length changes no play mode.
    if (Choices.Switches.size() == 5) {
        // Starts from the player's present modes and not from those read before the dialog, so
        // anything else the set holds stays current.
        TPlayModes Value = Player->Modes();
        Value.RepeatM = Choices.Switches[0].On;
        Value.Introscan = Choices.Switches[1].On;
        Value.Repeat = Choices.Switches[2].On;
        Value.Shuffle = Choices.Switches[3].On;
        Value.Program = Choices.Switches[4].On;
        Player->SetModes(Value);
    }
    // As with the arrows: the drive that plays stays while it plays.
    Player->ChooseDevice(Choices.Device);
}

void Tf_MainForm::ShowLastCommand1Click(TObject*)
{
    ShowMessageBox(LastCommandText(), tr("Show Last Command").toStdString(), TMsgIcon::None);
}

void Tf_MainForm::ShowLastError1Click(TObject*)
{
    ShowMessageBox(LastErrorText(), tr("Show Last Error").toStdString(), TMsgIcon::None);
}

void Tf_MainForm::ShowDiskID1Click(TObject*)
{
    if (CdDeviceCount == 0) {
        ShowMessageBox(QT_TRANSLATE_NOOP("Messages", "There is no CD-ROM drive."), QT_TRANSLATE_NOOP("Messages", "Error!"),
                       TMsgIcon::Error);
        return;
    }
    // Returns at once; the ID is computed and shown by DiskIdLooked when the drive has answered.
    AskDrive([this](const TDiscLook& Look) { DiskIdLooked(Look); });
}

void Tf_MainForm::AskDrive(std::function<void(const TDiscLook&)> Then)
{
    // The drive may keep a command waiting for long (a hung drive, its
    // timeout): the look-up's worker asks it, and the answer comes back to
    // the window, if it is still there.
    const TCdDevice Device = SelectedDevice();
    // Read here because the worker must not touch the form. The reader may start or stop before
    // the worker gets to it, but LookAtDisc tries the drive lock in any case, so this value only
    // decides whether it waits.
    const bool Holds = ReaderHoldsDrive();
    // Turns null when the form is destroyed. It is tested on the main thread, where the form
    // lives, so the form cannot vanish between the test and the call. Then may hold the form's
    // plain pointer, which is why it must not be called without this test.
    QPointer<Tf_MainForm> Self(this);
    RunOnLookUpWorker([Device, Holds, Self, Then = std::move(Then)] {
        const TDiscLook Look = LookAtDisc(Device, Holds);
        // Look is copied into the posted call, since the worker's own variable is gone by the time
        // the main thread runs it.
        PostToMainThread([Self, Then, Look] {
            if (Self)
                Then(Look);
        });
    });
}

void Tf_MainForm::DiskIdLooked(const TDiscLook& Look)
{
    if (Look.NoDisc) {
        ShowMessageBox(QT_TRANSLATE_NOOP("Messages", "There is no disc in the CD-ROM drive."),
                       QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
        return;
    }
    // An unread disc and one whose table gives no ID both end up empty. The message below tells
    // them apart by Failure, which is empty if the table was read.
    const std::string Id = Look.Read ? MusicBrainzDiscId(Look.Toc) : std::string();
    if (Id.empty()) {
        ShowMessageBox(tr("The table of contents of the disc cannot be read: %1")
                           .arg(Look.Failure.empty() ? tr("it names no track.") : QString::fromStdString(Look.Failure))
                           .toStdString(),
                       QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
        return;
    }
    Desktop::SetClipboardText(Id);
    ShowMessageBox(tr("The disc ID %1 is on the clipboard.").arg(QString::fromStdString(Id)).toStdString(),
                   tr("Copy Disk ID").toStdString(), TMsgIcon::None);
}

// Look is not used when there is no drive, so ShowCDStatus1Click may pass an empty one then. The
// remaining lines describe the program's own state and appear whether or not the disc could be
// read.
std::string Tf_MainForm::CdStatusText(const TDiscLook& Look) const
{
    if (CdDeviceCount == 0)
        return tr("There is no CD-ROM drive.").toStdString();
    const TCdDevice Device = SelectedDevice();
    const int Index = Device.Host * 256 + Device.Target * 16 + Device.Lun;
    std::string Text = tr("Drive %1: %2 at %3:%4:%5\n")
                           .arg(CurrentDevice)
                           .arg(QString::fromStdString(CdDeviceNames[Index]))
                           .arg(Device.Host)
                           .arg(Device.Target)
                           .arg(Device.Lun)
                           .toStdString();
    if (Look.NoDisc)
        Text += tr("Disc: none\n").toStdString();
    else if (!Look.Read)
        Text += tr("Disc: cannot be read: %1\n").arg(QString::fromStdString(Look.Failure)).toStdString();
    else {
        const TDiscToc& Toc = Look.Toc;
        const int32_t First = Toc.Tracks.empty() ? 0 : Toc.Tracks.front().Start;
        // The length runs from the start of the first track to the lead-out: a start of 150 and a
        // lead-out of 270150 leave 270000 sectors, shown as "60:00".
        Text += tr("Disc: present, %1 tracks, %2\n")
                    .arg(Toc.Tracks.size())
                    .arg(QString::fromStdString(FormatDiscTime(Toc.LeadOut - First)))
                    .toStdString();
    }
    Text += (ChosenReadSpeed == MaxReadSpeed ? tr("Reading speed: the drive's fastest\n")
                                             : tr("Reading speed: quiet 4x (706 kB/s)\n"))
                .toStdString();
    // Loaded once, so both tests below see the same value even if another thread changes it in
    // between. -1 is joined, 1 is missed, and anything else counts as no join yet.
    const int32_t Sync = SyncState.load();
    Text += (Sync == -1  ? tr("SINC: joined\n")
             : Sync == 1 ? tr("SINC: a join was missed\n")
                         : tr("SINC: no join yet\n"))
                .toStdString();
    const char* Wave = std::getenv("TONVIK_WAVE_DEVICE");
    // A variable that is set but empty counts as not set.
    const std::string WaveName =
        Wave != nullptr && Wave[0] != 0 ? Wave
                                        : tr("the default (pulse where a sound server answers, else sdl)").toStdString();
    Text += (WaveOutput ? tr("Output: %1, open\n") : tr("Output: %1, closed\n"))
                .arg(QString::fromStdString(WaveName))
                .toStdString();
    Text += (CommandLogOn() ? tr("Debug log: %1 (on)") : tr("Debug log: %1 (off)"))
                .arg(QString::fromStdString(CommandLogPath()))
                .toStdString();
    return Text;
}

namespace {

// The ISRC of track Number of the selected drive's disc, where the disc says it.
std::string KnownIsrc(const TCdDevice& Device, int Number)
{
    // One copy is taken and used for every test, so the drive and the codes belong to the same
    // disc. Number counts from 1 and the list from 0: track 3 reads entry 2. Another drive's disc,
    // or a number outside the list, gives an empty text.
    const TKnownDisc Disc = KnownDisc();
    if (!Disc.Known || Disc.Device.Host != Device.Host || Disc.Device.Target != Device.Target ||
        Disc.Device.Lun != Device.Lun || Number < 1 || size_t(Number) > Disc.Codes.Isrc.size())
        return {};
    return Disc.Codes.Isrc[size_t(Number - 1)];
}

} // namespace

std::string Tf_MainForm::CurrentTrackText() const
{
    const TTrackList& Tracks = Player->Tracks();
    // Tested before IndexAt, as an empty list has no track to point to.
    if (Tracks.Empty())
        return tr("No disc with music is known in the CD-ROM drive.").toStdString();
    // The position is read once and used both to pick the track and to work out the time heard, so
    // the two cannot disagree when playback crosses into the next track.
    const int32_t Sector = Player->HeardSector();
    const TTrack& Track = Tracks.Tracks()[Tracks.IndexAt(Sector)];
    const TTitleTexts Texts = TitleTexts(Player->DiscText(), true, Track.Number);
    std::string Text = tr("Track %1 of %2\n").arg(Track.Number).arg(Tracks.Count()).toStdString();
    Text += tr("Title: %1\n").arg(QString::fromStdString(Texts.Song)).toStdString();
    if (!Texts.Artist.empty())
        Text += tr("Performer: %1\n").arg(QString::fromStdString(Texts.Artist)).toStdString();
    // Like the performer above, the ISRC gets a line only where one is known.
    if (const std::string Isrc = KnownIsrc(SelectedDevice(), Track.Number); !Isrc.empty())
        Text += tr("ISRC: %1\n").arg(QString::fromStdString(Isrc)).toStdString();
    Text += tr("Length: %1\n").arg(QString::fromStdString(FormatDiscTime(Track.End - Track.Start))).toStdString();
    const bool Running = Player->Running();
    // The time counts from the start of the track: sector 9000 in a track that starts at 4500
    // gives 4500 / 75 = 60 seconds, "01:00".
    Text += tr("Heard: %1")
                .arg(Running ? QString::fromStdString(FormatDiscTime(Sector - Track.Start)) : tr("not playing"))
                .toStdString();
    Text += tr("\nTitles from: %1").arg(QString::fromStdString(TitleSourceText())).toStdString();
    return Text;
}

void Tf_MainForm::ShowCurrentTrack1Click(TObject*)
{
    // The disc's cover, where the cache holds one, beside the text.
    const QString Cover = OnlineTitles->CoverPath();
    if (Cover.isEmpty())
        ShowMessageBox(CurrentTrackText(), tr("Show Current Track").toStdString(), TMsgIcon::None);
    else
        ShowPictureBox(CurrentTrackText(), tr("Show Current Track").toStdString(), Cover.toStdString());
}

void Tf_MainForm::ShowCDStatus1Click(TObject*)
{
    if (CdDeviceCount == 0) {
        // Without a drive there is nothing to ask, so the worker is not used and the text says so
        // at once.
        ShowMessageBox(CdStatusText({}), tr("Show CD Status").toStdString(), TMsgIcon::None);
        return;
    }
    AskDrive([this](const TDiscLook& Look) {
        // Runs on the main thread once the answer is back, so the speed, output and log lines show
        // the state at that moment and not at the click.
        ShowMessageBox(CdStatusText(Look), tr("Show CD Status").toStdString(), TMsgIcon::None);
    });
}

void Tf_MainForm::DebugMode1Click(TObject*)
{
    // The tick stands for the log being on. It is set only after StartCommandLog has succeeded, so
    // a failed start shows its error and leaves the entry unticked for another try.
    if (DebugMode1->Checked()) {
        StopCommandLog();
        DebugMode1->SetChecked(false);
        return;
    }
    std::string Error;
    if (!StartCommandLog(Error)) {
        ShowMessageBox(Error, QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
        return;
    }
    DebugMode1->SetChecked(true);
}
