// Tonvik tests: the SCSI layer's scan, caps and failure texts against stand-in libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/scsi_access.h"

namespace {

int NameIndex(int Host, int Target, int Lun) { return Host * 256 + Target * 16 + Lun; }

std::vector<std::tuple<int, int, int>> ListedDevices()
{
    std::vector<std::tuple<int, int, int>> listed;
    for (int i = 0; i < CdDeviceCount; ++i)
        listed.emplace_back(CdDeviceList[i].Host, CdDeviceList[i].Target, CdDeviceList[i].Lun);
    return listed;
}

// Loads one stand-in and reaches its log through a second handle on the same file.
class ScsiLayerWithFake : public ::testing::Test {
protected:
    void Load(const char* Path)
    {
        InitializeAspiFrom(Path);
        FLog = dlopen(Path, RTLD_NOW | RTLD_NOLOAD);
    }
    template <typename T> T Log(const char* Name)
    {
        EXPECT_NE(FLog, nullptr);
        return reinterpret_cast<T>(dlsym(FLog, Name));
    }
    void TearDown() override
    {
        FinalizeAspi();
        if (FLog)
            dlclose(FLog);
    }
    void* FLog = nullptr;
};

TEST_F(ScsiLayerWithFake, MissingLibraryLeavesTheListEmpty)
{
    InitializeAspiFrom("/nonexistent/libwnaspi32.so");
    EXPECT_EQ(CdDeviceCount, 0);
    EXPECT_EQ(AspiLastError(), "Can't load dynamic library \"WNASPI32.DLL\"!");
}

struct TStartFailure {
    const char* Library;
    const char* Error;
};

class ScsiLayerStartFailure : public ScsiLayerWithFake, public ::testing::WithParamInterface<TStartFailure> {};

TEST_P(ScsiLayerStartFailure, ListsNothingAndNamesTheFailure)
{
    Load(GetParam().Library);
    EXPECT_EQ(CdDeviceCount, 0);
    EXPECT_EQ(AspiLastError(), GetParam().Error);
    for (const std::string& name : CdDeviceNames)
        ASSERT_TRUE(name.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScsiLayerStartFailure,
    ::testing::Values(TStartFailure{FAKE_ASPI_1, "Can't resolve function addresses!"},
                      TStartFailure{FAKE_ASPI_2, "No SCSI adapters found!"},
                      TStartFailure{FAKE_ASPI_3, "Critical error, while initializing ASPI!"}));

TEST_F(ScsiLayerWithFake, CriticalStatusSkipsTheScan)
{
    Load(FAKE_ASPI_3);
    EXPECT_EQ(Log<int (*)()>("FakeAdaptersInquired")(), 0);
}

TEST_F(ScsiLayerWithFake, SeventeenAdaptersScanOnlySixteen)
{
    Load(FAKE_ASPI_4);
    EXPECT_EQ(AspiLastError(), "Too many host adapters...");
    EXPECT_EQ(HostAdapterCount, 16);
    EXPECT_EQ(Log<int (*)()>("FakeAdaptersInquired")(), 16);
    EXPECT_EQ(ListedDevices(), (std::vector<std::tuple<int, int, int>>{{0, 0, 0}}));
    EXPECT_EQ(CdDeviceNames[0], "FAKE H0T0L0");
}

// Adapter 0 reports 16 targets, adapter 1 reports 0 (scanned as 8), adapter 2
// fails its inquiry; one device is a disk, one CD-ROM fails its INQUIRY.
TEST_F(ScsiLayerWithFake, ScanWalksTargetsAndLunsAndKeepsGoingAfterFailures)
{
    Load(FAKE_ASPI_5);
    EXPECT_EQ(ListedDevices(), (std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {0, 12, 3}, {1, 7, 15}}));
    EXPECT_EQ(CdDeviceNames[NameIndex(0, 0, 0)], "FAKE H0T0L0");
    EXPECT_EQ(CdDeviceNames[NameIndex(0, 12, 3)], "FAKE H0T12L3");
    EXPECT_EQ(CdDeviceNames[NameIndex(1, 7, 15)], " ");   // INQUIRY failed
    EXPECT_EQ(CdDeviceNames[NameIndex(0, 1, 0)], "");    // a disk
    EXPECT_EQ(CdDeviceNames[NameIndex(1, 9, 0)], "");    // beyond 8 targets
    EXPECT_EQ(CdDeviceNames[NameIndex(2, 0, 0)], "");    // adapter failed
    EXPECT_EQ(AspiLastError(), "Error in HAInquiry...");
    EXPECT_EQ(Log<int (*)(int)>("FakeHighestTarget")(0), 15);
    EXPECT_EQ(Log<int (*)(int)>("FakeHighestTarget")(1), 7);
    EXPECT_EQ(Log<int (*)()>("FakeDevTypeRequests")(), 16 * 16 + 8 * 16);
}

TEST_F(ScsiLayerWithFake, ElevenDevicesListTenAndNameTheEleventh)
{
    Load(FAKE_ASPI_6);
    ASSERT_EQ(CdDeviceCount, 10);
    EXPECT_EQ(ListedDevices().front(), std::make_tuple(0, 0, 0));
    EXPECT_EQ(ListedDevices().back(), std::make_tuple(1, 3, 0));
    EXPECT_EQ(CdDeviceNames[NameIndex(1, 4, 0)], "FAKE H1T4L0");

    FinalizeAspi();
    EXPECT_EQ(CdDeviceCount, 10);
    EXPECT_EQ(AspiLastError(), "");
    EXPECT_EQ(CdDeviceNames[NameIndex(1, 4, 0)], "");
}

// The read goes through the library as one block with the event flag and a
// completion event; the stand-in finishes it on another thread with status 4.
TEST_F(ScsiLayerWithFake, FailedReadLeavesTheStatusInDecimal)
{
    Load(FAKE_ASPI_5);
    EXPECT_FALSE(ReadCdSectors(SectorBuffer, 300, SectorsPerRead, 0, 12, 3, rmReadCd));
    EXPECT_EQ(AspiLastError(), "4");

    TSrbExecScsiCmd sent;
    Log<void (*)(TSrbExecScsiCmd*)>("FakeLastExec")(&sent);
    EXPECT_EQ(sent.Flags, 0x48);
    EXPECT_NE(sent.PostProc, nullptr);
    EXPECT_EQ(sent.BufPointer, SectorBuffer);
    EXPECT_EQ(sent.BufLen, 63504u);
    EXPECT_EQ(sent.HaId, 0);
    EXPECT_EQ(sent.Target, 12);
    EXPECT_EQ(sent.Lun, 3);
    EXPECT_EQ(sent.Cdb[0], 0xBE);
}

// This stand-in finishes commands before it returns and signals nothing.
TEST_F(ScsiLayerWithFake, CommandFinishedOnReturnIsNotWaitedFor)
{
    Load(FAKE_ASPI_6);
    EXPECT_FALSE(ReadCdSectors(SectorBuffer, 0, 1, 0, 0, 0, rmReadCd));
    EXPECT_EQ(AspiLastError(), "4");
}

// A read the stand-in holds back outlasts ExecuteSrb's wait. Until it has
// ended, its block, its buffer and its event stay as they are: later commands
// fail at once without being sent or touching any block, and the late
// completion lands where the read was sent (under AddressSanitizer a freed
// event or a reused block would show here).
TEST_F(ScsiLayerWithFake, AReadCompletingAfterTheWaitKeepsItsBlockBufferAndEventUntilItEnds)
{
    Load(FAKE_ASPI_7);
    ASSERT_EQ(CdDeviceCount, 1);
    auto hold = Log<void (*)(int)>("FakeHoldReads");
    auto sent = Log<int (*)()>("FakeExecCount");
    auto completed = Log<int (*)()>("FakeCompletedCount");
    const auto limit = ExecuteSrbTimeLimit;
    // However the test ends, the read is let go and the limit put back.
    struct TRelease {
        void (*Hold)(int);
        std::chrono::milliseconds Limit;
        ~TRelease()
        {
            Hold(0);
            ExecuteSrbTimeLimit = Limit;
        }
    } release{hold, limit};
    ExecuteSrbTimeLimit = std::chrono::milliseconds(50);

    hold(1);
    std::memset(SectorBuffer, 0, sizeof(SectorBuffer));
    const int before = sent();
    EXPECT_FALSE(ReadCdSectors(SectorBuffer, 0, SectorsPerRead, 0, 0, 0, rmReadCd));
    EXPECT_EQ(AspiLastError(), "0"); // the abandoned block is still pending
    EXPECT_EQ(sent(), before + 1);
    EXPECT_TRUE(AbandonedCommandPending());

    TSrbExecScsiCmd abandoned;
    std::memcpy(&abandoned, &CommandSrb, sizeof(abandoned));
    EXPECT_NE(abandoned.PostProc, nullptr);
    uint8_t other[CdSectorSize];
    SetAspiLastError("");
    EXPECT_FALSE(ReadCdSectors(other, 100, 1, 0, 0, 0, rmReadCd));
    EXPECT_EQ(AspiLastError(), "0");
    TSrbExecScsiCmd mine;
    BuildReadSrb(mine, other, 100, 1, 0, 0, 0, rmReadCd);
    EXPECT_FALSE(ExecuteSrb(mine));
    EXPECT_EQ(mine.Flags, SRB_DIR_IN);
    EXPECT_EQ(mine.PostProc, nullptr);
    EXPECT_EQ(sent(), before + 1);
    EXPECT_EQ(std::memcmp(&abandoned, &CommandSrb, sizeof(abandoned)), 0);

    hold(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (completed() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(completed(), 1);
    EXPECT_EQ(CommandSrb.Status, SS_COMP);
    EXPECT_EQ(SectorBuffer[0], 0x5A);
    EXPECT_EQ(SectorBuffer[sizeof(SectorBuffer) - 1], 0x5A);

    // Once it has ended, commands are sent again.
    ExecuteSrbTimeLimit = limit;
    std::memset(SectorBuffer, 0, sizeof(SectorBuffer));
    EXPECT_TRUE(ReadCdSectors(SectorBuffer, 22, SectorsPerRead, 0, 0, 0, rmReadCd));
    EXPECT_FALSE(AbandonedCommandPending());
    EXPECT_EQ(sent(), before + 2);
    EXPECT_EQ(SectorBuffer[100], 0x5A);
}

TEST_F(ScsiLayerWithFake, ReadWithoutLibraryFailsWithStatusZero)
{
    Load(FAKE_ASPI_6);
    FinalizeAspi();
    EXPECT_FALSE(ReadCdSectors(SectorBuffer, 0, 1, 0, 0, 0, rmReadCd));
    EXPECT_EQ(AspiLastError(), "0");
}

} // namespace
