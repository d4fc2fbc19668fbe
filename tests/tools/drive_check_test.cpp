// Tonvik tests: what tonvik-drives says about each drive of the machine, over
// the emulated machine: every way a drive's node can fail to open, and every
// answer an opened drive can give to the question whether it is ready.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/platform/aspi/emulated_machine.h"
#include "tools/drive_check.h"

namespace {

namespace fs = std::filesystem;

// Puts drives into an emulated machine, or lists image files as virtual drives, and compares the
// text that CheckRealDrives and CheckVirtualDrives give back, one string per drive. The fixture
// gives each test a fresh scratch folder with a small raw image in it and resets the machine to a
// subfolder. A test adds its drives first, then sets the faults they are to show, and runs the
// check last. The table of cases looks at one drive at a time; the tests after it look at order,
// write access and virtual drives.
class DriveCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = fs::temp_directory_path() / ("tonvik-drive-check-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        // Ten raw sectors of 2352 bytes, 23520 in all. The virtual drive test relies on this bare
        // file being taken as one track in one session.
        std::ofstream(FFolder / "disc.bin", std::ios::binary) << std::string(10 * 2352, '\x11');
        FMachine.Reset((FFolder / "machine").string());
    }
    void TearDown() override { fs::remove_all(FFolder); }

    std::string Disc() const { return (FFolder / "disc.bin").string(); }

    fs::path FFolder;
    TEmulatedMachine FMachine;
};

// One drive and the line expected for it. OpenError is the errno that opening the node fails with,
// 0 for a node that opens; Fault and CallError say what happens to a command after that. Says
// leaves out the address and the name, which the test puts in front.
struct TCheckCase {
    const char* Name;
    const char* Node;
    bool HasDisc;
    int OpenError;
    TSgFault Fault;
    int CallError;
    const char* Says;
};

// Joins the fixture's folder and machine with a row of the table, while the plain tests go on
// using DriveCheck without a parameter.
class DriveCheckCase : public DriveCheck, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(DriveCheckCase, SaysWhatIsWrongAndWhatToDo)
{
    const TCheckCase& c = GetParam();
    std::string error;
    // Without a disc nothing stands before the '?', as in "?vendor=ACME&product=Spinner"; with
    // one, the path of the image comes first. The options name the drive in both cases.
    ASSERT_TRUE(FMachine.AddDrive(1, 0, 0, 0, c.Node, (c.HasDisc ? Disc() : "") + "?vendor=ACME&product=Spinner",
                                  c.OpenError, &error))
        << error;
    // The error number is passed for every row, but it is non-zero only in the rows where the
    // command call itself fails.
    FMachine.SetFault(c.Node, c.Fault, 1, -1, c.CallError);
    std::vector<std::string> lines = CheckRealDrives(FMachine.Root(), FMachine);
    // A wrong count must stop the test here, since the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("1:0:0:0 ACME Spinner: ") + c.Says);
}

// The speed sentence follows when the opened drive answered, even with "no disc" or a fault; rows
// where the open fails, or the command times out or fails, end without it. NoDisc and
// NoDiscSaidByTheSense reach the same words in two ways: an empty drive, and a loaded one with the
// fault sfNoMedium. The lambda makes Name part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveCheckCase,
    ::testing::Values(
        TCheckCase{"Ready", "sr0", true, 0, sfNone, 0, "ready (/dev/sr0); the reading speed can be set"},
        TCheckCase{"NoDisc", "sr0", false, 0, sfNone, 0,
                   "/dev/sr0: no disc in the drive; put an audio CD in it; the reading speed can be set"},
        TCheckCase{"NoDiscSaidByTheSense", "sr0", true, 0, sfNoMedium, 0,
                   "/dev/sr0: no disc in the drive; put an audio CD in it; the reading speed can be set"},
        TCheckCase{"BecomingReady", "sr0", true, 0, sfNotReady, 0,
                   "/dev/sr0: the drive is not ready yet (a disc spinning up?); try again in a moment; the reading "
                   "speed can be set"},
        TCheckCase{"OtherSense", "sr0", true, 0, sfMediumError, 0,
                   "/dev/sr0: the drive reports a fault (sense 3/11/00); the reading speed can be set"},
        TCheckCase{"TimedOut", "sr0", true, 0, sfTimeOut, 0,
                   "/dev/sr0: the drive did not answer within 20 s (check its cable and power)"},
        TCheckCase{"CommandCallFails", "sr0", true, 0, sfCallFails, EIO,
                   "/dev/sr0: Input/output error; the drive does not answer (check its cable and power)"},
        TCheckCase{"GoneWhileAsked", "sr0", true, 0, sfCallFails, ENODEV,
                   "/dev/sr0: No such device; the drive has gone (unplugged, or switched off)"},
        TCheckCase{"NotInTheCdromGroup", "sr0", true, EACCES, sfNone, 0,
                   "/dev/sr0: Permission denied; add yourself to the cdrom group (sudo usermod -aG cdrom $USER) and "
                   "log in again"},
        TCheckCase{"NotPermitted", "sr0", true, EPERM, sfNone, 0,
                   "/dev/sr0: Operation not permitted; add yourself to the cdrom group (sudo usermod -aG cdrom $USER) "
                   "and log in again"},
        TCheckCase{"NodeMissing", "sr3", true, ENOENT, sfNone, 0,
                   "/dev/sr3: No such file or directory; the device node is missing (check udev)"},
        TCheckCase{"NoMediumOnOpen", "sr0", true, ENOMEDIUM, sfNone, 0,
                   "/dev/sr0: No medium found; put an audio CD in the drive"},
        TCheckCase{"Busy", "sr0", true, EBUSY, sfNone, 0,
                   "/dev/sr0: Device or resource busy; another program holds the drive for itself (a burner or a "
                   "ripper?): close it"},
        TCheckCase{"Gone", "sr0", true, ENXIO, sfNone, 0,
                   "/dev/sr0: No such device or address; the drive has gone (unplugged, or switched off)"},
        TCheckCase{"OtherOpenError", "sr0", true, EMFILE, sfNone, 0, "/dev/sr0: Too many open files"},
        TCheckCase{"NoBlockDevice", "", true, 0, sfNone, 0,
                   "no block device is bound to it (is the sr_mod driver loaded?)"}),
    [](const ::testing::TestParamInfo<TCheckCase>& Info) { return std::string(Info.param.Name); });

TEST_F(DriveCheck, EveryDriveHasALineInAddressOrder)
{
    std::string error;
    ASSERT_TRUE(FMachine.AddDrive(3, 0, 1, 0, "sr1", Disc() + "?vendor=LATE&product=One", 0, &error)) << error;
    ASSERT_TRUE(FMachine.AddDrive(0, 0, 0, 0, "sr0", "?vendor=EARLY&product=Two", EACCES, &error)) << error;
    // Target 16 is one past the limit of 15. The drive still gets a line, in its place between the
    // other two, although it was added last.
    ASSERT_TRUE(FMachine.AddDrive(0, 0, 16, 0, "sr2", Disc() + "?vendor=FAR&product=Three", 0, &error)) << error;
    std::vector<std::string> lines = CheckRealDrives(FMachine.Root(), FMachine);
    ASSERT_EQ(lines.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning and leaves the advice that follows to the table of cases.
    EXPECT_EQ(lines[0].rfind("0:0:0:0 EARLY Two: /dev/sr0: Permission denied", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "0:0:16:0 FAR Three: the player cannot address it (its target and LUN must be 15 or less)");
    EXPECT_EQ(lines[2], "3:0:1:0 LATE One: ready (/dev/sr1); the reading speed can be set");
    // The check leaves no node open behind it.
    EXPECT_EQ(FMachine.Counters("sr1").OpenHandles, 0);
}

TEST_F(DriveCheck, ANodeThatOpensForReadingOnlySaysTheSpeedCannotBeSetAndWhatToDo)
{
    // These errors meet an open for writing; reading still works, so each line begins with
    // "ready". EACCES and EPERM lead to the same advice, EROFS to another.
    const struct {
        int WriteError;
        const char* Says;
    } rows[] = {
        {EACCES, "ready (/dev/sr0); the reading speed cannot be set (/dev/sr0 opens for reading only: Permission "
                 "denied; add yourself to the cdrom group, which may write to it)"},
        {EPERM, "ready (/dev/sr0); the reading speed cannot be set (/dev/sr0 opens for reading only: Operation not "
                "permitted; add yourself to the cdrom group, which may write to it)"},
        {EROFS, "ready (/dev/sr0); the reading speed cannot be set (/dev/sr0 opens for reading only: Read-only file "
                "system; make it writable: sudo blockdev --setrw /dev/sr0)"},
    };
    std::string error;
    ASSERT_TRUE(FMachine.AddDrive(1, 0, 0, 0, "sr0", Disc() + "?vendor=ACME&product=Spinner", 0, &error)) << error;
    for (const auto& row : rows) {
        // Replaces the error of the row before, so one drive serves for all the rows.
        FMachine.SetWriteOpenError("sr0", row.WriteError);
        std::vector<std::string> lines = CheckRealDrives(FMachine.Root(), FMachine);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("1:0:0:0 ACME Spinner: ") + row.Says);
    }
    // A node nobody may open at all says only that.
    FMachine.Reset((FFolder / "machine").string());
    // The error is now given to AddDrive, so it meets the open itself and not just the one for
    // writing.
    ASSERT_TRUE(FMachine.AddDrive(1, 0, 0, 0, "sr0", Disc(), EACCES, &error)) << error;
    EXPECT_EQ(CheckRealDrives(FMachine.Root(), FMachine)[0].find("speed"), std::string::npos);
}

TEST_F(DriveCheck, VirtualDrivesSayWhetherADiscIsIn)
{
    // Both sessions use the same disc.bin, since the expected line gives only the numbers of
    // tracks and sessions.
    std::ofstream(FFolder / "two.cue") << "REM SESSION 01\nFILE disc.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                          "REM SESSION 02\nFILE disc.bin BINARY\n TRACK 02 MODE1/2352\n"
                                          "  INDEX 01 00:00:00\n";
    std::ofstream(FFolder / "bad.cue") << "TRACK 01 AUDIO\n";
    const std::string folder = FFolder.string();
    // Colons separate the entries, and a '?' starts the options of one. In order: a good image, a
    // sheet with two sessions, a missing file, a sheet with an error, and a good image with an
    // unknown option.
    std::vector<std::string> lines =
        CheckVirtualDrives(Disc() + "?seed=1:" + folder + "/two.cue:" + folder + "/gone.cue?spinup=100:" + folder +
                           "/bad.cue:" + Disc() + "?colour=red");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], Disc() + ": ready (1 track in 1 session)");
    EXPECT_EQ(lines[1], folder + "/two.cue: ready (2 tracks in 2 sessions)");
    // The line shows the path without its options: spinup=100 was given here and does not appear.
    EXPECT_EQ(lines[2], folder + "/gone.cue: no disc (the file does not exist; it goes in when the file appears)");
    EXPECT_EQ(lines[3], folder + "/bad.cue: left out: line 1: TRACK comes before any FILE");
    EXPECT_EQ(lines[4], Disc() + ": left out: unknown option 'colour'");
    EXPECT_TRUE(CheckVirtualDrives("").empty());
}

// SetUp has reset the machine and no drive was added; the answer is an empty list, not a line that
// says so.
TEST_F(DriveCheck, AMachineWithoutDrivesGivesNoLines)
{
    EXPECT_TRUE(CheckRealDrives(FMachine.Root(), FMachine).empty());
}

} // namespace
