// Tonvik tests: the MusicBrainz and freedb disc IDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/disc_id.h"

namespace {

// An audio disc whose tracks start at the given addresses.
TDiscToc AudioDisc(const std::vector<int32_t>& Starts, int32_t LeadOut)
{
    TDiscToc toc;
    for (size_t i = 0; i < Starts.size(); ++i)
        toc.Tracks.push_back(TTocTrack{static_cast<uint8_t>(i + 1), 0, Starts[i]});
    toc.LeadOut = LeadOut;
    return toc;
}

// The six-track disc of MusicBrainz's own worked example of the disc ID.
const TDiscToc Example = AudioDisc({0, 15213, 32164, 46442, 63264, 80339}, 95312);

} // namespace

TEST(DiscId, MusicBrainzGivesTheIdOfItsWorkedExample)
{
    EXPECT_EQ(MusicBrainzDiscId(Example), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
}

TEST(DiscId, MusicBrainzCountsOnlyTheMusicOfAnEnhancedCd)
{
    // The same music followed by a data session: the ID is the one of the
    // music with its lead-out 11400 sectors before the data track.
    TDiscToc enhanced = AudioDisc({0, 15213, 32164, 46442, 63264, 80339}, 130000);
    enhanced.Tracks.push_back(TTocTrack{7, TocDataTrack, 95312 + SessionGapSectors});
    enhanced.LastSessionFirstTrack = 7;
    EXPECT_EQ(MusicBrainzDiscId(enhanced), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
    // Any other change to the table changes the ID.
    TDiscToc longer = Example;
    longer.LeadOut += 1;
    EXPECT_NE(MusicBrainzDiscId(longer), MusicBrainzDiscId(Example));
    EXPECT_EQ(MusicBrainzDiscId(TDiscToc{}), "");
    // Several data tracks after the music: the music ends before the first.
    TDiscToc twoData = enhanced;
    twoData.Tracks.push_back(TTocTrack{8, TocDataTrack, 95312 + SessionGapSectors + 20000});
    EXPECT_EQ(MusicBrainzDiscId(twoData), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
}

TEST(DiscId, ADataTrackBeforeTheMusicCounts)
{
    // A mixed-mode disc: track 1 holds data, the music follows; the table's
    // addresses are those of the worked example, and so is the ID.
    TDiscToc mixed = Example;
    mixed.Tracks[0].Control = TocDataTrack;
    EXPECT_EQ(MusicBrainzDiscId(mixed), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
    const TMusicToc music = MusicTocOf(mixed);
    EXPECT_EQ(music.First, 1);
    EXPECT_EQ(music.Last, 6);
}

TEST(DiscId, TheTableTextAndTheSubmissionPageNameTheMusic)
{
    TDiscToc enhanced = Example;
    enhanced.LeadOut = 130000;
    enhanced.Tracks.push_back(TTocTrack{7, TocDataTrack, 95312 + SessionGapSectors});
    const TDiscIdentity identity = DiscIdentity(enhanced);
    EXPECT_EQ(identity.Id, "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
    EXPECT_EQ(identity.TocText, "1 6 95462 150 15363 32314 46592 63414 80489");
    // The page is told the ID, the number of tracks and the table.
    EXPECT_NE(identity.SubmissionUrl.find("id=49HHV7Eb8UKF3aQiNmu1GR8vKTY-"), std::string::npos);
    EXPECT_NE(identity.SubmissionUrl.find("tracks=6"), std::string::npos);
    EXPECT_NE(identity.SubmissionUrl.find("toc=1+6+95462+150+15363+32314+46592+63414+80489"), std::string::npos)
        << identity.SubmissionUrl;
    EXPECT_TRUE(DiscIdentity(TDiscToc{}).Empty());
}

TEST(DiscId, OnlyTheFormOfAnIdNamesAFile)
{
    EXPECT_TRUE(IsDiscIdText("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"));
    for (const char* text : {"", "../../x", "49HHV7Eb8UKF3aQiNmu1GR8vKTY", "49HHV7Eb8UKF3aQiNmu1GR8vKTY/", "49HHV7Eb8UKF3aQiNmu1GR8vKTY--"})
        EXPECT_FALSE(IsDiscIdText(text)) << text;
}

TEST(DiscId, CddbGivesTheIdWorkedOutByHand)
{
    // The tracks of the worked example start at 150, 15363, 32314, 46592,
    // 63414 and 80489 sectors with the lead-in: 2, 204, 430, 621, 845 and 1073
    // whole seconds, whose digits add up to 2 + 6 + 7 + 9 + 17 + 11 = 52 =
    // 0x34. The lead-out at 95462 is second 1272, so the music lasts
    // 1272 - 2 = 1270 = 0x04F6 seconds; 6 tracks.
    EXPECT_EQ(CddbDiscId(Example), 0x3404F606u);
    EXPECT_EQ(CddbDiscIdText(CddbDiscId(Example)), "3404f606");
    // A digit sum of 255 or more wraps (mod 255): 99 tracks a minute apart
    // from second 2 on sum far beyond it; only the top byte is worked out here
    // from the rule, the rest is the length and the count.
    std::vector<int32_t> starts;
    uint32_t digits = 0;
    for (int i = 0; i < 99; ++i) {
        starts.push_back(i * 4500);
        for (int seconds = 2 + 60 * i; seconds > 0; seconds /= 10)
            digits += static_cast<uint32_t>(seconds % 10);
    }
    ASSERT_GT(digits, 255u);
    const uint32_t id = CddbDiscId(AudioDisc(starts, 99 * 4500));
    EXPECT_EQ(id >> 24, digits % 255);
    EXPECT_EQ((id >> 8) & 0xFFFF, 99u * 60u);
    EXPECT_EQ(id & 0xFF, 99u);
    EXPECT_EQ(CddbDiscId(TDiscToc{}), 0u);
}
