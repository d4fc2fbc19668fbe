// Tonvik tests: the sysfs scan over a fake tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/aspi/sysfs_scan.h"

namespace {

namespace fs = std::filesystem;

// Runs ScanSysfsCdDevices over a small sysfs tree of its own, so the result does not depend on the
// machine's drives. AddDevice writes the files of one SCSI device below FRoot, and the scan is
// then given FRoot in place of the file system's root. The folder carries the process id, so test
// processes running side by side do not share it.
class SysfsScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = fs::temp_directory_path() / ("tonvik-sysfs-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(FRoot);
    }
    void TearDown() override { fs::remove_all(FRoot); }

    // One SCSI device as the kernel shows it; Block is the bound block device or empty.
    void AddDevice(const std::string& Address, const std::string& Type, const std::string& Block,
                   const std::string& Vendor = "HL-DT-ST", const std::string& Model = "DVDRAM GH24NSD1 ")
    {
        fs::path device = FRoot / "sys/class/scsi_device" / Address / "device";
        fs::create_directories(device);
        std::ofstream(device / "type") << Type << "\n";
        std::ofstream(device / "vendor") << Vendor << "\n";
        std::ofstream(device / "model") << Model << "\n";
        if (!Block.empty())
            fs::create_directories(device / "block" / Block);
    }
    fs::path FRoot;
};

TEST_F(SysfsScan, FindsCdRomDevicesInAddressOrder)
{
    // Added first but expected last: addresses compare as numbers, so host 10 follows host 2,
    // although "10" sorts before "2" as text.
    AddDevice("10:0:0:0", "5", "sr2");
    AddDevice("2:0:1:0", "5", "sr1", "ACME", "Spinner");
    AddDevice("2:0:0:0", "0", "sda");     // a disk
    AddDevice("2:0:0:3", "5", "");        // no block device bound
    AddDevice("host3", "5", "sr9");       // not an address
    AddDevice("4:0:0:0:1", "5", "sr8");   // not an address either

    std::vector<TSysfsCdDevice> found = ScanSysfsCdDevices(FRoot.string());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Host, 2);
    EXPECT_EQ(found[0].Lun, 3);
    EXPECT_EQ(found[0].DeviceNode, "");
    EXPECT_EQ(found[1].Target, 1);
    EXPECT_EQ(found[1].DeviceNode, "/dev/sr1");
    EXPECT_EQ(found[1].Vendor, "ACME");
    EXPECT_EQ(found[1].Model, "Spinner");
    EXPECT_EQ(found[2].Host, 10);
    EXPECT_EQ(found[2].DeviceNode, "/dev/sr2");
    // AddDevice's default model ends in a space, which the scan has to cut off.
    EXPECT_EQ(found[2].Model, "DVDRAM GH24NSD1");
}

TEST_F(SysfsScan, MissingTreeFindsNothing)
{
    // SetUp only removes the folder, so here not even the root exists.
    EXPECT_TRUE(ScanSysfsCdDevices(FRoot.string()).empty());
}

} // namespace
