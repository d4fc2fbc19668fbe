// Tonvik: the tracks of a disc's music and where the track keys go.
#pragma once

// Pure rules over the tracks of the music a playback reads (the disc's first
// run of audio tracks, see disc_layout), kept apart from the window so that
// they can be checked as tables. Positions are sectors (logical block
// addresses); 75 sectors make a second.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/disc_layout.h"

constexpr int32_t SectorsPerSecond = 75;

// A click on Back or Forw moves five seconds of music; held down, the key
// scans, one second a step.
constexpr int32_t ClickStepSectors = 5 * SectorsPerSecond;
constexpr int32_t ScanStepSectors = SectorsPerSecond;

// One audio track: its number in the table of contents, its start (index 1,
// where the keys go) and the end of the sectors that belong to it (the next
// track's start, or the music's end). The gap before a track belongs to the
// track before it; music before the first track's index 1 belongs to the
// first track.
struct TTrack {
    uint8_t Number = 0;
    int32_t Start = 0;
    int32_t End = 0;
};

// What a position shows, in whole seconds: the time heard in its track and
// left in it, the time heard since the music's start and left to its end.
// Heard times round down, times left round up, so that a track's last
// sector still shows one second left.
struct TTrackTimes {
    int32_t TrackHeard = 0;
    int32_t TrackLeft = 0;
    int32_t DiscHeard = 0;
    int32_t DiscLeft = 0;
};

// Where a key sends the playback: a sector to play from, or the end of the
// music (the player stops).
struct TTrackMove {
    bool Stop = false;
    int32_t Sector = 0;
    bool operator==(const TTrackMove&) const = default;
};

// The audio tracks of the music of one disc, in order.
class TTrackList {
public:
    TTrackList() = default;
    // The audio tracks within the music's range of Toc.
    explicit TTrackList(const TDiscToc& Toc);

    const std::vector<TTrack>& Tracks() const { return FTracks; }
    const TAudioRange& Range() const { return FRange; }
    int Count() const { return static_cast<int>(FTracks.size()); }
    bool Empty() const { return FTracks.empty(); }

    // The index in Tracks() of the track that Sector belongs to: the first
    // before its start, the last at and past the music's end. Empty list: -1.
    int IndexAt(int32_t Sector) const;
    // The track whose number is Number, or null.
    const TTrack* Find(int Number) const;
    // Where the music starts: the first track's start (where Play begins).
    int32_t FirstStart() const;

    TTrackTimes Times(int32_t Sector) const;

    // The moves of the track keys. A list without tracks (the disc is not
    // known) moves nowhere but by Back and Forw, which then know no end.

    // The next track's start; on the last track the music ends.
    TTrackMove Next(int32_t Sector) const;
    // More than three seconds heard in the track: its own start; else the
    // previous track's start, and on the first track its own start.
    TTrackMove Prev(int32_t Sector) const;
    // Step sectors back, no further than the music's start.
    TTrackMove Back(int32_t Sector, int32_t Step = ClickStepSectors) const;
    // Step sectors on; past the music's end it acts as Next.
    TTrackMove Forw(int32_t Sector, int32_t Step = ClickStepSectors) const;

private:
    std::vector<TTrack> FTracks;
    TAudioRange FRange;
};

// The track number typed on the keypad. Digits build the number; it goes at
// once when no larger track number can follow (a digit more would name no
// track), else after KeypadWaitMs without a further digit. A number that is
// no track is refused (the player beeps) and the entry cleared.
constexpr int KeypadWaitMs = 1500;

class TTrackKeypad {
public:
    enum TVerdict {
        kvNothing, // no entry to decide on
        kvWait,    // more digits may follow: decide after KeypadWaitMs
        kvGo,      // go to track Track now; the entry is cleared
        kvRefuse,  // no such track: beep; the entry is cleared
    };
    struct TResult {
        TVerdict Verdict = kvWait;
        int Track = 0;
        bool operator==(const TResult&) const = default;
    };

    // Digit is 0 to 9; Tracks the list the number is looked up in.
    TResult Digit(int Value, const TTrackList& Tracks);
    // The wait after the last digit is over.
    TResult Timeout(const TTrackList& Tracks);
    void Clear() { FEntry = 0, FDigits = 0; }

    bool Entering() const { return FDigits > 0; }
    int Entry() const { return FEntry; }

private:
    TResult Decide(const TTrackList& Tracks);
    int FEntry = 0;
    int FDigits = 0;
};
