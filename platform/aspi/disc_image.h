// Tonvik: a disc image of raw 2352-byte CD-DA sectors, read from its files on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t RawSectorSize = 2352;

// One or more files that together hold the disc's sectors in order: a CUE sheet
// with BINARY files (named relative to the sheet's folder), or a bare .bin/.raw.
// Nothing is read at opening but the sheet; sectors are read with pread.
class TDiscImage {
public:
    TDiscImage() = default;
    ~TDiscImage();
    TDiscImage(const TDiscImage&) = delete;
    TDiscImage& operator=(const TDiscImage&) = delete;

    // Opens the image; false with a reason in Error (the caller names the image).
    bool Open(const std::string& Path, std::string* Error);

    int64_t SectorCount() const { return FSize / RawSectorSize; }
    int64_t Size() const { return FSize; }
    // The first sector of every track, in order: from each track's INDEX 01 in
    // a CUE sheet (its file's start when it has none); one track at 0 for a
    // bare image.
    const std::vector<int64_t>& TrackStarts() const { return FTrackStarts; }

    // Copies Length bytes from the image's byte Offset into Out. Bytes before
    // the image's start or past its end read as zero (silence). False when a
    // file could not be read.
    bool ReadBytes(int64_t Offset, int64_t Length, uint8_t* Out) const;

private:
    struct TPart {
        int Handle = -1;
        int64_t First = 0; // offset of the file's first byte in the image
        int64_t Size = 0;
    };
    bool AddFile(const std::string& Path, std::string* Error);
    bool ParseCue(const std::string& Path, std::string* Error);

    std::vector<TPart> FParts;
    int64_t FSize = 0;
    std::vector<int64_t> FTrackStarts;
};
