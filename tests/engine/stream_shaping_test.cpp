// Tests of the sound's shaping on its way to the device: pre-emphasised
// stretches through the de-emphasis filter, everything else bit-exact, and the
// fades around a gap of silence.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/scsi_access.h"
#include "engine/stream_shaping.h"

namespace {

std::vector<uint8_t> Noise(size_t Bytes, uint32_t Seed)
{
    std::mt19937 Random(Seed);
    std::vector<uint8_t> Out(Bytes);
    for (size_t i = 0; i < Bytes; i += 2) {
        const int16_t Sample = static_cast<int16_t>(static_cast<int32_t>(Random() % 40001) - 20000);
        std::memcpy(&Out[i], &Sample, 2);
    }
    return Out;
}

// Shapes Stream in chunks of random whole-frame sizes, as the device pulls it.
std::vector<uint8_t> ShapeInChunks(TStreamShaping& Shaping, std::vector<uint8_t> Stream, uint32_t Seed)
{
    std::mt19937 Random(Seed);
    for (size_t At = 0; At < Stream.size();) {
        const size_t Count = std::min<size_t>(Stream.size() - At, 4 * (Random() % 3000));
        Shaping.Shape(Stream.data() + At, Count, At);
        At += Count;
    }
    return Stream;
}

int16_t SampleAt(const std::vector<uint8_t>& Bytes, size_t At)
{
    int16_t Sample;
    std::memcpy(&Sample, &Bytes[At], 2);
    return Sample;
}

TEST(StreamShaping, PreEmphasisedSectorsAreFilteredAndTheRestStaysBitExact)
{
    // The stream holds the disc from 400 bytes before its sector 0 (a drive
    // that started early); sectors 10 to 19 are flagged.
    const auto Stream = Noise(40 * CdSectorSize, 1);
    TStreamShaping Shaping;
    Shaping.SetPreEmphasis({{10, 20}});
    Shaping.BeginStretch(0, -400, false);
    const auto Shaped = ShapeInChunks(Shaping, Stream, 2);

    const size_t From = 10 * CdSectorSize + 400, To = 20 * CdSectorSize + 400;
    std::vector<uint8_t> Expected = Stream;
    TDeemphasis Filter;
    Filter.Process(Expected.data() + From, (To - From) / 4);
    EXPECT_TRUE(std::equal(Shaped.begin(), Shaped.begin() + From, Stream.begin())) << "before the flagged track";
    EXPECT_TRUE(std::equal(Shaped.begin() + To, Shaped.end(), Stream.begin() + To)) << "after it";
    EXPECT_TRUE(std::equal(Shaped.begin() + From, Shaped.begin() + To, Expected.begin() + From))
        << "the flagged track, filtered from its first frame on";
    EXPECT_NE(Shaped, Stream);
}

TEST(StreamShaping, WithoutFlagsOrGapsEveryByteStaysAsItIs)
{
    const auto Stream = Noise(30 * CdSectorSize, 3);
    TStreamShaping Shaping;
    Shaping.SetPreEmphasis({});
    Shaping.BeginStretch(0, 0, false);
    EXPECT_EQ(ShapeInChunks(Shaping, Stream, 4), Stream);
}

TEST(StreamShaping, TheSoundFadesOutBeforeAGapAndInAfterIt)
{
    // A loud steady tone, a gap of silence, the tone again.
    constexpr size_t Gap = 20000, GapEnd = 40000, End = 60000;
    std::vector<uint8_t> Stream(End, 0);
    for (size_t At = 0; At < End; At += 2) {
        const int16_t Sample = At < Gap || At >= GapEnd ? 20000 : 0;
        std::memcpy(&Stream[At], &Sample, 2);
    }
    TStreamShaping Shaping;
    Shaping.BeginStretch(0, 0, false);
    Shaping.BeginGap(Gap);
    Shaping.BeginStretch(GapEnd, 100 * CdSectorSize, true);
    const auto Shaped = ShapeInChunks(Shaping, Stream, 5);

    constexpr size_t Fade = FadeFrames * 4;
    // Untouched away from the gap, no louder than the disc anywhere.
    EXPECT_TRUE(std::equal(Shaped.begin(), Shaped.begin() + Gap - Fade, Stream.begin()));
    EXPECT_TRUE(std::equal(Shaped.begin() + GapEnd + Fade, Shaped.end(), Stream.begin() + GapEnd + Fade));
    for (size_t At = 0; At < End; At += 2)
        ASSERT_LE(std::abs(SampleAt(Shaped, At)), std::abs(SampleAt(Stream, At))) << At;
    // Falling to nearly nothing at the gap, rising from nearly nothing after it,
    // never jumping by more than a few steps of the tone from frame to frame.
    EXPECT_LT(SampleAt(Shaped, Gap - 4), 200);
    EXPECT_GT(SampleAt(Shaped, Gap - Fade), 19900);
    EXPECT_LT(SampleAt(Shaped, GapEnd), 200);
    EXPECT_GT(SampleAt(Shaped, GapEnd + Fade - 4), 19900);
    for (size_t At = Gap - Fade; At + 4 < GapEnd + Fade; At += 4) {
        ASSERT_LE(std::abs(SampleAt(Shaped, At + 4) - SampleAt(Shaped, At)), 200) << At;
        ASSERT_EQ(SampleAt(Shaped, At), SampleAt(Shaped, At + 2)) << "both channels alike at " << At;
    }
}

} // namespace
