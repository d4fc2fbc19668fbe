// Tonvik: a demo disc of synthesized music, written as demo.cue and demo.bin.
#pragma once

#include <cstdint>
#include <string>

// Writes Dir/demo.cue and Dir/demo.bin (raw CD-DA, 44.1 kHz 16-bit stereo) of
// about Seconds seconds of music in several tracks: chords, a melody, a bass
// and soft percussion, with dither so that no stretch repeats byte for byte.
// The same Seed gives the same bytes. Creates Dir when it is missing. False
// with a reason in Error when something could not be written.
bool WriteDemoDisc(const std::string& Dir, uint32_t Seed, int Seconds, std::string* CuePath,
                   std::string* Error);
