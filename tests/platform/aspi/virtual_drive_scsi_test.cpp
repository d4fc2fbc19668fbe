// Tonvik tests: what a virtual drive answers, command by command: the table of
// contents of every layout, reads of data tracks, of the gap between sessions
// and of bad sectors, a disc taken out and put in, spinning up, SET CD SPEED
// and the command log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/platform/aspi/virtual_drive_commands.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sends SCSI commands to virtual drives over small disc images and compares the outcomes in words:
// "ok", or the sense as key/code/qualifier. SetUp makes a fresh folder with a.bin of 100 sectors
// and d.bin of 50; a test adds CUE sheets, builds a drive with the fixture's Drive and talks to it
// through Send. The drive notices changes of its image file when a command comes, so renaming or
// rewriting the file stands for changing the disc. The first command after a disc went in gets
// 6/28/00 instead of its answer, which makes the order of the commands matter.
class VirtualDriveScsi : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = fs::temp_directory_path() / ("tonvik-vdrive-" + std::to_string(static_cast<long>(getpid())));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        WriteImageFile(Path("a.bin"), 'a', 100);
        WriteImageFile(Path("d.bin"), 'd', 50);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    std::string Path(const std::string& Name) const { return (FFolder / Name).string(); }
    void Write(const std::string& Name, const std::string& Text) const { std::ofstream(FFolder / Name) << Text; }
    // Entry is a path, then optionally "?" and options joined by "&". A failure is recorded with
    // EXPECT and may leave the result null, so callers assert the pointer before they use it.
    std::unique_ptr<TVirtualDrive> Drive(const std::string& Entry) const
    {
        TVirtualDriveOptions options;
        std::string error;
        EXPECT_TRUE(ParseVirtualDriveEntry(Entry, &options, &error)) << error;
        std::unique_ptr<TVirtualDrive> drive = TVirtualDrive::Create(options, &error);
        EXPECT_TRUE(drive) << Entry << ": " << error;
        return drive;
    }

    fs::path FFolder;
};

// An enhanced CD in miniature: audio, a data track with its pregap, audio
// again with a pregap, then a second session of one data track whose image
// holds ten sectors of its pregap. The second session's track starts at
// 100 + 11400 = 11500, its pregap at 11490; the drive addresses 100 to 11489
// hold nothing.
constexpr const char* MixedSessions = "REM SESSION 01\n"
                                      "FILE a.bin BINARY\n"
                                      "  TRACK 01 AUDIO\n"
                                      "    FLAGS PRE DCP\n"
                                      "    INDEX 01 00:00:00\n"
                                      "  TRACK 02 MODE1/2352\n"
                                      "    INDEX 00 00:00:40\n"
                                      "    INDEX 01 00:00:50\n"
                                      "  TRACK 03 AUDIO\n"
                                      "    FLAGS 4CH\n"
                                      "    INDEX 00 00:00:70\n"
                                      "    INDEX 01 00:01:00\n"
                                      "REM SESSION 02\n"
                                      "FILE d.bin BINARY\n"
                                      "  TRACK 04 MODE2/2352\n"
                                      "    INDEX 00 00:00:00\n"
                                      "    INDEX 01 00:00:10\n";

// Without pregaps the second session starts right at its first track: 100 sectors of a.bin plus
// 11400 give 11500, and the 50 sectors of d.bin end at 11550.
constexpr const char* AudioThenData = "REM SESSION 01\n"
                                      "FILE a.bin BINARY\n"
                                      "  TRACK 01 AUDIO\n"
                                      "    INDEX 01 00:00:00\n"
                                      "  TRACK 02 AUDIO\n"
                                      "    INDEX 01 00:00:40\n"
                                      "REM SESSION 02\n"
                                      "FILE d.bin BINARY\n"
                                      "  TRACK 03 MODE2/2352\n"
                                      "    INDEX 01 00:00:00\n";

// Tracks without an INDEX begin where their file begins. Session 2 starts at 100 + 11400 = 11500
// and ends at 11550; session 3 starts at 11550 + 11400 = 22950 and ends at 23000.
constexpr const char* ThreeSessions = "FILE a.bin BINARY\n"
                                      "  TRACK 01 AUDIO\n"
                                      "REM SESSION 02\n"
                                      "FILE d.bin BINARY\n"
                                      "  TRACK 02 MODE1/2352\n"
                                      "REM SESSION 03\n"
                                      "FILE d.bin BINARY\n"
                                      "  TRACK 03 MODE1/2352\n";

struct TTocCase {
    const char* Name;
    const char* Cue; // null: the bare a.bin
    // Format 0 lists the tracks and the lead-out; format 1 gives the session numbers and the first
    // track of the last session.
    int Format;
    bool Msf;
    // The first track to list. 0 and 1 both give the whole table, 0xAA the lead-out alone.
    int StartTrack;
    const char* Toc; // as DescribeToc gives it
};

class VirtualDriveToc : public VirtualDriveScsi, public ::testing::WithParamInterface<TTocCase> {};

TEST_P(VirtualDriveToc, ListsTheTracksWhereTheDriveHasThem)
{
    const TTocCase& c = GetParam();
    if (c.Cue)
        Write("disc.cue", c.Cue);
    auto drive = Drive(Path(c.Cue ? "disc.cue" : "a.bin"));
    ASSERT_TRUE(drive);
    std::vector<uint8_t> reply;
    ASSERT_EQ(Send(*drive, ReadTocCdb(c.Format, c.Msf, c.StartTrack), &reply), "ok");
    EXPECT_EQ(DescribeToc(reply, c.Msf), c.Toc);
}

// Minute addresses run 150 frames ahead of block numbers, at 75 frames a second: block 100 is
// frame 250, or 00:03:25, and block 11500 is frame 11650, or 02:35:25. In MixedSessions track 3
// starts at its INDEX 01, 00:01:00, which is block 75, and the lead-out follows the 40 sectors
// d.bin has left after its pregap: 11500 + 40 = 11540. The lead-out carries the control bits of
// the last track.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VirtualDriveToc,
    ::testing::Values(
        TTocCase{"BareImage", nullptr, 0, false, 1, "1-1 | 01 c0 0 | AA c0 100"},
        TTocCase{"BareImageMsf", nullptr, 0, true, 1, "1-1 | 01 c0 00:02:00 | AA c0 00:03:25"},
        TTocCase{"BareImageSessions", nullptr, 1, false, 0, "1-1 | 01 c0 0"},
        // Control bits: pre-emphasis and copy permitted, data, four channels.
        TTocCase{"MixedSessions", MixedSessions, 0, false, 1,
                 "1-4 | 01 c3 0 | 02 c4 50 | 03 c8 75 | 04 c4 11500 | AA c4 11540"},
        TTocCase{"MixedSessionsFromTrack3", MixedSessions, 0, false, 3, "1-4 | 03 c8 75 | 04 c4 11500 | AA c4 11540"},
        TTocCase{"MixedSessionsLeadOutOnly", MixedSessions, 0, false, 0xAA, "1-4 | AA c4 11540"},
        TTocCase{"MixedSessionsSessions", MixedSessions, 1, false, 0, "1-2 | 04 c4 11500"},
        TTocCase{"AudioThenData", AudioThenData, 0, false, 0, "1-3 | 01 c0 0 | 02 c0 40 | 03 c4 11500 | AA c4 11550"},
        TTocCase{"AudioThenDataMsf", AudioThenData, 0, true, 0,
                 "1-3 | 01 c0 00:02:00 | 02 c0 00:02:40 | 03 c4 02:35:25 | AA c4 02:36:00"},
        TTocCase{"AudioThenDataSessions", AudioThenData, 1, false, 0, "1-2 | 03 c4 11500"},
        TTocCase{"AudioThenDataSessionsMsf", AudioThenData, 1, true, 0, "1-2 | 03 c4 02:35:25"},
        TTocCase{"ThreeSessions", ThreeSessions, 0, false, 1,
                 "1-3 | 01 c0 0 | 02 c4 11500 | 03 c4 22950 | AA c4 23000"},
        TTocCase{"ThreeSessionsSessions", ThreeSessions, 1, false, 0, "1-3 | 03 c4 22950"}),
    [](const ::testing::TestParamInfo<TTocCase>& Info) { return std::string(Info.param.Name); });

TEST_F(VirtualDriveScsi, TheTableOfContentsIsCutToTheAllocationAndRefusesOtherFormats)
{
    Write("disc.cue", MixedSessions);
    auto drive = Drive(Path("disc.cue"));
    ASSERT_TRUE(drive);
    TCdb toc = ReadTocCdb(0, false, 1);
    toc.Bytes[8] = 12; // the header and one descriptor
    toc.DataLength = 12;
    std::vector<uint8_t> reply;
    ASSERT_EQ(Send(*drive, toc, &reply), "ok");
    // 42 bytes follow the length field: the first and last track numbers, then four tracks and the
    // lead-out at 8 bytes each. The number stays the same although only 12 bytes arrive.
    EXPECT_EQ(reply[1], 2 + 5 * 8); // the whole length, as a drive tells it
    // The last byte of the first descriptor's address. Send fills the buffer with 0xEE beforehand,
    // so a 0 here was written by the drive.
    EXPECT_EQ(reply[11], 0);        // track 1 at 0
    // Two fields the drive must refuse: a format other than 0 and 1, and a starting track beyond
    // the last one, 4, that is not the lead-out's 0xAA.
    EXPECT_EQ(Send(*drive, ReadTocCdb(2, false, 0)), "5/24/00");
    EXPECT_EQ(Send(*drive, ReadTocCdb(0, false, 5)), "5/24/00");
    // READ CAPACITY names the last sector of the last session.
    ASSERT_EQ(Send(*drive, ReadCapacityCdb(), &reply), "ok");
    // The sector before the lead-out at 11540.
    EXPECT_EQ(BigEndian32(reply.data()), 11539u);
}

struct TReadCase {
    const char* Name;
    TCdb Cdb;
    const char* Outcome;
    // 0 marks a read that is refused; the data is then not compared.
    char File;          // the image file whose bytes arrive ('a' or 'd'), when the read succeeds
    int64_t FileSector; // the first of them
};

class VirtualDriveRead : public VirtualDriveScsi, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(VirtualDriveRead, AnswersAsADriveDoes)
{
    const TReadCase& c = GetParam();
    Write("disc.cue", MixedSessions);
    auto drive = Drive(Path("disc.cue"));
    ASSERT_TRUE(drive);
    std::vector<uint8_t> data;
    ASSERT_EQ(Send(*drive, c.Cdb, &data), c.Outcome);
    if (c.File == 0)
        return;
    // Checks each byte against its place in the image file: FileSector 55 puts the first at offset
    // 55 * 2352. A read from the wrong sector or file shows at once.
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], ImageByte(c.File, c.FileSector * RawSectorSize + static_cast<int64_t>(i))) << i;
}

// On this disc track 1 has sectors 0 to 39, the data track 40 to 69 with its pregap, and track 3
// sectors 70 to 99 with its own. One wrong sector refuses the whole read: 11 sectors from 30 end
// on 40, the first of the data pregap, and give 5/64/00 when audio is asked for. An address
// outside the sessions gives 5/21/00, even if only the last sector of the read lies there. In the
// second session, address 11490 is sector 0 of d.bin and 11500 its sector 10.
INSTANTIATE_TEST_SUITE_P(
    MixedSessions, VirtualDriveRead,
    ::testing::Values(
        TReadCase{"AudioTrack", ReadCdCdb(0, 40, 1), "ok", 'a', 0},
        TReadCase{"AudioIntoTheDataPregap", ReadCdCdb(30, 11, 1), "5/64/00", 0, 0},
        TReadCase{"DataPregap", ReadCdCdb(45, 1, 1), "5/64/00", 0, 0},
        TReadCase{"DataTrack", ReadCdCdb(55, 1, 1), "5/64/00", 0, 0},
        TReadCase{"LastDataSectorAndTheNextTrack", ReadCdCdb(69, 2, 1), "5/64/00", 0, 0},
        TReadCase{"AudioAfterTheDataTrack", ReadCdCdb(70, 30, 1), "ok", 'a', 70},
        // Any sector type, the vendor read and READ LONG read the raw bytes.
        TReadCase{"DataTrackAnyType", ReadCdCdb(55, 2, 0), "ok", 'a', 55},
        TReadCase{"DataTrackVendorRead", VendorReadCdb(55, 2), "ok", 'a', 55},
        TReadCase{"DataTrackReadLong", ReadLongCdb(55, 2352), "ok", 'a', 55},
        TReadCase{"ReadLongOfPartOfASector", ReadLongCdb(55, 2000), "5/24/00", 0, 0},
        TReadCase{"OtherSectorType", ReadCdCdb(55, 1, 2), "5/24/00", 0, 0},
        // Between the sessions lies nothing to read.
        TReadCase{"IntoTheGap", ReadCdCdb(99, 2, 0), "5/21/00", 0, 0},
        TReadCase{"TheGap", ReadCdCdb(100, 1, 0), "5/21/00", 0, 0},
        TReadCase{"OutOfTheGap", ReadCdCdb(11489, 2, 0), "5/21/00", 0, 0},
        TReadCase{"SecondSessionPregap", ReadCdCdb(11490, 1, 0), "ok", 'd', 0},
        TReadCase{"SecondSessionTrack", ReadCdCdb(11500, 40, 0), "ok", 'd', 10},
        TReadCase{"SecondSessionAsAudio", ReadCdCdb(11500, 1, 1), "5/64/00", 0, 0},
        TReadCase{"PastTheEnd", ReadCdCdb(11539, 2, 0), "5/21/00", 0, 0},
        TReadCase{"BeforeTheDisc", ReadCdCdb(-1, 1, 0), "5/21/00", 0, 0}),
    [](const ::testing::TestParamInfo<TReadCase>& Info) { return std::string(Info.param.Name); });

TEST_F(VirtualDriveScsi, AJitteredReadAtTheSessionsEdgeHearsSilenceFromTheGap)
{
    Write("disc.cue", AudioThenData);
    // Equal bounds make the jitter a fixed one: 2352 bytes, exactly one sector.
    auto drive = Drive(Path("disc.cue") + "?jitter=2352..2352");
    ASSERT_TRUE(drive);
    // The drive starts one sector early: the sector before 11500 lies in the gap.
    std::vector<uint8_t> data;
    ASSERT_EQ(Send(*drive, ReadCdCdb(11500, 2, 0), &data), "ok");
    // The first 2352 bytes are the silence, and byte 2352 of the reply is byte 0 of d.bin. The
    // range asked for lies inside the session, so touching the gap through jitter must not refuse
    // the read as a request for the gap itself would.
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], i < RawSectorSize ? 0 : ImageByte('d', static_cast<int64_t>(i) - RawSectorSize)) << i;
}

TEST_F(VirtualDriveScsi, BadSectorsFailAfterTheDriveStruggledWithThem)
{
    // Ranges include both ends, so 12 fails and 13 reads, and 20..20 is a single sector. badtime
    // is the time in milliseconds a failing read takes.
    auto drive = Drive(Path("a.bin") + "?bad=10..12,20..20&badtime=150");
    ASSERT_TRUE(drive);
    const struct {
        TCdb Cdb;
        const char* Outcome;
    } rows[] = {
        {ReadCdCdb(0, 10, 1), "ok"},         {ReadCdCdb(9, 2, 1), "3/11/00"},  {ReadCdCdb(12, 1, 1), "3/11/00"},
        {ReadCdCdb(13, 7, 1), "ok"},         {ReadCdCdb(20, 1, 0), "3/11/00"}, {ReadCdCdb(21, 20, 1), "ok"},
        {VendorReadCdb(11, 1), "3/11/00"},   {ReadLongCdb(20, 2352), "3/11/00"},
    };
    // One bad sector fails the whole read: two sectors from 9 take in sector 10. Only a lower
    // bound is put on the time, since a busy machine may take longer. The messages name the block
    // address, which READ CD, the vendor read and READ LONG all carry in bytes 2 to 5.
    for (const auto& row : rows) {
        const auto start = Clock::now();
        EXPECT_EQ(Send(*drive, row.Cdb), row.Outcome) << BigEndian32(&row.Cdb.Bytes[2]);
        if (std::string(row.Outcome) != "ok") {
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150)) << BigEndian32(&row.Cdb.Bytes[2]);
        }
    }
}

// The commands that need the disc.
std::vector<TCdb> MediaCommands()
{
    // Each command is valid for the discs used here and asks for sector 0 where it names one, so a
    // refusal comes from the state of the drive. INQUIRY is left out because it is answered
    // without a disc.
    return {TestUnitReadyCdb(), ReadTocCdb(0, false, 1), ReadCapacityCdb(), ReadCdCdb(0, 1, 1),
            VendorReadCdb(0, 1), ReadLongCdb(0, 2352), SetCdSpeedCdb(0xFFFF)};
}

TEST_F(VirtualDriveScsi, TheDiscGoesWithItsFileAndComesBackOnceAsANewDisc)
{
    Write("disc.cue", "FILE a.bin BINARY\n TRACK 01 AUDIO\n");
    auto drive = Drive(Path("disc.cue"));
    ASSERT_TRUE(drive);
    // The disc present when the drive was made is no news: the first command gets its answer, not
    // a unit attention.
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");

    fs::rename(Path("disc.cue"), Path("away.cue"));
    // The state lasts as long as the file is away; unlike 6/28/00 it is not used up by the first
    // command that reports it.
    for (const TCdb& command : MediaCommands())
        EXPECT_EQ(Send(*drive, command), "2/3A/00") << int(command.Bytes[0]);
    EXPECT_EQ(drive->Disc(), nullptr);
    std::vector<uint8_t> inquiry;
    EXPECT_EQ(Send(*drive, InquiryCdb(), &inquiry), "ok");
    // The vendor field starts at byte 8. The entry names no vendor, so this is the drive's
    // default.
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 14), "TONVIK");

    // The same disc back: the drive cannot know it is the same.
    fs::rename(Path("away.cue"), Path("disc.cue"));
    // The unit attention takes the place of the read, which is not carried out. The caller has to
    // send it again, and then it succeeds.
    EXPECT_EQ(Send(*drive, ReadCdCdb(0, 1, 1)), "6/28/00");
    EXPECT_EQ(Send(*drive, ReadCdCdb(0, 1, 1)), "ok");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");

    // Another disc put in the old one's place, read afresh.
    Write("other.cue", AudioThenData);
    // The rename replaces the old sheet in one step, so the drive never finds the file missing. It
    // has to notice the change from the file itself and still announce a new disc.
    fs::rename(Path("other.cue"), Path("disc.cue"));
    std::vector<uint8_t> toc;
    EXPECT_EQ(Send(*drive, ReadTocCdb(0, false, 1), &toc), "6/28/00");
    ASSERT_EQ(Send(*drive, ReadTocCdb(0, false, 1), &toc), "ok");
    EXPECT_EQ(DescribeToc(toc, false), "1-3 | 01 c0 0 | 02 c0 40 | 03 c4 11500 | AA c4 11550");

    // The same file written anew.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    // Only the modification time changes, to a fixed time in the past; the access time is omitted
    // and the contents stay. A time that differs is enough for a new disc, even if it is older
    // than the one before.
    ASSERT_EQ(utimensat(AT_FDCWD, Path("disc.cue").c_str(), times, 0), 0);
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "6/28/00");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");
}

TEST_F(VirtualDriveScsi, AnOpenedTrayHoldsNoDiscUntilItIsClosed)
{
    Write("disc.cue", "FILE a.bin BINARY\n TRACK 01 AUDIO\n");
    auto drive = Drive(Path("disc.cue"));
    ASSERT_TRUE(drive);
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");
    // PREVENT ALLOW MEDIUM REMOVAL with its prevent bit clear.
    const TCdb Allow{{0x1E, 0, 0, 0, 0, 0}, 0};
    // Byte 4 of START STOP UNIT holds Start in bit 0 and LoEj in bit 1: 0x00 stops the disc, 0x02
    // opens the tray and 0x03 closes it.
    const auto StartStop = [](uint8_t Byte4) { return TCdb{{0x1B, 0, 0, 0, Byte4, 0}, 0}; };
    EXPECT_EQ(Send(*drive, Allow), "ok");
    // Stop without LoEj leaves the tray where it is.
    EXPECT_EQ(Send(*drive, StartStop(0x00)), "ok");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");
    EXPECT_EQ(Send(*drive, StartStop(0x02)), "ok");
    // The image file is still in its place, so the open tray alone has to make the disc
    // unreachable.
    for (const TCdb& command : MediaCommands())
        EXPECT_EQ(Send(*drive, command), "2/3A/00") << int(command.Bytes[0]);
    EXPECT_EQ(Send(*drive, InquiryCdb()), "ok");
    // Closed, the disc is back as a disc put in.
    EXPECT_EQ(Send(*drive, StartStop(0x03)), "ok");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "6/28/00");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");
    // Closing a closed tray is no news.
    EXPECT_EQ(Send(*drive, StartStop(0x03)), "ok");
    // A unit attention here would tell the caller of a disc change that did not happen.
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "ok");
}

TEST_F(VirtualDriveScsi, AMissingFileIsAnEmptyDriveThatTakesTheDiscWhenItAppears)
{
    // A missing .cue file is accepted, since its kind is one the drive can read once it appears.
    auto drive = Drive(Path("later.cue"));
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->Disc(), nullptr);
    EXPECT_EQ(Send(*drive, InquiryCdb()), "ok");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "2/3A/00");
    Write("later.cue", "FILE a.bin BINARY\n TRACK 01 AUDIO\n");
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "6/28/00");
    // Sector 99 is the last of a.bin, so the whole disc is there and not only its start.
    EXPECT_EQ(Send(*drive, ReadCdCdb(99, 1, 1)), "ok");

    // A drive named without a file stays empty; a missing file of a kind no
    // drive reads, a malformed image or an unwritable log leave the drive out.
    auto none = Drive("?vendor=EMPTY");
    ASSERT_TRUE(none);
    EXPECT_EQ(Send(*none, TestUnitReadyCdb()), "2/3A/00");
    TVirtualDriveOptions options;
    std::string error;
    // This file is missing as well, but its extension alone rules it out, so Create fails instead
    // of making an empty drive.
    options.ImagePath = Path("later.iso");
    EXPECT_FALSE(TVirtualDrive::Create(options, &error));
    EXPECT_NE(error.find("unknown image type"), std::string::npos) << error;
    Write("bad.cue", "TRACK 01 AUDIO\n");
    options.ImagePath = Path("bad.cue");
    EXPECT_FALSE(TVirtualDrive::Create(options, &error));
    EXPECT_NE(error.find("TRACK comes before any FILE"), std::string::npos) << error;
    // The image is a good one again, which leaves the log as the only reason to fail.
    options.ImagePath = Path("a.bin");
    options.LogPath = Path("no-such-folder/drive.log");
    EXPECT_FALSE(TVirtualDrive::Create(options, &error));
    EXPECT_NE(error.find("cannot open the log " + options.LogPath + ": No such file"), std::string::npos) << error;
}

TEST_F(VirtualDriveScsi, AMalformedDiscLeavesTheDriveEmptyAndIsNamedOnce)
{
    Write("disc.cue", "FILE a.bin BINARY\n TRACK 01 AUDIO\n");
    auto drive = Drive(Path("disc.cue"));
    ASSERT_TRUE(drive);
    // A FILE without a TRACK is malformed. When a drive is created such a sheet is refused, but a
    // running drive that meets one has to go on without a disc.
    Write("bad.cue", "FILE a.bin BINARY\n");
    fs::rename(Path("bad.cue"), Path("disc.cue"));
    // Capturing starts after the drive was made and the bad sheet put in place, so the text holds
    // only what the two commands below cause.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "2/3A/00");
    EXPECT_EQ(Send(*drive, ReadCdCdb(0, 1, 1)), "2/3A/00");
    const std::string said = testing::internal::GetCapturedStderr();
    // An exact comparison: a second message, from the second command, would make it fail.
    EXPECT_EQ(said, "tonvik: virtual drive \"" + Path("disc.cue") +
                        "\" has no disc: the CUE sheet has a FILE without a TRACK\n");

    Write("good.cue", "FILE d.bin BINARY\n TRACK 01 AUDIO\n");
    fs::rename(Path("good.cue"), Path("disc.cue"));
    // The bad disc does not block the drive: a good sheet in its place is announced like any new
    // disc.
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "6/28/00");
    EXPECT_EQ(Send(*drive, ReadCdCdb(49, 1, 1)), "ok");
}

// Sends TEST UNIT READY until the drive is ready; the outcomes on the way.
std::vector<std::string> UntilReady(TVirtualDrive& Drive)
{
    std::vector<std::string> outcomes;
    // Bounds the wait, so that a drive that never gets ready fails the test instead of hanging it.
    // The last outcome is then still 2/04/01, which is why callers check it.
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < limit) {
        outcomes.push_back(Send(Drive, TestUnitReadyCdb()));
        // Any outcome but "becoming ready" ends the wait, errors included.
        if (outcomes.back() != "2/04/01")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return outcomes;
}

TEST_F(VirtualDriveScsi, TheDiscSpinsUpAfterTheFirstCommandAndAfterItWentIn)
{
    auto drive = Drive(Path("a.bin") + "?spinup=300");
    ASSERT_TRUE(drive);
    EXPECT_EQ(Send(*drive, InquiryCdb()), "ok"); // not a media command: the disc does not start yet
    // Taken just before the first media command, which starts the disc. The time measured can
    // therefore only be longer than the spin-up, never shorter.
    auto start = Clock::now();
    // The command that starts the disc is itself answered with not ready and has to be repeated.
    EXPECT_EQ(Send(*drive, ReadCdCdb(0, 1, 1)), "2/04/01");
    std::vector<std::string> outcomes = UntilReady(*drive);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    ASSERT_EQ(outcomes.back(), "ok");
    EXPECT_EQ(Send(*drive, ReadCdCdb(0, 1, 1)), "ok");

    fs::rename(Path("a.bin"), Path("away.bin"));
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "2/3A/00");
    fs::rename(Path("away.bin"), Path("a.bin"));
    // Measured anew, because the disc that went back in spins up again from the beginning.
    start = Clock::now();
    EXPECT_EQ(Send(*drive, TestUnitReadyCdb()), "6/28/00");
    // The disc spins from the unit attention on: a command answered within
    // the spin-up time finds it not ready (one that a loaded machine delayed
    // longer may find it ready).
    const std::string toc = Send(*drive, ReadTocCdb(0, false, 1));
    // The clock is read after the answer came. If 300 ms have not passed even now, the command was
    // surely answered during the spin-up and its outcome is certain; otherwise either outcome is
    // right and nothing is checked.
    if (Clock::now() - start < std::chrono::milliseconds(300)) {
        EXPECT_EQ(toc, "2/04/01");
    }
    outcomes = UntilReady(*drive);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(outcomes.back(), "ok");
}

struct TSpeedCase {
    const char* Name;
    const char* Options;
    unsigned Rate; // kB/s
    const char* Outcome;
    // Not rounded to a whole factor: 706 kB/s gives 706 / 176.4, about 4.002.
    double Speed; // times real time afterwards; 0: unlimited
};

class VirtualDriveSpeed : public VirtualDriveScsi, public ::testing::WithParamInterface<TSpeedCase> {};

TEST_P(VirtualDriveSpeed, SetCdSpeedSetsTheReadingSpeedUpToTheMaximum)
{
    const TSpeedCase& c = GetParam();
    auto drive = Drive(Path("a.bin") + "?" + c.Options);
    ASSERT_TRUE(drive);
    EXPECT_EQ(Send(*drive, SetCdSpeedCdb(c.Rate)), c.Outcome);
    EXPECT_DOUBLE_EQ(drive->Speed(), c.Speed);
}

// Single speed is 75 sectors of 2352 bytes a second, or 176.4 kB/s. 2822 kB/s would be about 16
// times that and is held to the entry's 8, while 0 is raised to 1. 0xFFFF asks for the maximum:
// the entry's speed, or no limit where it names none. With setspeed=ignore the command succeeds
// without effect, with refuse it fails as an unknown operation; both leave the speed at 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualDriveSpeed,
    ::testing::Values(TSpeedCase{"UnlimitedAskedFor4x", "seed=1", 706, "ok", 706 / 176.4},
                      TSpeedCase{"UnlimitedAskedForTheMaximum", "seed=1", 0xFFFF, "ok", 0},
                      TSpeedCase{"LimitedAskedForLess", "speed=8", 706, "ok", 706 / 176.4},
                      TSpeedCase{"LimitedAskedForMore", "speed=8", 2822, "ok", 8},
                      TSpeedCase{"LimitedAskedForTheMaximum", "speed=8", 0xFFFF, "ok", 8},
                      TSpeedCase{"NoSlowerThan1x", "speed=8", 0, "ok", 1},
                      TSpeedCase{"Ignored", "speed=8&setspeed=ignore", 706, "ok", 8},
                      TSpeedCase{"Refused", "speed=8&setspeed=refuse", 706, "5/20/00", 8}),
    [](const ::testing::TestParamInfo<TSpeedCase>& Info) { return std::string(Info.param.Name); });

TEST_F(VirtualDriveScsi, ALowerSpeedMakesTheReadingTakeLonger)
{
    auto drive = Drive(Path("a.bin") + "?speed=100");
    ASSERT_TRUE(drive);
    ASSERT_EQ(Send(*drive, SetCdSpeedCdb(353)), "ok");
    // 30 sectors at 353 kB/s (2x).
    const auto least = std::chrono::duration<double>(30 / (75 * 353 / 176.4)) - std::chrono::milliseconds(1);
    // The bound is 30 / (75 * 2.001) seconds less one millisecond, about 199 ms, while the entry's
    // own 100x would need only 4 ms. The two reads are timed together, so the lower speed has to
    // hold from one command to the next.
    const auto start = Clock::now();
    ASSERT_EQ(Send(*drive, ReadCdCdb(0, 15, 1)), "ok");
    ASSERT_EQ(Send(*drive, ReadCdCdb(15, 15, 1)), "ok");
    EXPECT_GE(Clock::now() - start, least);
    ASSERT_EQ(Send(*drive, SetCdSpeedCdb(0xFFFF)), "ok");
    // The 353 kB/s was a setting and not a new limit: asking for the maximum brings back the
    // entry's speed.
    EXPECT_DOUBLE_EQ(drive->Speed(), 100);
}

TEST_F(VirtualDriveScsi, TheLogHasALineForEveryCommand)
{
    const std::string log = Path("drive.log"), other = Path("other.log");
    std::ofstream(log) << "from before\n"; // the drive appends
    auto drive = Drive(Path("a.bin") + "?log=" + log + "&bad=50..50");
    // A second drive with a log of its own, to show that its lines go to its own file.
    auto second = Drive(Path("d.bin") + "?log=" + other);
    ASSERT_TRUE(drive && second);
    // A line is the operation in lower-case hex, the fields that matter for it, and the outcome.
    // The address is signed: -150 goes out as FF FF FF 6A and must come back as lba=-150. For READ
    // LONG the count is in bytes, 2352, and not in sectors. 0x5A is an operation the drive does
    // not know, yet it gets its line as well.
    const std::vector<std::pair<TCdb, const char*>> commands = {
        {InquiryCdb(), "12 ok"},
        {TestUnitReadyCdb(), "00 ok"},
        {ReadTocCdb(0, false, 1), "43 format=0 ok"},
        {ReadTocCdb(1, true, 0), "43 format=1 ok"},
        {ReadTocCdb(2, false, 0), "43 format=2 sense=5/24/00"},
        {ReadCdCdb(0, 27, 1), "be lba=0 count=27 ok"},
        {ReadCdCdb(99, 2, 1), "be lba=99 count=2 sense=5/21/00"},
        {ReadCdCdb(-150, 1, 1), "be lba=-150 count=1 sense=5/21/00"},
        {ReadCdCdb(50, 1, 1), "be lba=50 count=1 sense=3/11/00"},
        {VendorReadCdb(3, 2), "d4 lba=3 count=2 ok"},
        {ReadLongCdb(4, 2352), "3e lba=4 count=2352 ok"},
        {SetCdSpeedCdb(706), "bb speed=706 ok"},
        {SetCdSpeedCdb(0xFFFF), "bb speed=65535 ok"},
        {ReadCapacityCdb(), "25 ok"},
        {TCdb{{0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0, 0}, 0}, "5a sense=5/20/00"},
    };
    std::string expected = "from before\n";
    for (const auto& [cdb, line] : commands) {
        // The outcome is dropped here because the log line compared below carries it.
        Send(*drive, cdb);
        expected += std::string(line) + "\n";
        // Each line is there as soon as the command has ended.
        ASSERT_EQ(ReadAll(log), expected);
    }
    // Taking the disc out and putting it back writes no line by itself; only the two commands do,
    // each with the sense it was given.
    fs::rename(Path("a.bin"), Path("away.bin"));
    Send(*drive, TestUnitReadyCdb());
    fs::rename(Path("away.bin"), Path("a.bin"));
    Send(*drive, TestUnitReadyCdb());
    EXPECT_EQ(ReadAll(log), expected + "00 sense=2/3A/00\n00 sense=6/28/00\n");
    Send(*second, InquiryCdb());
    EXPECT_EQ(ReadAll(other), "12 ok\n");
}

} // namespace
