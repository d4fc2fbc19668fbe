// Tonvik: what happens to the sound between the ring and the device.
#include "engine/stream_shaping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/scsi_access.h"

namespace {

std::shared_ptr<TStreamShaping> CurrentShaping;

constexpr int64_t FadeBytes = int64_t(FadeFrames) * 4;

// The gain of the k-th frame of a fade in, rising from near 0 to near 1 along
// half a cosine; a fade out runs the same gains backwards.
const std::array<float, FadeFrames>& FadeGains()
{
    static const std::array<float, FadeFrames> Gains = [] {
        std::array<float, FadeFrames> Table{};
        const double Pi = std::acos(-1.0);
        for (int32_t k = 0; k < FadeFrames; ++k)
            Table[k] = static_cast<float>(0.5 - 0.5 * std::cos(Pi * (k + 0.5) / FadeFrames));
        return Table;
    }();
    return Gains;
}

// Sector of a disc byte, rounding down also before the disc's start.
int64_t SectorOf(int64_t DiscByte)
{
    return DiscByte >= 0 ? DiscByte / CdSectorSize : -((-DiscByte + CdSectorSize - 1) / CdSectorSize);
}

// Multiplies the 16-bit samples of Data (stream bytes [Position, Position +
// Count)) that lie in [From, To) by the gain of their frame, counted by
// FrameOf from the stream byte of the sample.
template <typename TFrameOf>
void Scale(uint8_t* Data, int64_t Count, int64_t Position, int64_t From, int64_t To, TFrameOf FrameOf)
{
    const auto& Gains = FadeGains();
    const int64_t Begin = std::max(From, Position), End = std::min(To, Position + Count);
    for (int64_t At = Begin + ((Begin - Position) & 1); At + 2 <= End; At += 2) {
        int16_t Sample;
        std::memcpy(&Sample, Data + (At - Position), 2);
        const int64_t Frame = std::clamp<int64_t>(FrameOf(At), 0, FadeFrames - 1);
        Sample = static_cast<int16_t>(std::lround(Sample * Gains[static_cast<size_t>(Frame)]));
        std::memcpy(Data + (At - Position), &Sample, 2);
    }
}

} // namespace

std::shared_ptr<TStreamShaping> CurrentStreamShaping()
{
    return CurrentShaping;
}

void SetCurrentStreamShaping(std::shared_ptr<TStreamShaping> Shaping)
{
    CurrentShaping = std::move(Shaping);
}

void TStreamShaping::SetPreEmphasis(std::vector<TAudioRange> Ranges)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FPreEmphasis = std::move(Ranges);
}

void TStreamShaping::BeginStretch(int64_t Position, int64_t DiscByte, bool AfterGap)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FStretches.push_back(TStretch{Position, DiscByte, AfterGap});
}

void TStreamShaping::BeginGap(int64_t Position)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FGaps.push_back(Position);
}

bool TStreamShaping::PreEmphasised(int64_t Position, int64_t Limit, int64_t& Next) const
{
    Next = Limit;
    const auto After = std::upper_bound(FStretches.begin(), FStretches.end(), Position,
                                        [](int64_t At, const TStretch& Stretch) { return At < Stretch.Start; });
    if (After != FStretches.end())
        Next = std::min(Next, After->Start);
    if (After == FStretches.begin())
        return false;
    const TStretch& Stretch = *std::prev(After);
    const int64_t Sector = SectorOf(Stretch.DiscByte + (Position - Stretch.Start));
    // The first range that ends after Sector: Sector lies in it, or before it.
    const auto Range = std::upper_bound(FPreEmphasis.begin(), FPreEmphasis.end(), Sector,
                                        [](int64_t S, const TAudioRange& R) { return S < R.End; });
    if (Range == FPreEmphasis.end())
        return false;
    const bool Inside = Sector >= Range->First;
    const int64_t Boundary = int64_t(Inside ? Range->End : Range->First) * CdSectorSize;
    Next = std::min(Next, Stretch.Start + (Boundary - Stretch.DiscByte));
    return Inside;
}

void TStreamShaping::Shape(uint8_t* Data, size_t Count, uint64_t Position)
{
    std::lock_guard<std::mutex> Guard(FLock);
    const int64_t Start = static_cast<int64_t>(Position), End = Start + static_cast<int64_t>(Count);
    if (!FPreEmphasis.empty()) {
        for (int64_t At = Start; At < End;) {
            int64_t Next;
            const bool On = PreEmphasised(At, End, Next);
            // The filter works on whole frames of this call.
            Next = std::min(End, std::max(At + 4, Start + (Next - Start + 3) / 4 * 4));
            if (On && !FFiltering)
                FFilter.Reset();
            FFiltering = On;
            if (On)
                FFilter.Process(Data + (At - Start), static_cast<size_t>((Next - At) / 4));
            At = Next;
        }
    }
    for (const int64_t Gap : FGaps)
        if (Gap > Start && Gap - FadeBytes < End)
            Scale(Data, End - Start, Start, Gap - FadeBytes, Gap, [Gap](int64_t At) { return (Gap - 1 - At) / 4; });
    for (const TStretch& Stretch : FStretches)
        if (Stretch.FadeIn && Stretch.Start < End && Stretch.Start + FadeBytes > Start)
            Scale(Data, End - Start, Start, Stretch.Start, Stretch.Start + FadeBytes,
                  [&Stretch](int64_t At) { return (At - Stretch.Start) / 4; });
}
