// Tonvik tests: a CUE sheet's TITLE and PERFORMER lines, read in UTF-8 or
// Windows-1252, and the CD-Text packs a virtual drive makes of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/platform/aspi/virtual_drive_commands.h"

namespace {

namespace fs = std::filesystem;

struct TCodeCase {
    const char* Name;
    std::string (*Convert)(const std::string&);
    std::string Input, Expected;
};

class TextCodes : public ::testing::TestWithParam<TCodeCase> {};

TEST_P(TextCodes, Convert)
{
    EXPECT_EQ(GetParam().Convert(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextCodes,
    ::testing::Values(
        TCodeCase{"cp1252_latin1_part", Windows1252ToUtf8, "Caf\xE9 \xDF\xFF", "Café ßÿ"},
        TCodeCase{"cp1252_its_own_part", Windows1252ToUtf8, "\x80 \x85 \x93x\x94 \x8A\x9E \x96",
                  "€ … “x” Šž –"},
        TCodeCase{"cp1252_unassigned", Windows1252ToUtf8, "a\x81" "b\x9D", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        TCodeCase{"latin1_as_is", Utf8ToLatin1, "Café ÿ «»", "Caf\xE9 \xFF \xAB\xBB"},
        TCodeCase{"latin1_letters_lose_marks", Utf8ToLatin1, "Dvořák, Łódź, Œuvre", "Dvor\xE1k, L\xF3" "dz, OEuvre"},
        TCodeCase{"latin1_punctuation", Utf8ToLatin1, "“Don’t” – 5 € …", "\"Don't\" - 5 EUR ..."},
        TCodeCase{"latin1_other_scripts", Utf8ToLatin1, "日本 ok", "?? ok"},
        TCodeCase{"latin1_controls_left_out", Utf8ToLatin1, "a\tb\x7F" "c\xC2\x85" "d", "abcd"},
        TCodeCase{"latin1_broken_utf8", Utf8ToLatin1, "a\xC3(b\xE2\x82", "a?(b??"}),
    [](const ::testing::TestParamInfo<TCodeCase>& Info) { return std::string(Info.param.Name); });

TEST(TextCodes, Utf8IsToldFromOtherBytes)
{
    for (const char* text : {"", "plain", "Café", "€ 日本 \xF0\x9F\x8E\xB5"})
        EXPECT_TRUE(IsUtf8(text)) << text;
    // Windows-1252 bytes, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
    for (const char* text : {"Caf\xE9", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(IsUtf8(text)) << text;
}

class DiscTextDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = fs::temp_directory_path() / ("tonvik-disctext-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        WriteImageFile(Path("a.bin"), 'a', 30);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    std::string Path(const std::string& Name) const { return (FFolder / Name).string(); }
    void Write(const std::string& Name, const std::string& Text) const
    {
        std::ofstream(FFolder / Name, std::ios::binary) << Text;
    }
    std::unique_ptr<TVirtualDrive> Drive(const std::string& Name) const
    {
        TVirtualDriveOptions options;
        options.ImagePath = Path(Name);
        std::string error;
        std::unique_ptr<TVirtualDrive> drive = TVirtualDrive::Create(options, &error);
        EXPECT_TRUE(drive) << error;
        // The first media command after the disc went in hears of the change.
        if (drive)
            Send(*drive, TestUnitReadyCdb());
        return drive;
    }

    fs::path FFolder;
};

// READ TOC format 5 with Allocation bytes of room.
TCdb CdTextCdb(uint16_t Allocation)
{
    return {{0x43, 0, 0x05, 0, 0, 0, 0, uint8_t(Allocation >> 8), uint8_t(Allocation), 0}, Allocation};
}

// The packs of a reply, one line each: its 16 bytes before the check word in hex.
std::vector<std::string> Packs(const std::vector<uint8_t>& Reply)
{
    std::vector<std::string> lines;
    const size_t end = std::min<size_t>(Reply.size(), 2 + ((size_t(Reply[0]) << 8) | Reply[1]));
    for (size_t at = 4; at + 18 <= end; at += 18) {
        std::string line;
        for (size_t i = 0; i < 16; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), i == 0 ? "%02X" : i == 4 ? " | %02X" : " %02X", Reply[at + i]);
            line += hex;
        }
        lines.push_back(line);
    }
    return lines;
}

// Two three-track sheets: the disc's and the tracks' texts, in UTF-8 after a
// byte order mark with Windows line ends, and in Windows-1252.
constexpr const char* Utf8Sheet = "\xEF\xBB\xBF" "TITLE \"Café\"\r\n"
                                  "PERFORMER Ana\r\n"
                                  "FILE a.bin BINARY\r\n"
                                  "  TRACK 01 AUDIO\r\n"
                                  "    TITLE \"Été\"\r\n"
                                  "    PERFORMER \"Ana\"\r\n"
                                  "    INDEX 01 00:00:00\r\n"
                                  "  TRACK 02 AUDIO\r\n"
                                  "    TITLE \"Été\"\r\n"
                                  "    PERFORMER \"Bo\"\r\n"
                                  "    INDEX 01 00:00:10\r\n"
                                  "  TRACK 03 AUDIO\r\n"
                                  "    PERFORMER \"Łódź – €\"\r\n"
                                  "    INDEX 01 00:00:20\r\n";

} // namespace

TEST_F(DiscTextDrive, TheSheetsTextsBecomePacksOfBlockZero)
{
    Write("disc.cue", Utf8Sheet);
    auto drive = Drive("disc.cue");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->Disc()->Texts(),
              (std::vector<TDiscText>{{"Café", "Ana"}, {"Été", "Ana"}, {"Été", "Bo"}, {"", "Łódź – €"}}));

    std::vector<uint8_t> reply;
    ASSERT_EQ(Send(*drive, CdTextCdb(2000), &reply), "ok");
    // Type, track, sequence, block and character position | twelve text bytes.
    // Titles "Caf\xE9", "\xC9t\xE9", TAB (track 2 repeats track 1), "";
    // performers "Ana", "Ana" (track 1 is no repeat of the disc), "Bo",
    // "Lodz - EUR" (beyond Latin-1), the second pack starting 1 character
    // into it. Then the size information: ISO-8859-1, tracks 1 to 3, one
    // title and two performer packs, three size packs, the last pack 5, English.
    EXPECT_EQ(Packs(reply), (std::vector<std::string>{
                                "80 00 00 00 | 43 61 66 E9 00 C9 74 E9 00 09 00 00",
                                "81 00 01 00 | 41 6E 61 00 41 6E 61 00 42 6F 00 4C",
                                "81 03 02 01 | F3 64 7A 20 2D 20 45 55 52 00 00 00",
                                "8F 00 03 00 | 00 01 03 00 01 02 00 00 00 00 00 00",
                                "8F 01 04 00 | 00 00 00 00 00 00 00 03 05 00 00 00",
                                "8F 02 05 00 | 00 00 00 00 09 00 00 00 00 00 00 00",
                            }));
    EXPECT_EQ(reply[0] * 256 + reply[1], 2 + 6 * 18);
    EXPECT_EQ(reply[2], 0);
    EXPECT_EQ(reply[3], 0);

    // Cut to the room given, the header still says the whole length.
    ASSERT_EQ(Send(*drive, CdTextCdb(4), &reply), "ok");
    EXPECT_EQ(reply, (std::vector<uint8_t>{0, 2 + 6 * 18, 0, 0}));
}

TEST_F(DiscTextDrive, AWindows1252SheetIsReadAsSuch)
{
    // Not UTF-8 throughout, so every byte is Windows-1252, also the ones that
    // would pass for UTF-8 ("\xC3\xA9").
    Write("disc.cue", "TITLE \"Caf\xE9 \x80\"\nFILE a.bin BINARY\n  TRACK 01 AUDIO\n    TITLE \xC3\xA9t\xE9  \n"
                      "    INDEX 01 00:00:00\n");
    auto drive = Drive("disc.cue");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->Disc()->Texts(), (std::vector<TDiscText>{{"Café €", ""}, {"Ã©té", ""}}));
    std::vector<uint8_t> reply;
    ASSERT_EQ(Send(*drive, CdTextCdb(2000), &reply), "ok");
    ASSERT_GE(Packs(reply).size(), 1u);
    EXPECT_EQ(Packs(reply)[0], "80 00 00 00 | 43 61 66 E9 20 45 55 52 00 C3 A9 74");
}

TEST_F(DiscTextDrive, ADiscWithoutTextsAnswersAsADriveWithoutCdText)
{
    Write("plain.cue", "REM a sheet without texts\nFILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    for (const char* image : {"plain.cue", "a.bin"}) {
        auto drive = Drive(image);
        ASSERT_TRUE(drive);
        EXPECT_EQ(Send(*drive, CdTextCdb(2000)), "5/24/00") << image;
    }
}

TEST_F(DiscTextDrive, TextsBeyondTheBlocksTwoHundredFiftySixPacksAreCutOff)
{
    // 99 tracks with 40-character titles need 331 title packs.
    std::string sheet = "FILE a.bin BINARY\n";
    for (int track = 1; track <= 99; ++track) {
        char lines[160];
        std::snprintf(lines, sizeof(lines), "  TRACK %02d AUDIO\n    TITLE \"%s%02d\"\n    INDEX 01 00:%02d:%02d\n",
                      track, std::string(38, 'x').c_str(), track, (track - 1) / 75, (track - 1) % 75);
        sheet += lines;
    }
    Write("long.cue", sheet);
    WriteImageFile(Path("a.bin"), 'a', 120);
    auto drive = Drive("long.cue");
    ASSERT_TRUE(drive);
    std::vector<uint8_t> reply;
    ASSERT_EQ(Send(*drive, CdTextCdb(0xFFFF), &reply), "ok");
    const std::vector<std::string> packs = Packs(reply);
    ASSERT_EQ(packs.size(), 256u);
    EXPECT_EQ(packs[252].substr(0, 2), "80");
    EXPECT_EQ(packs[253].substr(0, 11), "8F 00 FD 00");
    // 253 title packs (FDh), the last one FFh.
    EXPECT_EQ(packs[253].substr(14, 29), "00 01 63 00 FD 00 00 00 00 00");
    EXPECT_EQ(packs[254].substr(14, 35), "00 00 00 00 00 00 00 03 FF 00 00 00");
}
