// Tonvik tests: MusicBrainz's replies read into releases and titles, the
// release shown among several, and the cache of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

#include "app/musicbrainz_reply.h"
#include "app/title_cache.h"

namespace {

// Whether Text is well-formed UTF-8: it comes back unchanged from Qt's decoder.
bool WellFormed(const std::string& Text)
{
    return QString::fromUtf8(Text.data(), qsizetype(Text.size())).toStdString() == Text;
}

// The six-track disc of MusicBrainz's worked example of the disc ID, and
// its music as the look-up counts it.
TDiscToc ExampleToc()
{
    TDiscToc toc;
    const int32_t starts[] = {0, 15213, 32164, 46442, 63264, 80339};
    for (int i = 0; i < 6; ++i)
        toc.Tracks.push_back(TTocTrack{uint8_t(i + 1), 0, starts[i]});
    toc.LeadOut = 95312;
    return toc;
}
const std::string ExampleId = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
const TMusicToc Music = MusicTocOf(ExampleToc());

// Six tracks of the example's lengths (ms), with titles "T1" to "T6"; the
// third by a guest.
std::string Tracks(int Count = 6)
{
    const int lengths[] = {202840, 226013, 190373, 224293, 227666, 199640};
    std::string text = "[";
    for (int i = 0; i < Count; ++i) {
        if (i > 0)
            text += ",";
        text += "{\"position\":" + std::to_string(i + 1) + ",\"title\":\"T" + std::to_string(i + 1) +
                "\",\"length\":" + std::to_string(lengths[i % 6] + 400) + ",\"recording\":{\"title\":\"R\"}";
        if (i == 2)
            text += R"(,"artist-credit":[{"name":"Guest","joinphrase":""}])";
        text += "}";
    }
    return text + "]";
}

// A reply as MusicBrainz gives it for a look-up by disc ID with recordings,
// artist credits, release groups and labels: two releases of the disc (a
// double album in Germany, and a later one in Britain), and a third whose
// media are other discs.
std::string SampleReply()
{
    return R"({"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-","offset-count":6,"sectors":95462,"releases":[
  {"id":"0a1b2c3d-0000-4000-8000-000000000001","title":"Große Fuge","date":"1994-05-10","country":"DE",
   "barcode":"0724355555555","cover-art-archive":{"front":true,"count":1},
   "artist-credit":[{"name":"Quartet A","joinphrase":" & "},{"name":"Friend","joinphrase":""}],
   "label-info":[{"catalog-number":"CAT-1","label":{"name":"Label One"}}],
   "release-group":{"id":"rg","title":"Große Fuge"},
   "media":[{"position":1,"format":"CD","title":"","discs":[{"id":"other"}],"tracks":)" +
           Tracks(4) + R"(},
            {"position":2,"format":"CD","title":"Encores","discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],"tracks":)" +
           Tracks() + R"(}]},
  {"id":"0a1b2c3d-0000-4000-8000-000000000002","title":"Grosse Fuge","date":"1999","country":"GB",
   "barcode":"5012345678900","cover-art-archive":{"front":false},
   "artist-credit":[{"name":"Quartet A","joinphrase":""}],
   "label-info":[],
   "media":[{"position":1,"format":"CD","discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],"tracks":)" +
           Tracks() + R"(}]},
  {"id":"0a1b2c3d-0000-4000-8000-000000000003","title":"Other","media":[{"discs":[{"id":"x"}],"tracks":[]}]}
]})";
}

std::vector<TReleaseMatch> Parse(const std::string& Json, bool Approximate = false, std::string* Error = nullptr)
{
    std::vector<TReleaseMatch> releases;
    std::string error;
    ParseDiscReply(QByteArray::fromStdString(Json), ExampleId, Music, Approximate, releases, error);
    if (Error != nullptr)
        *Error = error;
    return releases;
}

} // namespace

TEST(MusicBrainzReply, GivesEachReleaseWithTheDiscAndItsTitles)
{
    const std::vector<TReleaseMatch> releases = Parse(SampleReply());
    ASSERT_EQ(releases.size(), 2u);
    const TReleaseMatch& first = releases[0];
    EXPECT_EQ(first.Id, "0a1b2c3d-0000-4000-8000-000000000001");
    EXPECT_EQ(first.Title, "Große Fuge");
    EXPECT_EQ(first.Artist, "Quartet A & Friend");
    EXPECT_EQ(first.Date, "1994-05-10");
    EXPECT_EQ(first.Country, "DE");
    EXPECT_EQ(first.Label, "Label One");
    EXPECT_EQ(first.CatalogNumber, "CAT-1");
    EXPECT_EQ(first.Barcode, "0724355555555");
    EXPECT_EQ(first.Format, "CD");
    EXPECT_TRUE(first.FrontCover);
    // The disc is the second medium, found by its disc ID.
    EXPECT_EQ(first.Medium, 2);
    EXPECT_EQ(first.MediumCount, 2);
    ASSERT_EQ(first.Tracks.size(), 6u);
    EXPECT_FALSE(releases[1].FrontCover);
    EXPECT_EQ(releases[1].Label, "");

    // The panel's titles: the medium's title beside the release's, each
    // track by its own artist else the release's.
    const TCdText text = ReleaseText(first, 1);
    EXPECT_EQ(text.Disc.Title, "Große Fuge (Encores)");
    EXPECT_EQ(text.Disc.Performer, "Quartet A & Friend");
    EXPECT_EQ(text.Track(1), (TCdTextEntry{"T1", "Quartet A & Friend"}));
    EXPECT_EQ(text.Track(3), (TCdTextEntry{"T3", "Guest"}));
    EXPECT_EQ(text.Track(6).Title, "T6");
    EXPECT_EQ(text.Track(7), TCdTextEntry{});
    TReleaseMatch untitled = first;
    untitled.MediumTitle.clear();
    EXPECT_EQ(ReleaseText(untitled, 1).Disc.Title, "Große Fuge (Disc 2/2)");
    EXPECT_EQ(ReleaseText(releases[1], 1).Disc.Title, "Grosse Fuge");
    // A disc whose music starts at track 2 (a data track first).
    EXPECT_EQ(ReleaseText(releases[1], 2).Track(2).Title, "T1");
}

TEST(MusicBrainzReply, AMatchByLengthsTakesTheMediumThatFits)
{
    // The reply to a look-up by the table: no medium names the ID.
    const std::string fuzzy = R"({"release-count":3,"releases":[
      {"id":"0a1b2c3d-0000-4000-8000-00000000000a","title":"Fits","media":[{"position":1,"tracks":)" +
                              Tracks() + R"(}]},
      {"id":"0a1b2c3d-0000-4000-8000-00000000000b","title":"Five tracks","media":[{"tracks":)" + Tracks(5) + R"(}]},
      {"id":"0a1b2c3d-0000-4000-8000-00000000000c","title":"Too long","media":[{"tracks":[
         {"title":"a","length":202840},{"title":"b","length":226013},{"title":"c","length":199000},
         {"title":"d","length":224293},{"title":"e","length":227666},{"title":"f","length":199640}]}]}]})";
    const std::vector<TReleaseMatch> releases = Parse(fuzzy, true);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].Title, "Fits");
    // The same reply is no exact match.
    std::string error;
    EXPECT_TRUE(Parse(fuzzy, false, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(MusicBrainzReply, RefusesWhatIsNotAReplyOrNamesAPath)
{
    const std::string sample = SampleReply();
    std::string invalidUtf8 = sample;
    invalidUtf8.replace(invalidUtf8.find("Label One"), 5, "\xC3\x28\xFF\xFE\x80");
    const struct {
        const char* What;
        std::string Json;
    } cases[] = {
        {"empty", ""},
        {"cut in half", sample.substr(0, sample.size() / 2)},
        {"invalid UTF-8", invalidUtf8},
        {"an array", "[1,2,3]"},
        {"releases of the wrong type", R"({"releases":{"id":"0a1b2c3d-0000-4000-8000-000000000001"}})"},
        {"no release", R"({"releases":[]})"},
        {"an ID that is a path",
         R"({"releases":[{"id":"../../x","title":"X","media":[{"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}]}]}]})"},
        {"an ID of the wrong type",
         R"({"releases":[{"id":42,"title":"X","media":[{"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}]}]}]})"},
        {"an ID in capitals",
         R"({"releases":[{"id":"0A1B2C3D-0000-4000-8000-000000000001","media":[{"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}]}]}]})"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(Parse(c.Json, false, &error).empty()) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
    }
    // Values of the wrong type are taken as missing.
    const std::vector<TReleaseMatch> odd = Parse(
        R"({"releases":[{"id":"0a1b2c3d-0000-4000-8000-000000000001","title":7,"date":[],"barcode":{},
          "artist-credit":"Someone","cover-art-archive":"yes","label-info":[3],
          "media":[{"position":"one","discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],
                    "tracks":[{"title":null,"length":"long","recording":{"title":"From the recording"}},4]}]}]})");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].Title, "");
    EXPECT_EQ(odd[0].Artist, "");
    EXPECT_FALSE(odd[0].FrontCover);
    EXPECT_EQ(odd[0].Medium, 1);
    ASSERT_EQ(odd[0].Tracks.size(), 2u);
    EXPECT_EQ(odd[0].Tracks[0].Title, "From the recording");
    EXPECT_EQ(odd[0].Tracks[0].LengthMs, 0);
    EXPECT_EQ(odd[0].Tracks[1].Title, "");
}

TEST(MusicBrainzReply, PrefersTheCatalogueNumberThenTheCountryThenTheEarliest)
{
    const auto Release = [](const char* Country, const char* Date, const char* Barcode) {
        TReleaseMatch release;
        release.Country = Country;
        release.Date = Date;
        release.Barcode = Barcode;
        return release;
    };
    const std::vector<TReleaseMatch> releases = {
        Release("GB", "2001", "5012345678900"),  Release("DE", "1999-03", "724355555555"),
        Release("US", "", ""),                   Release("DE", "1999-01-02", "4006381333931"),
        Release("XE", "1998-12-31", "0000000"),
    };
    const struct {
        const char* Mcn;
        const char* Country;
        int Chosen;
    } cases[] = {
        {"5012345678900", "DE", 0}, // the barcode is the catalogue number, whatever the country
        {"0724355555555", "", 1},   // a UPC is the EAN with a leading zero
        {"0000000000000", "", 4},   // a catalogue number of zeros names nothing: the earliest
        {"", "DE", 3},              // the earliest of the user's country
        {"", "US", 2},              // the country's only one, without a date
        {"", "FR", 4},              // none of the country: the earliest of all
        {"", "", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferredRelease(releases, c.Mcn, c.Country), c.Chosen) << c.Mcn << " " << c.Country;
    EXPECT_EQ(PreferredRelease({}, "", ""), -1);
    // Without dates the first listed.
    EXPECT_EQ(PreferredRelease({Release("", "", ""), Release("", "", "")}, "", ""), 0);
}

// Random bytes, the sample cut anywhere, with random bytes changed, values of
// other types swapped in, and 10 MB of JSON: nothing crashes, and what is
// found is UTF-8 with release IDs of the form of a UUID.
TEST(MusicBrainzReply, NoReplyGivesAnythingButReleasesWithValidIds)
{
    std::mt19937 random(20261218);
    const auto Below = [&random](size_t Bound) { return std::uniform_int_distribution<size_t>(0, Bound - 1)(random); };
    const std::string sample = SampleReply();
    const char* values[] = {"null", "7", "-1e309", "\"../../x\"", "[]", "{}", "true", "\"\\u0000\"", "\"\\ud800\""};
    for (int round = 0; round < 3000; ++round) {
        std::string json;
        switch (round % 4) {
        case 0:
            json.resize(Below(400));
            for (char& c : json)
                c = char(random());
            break;
        case 1:
            json = sample.substr(0, Below(sample.size() + 1));
            break;
        case 2:
            json = sample;
            for (size_t changes = 1 + Below(6); changes > 0; --changes)
                json[Below(json.size())] = char(random());
            break;
        default: {
            // A value after some ':' replaced by one of another type.
            json = sample;
            for (size_t changes = 1 + Below(4); changes > 0; --changes) {
                const size_t colon = json.find(':', Below(json.size()));
                if (colon == std::string::npos)
                    continue;
                const size_t end = json.find_first_of(",}]", colon);
                if (end != std::string::npos && json[colon + 1] != '[' && json[colon + 1] != '{')
                    json.replace(colon + 1, end - colon - 1, values[Below(std::size(values))]);
            }
            break;
        }
        }
        std::string error;
        std::vector<TReleaseMatch> releases;
        const bool found =
            ParseDiscReply(QByteArray::fromStdString(json), ExampleId, Music, round % 2 == 0, releases, error);
        ASSERT_EQ(found, !releases.empty()) << json;
        ASSERT_EQ(found, error.empty());
        for (const TReleaseMatch& release : releases) {
            ASSERT_TRUE(IsReleaseId(release.Id)) << release.Id;
            ASSERT_LE(release.Tracks.size(), 99u);
            const TCdText text = ReleaseText(release, 1);
            ASSERT_TRUE(WellFormed(text.Disc.Title) && WellFormed(text.Disc.Performer));
            for (const TCdTextEntry& track : text.Tracks)
                ASSERT_TRUE(WellFormed(track.Title) && WellFormed(track.Performer));
        }
    }
    // 10 MB of JSON: one release with a huge title, read but cut.
    const std::string huge = R"({"releases":[{"id":"0a1b2c3d-0000-4000-8000-000000000001","title":")" +
                             std::string(10 * 1024 * 1024, 'x') +
                             R"(","media":[{"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}]}]}]})";
    const std::vector<TReleaseMatch> releases = Parse(huge);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_LE(releases[0].Title.size(), 1000u);
}

TEST(TitleCache, KeepsAnEntryPerDiscAndReadsNoTornOrForeignOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TTitleCache cache(folder.path() + "/tonvik");
    TTitleCacheEntry entry;
    entry.Toc = "1 6 95462 150 15363 32314 46592 63414 80489";
    entry.Reply = QByteArray::fromStdString(SampleReply());
    entry.Approximate = true;
    entry.Chosen = "0a1b2c3d-0000-4000-8000-000000000002";
    std::string error;
    ASSERT_TRUE(cache.Write(ExampleId, entry, error)) << error;
    TTitleCacheEntry read;
    ASSERT_TRUE(cache.Read(ExampleId, read));
    EXPECT_EQ(read.Toc, entry.Toc);
    EXPECT_TRUE(read.Approximate);
    EXPECT_EQ(read.Chosen, entry.Chosen);
    EXPECT_EQ(Parse(read.Reply.toStdString()).size(), 2u);
    // The entry is named after the disc ID alone, and nothing is left beside it.
    EXPECT_EQ(QDir(cache.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromStdString(ExampleId) + ".json"});

    // A file cut short (as by a crash of another writer) is no entry.
    QFile torn(cache.Folder() + "/" + QString::fromStdString(ExampleId) + ".json");
    ASSERT_TRUE(torn.open(QIODevice::ReadWrite));
    ASSERT_TRUE(torn.resize(torn.size() / 2));
    torn.close();
    EXPECT_FALSE(cache.Read(ExampleId, read));

    // Names that are not a disc ID, or a release ID that is not a UUID, name no file.
    EXPECT_FALSE(cache.Write("../../etc/x", entry, error));
    EXPECT_FALSE(cache.Read("../../etc/x", read));
    EXPECT_TRUE(cache.CoverPath(ExampleId, "../../x").isEmpty());
    EXPECT_TRUE(cache.CoverPath("../x", "0a1b2c3d-0000-4000-8000-000000000002").isEmpty());
    EXPECT_FALSE(cache.WriteCover(ExampleId, "../../x", "picture", error));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/x"));
    // A chosen release that is not a UUID is not taken.
    entry.Chosen = "../x";
    ASSERT_TRUE(cache.Write(ExampleId, entry, error));
    ASSERT_TRUE(cache.Read(ExampleId, read));
    EXPECT_EQ(read.Chosen, "");
}

TEST(TitleCache, DropsTheEntriesWrittenLongestAgoBeyondItsBound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path() + "/tonvik";
    TTitleCacheEntry entry;
    entry.Reply = QByteArray::fromStdString(SampleReply());
    const qint64 size = entry.Reply.size();
    // Room for about three entries.
    TTitleCache cache(path, 3 * size + size / 2);
    ASSERT_TRUE(QDir().mkpath(path));
    QFile foreign(path + "/notes.txt");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(int(4 * size), 'n'));
    foreign.close();
    std::vector<std::string> ids;
    for (char c = 'A'; c <= 'E'; ++c) {
        ids.push_back(std::string(27, c) + "-");
        std::string error;
        ASSERT_TRUE(cache.Write(ids.back(), entry, error)) << error;
        const QString release = "0a1b2c3d-0000-4000-8000-000000000001";
        ASSERT_TRUE(cache.WriteCover(ids.back(), release.toStdString(), "p", error));
        // The times of the files tell the order they were written in.
        QFile written(path + "/" + QString::fromStdString(ids.back()) + ".json");
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        written.setFileTime(QDateTime::currentDateTime().addSecs(c - 'Z'), QFileDevice::FileModificationTime);
    }
    TTitleCacheEntry read;
    EXPECT_FALSE(cache.Read(ids[0], read));
    EXPECT_FALSE(cache.Read(ids[1], read));
    EXPECT_TRUE(cache.Read(ids[2], read));
    EXPECT_TRUE(cache.Read(ids[4], read));
    // The covers go with their entries; other files stay.
    EXPECT_FALSE(QFileInfo::exists(cache.CoverPath(ids[0], "0a1b2c3d-0000-4000-8000-000000000001")));
    EXPECT_TRUE(QFileInfo::exists(cache.CoverPath(ids[4], "0a1b2c3d-0000-4000-8000-000000000001")));
    EXPECT_TRUE(QFileInfo::exists(path + "/notes.txt"));
}
