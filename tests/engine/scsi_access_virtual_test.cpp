// Tonvik tests: virtual drives end to end, through the SCSI layer and the real libwnaspi32.so.
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "engine/scsi_access.h"

namespace {

// The sum of the three track files written below, 100 + 150 + 50 sectors, and the length of the
// bare disc.bin. The minute/second/frame values in the table of contents test are worked out from
// it by hand, so changing it means changing them too.
constexpr int DiscSectors = 300;

// Every byte of the test image tells where it lies, so a read that lands a few
// bytes off cannot match by chance.
uint8_t ImageByte(int64_t Offset)
{
    // The multiplication wraps modulo 2^64 on purpose; xoring two bit ranges of the product makes
    // neighbouring offsets give unrelated bytes, where a plain counter would repeat every 256
    // bytes and hide a shift.
    uint64_t x = static_cast<uint64_t>(Offset) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint8_t>((x >> 29) ^ (x >> 47));
}

// FirstSector is the file's place on the whole disc, not in the file, so the track files joined in
// order hold the same bytes as disc.bin and one comparison serves both kinds of drive.
void WriteImageFile(const std::filesystem::path& Path, int64_t FirstSector, int64_t Sectors)
{
    std::vector<char> bytes(static_cast<size_t>(Sectors * CdSectorSize));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(ImageByte(FirstSector * CdSectorSize + static_cast<int64_t>(i)));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a drive opens it.
    std::ofstream(Path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Finds Offset such that Data equals the image from Offset onward (zero
// outside the image), searching Lba * 2352 - Range .. + Range.
bool FindOffset(const uint8_t* Data, size_t Length, int64_t Lba, int Range, int64_t* Found)
{
    // Candidates run from the earliest start to the latest and the first match wins. A Range of 0
    // leaves a single candidate and so demands an exact hit. When nothing matches, Found keeps the
    // caller's value.
    for (int64_t delta = -Range; delta <= Range; ++delta) {
        int64_t start = Lba * CdSectorSize + delta;
        bool same = true;
        for (size_t i = 0; i < Length && same; ++i) {
            int64_t at = start + static_cast<int64_t>(i);
            // With Lba 0 and delta -1000 the first 1000 expected bytes are zero and the 1001st is
            // byte 0 of the image. The range test comes first, so ImageByte is not asked for a
            // negative offset.
            uint8_t expected = at < 0 || at >= DiscSectors * CdSectorSize ? 0 : ImageByte(at);
            same = Data[i] == expected;
        }
        if (same) {
            *Found = start;
            return true;
        }
    }
    return false;
}

// A three-track disc over three files, one of them in a folder with spaces,
// and the same disc as one bare .bin.
class VirtualDrives : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so VirtualDriveFailure writes the files
    // again after the suite before it has removed them. The process id in the folder name keeps
    // test programs running side by side apart.
    static void SetUpTestSuite()
    {
        Folder = std::filesystem::temp_directory_path() /
                 ("tonvik-virtual-" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(Folder / "sub dir");
        WriteImageFile(Folder / "one.bin", 0, 100);
        WriteImageFile(Folder / "sub dir" / "two.bin", 100, 150);
        WriteImageFile(Folder / "three.bin", 250, 50);
        // Each INDEX counts from the start of its own file, so all three read 00:00:00 while the
        // tracks lie at sectors 0, 100 and 250 of the disc. The sheet names its files relative to
        // its own folder, one of them without quotes.
        std::ofstream(Folder / "disc.cue") << "REM test disc\nFILE \"one.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                              "    INDEX 01 00:00:00\nFILE \"sub dir/two.bin\" BINARY\n"
                                              "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\nFILE three.bin BINARY\n"
                                              "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
        WriteImageFile(Folder / "disc.bin", 0, DiscSectors);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Folder); }

    void TearDown() override
    {
        // The library is let go before its setting is removed. The environment belongs to the
        // whole process, so a list left behind would show up in later tests.
        FinalizeAspi();
        unsetenv("TONVIK_VIRTUAL_DRIVES");
    }

    // Drives is a list separated by colons; each entry is an image path, optionally followed by ?
    // and options joined with &. Both variables must be set before InitializeAspi, whose scan
    // depends on them; real drives are switched off so that the machine's own hardware can't alter
    // the counts.
    static void Start(const std::string& Drives)
    {
        setenv("TONVIK_REAL_DRIVES", "0", 1);
        setenv("TONVIK_VIRTUAL_DRIVES", Drives.c_str(), 1);
        InitializeAspi();
    }
    static std::string Cue() { return (Folder / "disc.cue").string(); }
    static std::string Bin() { return (Folder / "disc.bin").string(); }

    static inline std::filesystem::path Folder;
    // Room for one full read, 27 * 2352 = 63504 bytes. Googletest builds a new fixture object for
    // each test, so each starts with a zeroed buffer.
    std::vector<uint8_t> FData = std::vector<uint8_t>(SectorsPerRead * CdSectorSize);
};

TEST_F(VirtualDrives, ThreeDrivesAreListedInOrderWithTheirNames)
{
    // The second entry gives a vendor and no product, the third neither, which brings out the
    // default for each half of the name.
    Start(Cue() + "?vendor=ACME&product=Spinner 3000:" + Bin() + "?vendor=Zed:" + Cue());
    ASSERT_EQ(CdDeviceCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CdDeviceList[i].Host, 0);
        EXPECT_EQ(CdDeviceList[i].Target, i);
        EXPECT_EQ(CdDeviceList[i].Lun, 0);
    }
    // Names are indexed by address, Host * 256 + Target * 16 + Lun, not by place in CdDeviceList,
    // so targets 1 and 2 are found at 16 and 32.
    EXPECT_EQ(CdDeviceNames[0], "ACME Spinner 3000");
    EXPECT_EQ(CdDeviceNames[16], "Zed Virtual CD-ROM");
    EXPECT_EQ(CdDeviceNames[32], "TONVIK Virtual CD-ROM");
    EXPECT_EQ(AspiLastError(), "");
}

TEST_F(VirtualDrives, ElevenDrivesListTenAndNameTheEleventh)
{
    std::string drives;
    for (int i = 0; i < 11; ++i)
        drives += Bin() + "?product=Drive " + std::to_string(i) + ":";
    Start(drives);
    ASSERT_EQ(CdDeviceCount, 10);
    EXPECT_EQ(CdDeviceList[9].Target, 9);
    // The list stops at ten entries, but the scan still names the drive at target 10, in slot 10 *
    // 16 = 160.
    EXPECT_EQ(CdDeviceNames[10 * 16], "TONVIK Drive 10");
}

TEST_F(VirtualDrives, ReadsReturnTheImageBytesInEveryForm)
{
    Start(Cue() + ":" + Bin());
    ASSERT_EQ(CdDeviceCount, 2);
    // Sector 99 starts a read that crosses two files; 273 ends at the last sector.
    for (uint8_t target : {0, 1})
        for (TReadMode mode : {rmReadCd, rmVendorCdda, rmReadLong})
            for (int32_t lba : {0, 1, 99, 240, DiscSectors - SectorsPerRead}) {
                // Bytes left by the previous read would match when the same address is read in
                // another mode; the fill makes sure that what is compared came from this read.
                std::fill(FData.begin(), FData.end(), 0xEE);
                ASSERT_TRUE(ReadCdSectors(FData.data(), lba, SectorsPerRead, 0, target, 0, mode))
                    << "target " << int(target) << " mode " << int(mode) << " lba " << lba;
                // Range 0 accepts the exact address alone. The read at 240 covers sectors 240 to
                // 266 and so crosses from the second file into the third at 250.
                int64_t offset = -1;
                EXPECT_TRUE(FindOffset(FData.data(), FData.size(), lba, 0, &offset))
                    << "target " << int(target) << " mode " << int(mode) << " lba " << lba;
            }
}

// One read that must be refused. Options is appended directly to the sheet's path, so it is either
// empty or starts with a question mark.
struct TFailingRead {
    const char* Name;
    const char* Options;
    int32_t Lba;
    uint16_t Count;
    TReadMode Mode;
};

class VirtualDriveFailure : public VirtualDrives, public ::testing::WithParamInterface<TFailingRead> {};

TEST_P(VirtualDriveFailure, FailsWithStatusFour)
{
    Start(Cue() + GetParam().Options);
    ASSERT_EQ(CdDeviceCount, 1);
    // Clears whatever the scan left, so the text checked below can only come from this read. The 4
    // is SS_ERR written in decimal.
    SetAspiLastError("");
    EXPECT_FALSE(ReadCdSectors(FData.data(), GetParam().Lba, GetParam().Count, 0, 0, 0, GetParam().Mode));
    EXPECT_EQ(AspiLastError(), "4");
}

// The first case reads 274 to 300, one sector beyond the last, 299. INT32_MAX is there because
// adding the count to it in 32 bits would overflow, and -1 because it turns into a huge address
// once taken as unsigned.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualDriveFailure,
    ::testing::Values(TFailingRead{"OneSectorPastTheEnd", "", DiscSectors - SectorsPerRead + 1, 27, rmReadCd},
                      TFailingRead{"StartsAtTheEnd", "", DiscSectors, 1, rmReadCd},
                      TFailingRead{"NegativeAddress", "", -1, 1, rmReadCd},
                      TFailingRead{"HugeAddress", "", INT32_MAX, 1, rmReadCd},
                      TFailingRead{"ReadLongCountNotWholeSectors", "", 0, 28, rmReadLong},
                      TFailingRead{"FailAlways", "?fail=1", 0, 27, rmReadCd},
                      TFailingRead{"FailAlwaysVendorForm", "?fail=1&seed=3", 100, 1, rmVendorCdda}),
    [](const ::testing::TestParamInfo<TFailingRead>& Info) { return std::string(Info.param.Name); });

TEST_F(VirtualDrives, ACountOfZeroTransfersNothingInAnyForm)
{
    // The null buffer in the reads below is part of the check: a transfer of even one byte would
    // have nowhere to go.
    Start(Cue());
    ASSERT_EQ(CdDeviceCount, 1);
    for (TReadMode mode : {rmVendorCdda, rmReadCd, rmReadLong})
        EXPECT_TRUE(ReadCdSectors(nullptr, 5, 0, 0, 0, 0, mode)) << int(mode) << ": " << AspiLastError();
}

TEST_F(VirtualDrives, FailProbabilityFailsSomeReadsAndTheNextReadWorks)
{
    Start(Cue() + "?fail=0.5&seed=11");
    int failed = 0;
    for (int i = 0; i < 40; ++i)
        failed += ReadCdSectors(FData.data(), 10, SectorsPerRead, 0, 0, 0, rmReadCd) ? 0 : 1;
    // About 20 of the 40 reads should fail. The bounds are wide, 6 to 34, so they tell "some" from
    // "none" and "all" without depending on the exact sequence the seed gives.
    EXPECT_GT(failed, 5);
    EXPECT_LT(failed, 35);
}

// A drive that starts early returns bytes from before the sector; one that
// starts late, from after it. Bytes before the disc's start read as zero.
TEST_F(VirtualDrives, FixedJitterShiftsTheBytes)
{
    // Start is the byte offset on the disc at which the data should begin. A positive jitter is
    // subtracted: 4 at sector 50 gives 117600 - 4 = 117596. The last case begins 8 bytes late in
    // the final read, so its last 8 bytes lie past the disc and must be zero.
    struct TCase {
        const char* Options;
        int32_t Lba;
        int64_t Start;
    } cases[] = {
        {"?jitter=4..4", 50, 50 * CdSectorSize - 4},
        {"?jitter=-6..-6", 50, 50 * CdSectorSize + 6},
        {"?jitter=1000..1000", 0, -1000},
        {"?jitter=-8..-8", DiscSectors - SectorsPerRead, (DiscSectors - SectorsPerRead) * CdSectorSize + 8},
    };
    for (const TCase& c : cases) {
        Start(Cue() + c.Options);
        ASSERT_TRUE(ReadCdSectors(FData.data(), c.Lba, SectorsPerRead, 0, 0, 0, rmReadCd)) << c.Options;
        int64_t offset = 0;
        // The search range must exceed the largest jitter in the table, 1000, or a correct read
        // would count as not found.
        EXPECT_TRUE(FindOffset(FData.data(), FData.size(), c.Lba, 1200, &offset)) << c.Options;
        EXPECT_EQ(offset, c.Start) << c.Options;
        // Ends this round's drives so that the next Start sets up new ones with its own options.
        FinalizeAspi();
    }
}

TEST_F(VirtualDrives, RandomJitterIsEvenWithinRangeAndRepeatsWithItsSeed)
{
    // One whole session, from loading to unloading, returning the jitter of each read. Running it
    // twice restarts the random sequence from the seed, which is what the last comparison relies
    // on.
    auto offsets = [this] {
        Start(Cue() + "?jitter=-20..30&seed=5");
        std::vector<int64_t> found;
        for (int i = 0; i < 30; ++i) {
            EXPECT_TRUE(ReadCdSectors(FData.data(), 100, SectorsPerRead, 0, 0, 0, rmReadCd));
            int64_t offset = 0;
            EXPECT_TRUE(FindOffset(FData.data(), FData.size(), 100, 40, &offset));
            // Nominal start minus found start, the sign the jitter option uses: data found at
            // 235196 instead of 235200 is a jitter of 4.
            found.push_back(100 * CdSectorSize - offset);
        }
        FinalizeAspi();
        return found;
    };
    std::vector<int64_t> first = offsets();
    std::set<int64_t> distinct(first.begin(), first.end());
    EXPECT_GT(distinct.size(), 5u);
    for (int64_t jitter : first) {
        // Samples are 2 bytes wide, so an odd shift would split them. The remainder of a negative
        // odd number is -1 in C++, so this check catches odd values on both sides of zero.
        EXPECT_EQ(jitter % 2, 0);
        EXPECT_GE(jitter, -20);
        EXPECT_LE(jitter, 30);
    }
    EXPECT_EQ(offsets(), first);
}

TEST_F(VirtualDrives, BadImagesAreNamedOnStandardErrorAndLeftOut)
{
    std::string folder = Folder.string();
    // A TRACK line with no FILE before it. The short.bin written next has 1000 bytes, less than
    // one sector of 2352, and the disc.iso listed below is not created at all.
    std::ofstream(Folder / "nofile.cue") << "TRACK 01 AUDIO\n";
    std::ofstream(Folder / "short.bin") << std::string(1000, 'x');
    std::vector<std::string> bad = {Cue() + "?jitter=oops", folder + "/nofile.cue",
                                    folder + "/short.bin", folder + "/disc.iso", Cue() + "?colour=red"};
    std::string drives;
    for (const std::string& entry : bad)
        drives += entry + ":";
    // Capturing has to begin before Start, because the complaints are written while the drives are
    // being set up.
    testing::internal::CaptureStderr();
    Start(drives + Bin());
    std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_EQ(CdDeviceCount, 1);
    EXPECT_EQ(CdDeviceNames[0], "TONVIK Virtual CD-ROM");
    std::vector<std::string> lines;
    // Splits at line ends; text after the last newline is not taken as a line.
    for (size_t start = 0, end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(errors.substr(start, end - start));
    // Exactly one line for each bad entry, in the order given, each quoting the whole entry with
    // its options. The good image comes last and still gets the first target, which shows that bad
    // entries take up no address.
    ASSERT_EQ(lines.size(), bad.size()) << errors;
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_NE(lines[i].find("\"" + bad[i] + "\""), std::string::npos) << lines[i];
}

TEST_F(VirtualDrives, NoDrivesAtAllIsNoAdapters)
{
    Start("");
    EXPECT_EQ(CdDeviceCount, 0);
    EXPECT_EQ(AspiLastError(), "No SCSI adapters found!");
}

} // namespace

namespace {

// The descriptors of a READ TOC reply as (track, address) pairs.
std::vector<std::pair<int, uint32_t>> TocEntries(const uint8_t* Reply)
{
    std::vector<std::pair<int, uint32_t>> entries;
    // The length in the first two bytes does not count itself, hence the 2. A reply with one
    // descriptor states 10: it ends at byte 12, and the loop takes the descriptor at 4 because 4 +
    // 8 is still within 12.
    const size_t end = 2 + ((size_t(Reply[0]) << 8) | Reply[1]);
    for (size_t at = 4; at + 8 <= end; at += 8)
        entries.emplace_back(Reply[at + 2], (uint32_t(Reply[at + 4]) << 24) | (uint32_t(Reply[at + 5]) << 16) |
                                                (uint32_t(Reply[at + 6]) << 8) | Reply[at + 7]);
    return entries;
}

TEST_F(VirtualDrives, TheTableOfContentsNamesEveryTrackAndTheLeadOut)
{
    Start(Cue() + ":" + Bin());
    ASSERT_EQ(CdDeviceCount, 2);
    using TEntries = std::vector<std::pair<int, uint32_t>>;
    // Every track with its control bits (two-channel audio: 0), then the lead-out.
    const auto Tracks = [](const TDiscToc& Toc) {
        TEntries entries;
        for (const TTocTrack& track : Toc.Tracks) {
            EXPECT_EQ(track.Control, 0);
            entries.emplace_back(track.Number, track.Start);
        }
        return entries;
    };
    TDiscToc toc;
    ASSERT_TRUE(ReadDiscToc(toc, 0, 0, 0));
    EXPECT_EQ(toc.LeadOut, DiscSectors);
    EXPECT_EQ(toc.LastSessionFirstTrack, 0) << "an audio disc is not asked for its sessions";
    // Bytes 2 and 3 of the raw reply are the first and last track numbers. They are checked here
    // because later commands overwrite TocBuffer.
    EXPECT_EQ(TocBuffer[2], 1);
    EXPECT_EQ(TocBuffer[3], 3);
    EXPECT_EQ(Tracks(toc), (TEntries{{1, 0}, {2, 100}, {3, 250}}));
    ASSERT_TRUE(ReadDiscToc(toc, 0, 1, 0));
    EXPECT_EQ(toc.LeadOut, DiscSectors);
    EXPECT_EQ(Tracks(toc), (TEntries{{1, 0}}));

    // The other forms a drive answers: from the lead-out alone, and with
    // minute/second/frame addresses (150 frames of lead-in before block 0).
    BuildTocSrb(CommandSrb, TocBuffer, 0, 0, 0);
    // Byte 6 of the command is the track to start from, and 0xAA stands for the lead-out.
    CommandSrb.Cdb[6] = 0xAA;
    ASSERT_TRUE(ExecuteSrb(CommandSrb));
    EXPECT_EQ(TocEntries(TocBuffer), (TEntries{{0xAA, DiscSectors}}));
    BuildTocSrb(CommandSrb, TocBuffer, 0, 0, 0);
    CommandSrb.Cdb[1] = 0x02;
    CommandSrb.Cdb[6] = 2;
    ASSERT_TRUE(ExecuteSrb(CommandSrb));
    // Addresses are minute, second and frame, at 75 frames a second. Track 2 starts at 100 + 150 =
    // 250 frames, which is 3 seconds and 25 frames; track 3 at 400, 5 and 25; the lead-out at 450,
    // exactly 6 seconds. Track 1 is missing because byte 6 asks from track 2 on.
    EXPECT_EQ(TocEntries(TocBuffer), (TEntries{{2, (3u << 8) | 25u}, {3, (5u << 8) | 25u}, {0xAA, (6u << 8) | 0u}}));
    // A format other than the table, or a track the disc does not have, is an illegal request.
    for (auto [byte, value] : {std::pair<int, uint8_t>{2, 2}, std::pair<int, uint8_t>{6, 4}}) {
        // Each round builds the block afresh, so that just one byte is wrong at a time: format 2
        // in byte 2, or track 4 of a three-track disc in byte 6.
        BuildTocSrb(CommandSrb, TocBuffer, 0, 0, 0);
        CommandSrb.Cdb[byte] = value;
        EXPECT_FALSE(ExecuteSrb(CommandSrb)) << byte;
        EXPECT_EQ(CommandSrb.SenseArea[2] & 0x0F, 0x05) << byte;
    }
}

// A sheet's texts go the whole way a disc's CD-Text goes: the virtual drive
// makes its packs, the library hands them over for READ TOC format 5, the
// layer fetches them in two steps and reads them back.
TEST_F(VirtualDrives, TheSheetsTextsComeBackAsTheDiscsCdText)
{
    // The sheet is UTF-8 with a byte order mark and CRLF line ends, hence binary mode. The literal
    // is split before the d of the city's name because a hex escape takes in every hex digit that
    // follows, and d is one.
    std::ofstream(Folder / "titled.cue", std::ios::binary)
        << "\xEF\xBB\xBFREM a sheet with texts\r\n"
           "TITLE \"Caf\xC3\xA9 Noir \xE2\x80\x93 Live in \xC5\x81\xC3\xB3" "d\xC5\xBA\"\r\n"
           "PERFORMER \"Ana Str\xC3\xB6m\"\r\n"
           "FILE \"one.bin\" BINARY\r\n"
           "  TRACK 01 AUDIO\r\n"
           "    TITLE \"\xC3\x89t\xC3\xA9\"\r\n"
           "    PERFORMER \"Bo\"\r\n"
           "    INDEX 01 00:00:00\r\n"
           "FILE \"sub dir/two.bin\" BINARY\r\n"
           "  TRACK 02 AUDIO\r\n"
           "    TITLE \"Une tr\xC3\xA8s longue chanson d'\xC3\xA9t\xC3\xA9, sans fin\"\r\n"
           "    PERFORMER \"Bo\"\r\n"
           "    INDEX 01 00:00:00\r\n"
           "FILE three.bin BINARY\r\n"
           "  TRACK 03 AUDIO\r\n"
           "    INDEX 01 00:00:00\r\n";
    Start((Folder / "titled.cue").string() + ":" + Cue());
    ASSERT_EQ(CdDeviceCount, 2);
    TCdText text;
    // The first command after the disc went in hears that it may have changed.
    ReadDiscCdText(text, 0, 0, 0);
    ASSERT_TRUE(ReadDiscCdText(text, 0, 0, 0)) << AspiLastError();
    // "–" and the Polish letters are beyond ISO-8859-1.
    EXPECT_EQ(text.Disc, (TCdTextEntry{"Café Noir - Live in Lódz", "Ana Ström"}));
    // Track 3 has no texts and gets no entry. The second title has 39 characters and a CD-Text
    // pack carries 12 bytes, so it has to be put together from several packs.
    EXPECT_EQ(text.Tracks, (std::vector<TCdTextEntry>{
                               {"Été", "Bo"}, {"Une très longue chanson d'été, sans fin", "Bo"}}));

    // A sheet without texts: the drive refuses the command, as real drives
    // do for a disc without CD-Text.
    ReadDiscCdText(text, 0, 1, 0);
    // The text object still held the first disc's titles, so finding it empty shows that a refused
    // read doesn't leave old texts behind.
    EXPECT_FALSE(ReadDiscCdText(text, 0, 1, 0));
    EXPECT_TRUE(text.Empty());
    EXPECT_EQ(AspiLastSense(), (TScsiSense{0x05, 0x24, 0x00}));
}

// What the command hook saw, from whichever thread sent the commands.
std::mutex SeenLock;
std::vector<TScsiCommandRecord> Seen;
void RecordSeen(const TScsiCommandRecord& Record)
{
    std::lock_guard<std::mutex> Guard(SeenLock);
    Seen.push_back(Record);
}

TEST_F(VirtualDrives, EveryCommandIsRecordedAndShownToTheHookOnlyWhileItIsSet)
{
    Start(Cue() + ":" + Bin());
    ASSERT_EQ(CdDeviceCount, 2);
    {
        std::lock_guard<std::mutex> Guard(SeenLock);
        Seen.clear();
    }
    // Set only after Start, so the commands of the scan don't reach Seen.
    SetScsiCommandHook(&RecordSeen);
    // The reading thread sends commands too.
    std::thread Reader([this] {
        EXPECT_TRUE(ReadCdSectors(FData.data(), 10, 2, 0, 1, 0, rmReadCd));
        EXPECT_FALSE(ReadCdSectors(FData.data(), DiscSectors + 5, 1, 0, 1, 0, rmReadCd));
    });
    // Joining first makes sure both reads have ended, so the last command is the refused one.
    Reader.join();
    TScsiCommandRecord Last;
    ASSERT_TRUE(AspiLastCommand(Last));
    // The table of contents read that follows must not reach Seen, which is why exactly two
    // records are expected there.
    SetScsiCommandHook(nullptr);
    TDiscToc Toc;
    ASSERT_TRUE(ReadDiscToc(Toc, 0, 0, 0));

    std::lock_guard<std::mutex> Guard(SeenLock);
    ASSERT_EQ(Seen.size(), 2u);
    // 0xBE is READ CD; bytes 5 and 8 are the lowest bytes of its address and count, here 10 and 2.
    // The second read asks for sector 305 of 300 and gets sense 5/21, address out of range.
    EXPECT_EQ(Seen[0].Cdb[0], 0xBE);
    EXPECT_EQ(Seen[0].Cdb[5], 10);
    EXPECT_EQ(Seen[0].Cdb[8], 2);
    EXPECT_EQ(Seen[0].BufLen, 2u * CdSectorSize);
    EXPECT_EQ(Seen[0].Status, SS_COMP);
    EXPECT_EQ(Seen[1].Target, 1);
    EXPECT_EQ(Seen[1].Status, SS_ERR);
    EXPECT_EQ(Seen[1].Sense, (TScsiSense{SenseIllegalRequest, 0x21, 0x00}));
    EXPECT_EQ(std::memcmp(Last.Cdb, Seen[1].Cdb, sizeof(Last.Cdb)), 0);
    EXPECT_EQ(Last.Sense, Seen[1].Sense);
    // Without the hook the record still follows.
    ASSERT_TRUE(AspiLastCommand(Last));
    EXPECT_EQ(Last.Cdb[0], 0x43);
    EXPECT_EQ(Last.Target, 0);
}

TEST(TocReply, TracksAndTheLeadOutAreTakenOnlyWithinTheStatedLength)
{
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Reply;
        // Doubles as the expected result: zero or more means the reply is accepted and this is the
        // lead-out's address.
        int32_t LeadOut; // -1: the reply is refused
        size_t Tracks = 0;
    };
    // The first reply states 18, so it ends at 18 + 2 = 20 bytes: a header of 4 and two
    // descriptors of 8. Its lead-out address 0x4E20 is 20000. A stated 10 ends at byte 12, so a
    // lead-out descriptor starting there must be ignored, and a descriptor the buffer cuts short
    // must not be read.
    const std::vector<TCase> cases = {
        {"TrackThenLeadOut", {0, 18, 1, 1, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0x10, 0xAA, 0, 0, 0, 0x4E, 0x20}, 20000, 1},
        {"DataTrackAndPreEmphasis",
         {0, 26, 1, 2, 0, 0x11, 1, 0, 0, 0, 0, 0, 0, 0x14, 2, 0, 0, 0, 0x10, 0, 0, 0x10, 0xAA, 0, 0, 0, 0x4E, 0x20},
         20000, 2},
        {"NoLeadOut", {0, 10, 1, 1, 0, 0x10, 1, 0, 0, 0, 0, 0}, -1},
        {"NoTrack", {0, 10, 1, 1, 0, 0x10, 0xAA, 0, 0, 0, 1, 0}, -1},
        {"LeadOutBeyondTheStatedLength", {0, 10, 1, 1, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0x10, 0xAA, 0, 0, 0, 1, 0}, -1},
        {"CutInsideTheDescriptor", {0, 10, 1, 1, 0, 0x10, 0xAA, 0, 0, 0}, -1},
        {"HeaderOnly", {0, 2, 1, 1}, -1},
        {"TooShort", {0, 2}, -1},
        {"LeadOutPastAHundredMinutes", {0, 18, 1, 1, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0x10, 0xAA, 0, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const TCase& c : cases) {
        TDiscToc toc;
        const bool ok = ParseTocReply(c.Reply.data(), c.Reply.size(), toc);
        EXPECT_EQ(ok, c.LeadOut >= 0) << c.Name;
        if (!ok)
            continue;
        EXPECT_EQ(toc.LeadOut, c.LeadOut) << c.Name;
        EXPECT_EQ(toc.Tracks.size(), c.Tracks) << c.Name;
    }
    TDiscToc toc;
    // Taken by position, so DataTrackAndPreEmphasis has to stay second in the table. The low half
    // of each control byte holds the flags: 0x11 gives 1, pre-emphasis, and 0x14 gives 4, a data
    // track. The address 0x1000 is 4096.
    const std::vector<uint8_t> mixed = cases[1].Reply;
    ASSERT_TRUE(ParseTocReply(mixed.data(), mixed.size(), toc));
    EXPECT_EQ(toc.Tracks[0].Control, TocPreEmphasis);
    EXPECT_EQ(toc.Tracks[1].Control, TocDataTrack);
    EXPECT_EQ(toc.Tracks[1].Start, 4096);
    EXPECT_TRUE(toc.HasDataTrack());

    // The session information: the last session's first track, when the reply says it.
    const std::vector<uint8_t> sessions = {0, 10, 1, 2, 0, 0x14, 11, 0, 0, 0, 0x60, 0};
    // The track number is byte 6. With just 8 of the 12 stated bytes at hand the descriptor is
    // incomplete, and the answer is 0 for "not known".
    EXPECT_EQ(LastSessionFirstTrackOf(sessions.data(), sessions.size()), 11);
    EXPECT_EQ(LastSessionFirstTrackOf(sessions.data(), 8), 0);
}

} // namespace

// The sheet's CATALOG and ISRC lines come back through READ SUB-CHANNEL as a
// drive reads them from the disc's Q sub-channel; a track without an ISRC
// and a disc without a catalogue number are answered as "not valid".
TEST_F(VirtualDrives, TheCatalogueNumberAndTheIsrcsComeFromTheSheet)
{
    std::ofstream(Folder / "codes.cue") << "CATALOG 0724355555555\nFILE \"one.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                            "    INDEX 01 00:00:00\nFILE three.bin BINARY\n  TRACK 02 AUDIO\n"
                                            "    ISRC GBAYE6900123\n    INDEX 01 00:00:00\n";
    Start((Folder / "codes.cue").string() + ":" + Cue());
    // A value no sheet contains, so the first read has to replace it to pass.
    std::string code = "stale";
    ASSERT_TRUE(ReadDiscMcn(code, 0, 0, 0));
    EXPECT_EQ(code, "0724355555555");
    ASSERT_TRUE(ReadTrackIsrc(2, code, 0, 0, 0));
    EXPECT_EQ(code, "GBAYE6900123");
    ASSERT_TRUE(ReadTrackIsrc(1, code, 0, 0, 0));
    // A missing ISRC is a successful read with an empty code, unlike a missing track, where the
    // call itself fails.
    EXPECT_EQ(code, "");
    // A track the disc does not have is refused.
    EXPECT_FALSE(ReadTrackIsrc(3, code, 0, 0, 0));
    EXPECT_EQ(AspiLastSense(), (TScsiSense{SenseIllegalRequest, 0x24, 0}));
    ASSERT_TRUE(ReadDiscMcn(code, 0, 1, 0));
    EXPECT_EQ(code, "");
}
