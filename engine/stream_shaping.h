// Tonvik: what happens to the sound between the ring and the device.
#pragma once

// The ring and the overlap search keep the disc's bytes as they are; the sound
// is shaped only on its way out, in the device's pull. Two things are done
// there: tracks mastered with pre-emphasis are played through the de-emphasis
// filter, and the sound fades out before a gap of silence (sectors that could
// not be read) and in again after it, so that the gap does not click.
//
// Positions are bytes of the playback's stream: the sound appended to the
// ring since Play, gaps included. The output opens at Play too, so the n-th
// byte the device takes is stream byte n. The reader says where each stretch
// of the disc begins in the stream before it appends it; the device thread
// shapes what it takes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/deemphasis.h"
#include "engine/disc_layout.h"

// The length of a fade, in frames: 10 ms.
constexpr int32_t FadeFrames = 441;

class TStreamShaping {
public:
    // Reader, before its first append. The stretches of the disc, in sectors,
    // whose sound was pre-emphasised.
    void SetPreEmphasis(std::vector<TAudioRange> Ranges);

    // Reader. From stream byte Position on, the stream holds the disc's bytes
    // from DiscByte on (as far as the drive's offset lets the reader know).
    // After a gap the sound fades in from there.
    void BeginStretch(int64_t Position, int64_t DiscByte, bool AfterGap);

    // Reader. Silence for sectors that cannot be read begins at Position; the
    // sound before it fades out.
    void BeginGap(int64_t Position);

    // Device thread. Shapes Count bytes (whole frames) of the stream that
    // begin at stream byte Position, in place. Called in stream order; the
    // filter's state runs on from call to call, also across a pause.
    void Shape(uint8_t* Data, size_t Count, uint64_t Position);

private:
    struct TStretch {
        int64_t Start;    // stream byte
        int64_t DiscByte; // the disc's byte there
        bool FadeIn;
    };
    // Whether stream byte Position lies in a pre-emphasised stretch, and the
    // next stream byte after Position (at most Limit) where that may change.
    bool PreEmphasised(int64_t Position, int64_t Limit, int64_t& Next) const;

    mutable std::mutex FLock; // guards everything below; the device holds it while shaping
    std::vector<TAudioRange> FPreEmphasis;
    std::vector<TStretch> FStretches;
    std::vector<int64_t> FGaps;
    TDeemphasis FFilter;
    bool FFiltering = false;
};

// Main thread. The shaping of the output opened last (OpenWaveOutput makes a
// new one for every playback); null before the first open. The reader takes
// it when it is created.
std::shared_ptr<TStreamShaping> CurrentStreamShaping();
void SetCurrentStreamShaping(std::shared_ptr<TStreamShaping> Shaping);
