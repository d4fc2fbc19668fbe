// Tonvik: a demo disc of synthesized music, written as demo.cue and demo.bin.
#include "tools/demo_disc.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Composes tracks of synthesized music and writes them as raw 16-bit stereo sound with a cue sheet
// beside it. For each track WriteDemoDisc draws a style, ComposeTrack adds tones, kicks and noise
// to a floating-point TTrackMix, and Quantize turns that into bytes for demo.bin. A single TRandom
// runs through all of these steps, so an added, dropped or reordered draw changes everything after
// it. The cue text grows with the tracks and is written last, once demo.bin has been closed
// without error.
constexpr int SampleRate = 44100;
// 588 frames of 4 bytes fill a 2352-byte sector, and 588 x 75 gives the 44100 frames of one
// second.
constexpr int FramesPerSector = 588;
constexpr int SectorsPerSecond = 75;
constexpr double Pi = 3.14159265358979323846;

// A small, fast generator whose sequence is fixed by its seed on every platform.
class TRandom {
public:
    // The added constant keeps seed 0 from starting at state 0, and the odd multiplier gives
    // different seeds different states.
    explicit TRandom(uint64_t Seed) : FState(Seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t Next()
    {
        // The state moves on by a constant step, and the mixing below works on a copy. Unsigned
        // overflow wraps and is part of the method.
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the power 53;
    // the result is at least 0 and below 1.
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Gives 0 to N - 1. N must be above zero, as it is the divisor.
    int Below(int N) { return static_cast<int>(Next() % static_cast<uint64_t>(N)); }

private:
    uint64_t FState;
};

// Note 69 is 440 Hz and 12 notes make an octave, so 57 gives 220 Hz.
double NoteFrequency(int Midi) { return 440.0 * std::pow(2.0, (Midi - 69) / 12.0); }

// One track's audio as floating-point stereo frames.
class TTrackMix {
public:
    // Starts from silence, because the sounds are added on top of each other.
    explicit TTrackMix(int64_t Frames) : FLeft(Frames, 0.0f), FRight(Frames, 0.0f) {}
    int64_t Frames() const { return static_cast<int64_t>(FLeft.size()); }

    // A tone of a few harmonics with an attack and an exponential decay,
    // cut off (with a short release) after Length seconds. The sine comes from
    // a rotating phasor, which is much faster than calling sin per sample.
    void Tone(double Start, double Length, double Frequency, double Gain, double Attack, double Decay,
              double Pan, double SecondHarmonic, double ThirdHarmonic)
    {
        int64_t first = static_cast<int64_t>(Start * SampleRate);
        // Runs 0.05 seconds past Length to make room for the release.
        int64_t count = static_cast<int64_t>((Length + 0.05) * SampleRate);
        int64_t release = static_cast<int64_t>(Length * SampleRate);
        double step = 2 * Pi * Frequency / SampleRate;
        double cr = std::cos(step), sr = std::sin(step);
        double c = 1, s = 0;
        // Falls to 1/e of the level after Decay seconds; Decay must not be zero.
        double fall = std::exp(-1.0 / (Decay * SampleRate));
        // The lower bound of one sample lets an Attack of 0 start at full level without a division
        // by zero.
        double rise = 1.0 / std::max(1.0, Attack * SampleRate);
        // The squares of the two gains add up to Gain squared, so loudness does not depend on Pan,
        // which must lie from -1 to 1. At -0.5 the factors are 0.87 left and 0.5 right.
        double gainLeft = Gain * std::sqrt(0.5 * (1 - Pan)), gainRight = Gain * std::sqrt(0.5 * (1 + Pan));
        double level = 1, attack = 0, tail = 1, tailStep = 1.0 / (0.05 * SampleRate);
        for (int64_t i = 0; i < count && first + i < Frames(); ++i) {
            // The harmonics come from the phasor too: sin 2x = 2 sin x cos x, and sin 3x = 3 sin x
            // - 4 sin³ x.
            double wave = s + SecondHarmonic * 2 * s * c + ThirdHarmonic * (3 * s - 4 * s * s * s);
            attack = std::min(1.0, attack + rise);
            if (i >= release)
                tail = std::max(0.0, tail - tailStep);
            double value = wave * level * attack * tail;
            if (first + i >= 0) {
                FLeft[first + i] += static_cast<float>(value * gainLeft);
                FRight[first + i] += static_cast<float>(value * gainRight);
            }
            // Turns the phasor by one step with the angle sum formulas. The new cosine waits in nc
            // because the sine still needs the old one.
            double nc = c * cr - s * sr;
            s = s * cr + c * sr;
            c = nc;
            level *= fall;
        }
    }

    // A soft kick: a sine whose pitch falls quickly, with a short decay.
    void Kick(double Start, double Gain)
    {
        int64_t first = static_cast<int64_t>(Start * SampleRate);
        double phase = 0, level = Gain;
        for (int64_t i = 0; i < SampleRate / 4 && first + i < Frames(); ++i) {
            double t = static_cast<double>(i) / SampleRate;
            double frequency = 45 + 75 * std::exp(-t * 30);
            // Summing the phase keeps the wave continuous while the pitch falls from 120 Hz
            // towards 45 Hz.
            phase += 2 * Pi * frequency / SampleRate;
            float value = static_cast<float>(std::sin(phase) * level);
            FLeft[first + i] += value;
            FRight[first + i] += value;
            // Over the quarter second, 11025 samples, this brings the level down to about 6
            // percent of Gain.
            level *= 0.99975;
        }
    }

    // Noise through a simple high-pass, decaying: a hi-hat or, longer, a snare.
    void Noise(double Start, double Decay, double Gain, double Pan, TRandom& Random)
    {
        int64_t first = static_cast<int64_t>(Start * SampleRate);
        double fall = std::exp(-1.0 / (Decay * SampleRate));
        double level = Gain, previous = 0;
        double gainLeft = std::sqrt(0.5 * (1 - Pan)), gainRight = std::sqrt(0.5 * (1 + Pan));
        // Stops once the sound is inaudible. A sample costs one random draw, so Decay, Gain and
        // the room left in the track also decide how far the generator moves on.
        for (int64_t i = 0; level > 1e-4 && first + i < Frames(); ++i) {
            double white = Random.Uniform() * 2 - 1;
            // The difference of neighbouring samples weakens the low frequencies.
            double high = white - previous;
            previous = white;
            FLeft[first + i] += static_cast<float>(high * level * gainLeft);
            FRight[first + i] += static_cast<float>(high * level * gainRight);
            level *= fall;
        }
    }

    std::vector<float> FLeft, FRight;
};

struct TStyle {
    int Root;          // MIDI note of the key
    bool Minor;
    double Tempo;      // beats per minute
    int Progression;   // index into the progression table
};

// Each row holds the scale degrees of four bars, 0 being the tonic; the row repeats to the end of
// the track.
const int ProgressionTable[4][4] = {{0, 4, 5, 3}, {5, 3, 0, 4}, {0, 3, 1, 4}, {0, 5, 1, 4}};

// The triad on scale degree Degree (0 = tonic), as MIDI notes.
void Triad(const TStyle& Style, int Degree, int Notes[3])
{
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = Style.Minor ? minor : major;
    for (int i = 0; i < 3; ++i) {
        int step = Degree + 2 * i;
        // Steps past the seventh degree wrap into the next octave. Degree 5 in major on root 60
        // takes steps 5, 7 and 9: 60 + 9 = 69, 60 + 0 + 12 = 72 and 60 + 4 + 12 = 76.
        Notes[i] = Style.Root + scale[step % 7] + 12 * (step / 7);
    }
}

void ComposeTrack(TTrackMix& Mix, const TStyle& Style, TRandom& Random)
{
    double beat = 60.0 / Style.Tempo;
    double bar = 4 * beat;
    double seconds = static_cast<double>(Mix.Frames()) / SampleRate;
    static const int pentatonicMajor[5] = {0, 2, 4, 7, 9};
    static const int pentatonicMinor[5] = {0, 3, 5, 7, 10};
    const int* pentatonic = Style.Minor ? pentatonicMinor : pentatonicMajor;
    int melodyStep = 5 + Random.Below(3);

    double start = 0.5;
    // Only whole bars are written, ending more than a second before the track does, which leaves
    // room for notes that ring on. At 80 beats a minute a bar lasts 3 seconds, so a 20-second
    // track gets six, starting at 0.5 to 15.5. A track too short for one bar holds nothing but
    // dither.
    for (int barIndex = 0; start + bar < seconds - 1.0; ++barIndex, start += bar) {
        int notes[3];
        Triad(Style, ProgressionTable[Style.Progression][barIndex % 4], notes);
        // The pad: the chord held for the bar, a little wider than the centre.
        for (int i = 0; i < 3; ++i) {
            double f = NoteFrequency(notes[i]);
            // Two copies 0.1 percent below and above the pitch, one to each side, drift slowly
            // against each other.
            Mix.Tone(start, bar, f * 0.999, 0.05, 0.25, 6.0, -0.5, 0.2, 0.05);
            Mix.Tone(start, bar, f * 1.001, 0.05, 0.25, 6.0, 0.5, 0.2, 0.05);
        }
        // The bass on the first and third beats.
        for (int b = 0; b < 4; b += 2)
            Mix.Tone(start + b * beat, 1.8 * beat, NoteFrequency(notes[0] - 24), 0.22, 0.01, 0.6, 0.0, 0.3, 0.1);
        // Soft percussion: kick on 1 and 3, a brushed snare on 2 and 4, hats on eighths.
        for (int b = 0; b < 4; ++b) {
            if (b % 2 == 0)
                Mix.Kick(start + b * beat, 0.25);
            else
                Mix.Noise(start + b * beat, 0.08, 0.06, -0.1, Random);
        }
        for (int e = 0; e < 8; ++e)
            Mix.Noise(start + e * beat / 2, 0.02, e % 2 ? 0.02 : 0.03, 0.3, Random);
        // The melody: a random walk over the pentatonic scale in eighths.
        for (int e = 0; e < 8; ++e) {
            // About three eighths in ten are rests; the melody keeps its step through them.
            if (Random.Uniform() < 0.3)
                continue;
            // Moves by -2 to 2 steps and stays within 0 to 12.
            melodyStep = std::clamp(melodyStep + Random.Below(5) - 2, 0, 12);
            // Five steps make an octave. Step 7 in major on root 60 is 60 + 12 + 4 + 12 = 88.
            int midi = Style.Root + 12 + pentatonic[melodyStep % 5] + 12 * (melodyStep / 5);
            double length = beat / 2 * (1 + Random.Below(2));
            Mix.Tone(start + e * beat / 2, length, NoteFrequency(midi), 0.12, 0.005, 0.35, 0.25, 0.35, 0.12);
        }
    }
}

// Turns the mix into 16-bit samples with a fade in and out and triangular dither.
void Quantize(const TTrackMix& Mix, TRandom& Random, std::vector<uint8_t>* Out)
{
    int64_t frames = Mix.Frames();
    Out->resize(static_cast<size_t>(frames) * 4);
    int64_t fadeIn = SampleRate / 2, fadeOut = 2 * SampleRate;
    uint8_t* bytes = Out->data();
    for (int64_t i = 0; i < frames; ++i) {
        // The smallest factor wins, so in a short track where the fades overlap the level simply
        // stays lower. Frame 0 is silent before dither, and so is frame 0 of each later track.
        double fade = std::min({1.0, static_cast<double>(i) / fadeIn, static_cast<double>(frames - i) / fadeOut});
        const float* channels[2] = {Mix.FLeft.data(), Mix.FRight.data()};
        for (int ch = 0; ch < 2; ++ch) {
            double x = channels[ch][i] * fade;
            // Leaves values up to 0.9 alone and bends larger ones towards 1 in place of cutting
            // them off: 1.0 becomes about 0.976.
            x = x > 0.9 ? 0.9 + 0.1 * std::tanh((x - 0.9) * 10) : x < -0.9 ? -0.9 + 0.1 * std::tanh((x + 0.9) * 10) : x;
            // The difference of two uniform values lies between -1 and 1 sample steps, with small
            // values the most frequent.
            double dither = Random.Uniform() - Random.Uniform();
            long sample = std::lround(x * 32767.0 + dither);
            // Dither can carry a sample near full scale past the 16-bit range, where the cast
            // below would wrap it to the other sign.
            sample = std::clamp(sample, -32768L, 32767L);
            uint16_t word = static_cast<uint16_t>(static_cast<int16_t>(sample));
            *bytes++ = static_cast<uint8_t>(word & 0xFF);
            *bytes++ = static_cast<uint8_t>(word >> 8);
        }
    }
}

// Minutes, seconds and sectors within the second: sector 2287 is 30 x 75 + 37 and gives 00:30:37.
std::string CueTime(int64_t Sector)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", static_cast<int>(Sector / (60 * SectorsPerSecond)),
                  static_cast<int>(Sector / SectorsPerSecond % 60), static_cast<int>(Sector % SectorsPerSecond));
    return text;
}

} // namespace

// Returns false with the reason in Error, which must not be null; CuePath may be null and is set
// only on success. Files of the same names in Dir are overwritten.
bool WriteDemoDisc(const std::string& Dir, uint32_t Seed, int Seconds, std::string* CuePath, std::string* Error)
{
    if (Seconds < 1 || Seconds > 79 * 60) {
        *Error = "the length must be from 1 second to 79 minutes";
        return false;
    }
    std::error_code dirError;
    // With an error code the call does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(Dir, dirError);
    if (dirError) {
        *Error = "cannot create " + Dir + ": " + dirError.message();
        return false;
    }
    std::string binPath = Dir + "/demo.bin";
    std::string cuePath = Dir + "/demo.cue";

    // One track for each full 30 seconds, from 1 to 8: 20 seconds give 1, 90 give 3 and 300 give
    // 8.
    int tracks = std::clamp(Seconds / 30, 1, 8);
    int64_t totalSectors = static_cast<int64_t>(Seconds) * SectorsPerSecond;
    TRandom random(Seed);

    FILE* bin = std::fopen(binPath.c_str(), "wb");
    if (bin == nullptr) {
        *Error = "cannot write " + binPath + ": " + std::strerror(errno);
        return false;
    }
    std::string cue = "REM Tonvik demo disc, seed " + std::to_string(Seed) + "\nPERFORMER \"Tonvik\"\n"
                      "TITLE \"Demo disc\"\nFILE \"demo.bin\" BINARY\n";
    static const int roots[6] = {57, 60, 62, 55, 53, 58};
    int64_t firstSector = 0;
    std::vector<uint8_t> bytes;
    for (int t = 0; t < tracks; ++t) {
        // The last track takes what the division leaves over. 130 seconds are 9750 sectors in 4
        // tracks: three of 2437 and a last one of 2439.
        int64_t sectors = t + 1 < tracks ? totalSectors / tracks : totalSectors - firstSector;
        // Braces evaluate their values from left to right, which fixes the order of the draws. One
        // key in three is minor, and the tempo runs from 80 to 110.
        TStyle style{roots[random.Below(6)], random.Below(3) == 0, 80.0 + random.Below(31), random.Below(4)};
        TTrackMix mix(sectors * FramesPerSector);
        ComposeTrack(mix, style, random);
        Quantize(mix, random, &bytes);
        if (std::fwrite(bytes.data(), 1, bytes.size(), bin) != bytes.size()) {
            *Error = "cannot write " + binPath + ": " + std::strerror(errno);
            std::fclose(bin);
            return false;
        }
        char track[64];
        std::snprintf(track, sizeof(track), "  TRACK %02d AUDIO\n    TITLE \"Demo %d\"\n", t + 1, t + 1);
        cue += track;
        cue += "    INDEX 01 " + CueTime(firstSector) + "\n";
        firstSector += sectors;
    }
    // Buffered data may reach the disk only now, so a full disk can show up here after all the
    // writes have succeeded.
    if (std::fclose(bin) != 0) {
        *Error = "cannot write " + binPath + ": " + std::strerror(errno);
        return false;
    }
    FILE* sheet = std::fopen(cuePath.c_str(), "wb");
    // On a failed open the || skips the write, so the null check below decides whether there is a
    // file to close.
    if (sheet == nullptr || std::fwrite(cue.data(), 1, cue.size(), sheet) != cue.size()) {
        *Error = "cannot write " + cuePath + ": " + std::strerror(errno);
        if (sheet)
            std::fclose(sheet);
        return false;
    }
    if (std::fclose(sheet) != 0) {
        *Error = "cannot write " + cuePath + ": " + std::strerror(errno);
        return false;
    }
    if (CuePath)
        *CuePath = cuePath;
    return true;
}
