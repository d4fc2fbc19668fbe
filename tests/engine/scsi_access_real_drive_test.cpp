// Tonvik tests: drives of the machine through the SCSI layer and the whole
// real-drive path of the ASPI library (sysfs scan, device nodes, SG_IO), over
// the emulated machine of the library's test build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/scsi_access.h"
#include "tests/platform/aspi/emulated_aspi.h"

namespace {

namespace fs = std::filesystem;

constexpr int DiscSectors = 60;

uint8_t ImageByte(int64_t Offset) { return static_cast<uint8_t>((Offset * 13 + Offset / 509) & 0xFF); }

class RealDrives : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = fs::temp_directory_path() / ("tonvik-real-drives-" + std::to_string(static_cast<long>(getpid())));
        fs::create_directories(Folder);
        std::vector<char> bytes(DiscSectors * CdSectorSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(ImageByte(static_cast<int64_t>(i)));
        std::ofstream(Folder / "disc.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static void TearDownTestSuite() { fs::remove_all(Folder); }

    // Three drives of the machine on two adapters: one with a disc, one
    // without, one whose node this user may not open.
    void SetUp() override
    {
        Aspi = std::make_unique<TEmulatedAspi>(EMULATED_ASPI);
        Aspi->AddDrive(2, 0, 0, 0, "sr0", Disc() + "?vendor=ACME&product=Spinner");
        Aspi->AddDrive(2, 0, 1, 0, "sr1", "?vendor=EMPTY&product=Tray");
        Aspi->AddDrive(5, 0, 0, 0, "sr2", Disc() + "?vendor=LOCKED&product=Drive", EACCES);
        setenv("TONVIK_REAL_DRIVES", "1", 1);
        unsetenv("TONVIK_VIRTUAL_DRIVES");
    }
    void TearDown() override
    {
        FinalizeAspi();
        Aspi.reset();
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        unsetenv("TONVIK_VIRTUAL_DRIVES");
    }
    static std::string Disc() { return (Folder / "disc.bin").string(); }

    static inline fs::path Folder;
    std::unique_ptr<TEmulatedAspi> Aspi;
};

TEST_F(RealDrives, AreListedBeforeTheVirtualOnesWithTheNamesTheyGive)
{
    setenv("TONVIK_VIRTUAL_DRIVES", (Disc() + "?vendor=VIRT").c_str(), 1);
    InitializeAspiFrom(Aspi->Path());
    ASSERT_EQ(CdDeviceCount, 4) << AspiLastError();
    const TCdDevice expected[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CdDeviceList[i].Host, expected[i].Host) << i;
        EXPECT_EQ(CdDeviceList[i].Target, expected[i].Target) << i;
    }
    // The first two answered INQUIRY through SG_IO; the third could not be
    // opened and is named from what the kernel read at boot.
    EXPECT_EQ(CdDeviceNames[0], "ACME Spinner");
    EXPECT_EQ(CdDeviceNames[16], "EMPTY Tray");
    EXPECT_EQ(CdDeviceNames[256], "LOCKED Drive");
    EXPECT_EQ(CdDeviceNames[512], "VIRT Virtual CD-ROM");
    EXPECT_EQ(Aspi->Counters("sr0").Commands, 1);
    EXPECT_EQ(Aspi->Counters("sr2").Commands, 0);
    EXPECT_GE(Aspi->Counters("sr2").FailedOpens, 1);
}

TEST_F(RealDrives, AreHiddenWhenAsked)
{
    setenv("TONVIK_REAL_DRIVES", "0", 1);
    InitializeAspiFrom(Aspi->Path());
    EXPECT_EQ(CdDeviceCount, 0);
    EXPECT_EQ(Aspi->Counters("sr0").Opens, 0);
}

struct TReadCase {
    const char* Name;
    uint8_t Host, Target; // of the drive read
    const char* Node;
    TSgFault Fault;
    int CallError;
    int32_t Lba;
    const char* Error; // AspiLastError after the read; "" when the read succeeds
    int SenseKey, Asc; // in the block's sense area; -1: not checked
};

class RealDriveRead : public RealDrives, public ::testing::WithParamInterface<TReadCase> {};

// Each read fails as the drive and kernel make it fail, with the status in
// AspiLastError; once the fault has passed, the same read brings the disc.
TEST_P(RealDriveRead, FailsWithTheStatusAndWorksOnceTheFaultHasPassed)
{
    const TReadCase& c = GetParam();
    InitializeAspiFrom(Aspi->Path());
    ASSERT_EQ(CdDeviceCount, 3) << AspiLastError();
    Aspi->SetFault(c.Node, c.Fault, 1, 1, c.CallError);
    std::vector<uint8_t> data(SectorsPerRead * CdSectorSize, 0xEE);
    SetAspiLastError("");
    bool ok = ReadCdSectors(data.data(), c.Lba, SectorsPerRead, c.Host, c.Target, 0, rmReadCd);
    EXPECT_EQ(ok, c.Error[0] == 0);
    EXPECT_EQ(AspiLastError(), c.Error);
    if (c.SenseKey >= 0) {
        EXPECT_EQ(CommandSrb.TargetStat, 2);
        EXPECT_EQ(CommandSrb.SenseArea[2] & 0x0F, c.SenseKey);
        EXPECT_EQ(CommandSrb.SenseArea[12], c.Asc);
    }
    if (c.Lba + SectorsPerRead > DiscSectors || std::string(c.Node) != "sr0")
        return; // these fail for good
    ASSERT_TRUE(ReadCdSectors(data.data(), c.Lba, SectorsPerRead, c.Host, c.Target, 0, rmReadCd)) << AspiLastError();
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], ImageByte(c.Lba * CdSectorSize + static_cast<int64_t>(i))) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RealDriveRead,
    ::testing::Values(
        TReadCase{"Good", 0, 0, "sr0", sfNone, 0, 20, "", -1, 0},
        TReadCase{"MediumError", 0, 0, "sr0", sfMediumError, 0, 20, "4", 3, 0x11},
        TReadCase{"NotReady", 0, 0, "sr0", sfNotReady, 0, 20, "4", 2, 0x04},
        TReadCase{"NoMedium", 0, 0, "sr0", sfNoMedium, 0, 20, "4", 2, 0x3A},
        TReadCase{"ShortTransfer", 0, 0, "sr0", sfShortTransfer, 0, 20, "4", -1, 0},
        TReadCase{"TimedOut", 0, 0, "sr0", sfTimeOut, 0, 20, "4", -1, 0},
        TReadCase{"CallFails", 0, 0, "sr0", sfCallFails, EIO, 20, "4", -1, 0},
        TReadCase{"DriveGone", 0, 0, "sr0", sfCallFails, ENODEV, 20, "130", -1, 0},
        TReadCase{"PastTheEnd", 0, 0, "sr0", sfNone, 0, DiscSectors - SectorsPerRead + 1, "4", 5, 0x21},
        TReadCase{"NoDiscInTheDrive", 0, 1, "sr1", sfNone, 0, 0, "4", 2, 0x3A},
        TReadCase{"NodeNotOpened", 1, 0, "sr2", sfNone, 0, 0, "130", -1, 0}),
    [](const ::testing::TestParamInfo<TReadCase>& Info) { return std::string(Info.param.Name); });

// Eject through the kernel on a node open for reading only (START STOP UNIT
// is allowed there): the drive is told to allow removal, then to open its
// tray, and it holds no disc until the tray is closed; a drive whose tray is
// locked refuses, and says why.
TEST_F(RealDrives, TheTrayMovesThroughTheKernelAndALockedOneRefuses)
{
    const std::string log = (Folder / "tray.log").string(), locked = (Folder / "locked.log").string();
    fs::remove(log);
    fs::remove(locked);
    Aspi->AddDrive(6, 0, 0, 0, "sr3", Disc() + "?log=" + log);
    Aspi->AddDrive(7, 0, 0, 0, "sr4", Disc() + "?eject=refuse&log=" + locked);
    Aspi->SetWriteOpenError("sr3", EACCES);
    Aspi->SetWriteOpenError("sr4", EACCES);
    InitializeAspiFrom(Aspi->Path());
    ASSERT_EQ(CdDeviceCount, 5) << AspiLastError();
    const auto Log = [](const std::string& Path) {
        std::ifstream in(Path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    ASSERT_TRUE(MoveTray(false, 2, 0, 0)) << AspiLastError();
    EXPECT_FALSE(TestUnitReady(2, 0, 0));
    EXPECT_EQ(AspiLastSense(), (TScsiSense{SenseNotReady, 0x3A, 0}));
    ASSERT_TRUE(MoveTray(true, 2, 0, 0)) << AspiLastError();
    EXPECT_EQ(Log(log), "12 ok\n1e ok\n1b ok\n00 sense=2/3A/00\n1b ok\n");

    EXPECT_FALSE(MoveTray(false, 3, 0, 0));
    EXPECT_EQ(AspiLastSense(), (TScsiSense{SenseIllegalRequest, 0x53, 0x02}));
    EXPECT_TRUE(TestUnitReady(3, 0, 0)) << "the disc stays in";
    EXPECT_EQ(Log(locked), "12 ok\n1e ok\n1b sense=5/53/02\n00 ok\n");
}

} // namespace
