// Tonvik tests: the demo disc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "platform/aspi/disc_image.h"
#include "tools/demo_disc.h"

namespace {

namespace fs = std::filesystem;

// Writes demo discs into a scratch folder and checks the files that WriteDemoDisc leaves there.
// The fixture names the folder after the process id, so test processes running side by side do not
// meet, and clears it before and after each test. Make writes one disc into a subfolder and hands
// back the path of its cue sheet. The tests then open that sheet as a disc image or read the raw
// bytes back with ReadAll.
std::string ReadAll(const fs::path& Path)
{
    std::string bytes(fs::file_size(Path), '\0');
    std::ifstream(Path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class DemoDisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = fs::temp_directory_path() / ("tonvik-demo-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }
    std::string Make(const std::string& Name, uint32_t Seed, int Seconds)
    {
        std::string cue, error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a method that returns a string.
        EXPECT_TRUE(WriteDemoDisc((FFolder / Name).string(), Seed, Seconds, &cue, &error)) << error;
        return cue;
    }
    fs::path FFolder;
};

TEST_F(DemoDisc, IsAPlayableImageOfSeveralTracks)
{
    std::string cue = Make("a", 7, 90);
    EXPECT_EQ(cue, (FFolder / "a" / "demo.cue").string());
    TDiscImage image;
    std::string error;
    ASSERT_TRUE(image.Open(cue, &error)) << error;
    EXPECT_EQ(image.SectorCount(), 90 * 75);

    std::string sheet = ReadAll(FFolder / "a" / "demo.cue");
    EXPECT_NE(sheet.find("FILE \"demo.bin\" BINARY"), std::string::npos);
    EXPECT_NE(sheet.find("TRACK 03 AUDIO"), std::string::npos);
    // Ninety seconds make three tracks of 2250 sectors, so the second one starts at 2250 / 75 = 30
    // seconds.
    EXPECT_NE(sheet.find("INDEX 01 00:30:00"), std::string::npos);
}

// Music, not silence and not noise at full scale; left and right differ; and
// thanks to the dither no sector appears twice.
TEST_F(DemoDisc, SoundsLikeStereoMusicAndNeverRepeatsASector)
{
    Make("a", 3, 60);
    std::string bin = ReadAll(FFolder / "a" / "demo.bin");
    ASSERT_EQ(bin.size(), 60u * 75 * 2352);

    const int16_t* samples = reinterpret_cast<const int16_t*>(bin.data());
    size_t count = bin.size() / 2;
    double sum = 0, difference = 0;
    int peak = 0;
    // The samples are interleaved, left first, so a step of 2 visits one stereo frame; level and
    // peak are taken from the left channel.
    for (size_t i = 0; i + 1 < count; i += 2) {
        sum += double(samples[i]) * samples[i];
        difference += std::abs(samples[i] - samples[i + 1]);
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    double rms = std::sqrt(sum / (count / 2));
    EXPECT_GT(rms, 1000);
    EXPECT_LT(rms, 10000);
    EXPECT_LT(peak, 32767);
    EXPECT_GT(difference / (count / 2), 10);

    std::set<std::string_view> sectors;
    // The set holds views into bin, not copies, so bin must stay unchanged while the set is in
    // use.
    for (size_t offset = 0; offset < bin.size(); offset += 2352)
        EXPECT_TRUE(sectors.insert(std::string_view(bin).substr(offset, 2352)).second) << "sector " << offset / 2352;
}

TEST_F(DemoDisc, SameSeedSameBytesOtherSeedOtherBytes)
{
    Make("a", 11, 20);
    Make("b", 11, 20);
    Make("c", 12, 20);
    std::string a = ReadAll(FFolder / "a" / "demo.bin");
    EXPECT_EQ(a, ReadAll(FFolder / "b" / "demo.bin"));
    EXPECT_NE(a, ReadAll(FFolder / "c" / "demo.bin"));
    EXPECT_EQ(ReadAll(FFolder / "a" / "demo.cue"), ReadAll(FFolder / "b" / "demo.cue"));
}

TEST_F(DemoDisc, RefusesALengthItCannotMakeAndAFolderItCannotWrite)
{
    std::string cue, error;
    EXPECT_FALSE(WriteDemoDisc(FFolder.string(), 1, 0, &cue, &error));
    EXPECT_FALSE(error.empty());
    fs::create_directories(FFolder);
    std::ofstream(FFolder / "file") << "x";
    error.clear();
    // A folder cannot be created below a regular file, so this fails even for a user who may write
    // anywhere.
    EXPECT_FALSE(WriteDemoDisc((FFolder / "file" / "sub").string(), 1, 5, &cue, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
