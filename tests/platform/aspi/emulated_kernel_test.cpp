// Tonvik tests: the real-drive backend over the emulated machine: what the
// emulated kernel answers to SG_IO, and what the backend makes of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/aspi/real_drive.h"
#include "tests/platform/aspi/emulated_machine.h"
#include "tests/platform/aspi/virtual_drive_commands.h"

namespace {

namespace fs = std::filesystem;

// Expected results further down rest on this size. Sectors run from 0 to 39, so a read at 37 for
// four sectors runs over the end, and sector 40 of sessions.cue lies just past the first copy of
// disc.bin.
constexpr int DiscSectors = 40;

// Every byte of the image tells where it lies.
uint8_t ImageByte(int64_t Offset) { return static_cast<uint8_t>((Offset * 7 + Offset / 251) & 0xFF); }

// Gives each test a fresh folder with a 40-sector image and an emulated machine whose one drive,
// sr0, plays it. Tests that need other drives add them as sr1.
class EmulatedKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders. The removal that follows clears what an earlier process with the same id may
        // have left.
        FFolder = fs::temp_directory_path() / ("tonvik-kernel-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        std::vector<char> bytes(DiscSectors * RawSectorSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(ImageByte(static_cast<int64_t>(i)));
        // The stream is a temporary, so the image is flushed and closed at the end of this
        // statement, before AddDrive gets its path.
        std::ofstream((FFolder / "disc.bin").string(), std::ios::binary).write(bytes.data(), bytes.size());
        FMachine.Reset((FFolder / "machine").string());
        std::string error;
        // The part after the question mark sets the names the drive reports. If adding fails, the
        // ASSERT makes SetUp fail and the test body does not run.
        ASSERT_TRUE(FMachine.AddDrive(1, 0, 0, 0, "sr0", (FFolder / "disc.bin").string() + "?vendor=ACME&product=Spinner",
                                      0, &error))
            << error;
    }
    // The machine's tree lies inside this folder too, so one removal clears both.
    void TearDown() override { fs::remove_all(FFolder); }

    // The drive as the scan of the emulated sysfs tree finds it.
    TSysfsCdDevice Found()
    {
        std::vector<TSysfsCdDevice> found = ScanSysfsCdDevices(FMachine.Root());
        EXPECT_EQ(found.size(), 1u);
        // The expectation above does not stop the test, so an empty scan yields a blank device
        // here instead of an access past the vector's end.
        return found.empty() ? TSysfsCdDevice() : found[0];
    }

    // A READ CD block for Count sectors at Lba into Buffer.
    static TSrbExecScsiCmd ReadCd(uint8_t* Buffer, int32_t Lba, int Count)
    {
        TSrbExecScsiCmd srb = {};
        srb.Cmd = SC_EXEC_SCSI_CMD;
        srb.Flags = SRB_DIR_IN | SRB_EVENT_NOTIFY;
        srb.BufLen = static_cast<uint32_t>(Count * RawSectorSize);
        srb.BufPointer = Buffer;
        srb.SenseLen = SENSE_LEN;
        srb.CdbLen = 12;
        // Only the low 24 bits of Lba and the low 8 bits of Count are placed, with the address
        // high byte first. Callers must therefore stay at a non-negative Lba below 2^24 and at 255
        // sectors or fewer.
        const uint8_t cdb[12] = {0xBE, 0x04, 0, uint8_t(Lba >> 16), uint8_t(Lba >> 8), uint8_t(Lba), 0, 0,
                                 uint8_t(Count), 0xF0, 0, 0};
        std::memcpy(srb.Cdb, cdb, sizeof(cdb));
        return srb;
    }

    fs::path FFolder;
    TEmulatedMachine FMachine;
};

TEST_F(EmulatedKernel, TheScanFindsTheDriveAsTheKernelListsIt)
{
    TSysfsCdDevice drive = Found();
    EXPECT_EQ(drive.Host, 1);
    EXPECT_EQ(drive.DeviceNode, "/dev/sr0");
    EXPECT_EQ(drive.Vendor, "ACME");
    EXPECT_EQ(drive.Model, "Spinner");
}

// How much of the requested data must be in the buffer afterwards.
enum TData { dtWhole, dtFirstHalf, dtNone };

// One fault or bad address, with two sets of expectations: the raw fields the kernel fills in, and
// the SRB fields the backend derives from them.
struct TKernelCase {
    const char* Name;
    TSgFault Fault;
    int CallError;
    int32_t Lba;
    // What the kernel writes into the request (when the call succeeds).
    int IoctlResult;
    unsigned char Status;
    unsigned short HostStatus, DriverStatus;
    unsigned Info;
    int SenseKey, Asc, Ascq; // SenseKey -1: no sense
    // Counted in whole sectors and turned into bytes by the test: 4 of 4 when nothing arrived, 2
    // when half did.
    int ResidSectors;
    // What the backend makes of it.
    uint8_t SrbStatus, HaStat;
    TData Data;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class EmulatedKernelRead : public EmulatedKernel, public ::testing::WithParamInterface<TKernelCase> {};

// Takes the three steps of a command one by one (MakeSgIoRequest, SgIo, FinishFromSgIo), so that
// the raw kernel answer can be checked before the backend translates it.
TEST_P(EmulatedKernelRead, AnswersAsTheKernelDoes)
{
    const TKernelCase& c = GetParam();
    constexpr int Count = 4;
    FMachine.SetFault("sr0", c.Fault, 1, -1, c.CallError);
    int handle = FMachine.Open("/dev/sr0", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(handle, 0);

    // The filler shows which bytes were never written: the loop at the end expects 0xEE to survive
    // wherever no data should have arrived.
    std::vector<uint8_t> buffer(Count * RawSectorSize, 0xEE);
    uint8_t sense[SENSE_AREA_LEN] = {};
    TSrbExecScsiCmd srb = ReadCd(buffer.data(), c.Lba, Count);
    sg_io_hdr_t request = MakeSgIoRequest(srb, sense);
    errno = 0;
    int result = FMachine.SgIo(handle, &request);
    // Saved at once, since the checks and calls that follow may change errno before FinishFromSgIo
    // needs it.
    int error = errno;
    ASSERT_EQ(result, c.IoctlResult);
    // A failed call is judged by errno alone; the request's fields are compared only when the call
    // succeeded.
    if (result < 0) {
        EXPECT_EQ(error, c.CallError);
    } else {
        EXPECT_EQ(request.status, c.Status);
        // The masked form drops the lowest bit, so check condition, 2, appears here as 1.
        EXPECT_EQ(request.masked_status, c.Status >> 1);
        EXPECT_EQ(request.host_status, c.HostStatus);
        EXPECT_EQ(request.driver_status, c.DriverStatus);
        EXPECT_EQ(request.info & SG_INFO_OK_MASK, c.Info);
        EXPECT_EQ(request.resid, c.ResidSectors * RawSectorSize);
        if (c.SenseKey < 0) {
            EXPECT_EQ(request.sb_len_wr, 0);
        } else {
            // Fixed-format sense, cut to the 14 bytes asked for.
            EXPECT_EQ(request.sb_len_wr, SENSE_LEN);
            // 0x70 marks a current error in fixed format, where the sense key is in byte 2 and the
            // two additional codes are in bytes 12 and 13.
            EXPECT_EQ(sense[0], 0x70);
            EXPECT_EQ(sense[2], c.SenseKey);
            EXPECT_EQ(sense[12], c.Asc);
            EXPECT_EQ(sense[13], c.Ascq);
        }
    }

    FinishFromSgIo(srb, request, result, error);
    EXPECT_EQ(srb.Status, c.SrbStatus);
    // After a failed call only srb.Status is compared, so the zeros for HaStat in the CallFails
    // and DriveGone rows are placeholders that nothing checks.
    if (result == 0) {
        EXPECT_EQ(srb.HaStat, c.HaStat);
        EXPECT_EQ(srb.TargetStat, c.Status);
        if (c.SenseKey >= 0) {
            EXPECT_EQ(srb.SenseArea[2], c.SenseKey);
            EXPECT_EQ(srb.SenseArea[12], c.Asc);
        }
    }
    // With four sectors requested, dtFirstHalf means that the first two hold image data and the
    // last two still hold the filler.
    size_t arrived = c.Data == dtWhole ? buffer.size() : c.Data == dtFirstHalf ? buffer.size() / 2 : 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        uint8_t expected = i < arrived ? ImageByte(c.Lba * RawSectorSize + static_cast<int64_t>(i)) : 0xEE;
        // ASSERT stops at the first wrong byte; an EXPECT could report thousands of them for one
        // misplaced sector.
        ASSERT_EQ(buffer[i], expected) << "byte " << i;
    }
    FMachine.Close(handle);
}

// With 40 sectors this is 37, so the read covers 37 to 40 and only its last sector is missing. The
// whole command must still fail, with all four sectors left over.
constexpr int32_t PastTheEnd = DiscSectors - 3; // four sectors from here cross the end

// Three kinds of failure are told apart here: check conditions with sense, faults told only by
// host status or residue while the SCSI status is good, and calls that fail outright. CallFails
// and DriveGone use the same fault; errno alone decides between SS_ERR and SS_NO_DEVICE.
INSTANTIATE_TEST_SUITE_P(
    Faults, EmulatedKernelRead,
    ::testing::Values(
        TKernelCase{"Good", sfNone, 0, 10, 0, 0, 0, 0, 0, -1, 0, 0, 0, SS_COMP, HASTAT_OK, dtWhole},
        TKernelCase{"MediumError", sfMediumError, 0, 10, 0, 2, 0, DriverSense, SG_INFO_CHECK, 3, 0x11, 0, 4, SS_ERR,
                    HASTAT_OK, dtNone},
        TKernelCase{"LbaOutOfRange", sfNone, 0, PastTheEnd, 0, 2, 0, DriverSense, SG_INFO_CHECK, 5, 0x21, 0, 4,
                    SS_ERR, HASTAT_OK, dtNone},
        TKernelCase{"NotReady", sfNotReady, 0, 10, 0, 2, 0, DriverSense, SG_INFO_CHECK, 2, 0x04, 0x01, 4, SS_ERR,
                    HASTAT_OK, dtNone},
        TKernelCase{"NoMedium", sfNoMedium, 0, 10, 0, 2, 0, DriverSense, SG_INFO_CHECK, 2, 0x3A, 0, 4, SS_ERR,
                    HASTAT_OK, dtNone},
        // Good status and no sense: only resid tells that half is missing.
        TKernelCase{"ShortTransfer", sfShortTransfer, 0, 10, 0, 0, 0, 0, 0, -1, 0, 0, 2, SS_ERR, HASTAT_DO_DU,
                    dtFirstHalf},
        TKernelCase{"TimedOut", sfTimeOut, 0, 10, 0, 0, DidTimeOut, 0, SG_INFO_CHECK, -1, 0, 0, 4, SS_ERR,
                    HASTAT_COMMAND_TIMEOUT, dtNone},
        TKernelCase{"CallFails", sfCallFails, EIO, 10, -1, 0, 0, 0, 0, -1, 0, 0, 0, SS_ERR, 0, dtNone},
        TKernelCase{"DriveGone", sfCallFails, ENODEV, 10, -1, 0, 0, 0, 0, -1, 0, 0, 0, SS_NO_DEVICE, 0, dtNone}),
    [](const ::testing::TestParamInfo<TKernelCase>& Info) { return std::string(Info.param.Name); });

TEST_F(EmulatedKernel, FaultsComeAsOftenAsAskedAndThenStop)
{
    int handle = FMachine.Open("/dev/sr0", O_RDONLY);
    std::vector<uint8_t> buffer(RawSectorSize);
    auto readOnce = [&] {
        uint8_t sense[SENSE_AREA_LEN];
        TSrbExecScsiCmd srb = ReadCd(buffer.data(), 0, 1);
        sg_io_hdr_t request = MakeSgIoRequest(srb, sense);
        FMachine.SgIo(handle, &request);
        // The call's result is passed as 0 because a medium error is a check condition inside a
        // call that itself succeeds. This helper would not suit sfCallFails.
        FinishFromSgIo(srb, request, 0);
        return srb.Status == SS_COMP;
    };
    // Probability 1 with a count of 3 fails exactly the next three reads; the fourth must succeed
    // although the fault was not cleared by hand.
    FMachine.SetFault("sr0", sfMediumError, 1, 3);
    EXPECT_FALSE(readOnce());
    EXPECT_FALSE(readOnce());
    EXPECT_FALSE(readOnce());
    EXPECT_TRUE(readOnce());
    EXPECT_EQ(FMachine.Counters("sr0").Faults, 3);

    FMachine.SetFault("sr0", sfMediumError, 0.5);
    int failed = 0;
    for (int i = 0; i < 100; ++i)
        failed += readOnce() ? 0 : 1;
    // The bounds are wide because the faults are random. About 50 failures are expected with a
    // standard deviation of 5 for independent draws, so each bound is five deviations away.
    EXPECT_GT(failed, 25);
    EXPECT_LT(failed, 75);
    // Failed reads count as well: four from the first part and a hundred from the second.
    EXPECT_EQ(FMachine.Counters("sr0").Reads, 104);
    FMachine.Close(handle);
}

// The inner block ends the drive's life before the last check, which expects its destructor to
// have closed the handle.
TEST_F(EmulatedKernel, TheDriveOpensOnceWithoutBlockingAsksForATimeoutAndClosesAtTheEnd)
{
    {
        TRealDrive drive(Found(), FMachine);
        std::vector<uint8_t> buffer(2 * RawSectorSize);
        // Two commands, yet one open: the counters below show that the handle is kept between
        // commands.
        for (int32_t lba : {0, 5}) {
            TSrbExecScsiCmd srb = ReadCd(buffer.data(), lba, 2);
            drive.Execute(srb);
            ASSERT_EQ(srb.Status, SS_COMP);
            EXPECT_EQ(buffer[100], ImageByte(lba * RawSectorSize + 100));
        }
        TEmulatedCounters counters = FMachine.Counters("sr0");
        EXPECT_EQ(counters.Opens, 1);
        EXPECT_EQ(counters.OpenHandles, 1);
        // O_NONBLOCK lets a CD node open on Linux even with no disc in the drive, and O_CLOEXEC
        // keeps the handle out of programs the process starts.
        EXPECT_EQ(counters.LastOpenFlags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_EQ(counters.Commands, 2);
        EXPECT_EQ(counters.LastTimeoutMs, RealDriveTimeoutMs);
    }
    EXPECT_EQ(FMachine.Counters("sr0").OpenHandles, 0);
}

TEST_F(EmulatedKernel, ADriveThatWentAwayIsOpenedAfreshForTheNextCommand)
{
    TRealDrive drive(Found(), FMachine);
    std::vector<uint8_t> buffer(RawSectorSize);
    // A count of 1 makes only the next call fail, so the drive is there again for the second
    // command without further setup.
    FMachine.SetFault("sr0", sfCallFails, 1, 1, ENODEV);
    TSrbExecScsiCmd gone = ReadCd(buffer.data(), 3, 1);
    drive.Execute(gone);
    EXPECT_EQ(gone.Status, SS_NO_DEVICE);
    EXPECT_EQ(drive.CallError(), ENODEV);
    // ENODEV makes the backend drop its handle at once, which is what forces the second open
    // counted at the end.
    EXPECT_EQ(FMachine.Counters("sr0").OpenHandles, 0);

    TSrbExecScsiCmd back = ReadCd(buffer.data(), 3, 1);
    drive.Execute(back);
    EXPECT_EQ(back.Status, SS_COMP);
    // A command that succeeds clears the error kept from the one before.
    EXPECT_EQ(drive.CallError(), 0);
    EXPECT_EQ(buffer[7], ImageByte(3 * RawSectorSize + 7));
    EXPECT_EQ(FMachine.Counters("sr0").Opens, 2);
}

TEST_F(EmulatedKernel, ADriveThatCannotBeOpenedIsNamedButReadsNothing)
{
    std::string error;
    // The entry has options but no image path, and EACCES is the error every open of this node is
    // to give.
    ASSERT_TRUE(FMachine.AddDrive(2, 0, 0, 0, "sr1", "?vendor=LOCKED&product=Drive", EACCES, &error)) << error;
    std::vector<TSysfsCdDevice> found = ScanSysfsCdDevices(FMachine.Root());
    ASSERT_EQ(found.size(), 2u);
    // Relies on the scan's order: sr0 on host 1 comes first, and the locked sr1 on host 2 second.
    TRealDrive drive(found[1], FMachine);

    uint8_t reply[36] = {};
    // ReadCd serves only to fill in the common fields; length and command block are then replaced
    // by those of a 36-byte INQUIRY.
    TSrbExecScsiCmd inquiry = ReadCd(reply, 0, 0);
    inquiry.BufLen = sizeof(reply);
    inquiry.CdbLen = 6;
    std::memset(inquiry.Cdb, 0, sizeof(inquiry.Cdb));
    inquiry.Cdb[0] = 0x12;
    inquiry.Cdb[4] = 36;
    drive.Execute(inquiry);
    EXPECT_EQ(inquiry.Status, SS_COMP);
    // The vendor field is eight characters padded with blanks and the product follows directly, so
    // 13 characters from byte 8 give "LOCKED", two blanks and "Drive".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 8), 13), "LOCKED  Drive");

    std::vector<uint8_t> buffer(RawSectorSize);
    TSrbExecScsiCmd read = ReadCd(buffer.data(), 0, 1);
    drive.Execute(read);
    EXPECT_EQ(read.Status, SS_NO_DEVICE);
    EXPECT_EQ(drive.OpenError(), EACCES);
    // Covers the INQUIRY too: it succeeded without any command reaching the drive, so the backend
    // answered it itself.
    EXPECT_EQ(FMachine.Counters("sr1").Commands, 0);
    EXPECT_GE(FMachine.Counters("sr1").FailedOpens, 1);
}

// What the emulated kernel makes of a command: "ok", the sense as K/AA/QQ,
// or the errno of a call that failed. A check condition always comes as the
// kernel reports it: with DRIVER_SENSE and the sense bytes written.
std::string KernelOutcome(TEmulatedMachine& Machine, int Handle, const TCdb& Cdb)
{
    std::vector<uint8_t> buffer(Cdb.DataLength);
    uint8_t sense[SENSE_AREA_LEN] = {};
    TSrbExecScsiCmd srb = {};
    srb.BufLen = Cdb.DataLength;
    srb.BufPointer = buffer.empty() ? nullptr : buffer.data();
    srb.SenseLen = SENSE_LEN;
    srb.CdbLen = static_cast<uint8_t>(Cdb.Bytes.size());
    std::copy(Cdb.Bytes.begin(), Cdb.Bytes.end(), srb.Cdb);
    sg_io_hdr_t request = MakeSgIoRequest(srb, sense);
    // The text comes from strerror, which is why the tables expect "Operation not permitted" for
    // EPERM.
    if (Machine.SgIo(Handle, &request) != 0)
        return std::strerror(errno);
    // A good SCSI status alone is not enough: a timeout, for one, comes with status 0 and a host
    // status set.
    if (request.status == 0)
        return request.host_status == 0 && request.driver_status == 0 ? "ok" : "host or driver fault";
    EXPECT_EQ(request.status, ScsiStatusCheckCondition);
    EXPECT_EQ(request.driver_status, DriverSense);
    EXPECT_EQ(request.info & SG_INFO_OK_MASK, unsigned(SG_INFO_CHECK));
    EXPECT_EQ(request.sb_len_wr, SENSE_LEN);
    // A command that ends in a check condition must have delivered nothing, so the residue is the
    // full length.
    EXPECT_EQ(request.resid, static_cast<int>(Cdb.DataLength));
    char text[16];
    // The key is the low four bits of byte 2. Bytes 05, 21 and 00 thus become "5/21/00".
    std::snprintf(text, sizeof(text), "%X/%02X/%02X", sense[2] & 0x0F, sense[12], sense[13]);
    return text;
}

struct TDriveAnswerCase {
    const char* Name;
    const char* Entry; // in the test's folder
    int Flags;         // the node is opened with
    TCdb Cdb;
    const char* Outcome;
    int AtLeastMs; // how long the command takes at least
};

class EmulatedDriveAnswer : public EmulatedKernel, public ::testing::WithParamInterface<TDriveAnswerCase> {};

TEST_P(EmulatedDriveAnswer, ComesThroughTheKernelWithItsSense)
{
    const TDriveAnswerCase& c = GetParam();
    // Index 00:00:20 puts the data track at sector 20, so the audio read of sectors 18 to 21
    // starts in track 1 and runs into track 2.
    std::ofstream(FFolder / "mixed.cue") << "FILE disc.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                            " TRACK 02 MODE1/2352\n  INDEX 01 00:00:20\n";
    // Both sessions play the same 40-sector file. The first ends at sector 39, so sector 40
    // belongs to the gap before the second.
    std::ofstream(FFolder / "sessions.cue") << "FILE disc.bin BINARY\n TRACK 01 AUDIO\nREM SESSION 02\n"
                                               "FILE disc.bin BINARY\n TRACK 02 MODE1/2352\n";
    std::string error;
    ASSERT_TRUE(FMachine.AddDrive(2, 0, 0, 0, "sr1", (FFolder / c.Entry).string(), 0, &error)) << error;
    const int handle = FMachine.Open("/dev/sr1", c.Flags);
    ASSERT_GE(handle, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KernelOutcome(FMachine, handle, c.Cdb), c.Outcome);
    // Only a lower bound is checked, since a busy machine may take longer. In the BadSector case,
    // sectors 4 and 5 are read, and the bad one, 5, must cost its 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.AtLeastMs));
    FMachine.Close(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmulatedDriveAnswer,
    ::testing::Values(
        TDriveAnswerCase{"Read", "disc.bin", O_RDWR, ReadCdCdb(0, 4, 1), "ok", 0},
        TDriveAnswerCase{"DataTrackAsAudio", "mixed.cue", O_RDWR, ReadCdCdb(18, 4, 1), "5/64/00", 0},
        TDriveAnswerCase{"BetweenTheSessions", "sessions.cue", O_RDWR, ReadCdCdb(40, 1, 0), "5/21/00", 0},
        TDriveAnswerCase{"BadSector", "disc.bin?bad=5..5&badtime=100", O_RDWR, ReadCdCdb(4, 2, 1), "3/11/00", 100},
        TDriveAnswerCase{"NoDisc", "gone.bin", O_RDWR, TestUnitReadyCdb(), "2/3A/00", 0},
        TDriveAnswerCase{"SpinningUp", "disc.bin?spinup=60000", O_RDWR, TestUnitReadyCdb(), "2/04/01", 0},
        TDriveAnswerCase{"SetCdSpeed", "disc.bin?speed=4", O_RDWR, SetCdSpeedCdb(353), "ok", 0},
        TDriveAnswerCase{"SetCdSpeedRefused", "disc.bin?setspeed=refuse", O_RDWR, SetCdSpeedCdb(353), "5/20/00", 0},
        // The kernel lets SET CD SPEED through only on a node open for writing.
        TDriveAnswerCase{"SetCdSpeedOnANodeOpenForReading", "disc.bin", O_RDONLY,
                         SetCdSpeedCdb(353), "Operation not permitted", 0},
        TDriveAnswerCase{"ReadOnANodeOpenForReading", "disc.bin", O_RDONLY, ReadCdCdb(0, 4, 1), "ok", 0}),
    [](const ::testing::TestParamInfo<TDriveAnswerCase>& Info) { return std::string(Info.param.Name); });

TEST_F(EmulatedKernel, ACommandTheKernelRefusesNeverReachesTheDrive)
{
    const std::string log = (FFolder / "commands.log").string();
    std::string error;
    ASSERT_TRUE(FMachine.AddDrive(2, 0, 0, 0, "sr1", (FFolder / "disc.bin").string() + "?log=" + log, 0, &error))
        << error;
    // Two handles on one node differ only in their mode, so the different outcomes below can come
    // from nothing else.
    const int reading = FMachine.Open("/dev/sr1", O_RDONLY), writing = FMachine.Open("/dev/sr1", O_RDWR);
    EXPECT_EQ(KernelOutcome(FMachine, reading, SetCdSpeedCdb(706)), "Operation not permitted");
    EXPECT_EQ(KernelOutcome(FMachine, writing, SetCdSpeedCdb(706)), "ok");
    // Two commands were sent but only the permitted one left a line in the drive's log.
    EXPECT_EQ(ReadAll(log), "bb speed=706 ok\n");
    FMachine.Close(reading);
    FMachine.Close(writing);
}

TEST_F(EmulatedKernel, ADiscTakenOutAndPutInIsSeenThroughTheRealDrivePath)
{
    TRealDrive drive(Found(), FMachine);
    EXPECT_EQ(Send(drive, TestUnitReadyCdb()), "ok");
    const fs::path disc = FFolder / "disc.bin", away = FFolder / "away.bin";
    // Renaming the image away acts as taking the disc out; the drive notices at its next command,
    // without being reset or opened again.
    fs::rename(disc, away);
    EXPECT_EQ(Send(drive, TestUnitReadyCdb()), "2/3A/00");
    EXPECT_EQ(Send(drive, ReadCdCdb(0, 1, 1)), "2/3A/00");
    std::vector<uint8_t> inquiry;
    // INQUIRY asks about the drive and not the disc, so it must succeed with the tray empty.
    EXPECT_EQ(Send(drive, InquiryCdb(), &inquiry), "ok");
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 12), "ACME");

    // The same disc back, seen through a handle of its own: the kernel passes
    // the unit attention on as it passes any sense.
    fs::rename(away, disc);
    const int handle = FMachine.Open("/dev/sr0", O_RDONLY);
    EXPECT_EQ(KernelOutcome(FMachine, handle, TestUnitReadyCdb()), "6/28/00");
    EXPECT_EQ(KernelOutcome(FMachine, handle, TestUnitReadyCdb()), "ok");
    FMachine.Close(handle);
    // The other handle has already collected the unit attention. It belongs to the drive and is
    // reported once, not once per handle.
    EXPECT_EQ(Send(drive, TestUnitReadyCdb()), "ok");

    // Another disc of ten sectors in its place.
    fs::rename(disc, away);
    EXPECT_EQ(Send(drive, TestUnitReadyCdb()), "2/3A/00");
    // The new image is written under the other name and then renamed, so the drive never meets a
    // half-written disc.
    WriteImageFile(away.string(), 'n', 10);
    fs::rename(away, disc);
    // The read itself meets the disc change and fails; only the next command gets data.
    EXPECT_EQ(Send(drive, ReadCdCdb(0, 1, 1)), "6/28/00");
    std::vector<uint8_t> data;
    ASSERT_EQ(Send(drive, ReadCdCdb(9, 1, 1), &data), "ok");
    // The leading :: is needed because the one-argument ImageByte of this namespace hides the
    // two-argument one.
    EXPECT_EQ(data[100], ::ImageByte('n', 9 * RawSectorSize + 100));
    // Sector 10 existed on the old 40-sector disc, so this refusal shows that the drive took on
    // the new disc's length.
    EXPECT_EQ(Send(drive, ReadCdCdb(10, 1, 1)), "5/21/00");
    EXPECT_EQ(FMachine.Counters("sr0").Opens, 2); // the drive's one handle, and the test's
}

// One way the node reacts to being opened for writing, and what the drive must make of it.
struct TOpenCase {
    const char* Name;
    int WriteOpenError;
    int Flags;     // of the handle the drive holds
    bool Opened;
    int OpenError;
    const char* SetCdSpeed; // the outcome of SET CD SPEED through the drive
};

class EmulatedOpen : public EmulatedKernel, public ::testing::WithParamInterface<TOpenCase> {};

TEST_P(EmulatedOpen, TheNodeOpensForWritingWherePermittedAndElseForReading)
{
    const TOpenCase& c = GetParam();
    // Must come before drive.Open(), since the mode is chosen when the node is opened.
    FMachine.SetWriteOpenError("sr0", c.WriteOpenError);
    TRealDrive drive(Found(), FMachine);
    ASSERT_EQ(drive.Open(), c.Opened);
    EXPECT_EQ(drive.OpenError(), c.OpenError);
    // Nothing else applies to a drive that did not open, so Flags and SetCdSpeed of the Busy row
    // are not looked at.
    if (!c.Opened)
        return;
    EXPECT_EQ(FMachine.Counters("sr0").LastOpenFlags, c.Flags | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(drive.Writable(), c.WriteOpenError == 0);
    // Falling back to reading counts as a successful open: OpenError stays 0 while the reason
    // writing was refused is kept here.
    EXPECT_EQ(drive.WriteError(), c.WriteOpenError);
    EXPECT_EQ(Send(drive, SetCdSpeedCdb(706)), c.SetCdSpeed);
    // This error comes from the kernel refusing SET CD SPEED on a read-only handle, not from the
    // open, so it is EPERM even where the open failed with EACCES or EROFS.
    EXPECT_EQ(drive.CallError(), c.WriteOpenError == 0 ? 0 : EPERM);
    // Reading works either way.
    EXPECT_EQ(Send(drive, ReadCdCdb(0, 2, 1)), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmulatedOpen,
    ::testing::Values(TOpenCase{"Writable", 0, O_RDWR, true, 0, "ok"},
                      TOpenCase{"NoWritePermission", EACCES, O_RDONLY, true, 0, "status 04 adapter 00"},
                      TOpenCase{"WritingNotPermitted", EPERM, O_RDONLY, true, 0, "status 04 adapter 00"},
                      TOpenCase{"ReadOnlyDevice", EROFS, O_RDONLY, true, 0, "status 04 adapter 00"},
                      // Any other failure is the node's, whatever the mode.
                      TOpenCase{"Busy", EBUSY, O_RDWR, false, EBUSY, ""}),
    [](const ::testing::TestParamInfo<TOpenCase>& Info) { return std::string(Info.param.Name); });

} // namespace
