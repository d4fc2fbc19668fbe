// Tonvik: the CD de-emphasis filter, for tracks mastered with 50/15 us pre-emphasis.
#pragma once

#include <cstddef>
#include <cstdint>

// The filter undoes the treble boost of pre-emphasis: the analogue shelf
// H(s) = (1 + s*15us) / (1 + s*50us), 0 dB at DC falling to -10.46 dB at high
// frequencies, as a biquad at 44100 Hz:
//
//   H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 + A1 z^-1 + A2 z^-2)
//
// The coefficients were found offline: a minimax fit of two real zeros and
// two real poles to the analogue magnitude (Nelder-Mead on the largest dB
// deviation over 4000 log-spaced frequencies from 20 Hz to 20 kHz, after
// L2..L128 fits to start it), the gain set for exactly 0 dB at DC. Zeros at
// 0.21541 and -0.44388, poles at 0.63472 and -0.42766: all inside the unit
// circle, so the phase is the minimum one that this magnitude allows, as an
// analogue shelf's is. The worst deviation from |H| is 0.0037 dB (near
// 18.7 kHz); above 20 kHz it grows to 0.08 dB at 22.05 kHz. The impulse
// response is positive and falling throughout, so the output never leaves the
// range of the input and a step never overshoots.
constexpr double DeemphasisB0 = 0.4603377134386471;
constexpr double DeemphasisB1 = 0.10517371582132468;
constexpr double DeemphasisB2 = -0.04401613378339794;
constexpr double DeemphasisA1 = -0.20705786104722396;
constexpr double DeemphasisA2 = -0.271446843476202;

// One filter for a stereo stream; its state runs on from call to call, so a
// stream filtered in chunks of any whole number of frames gives the same bytes
// as the stream filtered at once. Process neither allocates nor locks: it runs
// on the sound device's thread. One object serves one stream on one thread at
// a time.
class TDeemphasis {
public:
    // Forgets the past: the next sample starts from silence.
    void Reset();
    // Filters Frames stereo frames of 16-bit little-endian samples in place
    // (4 bytes a frame: left, right). Rounds to the nearest integer (halves
    // up) and clips to the 16-bit range.
    void Process(uint8_t* Data, size_t Frames);

private:
    // One channel's state: the last two input samples and the last two
    // outputs before rounding.
    struct TChannel {
        double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    };
    TChannel FChannels[2];
};
