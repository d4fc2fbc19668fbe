// Tonvik: the table of contents of the selected drive's disc, for the panel.
#pragma once

// The panel shows a disc's tracks and titles before anything plays, so a
// worker of its own reads the table of contents and the CD-Text when asked (the program's start, another
// device chosen, Stop), and moves the drive's tray for the Eject key; while a playback runs, its reader's own reading of
// the table is what the panel learns. Only one thread may send commands at a
// time: a reader holds DriveCommandLock for the whole of its playback, the
// look-up only for each try, and it leaves the drive to a reader that holds it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cd_text.h"
#include "engine/disc_layout.h"
#include "engine/scsi_access.h"

// Held by whoever sends commands to the drives after start-up.
extern std::mutex DriveCommandLock;

// The codes a disc's Q sub-channel carries: its catalogue number (MCN, 13
// digits) and each track's ISRC (Isrc[n - 1] of track n); empty where the
// disc has none or the drive did not say.
struct TDiscCodes {
    std::string Mcn;
    std::vector<std::string> Isrc;
    bool operator==(const TDiscCodes&) const = default;
};

// Reads the codes of the audio tracks of Toc from the drive; what a drive
// refuses stays empty. The caller holds DriveCommandLock.
TDiscCodes ReadDiscCodes(const TCdDevice& Device, const TDiscToc& Toc);

// What is known of the disc in a drive.
struct TKnownDisc {
    bool Known = false; // false: no disc, or the drive did not say
    TCdDevice Device{0, 0, 0};
    TDiscToc Toc;
    TCdText Text; // the disc's titles and performers; empty when it has none
    TDiscCodes Codes;
    uint64_t Generation = 0; // counts what was made known, from 1
};

// Main thread. Asks the worker to read the selected device's table of
// contents; returns at once. A request made while it works is served after.
void LookUpDisc();

// Any thread. Makes what Device's disc holds known (Toc null: no disc or none
// that can be read), then runs the handler on the main thread. Text null: the
// disc's texts were not read, so those known of the same table on the same
// device stay, and another disc has none; so with Codes.
void MakeDiscKnown(const TCdDevice& Device, const TDiscToc* Toc, const TCdText* Text = nullptr,
                   const TDiscCodes* Codes = nullptr);

// Any thread. The latest disc made known.
TKnownDisc KnownDisc();

// Main thread. Runs after each disc made known, on the main thread; null for
// none. Whoever installs one removes it before it goes.
void SetDiscKnownHandler(std::function<void()> Handler);

// Main thread. Asks the worker to open (Load false) or close (Load true) the
// selected drive's tray, once the drive is free of any reader; returns at once.
// Then the tray handler runs on the main thread with whether the drive did it.
// An opened tray makes no disc known; a closed one has its disc looked up.
void MoveDriveTray(bool Load);

// Main thread, as SetDiscKnownHandler.
void SetTrayHandler(std::function<void(bool Load, bool Done)> Handler);

// Repeat M: the drive whose disc plays after the music of Drives[Current]
// has ended (NextDiscDrive), with the table and titles read from its disc.
struct TNextDisc {
    int Drive = -1; // an index into the drives asked about; -1: none has music
    TDiscToc Toc;
    TCdText Text;
    TDiscCodes Codes;
};

// Main thread. Asks the worker to find the next drive with music after
// Drives[Current] (round to Current itself under Repeat); returns at once,
// with the ticket of this search (never 0). A drive that answers slowly or
// not at all keeps only the worker waiting. Once the drives have answered,
// the next-disc handler runs on the main thread with the ticket and the find,
// unless the search was dropped meanwhile. Each search drops the one before.
uint64_t FindNextDiscDrive(const std::vector<TCdDevice>& Drives, int Current, bool Repeat);

// Main thread. Drops the search in progress: it asks no further drive, and
// what it found is never handed over.
void DropNextDiscDrive();

// Main thread, as SetDiscKnownHandler.
void SetNextDiscHandler(std::function<void(uint64_t Ticket, const TNextDisc& Found)> Handler);

// Main thread. Runs Task on the worker once what it was asked before is
// done, so that a command a drive may keep waiting never holds up the
// window; Task hands what it found to the main thread itself
// (PostToMainThread). Tasks not yet run at the end are dropped.
void RunOnLookUpWorker(std::function<void()> Task);
// Main thread, at program end, before the SCSI layer goes. Ends the worker,
// waiting at most TimeoutMs for a command in progress. False when it is stuck
// in one (it is then let go).
bool EndDiscLookUp(int TimeoutMs);
