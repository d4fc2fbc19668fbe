// Tonvik tests: the options of a virtual drive and the disc images behind it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <random>

#include <filesystem>
#include <fstream>

#include "platform/aspi/disc_image.h"
#include "platform/aspi/virtual_drive.h"

namespace {

namespace fs = std::filesystem;

// Where the table of contents puts each track.
std::vector<int64_t> TrackStarts(const TDiscImage& Image)
{
    std::vector<int64_t> starts;
    for (const TDiscTrack& track : Image.Tracks())
        starts.push_back(track.Start);
    return starts;
}

// The colon only separates entries, so a doubled or trailing one adds nothing. The part after the
// question mark stays attached to its entry and is left for ParseVirtualDriveEntry to read.
TEST(VirtualDriveList, SplitsAtColonsAndSkipsEmptyEntries)
{
    EXPECT_EQ(SplitVirtualDriveList("a.cue::b.bin?seed=1:"), (std::vector<std::string>{"a.cue", "b.bin?seed=1"}));
    // An empty list gives no entries at all, not one entry with an empty path.
    EXPECT_TRUE(SplitVirtualDriveList("").empty());
}

TEST(VirtualDriveOptions, EveryOptionIsRead)
{
    TVirtualDriveOptions options;
    std::string error;
    // The question mark ends the path and each & starts the next option. The two literals join
    // inside the product value, which shows that a blank in a value is kept.
    ASSERT_TRUE(ParseVirtualDriveEntry("/x/disc.cue?jitter=-7..13&seed=42&fail=0.25&speed=2.5&vendor=ACME&product=Spin "
                                       "3&spinup=1500&log=/tmp/d.log&bad=7..9,20..20&badtime=250&setspeed=ignore",
                                       &options, &error))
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
    EXPECT_EQ(options.SpinUpMs, 1500);
    EXPECT_EQ(options.LogPath, "/tmp/d.log");
    // Commas separate the ranges and both bounds are stored as written, so a single sector is
    // given as 20..20.
    EXPECT_EQ(options.BadSectors, (std::vector<std::pair<int64_t, int64_t>>{{7, 9}, {20, 20}}));
    EXPECT_EQ(options.BadTimeMs, 250);
    EXPECT_EQ(options.SetSpeed, srIgnore);
    // The same options object is parsed into again and again, so a successful parse must not keep
    // values from the one before.
    ASSERT_TRUE(ParseVirtualDriveEntry("d.cue?setspeed=refuse", &options, &error));
    EXPECT_EQ(options.SetSpeed, srRefuse);
    EXPECT_FALSE(options.RefuseEject);
    ASSERT_TRUE(ParseVirtualDriveEntry("d.cue?eject=refuse", &options, &error));
    EXPECT_TRUE(options.RefuseEject);

    // No option is given here, so these checks pin the defaults. They also prove the reset, since
    // jitter, seed, speed and the rest were set by the first parse into this object.
    ASSERT_TRUE(ParseVirtualDriveEntry("plain.bin", &options, &error));
    EXPECT_EQ(options.JitterMin, 0);
    EXPECT_EQ(options.JitterMax, 0);
    EXPECT_FALSE(options.HasSeed);
    EXPECT_EQ(options.Speed, 0);
    EXPECT_EQ(options.SpinUpMs, 0);
    EXPECT_TRUE(options.LogPath.empty());
    EXPECT_TRUE(options.BadSectors.empty());
    EXPECT_EQ(options.BadTimeMs, 0);
    EXPECT_EQ(options.SetSpeed, srObey);
}

class BadVirtualDriveOption : public ::testing::TestWithParam<const char*> {};

// The path d.cue is the same in each case, which leaves the option as the thing that differs. The
// error string starts empty, so any text in it comes from this call.
TEST_P(BadVirtualDriveOption, IsRefusedWithAReason)
{
    TVirtualDriveOptions options;
    std::string error;
    EXPECT_FALSE(ParseVirtualDriveEntry(std::string("d.cue?") + GetParam(), &options, &error));
    EXPECT_FALSE(error.empty());
}

// Some cases look valid at first sight. jitter=1..1 is in order but has no even number inside once
// the bounds are narrowed. fail=nan has to be caught on purpose, because NaN compares false with
// both 0 and 1 and slips through a test for "below 0 or above 1". bad=1..2, is refused for its
// trailing comma, unlike the trailing colon of a drive list. GoogleTest numbers these cases by
// position, so a case inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Cases, BadVirtualDriveOption,
                         ::testing::Values("jitter=5", "jitter=4..2", "jitter=1..1", "jitter=a..b", "seed=-1",
                                           "seed=x", "fail=1.5", "fail=", "fail=nan", "speed=0", "speed=fast",
                                           "speed=0.001", "speed=1e-300", "speed=inf", "colour=red",
                                           "vendor", "spinup=-1", "spinup=1.5", "spinup=600001", "badtime=x",
                                           "bad=5", "bad=9..7", "bad=-1..3", "bad=1..2,", "bad=1..2;4..5", "log=",
                                           "setspeed=maybe", "setspeed=", "eject=never", "eject="));

TEST(VirtualDriveOptions, NumbersAreReadWithAPointWhateverTheLocale)
{
    // The window sets the user's locale, where a decimal comma may be the rule.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no German locale on this machine";
    TVirtualDriveOptions options;
    std::string error;
    // The result is kept in a variable so that the locale can be put back before anything is
    // asserted. A reader that follows the locale would stop at the point and take 0.25 as 0.
    const bool ok = ParseVirtualDriveEntry("d.cue?fail=0.25&speed=2.5", &options, &error);
    // The locale belongs to the whole process, and a failed ASSERT leaves the function at once.
    // Restoring it after the assertion could leave later tests running with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(ok) << error;
    EXPECT_DOUBLE_EQ(options.FailProbability, 0.25);
    EXPECT_DOUBLE_EQ(options.Speed, 2.5);
}

TEST(VirtualDriveOptions, RandomEntriesAreReadOrRefusedWithAReason)
{
    // Entries glued from the pieces of the option syntax and stray bytes; a
    // fixed seed and a fixed number of entries.
    const std::vector<std::string> Pieces = {
        "d.cue", "?", "&", "=", "..", ":", "jitter", "seed", "fail", "speed", "vendor", "product", "-", "0",
        "1", "7", "99999999999999999999", "0.5", "1e-400", "1e400", "nan", "inf", ".", "e", " ", "\n", "\x01",
        "\xff", "\""};
    // The standard fixes the output of mt19937 for a given seed, and the draws below use a plain
    // remainder instead of a library distribution, whose results may differ between
    // implementations. A failing entry can therefore be produced again.
    std::mt19937 random(1234);
    for (int i = 0; i < 4000; ++i) {
        std::string entry;
        // One to twelve pieces are joined, and no piece is empty, so the entry never is either.
        for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n)
            entry += Pieces[random() % Pieces.size()];
        // Both objects are new in each round, so neither values nor a reason can be left over from
        // an earlier entry.
        TVirtualDriveOptions options;
        std::string error;
        // Either outcome is fine. An accepted entry must keep the rules that the rest of the
        // program may count on, and a refused one must say why.
        if (ParseVirtualDriveEntry(entry, &options, &error)) {
            EXPECT_LE(options.JitterMin, options.JitterMax) << entry;
            // In C++ the remainder of a negative odd number is -1 and of a negative even one 0, so
            // comparing with 0 works on both sides of zero.
            EXPECT_EQ(options.JitterMin % 2, 0) << entry;
            EXPECT_EQ(options.JitterMax % 2, 0) << entry;
            // The piece 99999999999999999999 does not fit in 64 bits, so this bound also catches a
            // number that wrapped round or was cut short.
            EXPECT_LE(std::abs(options.JitterMin), 1000000) << entry;
            EXPECT_LE(std::abs(options.JitterMax), 1000000) << entry;
            // Written as a range that must hold, so NaN fails it.
            EXPECT_TRUE(options.FailProbability >= 0 && options.FailProbability <= 1) << entry;
            // Zero means that no speed option was given, as speed=0 itself is refused. Any speed
            // that was given is at least 0.01 and finite, which rules out 1e-400 and 1e400.
            EXPECT_TRUE(options.Speed == 0 || (options.Speed >= 0.01 && std::isfinite(options.Speed))) << entry;
        } else {
            EXPECT_FALSE(error.empty()) << entry;
        }
    }
}

// Gives each test a new folder of small images. SetUp runs before and TearDown after every single
// test, so files written by one test are not seen by the next.
class DiscImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time apart. Tests within one
        // process share the name, which is why TearDown has to empty the place.
        FFolder = fs::temp_directory_path() / ("tonvik-image-" + std::to_string(static_cast<long>(getpid())));
        fs::create_directories(FFolder);
        // A raw sector has 2352 bytes, so a.bin holds 2 sectors and b.bin holds 3. The different
        // lengths and letters let a test tell from a count or a byte which file was read.
        Write("a.bin", std::string(2 * 2352, 'a'));
        Write("b.bin", std::string(3 * 2352, 'b'));
        // One byte more than a whole sector.
        Write("odd.bin", std::string(2352 + 1, 'o'));
        Write("empty.bin", "");
        mkfifo(Path("pipe.bin").c_str(), 0600);
        mkfifo(Path("pipe.cue").c_str(), 0600);
        fs::create_directories(FFolder / "folder.cue");
    }
    // GoogleTest calls this even when a failed ASSERT has cut the test short.
    void TearDown() override { fs::remove_all(FFolder); }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the caller opens it. An existing file of that name is replaced.
    void Write(const std::string& Name, const std::string& Text) { std::ofstream(FFolder / Name) << Text; }
    std::string Path(const std::string& Name) { return (FFolder / Name).string(); }
    fs::path FFolder;
};

TEST_F(DiscImages, CueFilesAreJoinedInOrderAndReadOutsideIsSilence)
{
    // The second half is in lower case and its file name has no quotes, so this sheet also covers
    // both of those spellings.
    Write("disc.cue", "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                      "file b.bin binary\n track 02 audio\n  index 01 00:00:00\n");
    TDiscImage image;
    std::string error;
    ASSERT_TRUE(image.Open(Path("disc.cue"), &error)) << error;
    EXPECT_EQ(image.SectorCount(), 5);
    std::vector<uint8_t> bytes(8);
    // Offsets count bytes through the joined image. The read starts at 4700, four bytes before
    // a.bin ends at 4704, and crosses into b.bin within one call.
    ASSERT_TRUE(image.ReadBytes(2 * 2352 - 4, 8, bytes.data()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aaaabbbb");
    // Bytes before the start are filled with zeros and the call still succeeds: offsets -3 to -1
    // are silence, 0 and 1 come from a.bin.
    ASSERT_TRUE(image.ReadBytes(-3, 5, bytes.data()));
    // The length is passed because a string built from the bare literal would end at its first
    // zero byte.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("\0\0\0aa", 5));
    // The image ends at byte 11760, so a read from 11758 gets two real bytes and then two zeros.
    ASSERT_TRUE(image.ReadBytes(5 * 2352 - 2, 4, bytes.data()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("bb\0\0", 4));
    EXPECT_EQ(TrackStarts(image), (std::vector<int64_t>{0, 2}));
}

TEST_F(DiscImages, TracksStartAtTheirFirstIndexInsideTheirFile)
{
    // INDEX 00 (a pause before the track) does not move its start; a track
    // without INDEX 01 starts with its file; a bare image is one track.
    Write("disc.cue", "FILE b.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n"
                      "  INDEX 00 00:00:01\n  INDEX 01 00:00:02\nFILE a.bin BINARY\n TRACK 03 AUDIO\n");
    TDiscImage image;
    std::string error;
    ASSERT_TRUE(image.Open(Path("disc.cue"), &error)) << error;
    // An index time counts from the start of its own file, one frame to a sector. Track 2 is at
    // frame 2 of b.bin, and track 3 starts where the 3 sectors of b.bin end.
    EXPECT_EQ(TrackStarts(image), (std::vector<int64_t>{0, 2, 3}));
    TDiscImage bare;
    ASSERT_TRUE(bare.Open(Path("b.bin"), &error)) << error;
    EXPECT_EQ(TrackStarts(bare), (std::vector<int64_t>{0}));

    // A CD's table of contents has room for 99 tracks.
    std::string sheet;
    // Each track brings its own 2 sectors, so the starts rise properly from 0 to 198 and only the
    // number of tracks is left to object to.
    for (int t = 1; t <= 100; ++t)
        sheet += "FILE a.bin BINARY\n TRACK " + std::to_string(t) + " AUDIO\n";
    Write("many.cue", sheet);
    TDiscImage many;
    EXPECT_FALSE(many.Open(Path("many.cue"), &error));
    EXPECT_NE(error.find("at most 99 tracks"), std::string::npos) << error;
}

struct TBadImage {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* Name;
    const char* Cue;       // written as bad.cue when not null
    const char* Open;      // the path opened
    // Searched for within the message, so the wording around it may change freely.
    const char* Reason;    // a part of the reason
};

// DiscImages already derives from the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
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

// Line numbers in the reasons count from 1 and name the line where the trouble shows: a wrong
// session is reported at its TRACK, not at the REM that set it. The index cases depend on the file
// sizes. a.bin has sectors 0 and 1, so a start at 00:00:02 is just past its end. In
// PregapBeforeThePreviousTrack, INDEX 00 of track 2 falls on frame 1, where track 1 itself starts,
// which would leave track 1 without a sector.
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
        TBadImage{"IndexTimeNotMinutesSecondsFrames", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n",
                  "bad.cue", "not mm:ss:ff"},
        TBadImage{"IndexWithoutTime", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01\n", "bad.cue", "needs a number"},
        TBadImage{"TrackStartsPastTheImage", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:02\n", "bad.cue",
                  "does not start inside"},
        TBadImage{"TracksOutOfOrder",
                  "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:01\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
                  "bad.cue", "does not start inside"},
        TBadImage{"FileMissing", "FILE gone.bin BINARY\nTRACK 01 AUDIO\n", "bad.cue", "line 1: cannot open"},
        // A pipe would block the opening for ever; a folder would never read.
        TBadImage{"PipeAsImage", nullptr, "pipe.bin", "not a regular file"},
        TBadImage{"PipeAsSheet", nullptr, "pipe.cue", "not a regular file"},
        TBadImage{"FolderAsSheet", nullptr, "folder.cue", "not a regular file"},
        TBadImage{"PipeInSheet", "FILE pipe.bin BINARY\nTRACK 01 AUDIO\n", "bad.cue", "not a regular file"},
        TBadImage{"FirstSessionNotOne", "REM SESSION 02\nFILE a.bin BINARY\nTRACK 01 AUDIO\n", "bad.cue",
                  "line 3: a track of session 2 comes first"},
        TBadImage{"SessionSkipped",
                  "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 3\nTRACK 02 AUDIO\n", "bad.cue",
                  "line 5: a track of session 3 follows session 1"},
        TBadImage{"SessionWithoutNumber", "REM SESSION\nFILE a.bin BINARY\nTRACK 01 AUDIO\n", "bad.cue",
                  "line 1: REM SESSION needs a session number"},
        TBadImage{"FlagsBeforeTrack", "FILE a.bin BINARY\nFLAGS DCP\nTRACK 01 AUDIO\n", "bad.cue",
                  "line 2: FLAGS comes before any TRACK"},
        TBadImage{"UnknownFlag", "FILE a.bin BINARY\nTRACK 01 AUDIO\nFLAGS DCP LOUD\n", "bad.cue",
                  "line 3: unknown flag LOUD"},
        TBadImage{"ShortCatalog", "CATALOG 072435555555\nFILE a.bin BINARY\nTRACK 01 AUDIO\n", "bad.cue",
                  "line 1: CATALOG needs a catalogue number of 13 digits"},
        TBadImage{"IsrcBeforeTrack", "FILE a.bin BINARY\nISRC USRC17607839\nTRACK 01 AUDIO\n", "bad.cue",
                  "line 2: ISRC comes before any TRACK"},
        TBadImage{"IsrcOfLowerCase", "FILE a.bin BINARY\nTRACK 01 AUDIO\nISRC usrc17607839\n", "bad.cue",
                  "line 3: ISRC needs a code of 12 characters"},
        TBadImage{"PregapAfterStart",
                  "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:02\n"
                  "INDEX 01 00:00:01\n",
                  "bad.cue", "track 2 has its INDEX 00 after its INDEX 01"},
        TBadImage{"PregapBeforeThePreviousTrack",
                  "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:01\nTRACK 02 AUDIO\nINDEX 00 00:00:01\n"
                  "INDEX 01 00:00:02\n",
                  "bad.cue", "track 2 does not start inside"}),
    [](const ::testing::TestParamInfo<TBadImage>& Info) { return std::string(Info.param.Name); });

TEST_F(DiscImages, AFileNameThatDiffersInCaseIsFoundUnlessTwoMatch)
{
    Write("CDDA.BIN", std::string(4 * 2352, 'c'));
    Write("disc.cue", "FILE \"cdda.bin\" BINARY\n TRACK 01 AUDIO\n");
    TDiscImage image;
    std::string error;
    ASSERT_TRUE(image.Open(Path("disc.cue"), &error)) << error;
    EXPECT_EQ(image.SectorCount(), 4);

    // The name as written wins over another spelling.
    Write("A.BIN", std::string(1 * 2352, 'A'));
    Write("exact.cue", "FILE a.bin BINARY\n TRACK 01 AUDIO\n");
    TDiscImage exact;
    ASSERT_TRUE(exact.Open(Path("exact.cue"), &error)) << error;
    // a.bin has 2 sectors and A.BIN only 1, so the count shows which was opened.
    EXPECT_EQ(exact.SectorCount(), 2);

    Write("Twice.bin", std::string(2352, 't'));
    Write("TWICE.BIN", std::string(2352, 'T'));
    Write("twice.cue", "FILE twice.bin BINARY\n TRACK 01 AUDIO\n");
    TDiscImage twice;
    EXPECT_FALSE(twice.Open(Path("twice.cue"), &error));
    // The two paths are expected in byte order, capitals first, although Twice.bin was written
    // first. The order in which a folder lists its files is not fixed, so the message must not
    // depend on it.
    EXPECT_NE(error.find("line 1: FILE twice.bin is both " + Path("TWICE.BIN") + " and " + Path("Twice.bin")),
              std::string::npos)
        << error;
}

TEST_F(DiscImages, ASheetMayStartWithAByteOrderMark)
{
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the F of FILE is one. The lines end in CR LF, so that is covered too.
    Write("bom.cue", "\xEF\xBB\xBF" "FILE \"a.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    TDiscImage image;
    std::string error;
    ASSERT_TRUE(image.Open(Path("bom.cue"), &error)) << error;
    EXPECT_EQ(image.SectorCount(), 2);
}

TEST_F(DiscImages, MangledSheetsOpenOrFailWithOneLineOfReason)
{
    // Sheets made by cutting, repeating and replacing the words of a good one,
    // with stray bytes, quotes and awkward file names; a fixed seed and a fixed
    // number of sheets. Each one opens to whole sectors or fails with a reason.
    const std::vector<std::string> Words = {
        "FILE", "file", "TRACK", "INDEX", "REM", "BINARY", "WAVE", "AUDIO", "MODE1/2352", "MODE1/2048",
        "01", "00:00:00", "\"a.bin\"", "b.bin", "odd.bin", "empty.bin", "pipe.bin", "folder.cue", "\"",
        "\"\"", ".", "/", "..", "bad.cue", "\n", "\r\n", "\t", " ", "\x00", "\xff", std::string(300, 'x')};
    std::mt19937 random(4321);
    for (int i = 0; i < 300; ++i) {
        // Every third sheet begins with a good opening, so that enough of them get past the first
        // checks. The others consist of random words only.
        std::string sheet = i % 3 == 0 ? "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n" : "";
        // There may be no words at all, so an entirely empty sheet can occur as well.
        for (int n = static_cast<int>(random() % 24); n > 0; --n)
            sheet += Words[random() % Words.size()] + (random() % 3 == 0 ? "\n" : " ");
        // The sheet replaces the one of the round before. Its own name is among the words, so it
        // may name itself as an image.
        Write("bad.cue", sheet);
        TDiscImage image;
        std::string error;
        // The pipe is among the words too, so an Open that waited on it would hang the test here
        // instead of failing.
        if (image.Open(Path("bad.cue"), &error)) {
            EXPECT_GT(image.SectorCount(), 0) << sheet;
            // Size counts bytes where SectorCount counts sectors, so a remainder would mean that
            // part of a sector was let in.
            EXPECT_EQ(image.Size() % 2352, 0) << sheet;
        } else {
            EXPECT_FALSE(error.empty()) << sheet;
        }
    }
}

} // namespace
