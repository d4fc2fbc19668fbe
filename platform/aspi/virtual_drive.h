// Tonvik: a CD-ROM drive made from a disc image (TONVIK_VIRTUAL_DRIVES).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/aspi/aspi_device.h"
#include "platform/aspi/disc_image.h"

// What the drive does with SET CD SPEED.
enum TSetSpeedRule { srObey, srIgnore, srRefuse };

struct TVirtualDriveOptions {
    std::string ImagePath;
    int JitterMin = 0, JitterMax = 0; // bytes, both even; positive means the read starts early
    uint64_t Seed = 0;
    bool HasSeed = false;
    double FailProbability = 0;
    double Speed = 0; // the fastest reading, times real time (75 sectors/s); 0 means unlimited
    std::string Vendor = "TONVIK";
    std::string Product = "Virtual CD-ROM";
    int SpinUpMs = 0;    // not ready for this long after the first command that sees a disc
    std::string LogPath; // one line per command appended here; empty: no log
    std::vector<std::pair<int64_t, int64_t>> BadSectors; // inclusive ranges of drive addresses
    int BadTimeMs = 0;   // how long a read of a bad sector struggles before it fails
    TSetSpeedRule SetSpeed = srObey;
    // The first read that touches one of these ranges answers NOT READY
    // (becoming ready), once for each range.
    std::vector<std::pair<int64_t, int64_t>> NotReadySectors;
    // A UNIT ATTENTION with this ASC and ASCQ: answered once by the first read
    // that touches First..Last, or, with Always, by every media command.
    struct TAttention {
        uint8_t Asc = 0, Ascq = 0;
        bool Always = false;
        int64_t First = 0, Last = 0;
    };
    std::vector<TAttention> Attentions;
    bool RefuseSessionInfo = false; // READ TOC format 1 is refused as an unknown field
    // START STOP UNIT that would move the tray is refused with ILLEGAL
    // REQUEST, MEDIUM REMOVAL PREVENTED (05/53/02), as a drive whose tray is
    // locked answers.
    bool RefuseEject = false;
};

// Parses one entry of TONVIK_VIRTUAL_DRIVES: a path with options after '?'
// joined by '&'. False with a reason in Error for a malformed option.
bool ParseVirtualDriveEntry(const std::string& Entry, TVirtualDriveOptions* Options, std::string* Error);

// Splits the variable's value at ':' into entries, skipping empty ones.
std::vector<std::string> SplitVirtualDriveList(const std::string& Value);

// The text with control characters shown as '?', so that a complaint about an
// entry stays on one line of standard error.
std::string OneLine(std::string Text);

// A drive follows the file named in its entry as a drive follows its tray: the
// disc is in while the file exists. Each media command looks at the file
// first; when it has gone the drive is empty (NOT READY, medium not present),
// and when a file is there again, or another one has taken its place, the
// next media command reports UNIT ATTENTION (medium may have changed) once and
// the drive holds that disc, read afresh.
class TVirtualDrive : public TAspiDevice {
public:
    // Opens the log and the image. A missing image file makes an empty drive;
    // a malformed image or a log that cannot be opened returns null and fills
    // Error.
    static std::unique_ptr<TVirtualDrive> Create(const TVirtualDriveOptions& Options, std::string* Error);
    ~TVirtualDrive() override;

    void Execute(TSrbExecScsiCmd& Srb) override;

    const TVirtualDriveOptions& Options() const { return FOptions; }
    // The disc in the drive as it was at the last media command (or at
    // creation), or null when the drive is empty.
    const TDiscImage* Disc() const { return FDisc.get(); }
    // The current reading speed, times real time; 0 means unlimited.
    double Speed() const { return FSpeed; }
    // Reads refused because they asked for sectors outside the disc's
    // sessions; a player that knows where the disc ends never sends one.
    uint64_t ReadsPastEnd() const { return FReadsPastEnd; }

private:
    // What tells one file from another: a file put in the old one's place, or
    // written anew, is another disc.
    struct TFileStamp {
        dev_t Device = 0;
        ino_t Inode = 0;
        struct timespec Modified = {};
        bool Valid = false;
        static TFileStamp Of(const struct stat& Info) { return {Info.st_dev, Info.st_ino, Info.st_mtim, true}; }
        bool operator==(const TFileStamp& Other) const;
    };

    explicit TVirtualDrive(const TVirtualDriveOptions& Options);
    void Run(TSrbExecScsiCmd& Srb);
    void Log(const TSrbExecScsiCmd& Srb);
    // Looks at the image file and takes a disc out or puts one in.
    void FollowTheFile();
    // Ends a media command that cannot reach the disc now (no disc, a disc
    // just put in, spinning up) with its sense data; true when it may go on.
    bool MediumReady(TSrbExecScsiCmd& Srb);
    void Read(TSrbExecScsiCmd& Srb, int64_t Lba, int64_t Count, bool AudioOnly);
    void ReadSubChannel(TSrbExecScsiCmd& Srb);
    void ReadToc(TSrbExecScsiCmd& Srb);
    void SetCdSpeed(const uint8_t* Cdb);
    void Throttle(int64_t Count);

    TVirtualDriveOptions FOptions;
    std::unique_ptr<TDiscImage> FDisc;
    TFileStamp FDiscStamp;    // the file FDisc was read from
    TFileStamp FRefusedStamp; // a malformed file already named on standard error
    bool FUnitAttention = false;
    bool FTrayOpen = false; // opened by START STOP UNIT: no disc until it is closed
    bool FSpinUpPending = true; // the disc has not been asked for since it went in
    std::chrono::steady_clock::time_point FSpunUpAt{};
    double FSpeed = 0;
    std::mt19937_64 FRandom;
    std::chrono::steady_clock::time_point FThrottledUntil{};
    int FLog = -1;
    uint64_t FReadsPastEnd = 0;
    // Which of the one-time NOT READY ranges and attentions have been answered.
    std::vector<bool> FNotReadyAnswered, FAttentionAnswered;
};
