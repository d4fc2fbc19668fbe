// Tonvik: the order in which the play modes play a disc's tracks.
#pragma once

// Pure rules beside the track rules: which track follows which under Repeat,
// Shuffle, Introscan and Program, kept apart from the window so that they can
// be checked as tables. Tracks are named by their numbers.

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/track_rules.h"

// The modes of the mode panel. Repeat: after the music's end it plays on
// from its first track (Next on the last goes round). Shuffle: the tracks in
// a random order, each once. Introscan: the first IntroScanSeconds of each
// track. Program: the tracks of a programme, in its order. RepeatM (several
// discs): after the music's end the next drive's disc plays.
struct TPlayModes {
    bool Repeat = false;
    bool Shuffle = false;
    bool Introscan = false;
    bool Program = false;
    bool RepeatM = false;
    bool operator==(const TPlayModes&) const = default;
};

constexpr int IntroScanSeconds = 10;
constexpr int MaxProgramEntries = 99;

class TPlayOrder {
public:
    // The programme (one disc): up to MaxProgramEntries track numbers; a track
    // may come more than once. Add is false when the programme is full.
    const std::vector<uint8_t>& Programme() const { return FProgramme; }
    bool Add(uint8_t Number);
    bool RemoveLast();
    void ClearProgramme();
    // Puts back a programme kept for its disc (its first MaxProgramEntries).
    void SetProgramme(const std::vector<uint8_t>& Entries);

    // Draws a random order of Tracks, each once. First, when it is a track,
    // leads the order (the track heard when Shuffle is switched on).
    void Shuffle(const TTrackList& Tracks, std::mt19937& Random, int First = 0);
    const std::vector<uint8_t>& Shuffled() const { return FShuffled; }
    // The entry playing is Before's again: a programme that plays keeps its
    // place when a shuffled order is drawn beside it.
    void TakePlace(const TPlayOrder& Before)
    {
        FPosition = Before.FPosition;
        FOffOrder = Before.FOffOrder;
    }

    // Whether Modes play an order of their own: a programme with entries, or
    // a shuffled order of these tracks. Otherwise the disc's order plays.
    bool Ordered(const TTrackList& Tracks, const TPlayModes& Modes) const;
    // The track numbers in the order Modes play them.
    std::vector<uint8_t> Sequence(const TTrackList& Tracks, const TPlayModes& Modes) const;

    // The entry of the order playing: its index in Sequence, or -1 for a
    // track chosen outside it.
    int Position() const { return FPosition; }
    // Track Number was chosen (the keypad, a playback's start): the entry at
    // Position when it is that track, else its first entry, else none.
    void Follow(const TTrackList& Tracks, const TPlayModes& Modes, int Number);

    // Where Play starts: the order's first entry, or the music's start.
    TTrackMove First(const TTrackList& Tracks, const TPlayModes& Modes);
    // The track keys from Sector, the place heard. In the disc's order they
    // are the track rules' moves, but Next on the last track goes round
    // under Repeat. In an order of its own Next is its next entry (after the
    // last: the first under Repeat, else the end), Prev the start of the
    // entry playing when more than three seconds of it were heard, else the
    // entry before it (before the first: the last under Repeat, else the
    // first's start). A move to an entry makes it the one playing.
    TTrackMove Next(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector);
    TTrackMove Prev(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector);
    // Where the entry playing ends, so that the next one plays (as Next goes
    // there): the end of its track, or with Introscan IntroScanSeconds after
    // its start. -1 where the disc just plays on (its own order without
    // Introscan). Sector is the place heard.
    int32_t EntryEnd(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector) const;
    // Where the player goes by itself once the entry playing (or the music)
    // has ended: on as Next goes; but under RepeatM the end of this disc's
    // order is no place to go round, it is the turn of the next drive's disc
    // (NextDisc), whatever Repeat says.
    struct TEndMove {
        TTrackMove Move;
        bool NextDisc = false;
        bool operator==(const TEndMove&) const = default;
    };
    TEndMove AfterEntry(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector);
    // Where the reader stops reading for the entry playing at Sector, so that
    // nothing that follows it on the disc is heard before the next entry: the
    // end of the first entry from this one on after which the player goes
    // elsewhere (another track, another disc, or nowhere). The entries that
    // play on from one another's ends are read on through. -1 where the disc's
    // own order plays on to the music's end.
    int32_t ReadEnd(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector) const;

private:
    const TTrack* EntryTrack(const TTrackList& Tracks, const TPlayModes& Modes, int32_t Sector) const;
    TTrackMove StartOf(const TTrackList& Tracks, int Number) const;

    std::vector<uint8_t> FProgramme;
    std::vector<uint8_t> FShuffled;
    int FPosition = 0;
    int FOffOrder = 0; // the track chosen outside the order, while Position is -1
};

// The seed of the shuffled orders: Text, a decimal number (tests set one to
// draw the same orders again), or a random one when Text is null, empty or
// not a number.
uint32_t ShuffleSeed(const char* Text);

// RepeatM: the drive whose disc plays after the music of drive Current (of
// Count drives) has ended: the first after it whose disc has music; after the
// last drive the first with music (Current itself at the latest) under
// Repeat, else none (-1). HasMusic(i) is asked in that order, and no further
// than the drive found, as asking a drive takes time.
int NextDiscDrive(int Count, int Current, bool Repeat, const std::function<bool(int)>& HasMusic);
