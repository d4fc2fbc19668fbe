// Tonvik: a disc image of raw 2352-byte sectors, read from its files on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/aspi/aspi.h"
#include "platform/aspi/disc_text.h"

constexpr int64_t RawSectorSize = 2352;

// One track where the drive sees it: every sector number is a drive address.
struct TDiscTrack {
    int Number = 0;
    int Session = 1;
    uint8_t Control = 0;
    int64_t First = 0; // its INDEX 00 when the image holds its pregap, else its INDEX 01
    int64_t Start = 0; // its INDEX 01, where the table of contents puts it
    int64_t End = 0;   // one past its last sector
    std::string Isrc; // from the sheet's ISRC line; empty without one
    bool Data() const { return (Control & TocDataTrack) != 0; }
};

// One session: the drive addresses [First, End) hold the image's sectors from
// First - Shift on.
struct TDiscSession {
    int Number = 1;
    int64_t First = 0, End = 0;
    int64_t Shift = 0;
};

// One or more files that together hold the disc's sectors in order: a CUE sheet
// with BINARY files (named relative to the sheet's folder), or a bare .bin/.raw
// (one audio track). Nothing is read at opening but the sheet; sectors are read
// with pread. The sessions of a sheet (REM SESSION nn) lie apart on the disc as
// on a drive, with the sectors between them in no session.
class TDiscImage {
public:
    TDiscImage() = default;
    ~TDiscImage();
    TDiscImage(const TDiscImage&) = delete;
    TDiscImage& operator=(const TDiscImage&) = delete;

    // Opens the image; false with a reason in Error (the caller names the image).
    bool Open(const std::string& Path, std::string* Error);
    // Whether Path names a kind of image Open reads (by its ending); false with
    // the reason in Error.
    static bool IsImageName(const std::string& Path, std::string* Error);

    // The sectors the image's files hold.
    int64_t SectorCount() const { return FSize / RawSectorSize; }
    int64_t Size() const { return FSize; }
    const std::vector<TDiscTrack>& Tracks() const { return FTracks; }
    const std::vector<TDiscSession>& Sessions() const { return FSessions; }
    // The sheet's TITLE and PERFORMER, in UTF-8: [0] those before the first
    // TRACK (the disc's), [n] those of track n. Empty for a bare image.
    const std::vector<TDiscText>& Texts() const { return FTexts; }
    // The sheet's CATALOG: the disc's 13-digit catalogue number (MCN); empty
    // without one.
    const std::string& Catalog() const { return FCatalog; }
    // The drive address of the last session's lead-out: one past the last sector.
    int64_t LeadOut() const { return FSessions.empty() ? 0 : FSessions.back().End; }

    // Whether the Count sectors from drive address Lba all lie in a session
    // (none before the disc, between sessions or past its end).
    bool Holds(int64_t Lba, int64_t Count) const;
    // Whether any of those sectors belongs to a data track, pregap included.
    bool TouchesData(int64_t Lba, int64_t Count) const;

    // Copies Length bytes from the drive's byte Offset (the drive address times
    // 2352) into Out. Bytes outside every session read as zero (silence).
    // False when a file could not be read.
    bool ReadBytes(int64_t Offset, int64_t Length, uint8_t* Out) const;

private:
    struct TPart {
        int Handle = -1;
        int64_t First = 0; // offset of the file's first byte in the image
        int64_t Size = 0;
    };
    bool AddFile(const std::string& Path, std::string* Error);
    bool ParseCue(const std::string& Path, std::string* Error);
    bool LayOut(std::string* Error);
    bool ReadImageBytes(int64_t Offset, int64_t Length, uint8_t* Out) const;

    std::vector<TPart> FParts;
    int64_t FSize = 0;
    // Image sector numbers until LayOut turns them into drive addresses.
    std::vector<TDiscTrack> FTracks;
    std::vector<TDiscSession> FSessions;
    std::vector<TDiscText> FTexts;
    std::string FCatalog;
};
