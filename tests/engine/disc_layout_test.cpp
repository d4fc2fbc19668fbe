// Tests of the rules that say which sectors of a disc are music: a table of
// layouts as real discs have them.
#include <gtest/gtest.h>

#include "engine/disc_layout.h"

namespace {

constexpr uint8_t Audio = 0;
constexpr uint8_t Data = TocDataTrack;
constexpr uint8_t Pre = TocPreEmphasis;

struct TLayoutCase {
    const char* Name;
    std::vector<TTocTrack> Tracks;
    int32_t LeadOut;
    uint8_t LastSessionFirstTrack; // 0: not asked (no data track) or not known
    TAudioRange Range;
    std::vector<TAudioRange> PreEmphasised = {};
};

class DiscLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(DiscLayout, GivesTheFirstRunOfMusicAndItsPreEmphasisedTracks)
{
    const TLayoutCase& Case = GetParam();
    const TDiscToc Toc{Case.Tracks, Case.LeadOut, Case.LastSessionFirstTrack};
    const TAudioRange Range = AudioRange(Toc);
    EXPECT_EQ(Range.First, Case.Range.First);
    EXPECT_EQ(Range.End, Case.Range.End);
    const std::vector<TAudioRange> Flagged = PreEmphasisedRanges(Toc, Range);
    ASSERT_EQ(Flagged.size(), Case.PreEmphasised.size());
    for (size_t i = 0; i < Flagged.size(); ++i) {
        EXPECT_EQ(Flagged[i].First, Case.PreEmphasised[i].First) << i;
        EXPECT_EQ(Flagged[i].End, Case.PreEmphasised[i].End) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Discs, DiscLayout,
    ::testing::Values(
        TLayoutCase{"AudioOnly", {{1, Audio, 0}, {2, Audio, 1000}, {3, Audio, 5000}}, 9000, 0, {0, 9000}},
        // Music before track 1's index 1 is played too.
        TLayoutCase{"HiddenBeforeTrackOne", {{1, Audio, 2000}, {2, Audio, 5000}}, 9000, 0, {0, 9000}},
        // An Enhanced CD: the data track opens the second session, 11400
        // sectors after the first session's last sector.
        TLayoutCase{"EnhancedCd",
                    {{1, Audio, 0}, {2, Audio, 1000}, {3, Audio, 5000}, {4, Data, 20400}},
                    30000,
                    4,
                    {0, 9000}},
        // Three sessions, the music in the first: the first data track ends it.
        TLayoutCase{"ThreeSessions", {{1, Audio, 0}, {2, Data, 20400}, {3, Data, 40000}}, 50000, 3, {0, 9000}},
        // A second session of music: the music of the first session is played.
        TLayoutCase{"TwoSessionsOfMusic", {{1, Audio, 0}, {2, Audio, 4000}, {3, Audio, 20000}}, 30000, 3, {0, 8600}},
        // Mixed mode: a data track 1, then music from its first track's start.
        TLayoutCase{"MixedMode", {{1, Data, 0}, {2, Audio, 10150}, {3, Audio, 15000}}, 20000, 1, {10150, 20000}},
        // Data after the music within one session keeps a pregap of 150 sectors.
        TLayoutCase{"DataAfterMusicOneSession", {{1, Audio, 0}, {2, Data, 8000}}, 12000, 1, {0, 7850}},
        TLayoutCase{"MusicDataMusic", {{1, Audio, 0}, {2, Data, 8000}, {3, Audio, 12000}}, 15000, 1, {0, 7850}},
        TLayoutCase{"NoAudioTrack", {{1, Data, 0}}, 12000, 1, {0, 0}},
        // A drive that does not tell the sessions: data after the music is
        // taken for an Enhanced CD's second session.
        TLayoutCase{"SessionsUnknown", {{1, Audio, 0}, {2, Audio, 1000}, {3, Data, 20400}}, 30000, 0, {0, 9000}},
        TLayoutCase{"SessionsUnknownMixedMode", {{1, Data, 0}, {2, Audio, 10150}}, 20000, 0, {10150, 20000}},
        // A table that leaves the last track of the music nothing: the data
        // track's start is the end.
        TLayoutCase{"Contradictory", {{1, Audio, 0}, {2, Audio, 7000}, {3, Data, 7100}}, 9000, 3, {0, 7100}},
        // Flagged tracks, merged where they touch, cut to the music.
        TLayoutCase{"PreEmphasis",
                    {{1, Pre, 0}, {2, Audio, 1000}, {3, Pre, 5000}, {4, Pre, 6000}},
                    9000,
                    0,
                    {0, 9000},
                    {{0, 1000}, {5000, 9000}}},
        TLayoutCase{"PreEmphasisHiddenBeforeTrackOne", {{1, Pre, 300}, {2, Audio, 1000}}, 9000, 0, {0, 9000},
                    {{0, 1000}}},
        TLayoutCase{"PreEmphasisBeforeData",
                    {{1, Audio, 0}, {2, Pre, 3000}, {3, Data | Pre, 20400}},
                    30000,
                    3,
                    {0, 9000},
                    {{3000, 9000}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
