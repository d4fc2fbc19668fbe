// The overlap search as plainly as it can be written, which the tests and the
// benchmark hold the engine's fast search against: each candidate in the
// search order, the whole window compared at once.
#pragma once

#include <cstdlib>
#include <cstring>

#include "engine/ring_buffer.h"

// The end index c in Data (DataBytes bytes) whose window equals the ring's
// tail (OverlapWindow bytes, oldest first, of which the last TailBytes are
// this playback's since its last gap), or -1. The early candidates compare the
// whole tail; of those that match, the one nearest the nominal end wins (the
// higher of two equally near). Only when none does, the late ones compare the
// tail's last c + 1 bytes with the start of Data, the highest first.
inline int32_t PlainOverlapEnd(const uint8_t* Tail, const uint8_t* Data, int32_t DataBytes = SectorsPerRead * CdSectorSize,
                               int32_t TailBytes = OverlapWindow)
{
    int32_t Best = -1;
    if (TailBytes >= OverlapWindow)
        for (int32_t c = FirstOverlapCandidate; c >= LastOverlapCandidate; c -= 2)
            if (c < DataBytes && std::memcmp(Tail, Data + c + 1 - OverlapWindow, OverlapWindow) == 0 &&
                (Best < 0 || std::abs(c - NominalOverlapEnd) < std::abs(Best - NominalOverlapEnd)))
                Best = c;
    if (Best >= 0)
        return Best;
    for (int32_t c = FirstLateCandidate; c >= LastLateCandidate; c -= 2)
        if (c < DataBytes && c < TailBytes && std::memcmp(Tail + OverlapWindow - (c + 1), Data, c + 1) == 0)
            return c;
    return -1;
}
