// Tonvik tests: whether recorded sound is a disc played with one gap of
// silence in place of its unreadable sectors. Shared by the engine's tests and
// the whole-program tests' checker (find_audio).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct TGapCheck {
    int32_t Bad = 0, BadEnd = 0; // the unreadable sectors [Bad, BadEnd)
    int Jitter = 0;              // how far a drive's read may start away from its sector, bytes
    int32_t Before = 0;          // sectors before Bad that may be given up to the gap
    int32_t After = 0;           // sectors after BadEnd that may be given up to it
    int FadeBytes = 441 * 4;     // the length of a fade
};

// Empty when Played is Image played with one gap: the disc up to the gap (its
// last FadeBytes faded out, no louder than the disc), silence, the disc again
// (its first FadeBytes faded in) to the disc's end. Silence may come before the
// disc (the recording began first) and after it (the recording went on); a
// drive's offset may move the disc in the stream before and after the gap.
// Otherwise a sentence saying what is wrong.
inline std::string CheckDiscAroundGap(const std::vector<uint8_t>& Image, const std::vector<uint8_t>& Played,
                                      const TGapCheck& Gap)
{
    const int64_t Size = int64_t(Image.size()), Length = int64_t(Played.size());
    const auto Disc = [&](int64_t At) { return At >= 0 && At < Size ? Image[At] : uint8_t(0); };
    const auto Heard = [&](int64_t At) { return At >= 0 && At < Length ? Played[At] : uint8_t(0); };
    const auto Sample = [](const auto& Byte, int64_t At) { return int(int16_t(Byte(At) | (Byte(At + 1) << 8))); };
    const int64_t Fade = Gap.FadeBytes;
    const int64_t GapFrom = int64_t(Gap.Bad) * 2352, GapTo = int64_t(Gap.BadEnd) * 2352;
    const auto Say = [](const std::string& Text, int64_t Value) { return Text + " " + std::to_string(Value); };

    // Where the disc begins in the stream: the first sound found in the disc.
    int64_t First = 0;
    while (First < Length && Played[First] == 0)
        ++First;
    First &= ~int64_t(1);
    int64_t Shift = 0; // stream byte At holds disc byte At + Shift
    int64_t Silence = 0;
    if (GapFrom > 0) {
        if (First + 4096 > Length)
            return "too little sound before the gap";
        const auto Until = Image.begin() + std::min<int64_t>(Size, GapFrom + Gap.Jitter);
        const auto Found = std::search(Image.begin(), Until, Played.begin() + First, Played.begin() + First + 4096);
        if (Found == Until)
            return Say("the first sound is not the disc's beginning: stream byte", First);
        Shift = (Found - Image.begin()) - First;
        if (std::any_of(Image.begin(), Found - std::min<int64_t>(Found - Image.begin(), Gap.Jitter),
                        [](uint8_t B) { return B != 0; }))
            return Say("the sound begins only at disc byte", First + Shift);
        // Up to the gap the disc exactly; the gap is the first sector of silence after it.
        int64_t Equal = First;
        while (Equal < Length && Played[Equal] == Disc(Equal + Shift))
            ++Equal;
        int64_t At = std::max<int64_t>(First, Equal - Fade - 4), Run = 0;
        for (; At + Run < Length && Run < 2352; Run = Played[At + Run] == 0 ? Run + 1 : (++At, 0))
            ;
        Silence = (At + 1) & ~int64_t(1);
        if (Equal < Silence - Fade - 4)
            return Say("the sound leaves the disc long before the gap, at disc byte", Equal + Shift);
        // Where the disc's own silence before the gap begins, if it has any.
        int64_t Quiet = std::min(GapFrom, Size);
        while (Quiet > 0 && Image[Quiet - 1] == 0)
            --Quiet;
        // Quiet sound faded out may round to nothing anywhere in the fade.
        const int64_t Earliest = std::min(Quiet, GapFrom - int64_t(Gap.Before) * 2352) - Gap.Jitter - Fade;
        if (Silence + Shift < Earliest || Silence + Shift > GapFrom + Gap.Jitter)
            return Say("the gap begins at disc byte", Silence + Shift) + ", not at " + std::to_string(GapFrom);
        for (int64_t B = std::max<int64_t>(First, Silence - Fade - 4) & ~int64_t(1); B < Silence; B += 2)
            if (std::abs(Sample(Heard, B)) > std::abs(Sample(Disc, B + Shift)))
                return Say("the fade out is louder than the disc at stream byte", B);
    }
    int64_t Resume = Silence;
    while (Resume < Length && Played[Resume] == 0)
        ++Resume;
    Resume &= ~int64_t(1);
    if (Resume >= Length) {
        // A gap to the disc's end.
        if (GapTo < Size || Silence + Shift > Size)
            return Say("the sound ends in silence at disc byte", Silence + Shift);
        return {};
    }
    // After the gap: where the stream's bytes lie in the disc, found by search.
    const int64_t Probe = Resume + Fade + 64;
    if (Probe + 4096 > Length)
        return "too little sound after the gap";
    const int64_t Low = std::max<int64_t>(0, GapTo - Gap.Jitter - 2352);
    const int64_t High = std::min<int64_t>(Size - 4096, GapTo + int64_t(Gap.After) * 2352 + Gap.Jitter + 2 * Fade);
    int64_t Found = -1;
    for (int64_t Try = Low; Try <= High && Found < 0; Try += 2)
        if (std::memcmp(&Image[Try], &Played[Probe], 4096) == 0)
            Found = Try;
    if (Found < 0)
        return Say("after the gap the sound is not the disc near disc byte", GapTo);
    const int64_t Later = Found - Probe;
    if (Resume + Later < GapTo - Gap.Jitter)
        return Say("the disc comes back inside the bad sectors, at disc byte", Resume + Later);
    for (int64_t B = Probe; B < Length; ++B)
        if (Played[B] != Disc(B + Later))
            return Say("after the gap the sound leaves the disc at stream byte", B);
    for (int64_t B = Resume; B < Probe; B += 2)
        if (std::abs(Sample(Heard, B)) > std::abs(Sample(Disc, B + Later)))
            return Say("the fade in is louder than the disc at stream byte", B);
    if (Length + Later < Size - Gap.Jitter)
        return Say("the sound stops at disc byte", Length + Later) + " of " + std::to_string(Size);
    return {};
}
