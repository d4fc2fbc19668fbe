// Tonvik: the CD de-emphasis filter.
#include "engine/deemphasis.h"

#include <algorithm>

void TDeemphasis::Reset()
{
    for (auto& Channel : FChannels)
        Channel = {};
}

void TDeemphasis::Process(uint8_t* Data, size_t Frames)
{
    // One sample (16-bit little-endian at Sample) through one channel, in
    // direct form I. The terms that do not wait for the last output come
    // first, so that each sample waits for the one before only for one
    // multiply and one subtraction.
    const auto Filter = [](TChannel& Channel, uint8_t* Sample) {
        const double X = static_cast<int16_t>(Sample[0] | Sample[1] << 8);
        const double Y = DeemphasisB0 * X + DeemphasisB1 * Channel.X1 + DeemphasisB2 * Channel.X2 -
                         DeemphasisA2 * Channel.Y2 - DeemphasisA1 * Channel.Y1;
        Channel = {X, Channel.X1, Y, Channel.Y1};
        // Clipped first, then rounded half up: shifted to the positive range,
        // where dropping the fraction is rounding down.
        const int32_t Out = static_cast<int32_t>(std::clamp(Y, -32768.0, 32767.0) + 32768.5) - 32768;
        Sample[0] = static_cast<uint8_t>(Out);
        Sample[1] = static_cast<uint8_t>(Out >> 8);
    };
    // The state is worked on in copies: bytes written through Data might alias
    // the members, which would make the compiler store and reload them at
    // every sample.
    TChannel Left = FChannels[0], Right = FChannels[1];
    for (size_t Frame = 0; Frame < Frames; ++Frame, Data += 4) {
        Filter(Left, Data);
        Filter(Right, Data + 2);
    }
    FChannels[0] = Left;
    FChannels[1] = Right;
}
