// Tonvik: a CD-ROM drive made from a disc image (TONVIK_VIRTUAL_DRIVES).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/aspi/aspi_device.h"
#include "platform/aspi/disc_image.h"

struct TVirtualDriveOptions {
    std::string ImagePath;
    int JitterMin = 0, JitterMax = 0; // bytes, both even; positive means the read starts early
    uint64_t Seed = 0;
    bool HasSeed = false;
    double FailProbability = 0;
    double Speed = 0; // times real time (75 sectors/s); 0 means unlimited
    std::string Vendor = "TONVIK";
    std::string Product = "Virtual CD-ROM";
};

// Parses one entry of TONVIK_VIRTUAL_DRIVES: a path with options after '?'
// joined by '&'. False with a reason in Error for a malformed option.
bool ParseVirtualDriveEntry(const std::string& Entry, TVirtualDriveOptions* Options, std::string* Error);

// Splits the variable's value at ':' into entries, skipping empty ones.
std::vector<std::string> SplitVirtualDriveList(const std::string& Value);

class TVirtualDrive : public TAspiDevice {
public:
    // Opens the image; on failure returns null and fills Error.
    static std::unique_ptr<TVirtualDrive> Create(const TVirtualDriveOptions& Options, std::string* Error);

    void Execute(TSrbExecScsiCmd& Srb) override;

    const TVirtualDriveOptions& Options() const { return FOptions; }
    int64_t SectorCount() const { return FImage.SectorCount(); }
    // Reads refused because they asked for sectors past the disc's end; a
    // player that knows where the disc ends never sends one.
    uint64_t ReadsPastEnd() const { return FReadsPastEnd; }

private:
    explicit TVirtualDrive(const TVirtualDriveOptions& Options);
    void Read(TSrbExecScsiCmd& Srb, int64_t Lba, int64_t Count);
    void ReadToc(TSrbExecScsiCmd& Srb);
    void Throttle(int64_t Count);

    TVirtualDriveOptions FOptions;
    TDiscImage FImage;
    std::mt19937_64 FRandom;
    std::chrono::steady_clock::time_point FReadyAt{};
    uint64_t FReadsPastEnd = 0;
};
