// Tonvik: the CD de-emphasis filter.
#include "engine/deemphasis.h"

#include <algorithm>

namespace {

// Below this an output has no bearing on any rounded sample. Keeping such
// values would let a decay into silence sink into subnormal numbers, which
// cost many times the usual time on every sample that follows; they become 0.
constexpr double Negligible = 1e-20;

} // namespace

// Direct form I.
void TDeemphasis::TChannel::Filter(uint8_t* Sample)
{
    const double X = static_cast<int16_t>(Sample[0] | Sample[1] << 8);
    double Y = DeemphasisB0 * X + DeemphasisB1 * X1 + DeemphasisB2 * X2 - DeemphasisA1 * Y1 - DeemphasisA2 * Y2;
    if (Y > -Negligible && Y < Negligible)
        Y = 0;
    X2 = X1;
    X1 = X;
    Y2 = Y1;
    Y1 = Y;
    // Clipped first, then rounded half up: shifted to the positive range, where
    // dropping the fraction is rounding down.
    const int32_t Out = static_cast<int32_t>(std::clamp(Y, -32768.0, 32767.0) + 32768.5) - 32768;
    Sample[0] = static_cast<uint8_t>(Out);
    Sample[1] = static_cast<uint8_t>(Out >> 8);
}

void TDeemphasis::Reset()
{
    for (auto& Channel : FChannels)
        Channel = {};
}

void TDeemphasis::Process(uint8_t* Data, size_t Frames)
{
    for (size_t Frame = 0; Frame < Frames; ++Frame, Data += 4) {
        FChannels[0].Filter(Data);
        FChannels[1].Filter(Data + 2);
    }
}
