// Tests of the de-emphasis filter: its response against the analogue shelf,
// chunked streams, exact rounding and full scale, and the real sox on music.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/deemphasis.h"
#include "tests/engine/sox_reference.h"
#include "tests/engine/playback_disc.h"

namespace {

constexpr double SampleRate = 44100;
constexpr double Pi = 3.14159265358979323846;

// The analogue shelf's gain in dB at Frequency.
double IdealDb(double Frequency)
{
    const double W = 2 * Pi * Frequency;
    return 10 * std::log10((1 + W * W * 15e-6 * 15e-6) / (1 + W * W * 50e-6 * 50e-6));
}

// The gain in dB at Frequency of the transfer function the constants make.
double ConstantsDb(double Frequency)
{
    const std::complex<double> Z1 = std::polar(1.0, -2 * Pi * Frequency / SampleRate);
    const auto H = (DeemphasisB0 + DeemphasisB1 * Z1 + DeemphasisB2 * Z1 * Z1) /
                   (1.0 + DeemphasisA1 * Z1 + DeemphasisA2 * Z1 * Z1);
    return 20 * std::log10(std::abs(H));
}

int16_t SampleAt(const std::vector<uint8_t>& Bytes, size_t Index)
{
    return static_cast<int16_t>(Bytes[2 * Index] | Bytes[2 * Index + 1] << 8);
}

void PutSample(std::vector<uint8_t>& Bytes, size_t Index, int32_t Value)
{
    Bytes[2 * Index] = static_cast<uint8_t>(Value);
    Bytes[2 * Index + 1] = static_cast<uint8_t>(Value >> 8);
}

std::vector<uint8_t> Filtered(std::vector<uint8_t> Bytes)
{
    TDeemphasis Filter;
    Filter.Process(Bytes.data(), Bytes.size() / 4);
    return Bytes;
}

// The demo disc's music (80 s, the disc the playback tests play too).
const std::vector<uint8_t>& Music()
{
    static TPlaybackDisc Disc;
    if (Disc.Image.empty()) {
        const auto Loaded = LoadPlaybackDisc(77, 80, Disc);
        if (!Loaded)
            ADD_FAILURE() << "no demo disc: " << Loaded.message();
    }
    return Disc.Image;
}

std::vector<uint8_t> MusicSeconds(int Seconds)
{
    const auto& Whole = Music();
    const size_t Bytes = std::min(Whole.size(), static_cast<size_t>(Seconds) * 176400);
    return {Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Bytes)};
}

// The amplitude of the sine of Frequency in one channel of Bytes, over the
// frames First .. First + Count (a whole number of periods).
double Amplitude(const std::vector<uint8_t>& Bytes, int Channel, double Frequency, size_t First, size_t Count)
{
    double Sin = 0, Cos = 0;
    for (size_t Frame = First; Frame < First + Count; ++Frame) {
        const double Phase = 2 * Pi * Frequency * static_cast<double>(Frame) / SampleRate;
        const double Value = SampleAt(Bytes, 2 * Frame + Channel);
        Sin += Value * std::sin(Phase);
        Cos += Value * std::cos(Phase);
    }
    return 2 * std::hypot(Sin, Cos) / static_cast<double>(Count);
}

TEST(Deemphasis, ConstantsFollowTheAnalogueShelfWithinATenthOfADecibel)
{
    double Worst = 0, WorstAt = 0;
    for (double Frequency = 20; Frequency <= 20000; Frequency += 5) {
        const double Deviation = std::abs(ConstantsDb(Frequency) - IdealDb(Frequency));
        if (Deviation > Worst)
            Worst = Deviation, WorstAt = Frequency;
    }
    EXPECT_LT(Worst, 0.1) << "at " << WorstAt << " Hz";
    std::printf("worst deviation of the constants from the analogue shelf: %.4f dB at %.0f Hz\n", Worst, WorstAt);
    EXPECT_NEAR(ConstantsDb(0), 0, 1e-9);
}

// Sines through the filter itself, in both channels (the right one a quarter
// period later), measured over a second after a tenth of a second to settle.
class DeemphasisSine : public ::testing::TestWithParam<int> {};

TEST_P(DeemphasisSine, GainIsTheAnalogueShelfsAndTheConstants)
{
    const double Frequency = GetParam();
    constexpr size_t Settle = 4410, Measured = 44100;
    constexpr double Level = 30000;
    std::vector<uint8_t> Sine((Settle + Measured) * 4);
    for (size_t Frame = 0; Frame < Settle + Measured; ++Frame) {
        const double Phase = 2 * Pi * Frequency * static_cast<double>(Frame) / SampleRate;
        PutSample(Sine, 2 * Frame, static_cast<int32_t>(std::lround(Level * std::sin(Phase))));
        PutSample(Sine, 2 * Frame + 1, static_cast<int32_t>(std::lround(Level * std::cos(Phase))));
    }
    const auto Out = Filtered(Sine);
    for (int Channel = 0; Channel < 2; ++Channel) {
        const double Db = 20 * std::log10(Amplitude(Out, Channel, Frequency, Settle, Measured) /
                                          Amplitude(Sine, Channel, Frequency, Settle, Measured));
        EXPECT_NEAR(Db, IdealDb(Frequency), 0.1) << "channel " << Channel;
        EXPECT_NEAR(Db, ConstantsDb(Frequency), 0.01) << "channel " << Channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Frequencies, DeemphasisSine,
                         ::testing::Values(20, 50, 100, 250, 500, 1000, 2000, 3150, 5000, 8000, 10000, 12500, 16000,
                                           18700, 20000));

TEST(Deemphasis, ChunksOfAnySizeGiveTheBytesOfOneCallAndResetStartsAfresh)
{
    const auto Stream = MusicSeconds(10);
    const auto Whole = Filtered(Stream);
    ASSERT_NE(Whole, Stream);

    TDeemphasis Filter;
    // A past to forget: other music, ending loud.
    auto Past = std::vector<uint8_t>(Music().end() - 40000, Music().end());
    Filter.Process(Past.data(), Past.size() / 4);
    std::mt19937 Random(5);
    for (int Round = 0; Round < 3; ++Round) {
        Filter.Reset();
        auto Chunked = Stream;
        size_t Frame = 0;
        const size_t Frames = Chunked.size() / 4;
        while (Frame < Frames) {
            // Mostly short chunks, empty and single frames among them.
            const size_t Limit = Random() % 4 == 0 ? 5000 : 3;
            const size_t Count = std::min<size_t>(Random() % (Limit + 1), Frames - Frame);
            Filter.Process(Chunked.data() + Frame * 4, Count);
            Frame += Count;
        }
        ASSERT_EQ(Chunked, Whole) << "round " << Round;
    }
}

TEST(Deemphasis, ChannelsAreFilteredApart)
{
    const auto Stream = MusicSeconds(5);
    const auto Both = Filtered(Stream);
    for (int Silent = 0; Silent < 2; ++Silent) {
        auto OneSided = Stream;
        for (size_t Index = Silent; Index < OneSided.size() / 2; Index += 2)
            PutSample(OneSided, Index, 0);
        const auto Out = Filtered(OneSided);
        for (size_t Index = 0; Index < Out.size() / 2; ++Index)
            ASSERT_EQ(SampleAt(Out, Index), Index % 2 == static_cast<size_t>(Silent) ? 0 : SampleAt(Both, Index))
                << "sample " << Index << " with channel " << Silent << " silent";
    }
}

// Every output is the filter's exact value rounded to the nearest integer: a
// model in long double from the same constants, fed the same music.
TEST(Deemphasis, OutputIsTheExactFilterRoundedToTheNearest)
{
    const auto Stream = MusicSeconds(20);
    const auto Out = Filtered(Stream);
    long double X[2][2] = {}, Y[2][2] = {};
    for (size_t Index = 0; Index < Stream.size() / 2; ++Index) {
        const int C = Index % 2;
        const long double In = SampleAt(Stream, Index);
        const long double Exact = DeemphasisB0 * In + DeemphasisB1 * X[C][0] + DeemphasisB2 * X[C][1] -
                                  DeemphasisA1 * Y[C][0] - DeemphasisA2 * Y[C][1];
        X[C][1] = X[C][0], X[C][0] = In;
        Y[C][1] = Y[C][0], Y[C][0] = Exact;
        ASSERT_LE(std::abs(SampleAt(Out, Index) - Exact), 0.5 + 1e-6)
            << "sample " << Index << ": " << SampleAt(Out, Index) << " for " << static_cast<double>(Exact);
    }
}

// Full-scale square waves: the filter's step response rises without
// overshoot, so while the input is high the output never falls and while it
// is low it never rises; a sample that wrapped around, or a sign read wrongly,
// breaks that. Long halves settle at exactly full scale.
class DeemphasisSquare : public ::testing::TestWithParam<int> {};

TEST_P(DeemphasisSquare, StaysInRangeWithoutWrappingAround)
{
    const size_t Half = GetParam();
    const size_t Frames = 8 * Half + 100;
    std::vector<uint8_t> Square(Frames * 4);
    auto High = [&](size_t Frame) { return Frame / Half % 2 == 0; };
    for (size_t Frame = 0; Frame < Frames; ++Frame) {
        // The right channel is the left one upside down.
        PutSample(Square, 2 * Frame, High(Frame) ? 32767 : -32768);
        PutSample(Square, 2 * Frame + 1, High(Frame) ? -32768 : 32767);
    }
    const auto Out = Filtered(Square);
    for (size_t Frame = 1; Frame < Frames; ++Frame)
        for (int Channel = 0; Channel < 2; ++Channel) {
            const int32_t Before = SampleAt(Out, 2 * (Frame - 1) + Channel), Now = SampleAt(Out, 2 * Frame + Channel);
            const bool Rising = High(Frame) == (Channel == 0);
            ASSERT_TRUE(Rising ? Now >= Before : Now <= Before)
                << "frame " << Frame << " channel " << Channel << ": " << Before << " then " << Now;
        }
    if (Half >= 1000) {
        EXPECT_EQ(SampleAt(Out, 2 * (Half - 1)), 32767);
        EXPECT_EQ(SampleAt(Out, 2 * (Half - 1) + 1), -32768);
        EXPECT_EQ(SampleAt(Out, 2 * (2 * Half - 1)), -32768);
        EXPECT_EQ(SampleAt(Out, 2 * (2 * Half - 1) + 1), 32767);
    }
}

INSTANTIATE_TEST_SUITE_P(HalfPeriods, DeemphasisSquare, ::testing::Values(1, 2, 7, 100, 3000));

// The demo music through sox's deemph effect (no dither) and through ours: the
// difference must lie at least 50 dB below the signal.
TEST(Deemphasis, AgreesWithSoxOnMusic)
{
    const auto& Stream = Music();
    ASSERT_FALSE(Stream.empty());
    std::vector<uint8_t> Theirs;
    ASSERT_TRUE(SoxDeemph(Stream, Theirs));

    const auto Ours = Filtered(Stream);
    const double Db = DecibelsBelow(Theirs, Ours);
    std::printf("difference to sox: %.1f dB below the signal\n", Db);
    RecordProperty("DecibelsBelowSignal", std::to_string(Db));
    EXPECT_GE(Db, 50);
}

} // namespace
