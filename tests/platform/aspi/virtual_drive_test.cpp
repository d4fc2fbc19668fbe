// Tonvik tests: the options of a virtual drive and the disc images behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/aspi/disc_image.h"
#include "platform/aspi/virtual_drive.h"

namespace {

namespace fs = std::filesystem;

TEST(VirtualDriveList, SplitsAtColonsAndSkipsEmptyEntries)
{
    EXPECT_EQ(SplitVirtualDriveList("a.cue::b.bin?seed=1:"), (std::vector<std::string>{"a.cue", "b.bin?seed=1"}));
    EXPECT_TRUE(SplitVirtualDriveList("").empty());
}

TEST(VirtualDriveOptions, EveryOptionIsRead)
{
    TVirtualDriveOptions options;
    std::string error;
    ASSERT_TRUE(ParseVirtualDriveEntry(
        "/x/disc.cue?jitter=-7..13&seed=42&fail=0.25&speed=2.5&vendor=ACME&product=Spin 3", &options, &error))
        << error;
    EXPECT_EQ(options.ImagePath, "/x/disc.cue");
    EXPECT_EQ(options.JitterMin, -6); // odd bounds narrow to the even numbers inside
    EXPECT_EQ(options.JitterMax, 12);
    EXPECT_TRUE(options.HasSeed);
    EXPECT_EQ(options.Seed, 42u);
    EXPECT_DOUBLE_EQ(options.FailProbability, 0.25);
    EXPECT_DOUBLE_EQ(options.Speed, 2.5);
    EXPECT_EQ(options.Vendor, "ACME");
    EXPECT_EQ(options.Product, "Spin 3");

    ASSERT_TRUE(ParseVirtualDriveEntry("plain.bin", &options, &error));
    EXPECT_EQ(options.JitterMin, 0);
    EXPECT_EQ(options.JitterMax, 0);
    EXPECT_FALSE(options.HasSeed);
    EXPECT_EQ(options.Speed, 0);
}

class BadVirtualDriveOption : public ::testing::TestWithParam<const char*> {};

TEST_P(BadVirtualDriveOption, IsRefusedWithAReason)
{
    TVirtualDriveOptions options;
    std::string error;
    EXPECT_FALSE(ParseVirtualDriveEntry(std::string("d.cue?") + GetParam(), &options, &error));
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadVirtualDriveOption,
                         ::testing::Values("jitter=5", "jitter=4..2", "jitter=1..1", "jitter=a..b", "seed=-1",
                                           "seed=x", "fail=1.5", "fail=", "speed=0", "speed=fast", "colour=red",
                                           "vendor"));

class DiscImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = fs::temp_directory_path() / ("tonvik-image-" + std::to_string(static_cast<long>(getpid())));
        fs::create_directories(FFolder);
        Write("a.bin", std::string(2 * 2352, 'a'));
        Write("b.bin", std::string(3 * 2352, 'b'));
        Write("odd.bin", std::string(2352 + 1, 'o'));
        Write("empty.bin", "");
    }
    void TearDown() override { fs::remove_all(FFolder); }
    void Write(const std::string& Name, const std::string& Text) { std::ofstream(FFolder / Name) << Text; }
    std::string Path(const std::string& Name) { return (FFolder / Name).string(); }
    fs::path FFolder;
};

TEST_F(DiscImages, CueFilesAreJoinedInOrderAndReadOutsideIsSilence)
{
    Write("disc.cue", "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                      "file b.bin binary\n track 02 audio\n  index 01 00:00:00\n");
    TDiscImage image;
    std::string error;
    ASSERT_TRUE(image.Open(Path("disc.cue"), &error)) << error;
    EXPECT_EQ(image.SectorCount(), 5);
    std::vector<uint8_t> bytes(8);
    ASSERT_TRUE(image.ReadBytes(2 * 2352 - 4, 8, bytes.data()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aaaabbbb");
    ASSERT_TRUE(image.ReadBytes(-3, 5, bytes.data()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("\0\0\0aa", 5));
    ASSERT_TRUE(image.ReadBytes(5 * 2352 - 2, 4, bytes.data()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("bb\0\0", 4));
}

struct TBadImage {
    const char* Name;
    const char* Cue;       // written as bad.cue when not null
    const char* Open;      // the path opened
    const char* Reason;    // a part of the reason
};

class BadDiscImage : public DiscImages, public ::testing::WithParamInterface<TBadImage> {};

TEST_P(BadDiscImage, IsRefusedWithItsReason)
{
    if (GetParam().Cue)
        Write("bad.cue", GetParam().Cue);
    TDiscImage image;
    std::string error;
    EXPECT_FALSE(image.Open(Path(GetParam().Open), &error));
    EXPECT_NE(error.find(GetParam().Reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDiscImage,
    ::testing::Values(
        TBadImage{"MissingSheet", nullptr, "none.cue", "No such file"},
        TBadImage{"MissingBin", nullptr, "none.bin", "No such file"},
        TBadImage{"UnknownType", nullptr, "a.iso", "unknown image type"},
        TBadImage{"NotWholeSectors", nullptr, "odd.bin", "not a whole number"},
        TBadImage{"EmptyBin", nullptr, "empty.bin", "no sectors"},
        TBadImage{"NoFile", "TRACK 01 AUDIO\n", "bad.cue", "TRACK comes before any FILE"},
        TBadImage{"EmptySheet", "REM nothing\n", "bad.cue", "names no FILE"},
        TBadImage{"WaveFile", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\n", "bad.cue", "only BINARY"},
        TBadImage{"CookedTrack", "FILE a.bin BINARY\nTRACK 01 MODE1/2048\n", "bad.cue", "not raw 2352"},
        TBadImage{"FileWithoutTrack", "FILE a.bin BINARY\n", "bad.cue", "without a TRACK"},
        TBadImage{"FileMissing", "FILE gone.bin BINARY\nTRACK 01 AUDIO\n", "bad.cue", "line 1: cannot open"}),
    [](const ::testing::TestParamInfo<TBadImage>& Info) { return std::string(Info.param.Name); });

} // namespace
