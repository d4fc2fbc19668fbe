// Tonvik: a CD-ROM drive made from a disc image (TONVIK_VIRTUAL_DRIVES).
#include "platform/aspi/virtual_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bool ParseInteger(const std::string& Text, long long* Value)
{
    if (Text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    *Value = std::strtoll(Text.c_str(), &end, 10);
    return errno == 0 && *end == 0;
}

// A decimal number with a point, whatever the locale: the program's window
// sets the user's locale, in which strtod may expect a comma.
bool ParseNumber(const std::string& Text, double* Value)
{
    if (Text.empty())
        return false;
    const char* end = Text.data() + Text.size();
    auto [stop, error] = std::from_chars(Text.data(), end, *Value, std::chars_format::general);
    return error == std::errc() && stop == end && std::isfinite(*Value);
}

// MIN..MAX with MIN <= MAX.
bool ParseRange(const std::string& Text, long long* Low, long long* High)
{
    const size_t dots = Text.find("..");
    return dots != std::string::npos && ParseInteger(Text.substr(0, dots), Low) &&
           ParseInteger(Text.substr(dots + 2), High) && *Low <= *High;
}

// A time in whole milliseconds, up to ten minutes.
bool ParseMilliseconds(const std::string& Text, int* Value)
{
    long long ms;
    if (!ParseInteger(Text, &ms) || ms < 0 || ms > 600000)
        return false;
    *Value = static_cast<int>(ms);
    return true;
}

// The nearest even number not below / not above Value.
long long EvenUp(long long Value) { return Value % 2 == 0 ? Value : Value + 1; }
long long EvenDown(long long Value) { return Value % 2 == 0 ? Value : Value - 1; }

uint32_t BigEndian(const uint8_t* Bytes, int Width)
{
    uint32_t value = 0;
    for (int i = 0; i < Width; ++i)
        value = (value << 8) | Bytes[i];
    return value;
}

// The operation codes of the commands that need the disc. SET CD SPEED is
// one of them unless the drive refuses it as unknown.
bool IsMediaCommand(uint8_t Operation)
{
    switch (Operation) {
    case 0x00: // TEST UNIT READY
    case 0x25: // READ CAPACITY
    case 0x42: // READ SUB-CHANNEL
    case 0x43: // READ TOC/PMA/ATIP
    case 0xBE: // READ CD
    case 0xD4: // the vendor CD-DA read
    case 0x3E: // READ LONG
    case 0xBB: // SET CD SPEED
        return true;
    default:
        return false;
    }
}

// The address and length a read of sectors names, as it names them: READ
// LONG gives its length in bytes, the others in sectors. False for any other
// command.
bool ReadFields(const uint8_t* Cdb, int64_t* Lba, int64_t* Count)
{
    *Lba = static_cast<int32_t>(BigEndian(Cdb + 2, 4));
    switch (Cdb[0]) {
    case 0xBE:
        *Count = BigEndian(Cdb + 6, 3);
        return true;
    case 0xD4:
        *Count = BigEndian(Cdb + 6, 4);
        return true;
    case 0x3E:
        *Count = BigEndian(Cdb + 7, 2);
        return true;
    default:
        return false;
    }
}

// A table-of-contents address: a block number or, with the MSF bit, minute,
// second and frame counted from the disc's first 150 frames of lead-in.
void PutAddress(uint8_t* Out, int64_t Lba, bool Msf)
{
    if (Msf) {
        const int64_t frames = Lba + 150;
        Out[0] = 0;
        Out[1] = static_cast<uint8_t>(frames / (60 * 75));
        Out[2] = static_cast<uint8_t>(frames / 75 % 60);
        Out[3] = static_cast<uint8_t>(frames % 75);
    } else {
        for (int i = 0; i < 4; ++i)
            Out[i] = static_cast<uint8_t>(static_cast<uint32_t>(Lba) >> (24 - 8 * i));
    }
}

// Copies a reply cut to the allocation length and the buffer, as a drive does.
void Reply(TSrbExecScsiCmd& Srb, const uint8_t* Data, size_t Size, size_t Allocation)
{
    const size_t length = std::min<size_t>({Size, Allocation, Srb.BufLen});
    if (length > 0 && Srb.BufPointer == nullptr) {
        Srb.Status = SS_INVALID_SRB;
        return;
    }
    if (length > 0)
        std::memcpy(Srb.BufPointer, Data, length);
    Srb.Status = SS_COMP;
}

} // namespace

std::string OneLine(std::string Text)
{
    for (char& c : Text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return Text;
}

std::vector<std::string> SplitVirtualDriveList(const std::string& Value)
{
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= Value.size()) {
        size_t colon = Value.find(':', start);
        if (colon == std::string::npos)
            colon = Value.size();
        if (colon > start)
            entries.push_back(Value.substr(start, colon - start));
        start = colon + 1;
    }
    return entries;
}

// Sector ranges A..B with 0 <= A <= B, joined by ','.
bool ParseSectorRanges(const std::string& Value, std::vector<std::pair<int64_t, int64_t>>* Ranges)
{
    Ranges->clear();
    for (size_t from = 0; from <= Value.size();) {
        size_t comma = Value.find(',', from);
        if (comma == std::string::npos)
            comma = Value.size();
        long long first, last;
        if (!ParseRange(Value.substr(from, comma - from), &first, &last) || first < 0)
            return false;
        Ranges->emplace_back(first, last);
        from = comma + 1;
    }
    return true;
}

// AA/QQ in hex, then optionally @A..B.
bool ParseAttention(const std::string& Value, TVirtualDriveOptions::TAttention* Attention)
{
    unsigned asc = 0, ascq = 0;
    int used = 0;
    if (std::sscanf(Value.c_str(), "%2x/%2x%n", &asc, &ascq, &used) != 2 || used != 5)
        return false;
    Attention->Asc = static_cast<uint8_t>(asc);
    Attention->Ascq = static_cast<uint8_t>(ascq);
    if (used == static_cast<int>(Value.size())) {
        Attention->Always = true;
        return true;
    }
    long long first, last;
    if (Value[5] != '@' || !ParseRange(Value.substr(6), &first, &last) || first < 0)
        return false;
    Attention->First = first;
    Attention->Last = last;
    return true;
}

bool ParseVirtualDriveEntry(const std::string& Entry, TVirtualDriveOptions* Options, std::string* Error)
{
    *Options = TVirtualDriveOptions();
    size_t question = Entry.find('?');
    Options->ImagePath = Entry.substr(0, question);
    if (question == std::string::npos)
        return true;

    std::string rest = Entry.substr(question + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t amp = rest.find('&', start);
        if (amp == std::string::npos)
            amp = rest.size();
        std::string option = rest.substr(start, amp - start);
        start = amp + 1;
        if (option.empty())
            continue;
        size_t equals = option.find('=');
        std::string key = option.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
        if (equals == std::string::npos) {
            *Error = "option '" + option + "' has no value";
            return false;
        }
        if (key == "jitter") {
            long long low, high;
            if (!ParseRange(value, &low, &high)) {
                *Error = "jitter must be MIN..MAX in bytes with MIN <= MAX, not '" + value + "'";
                return false;
            }
            low = EvenUp(low);
            high = EvenDown(high);
            if (low > high || std::llabs(low) > 1000000 || std::llabs(high) > 1000000) {
                *Error = "jitter '" + value + "' holds no even byte count up to 1000000";
                return false;
            }
            Options->JitterMin = static_cast<int>(low);
            Options->JitterMax = static_cast<int>(high);
        } else if (key == "seed") {
            char* end = nullptr;
            errno = 0;
            unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || value[0] == '-' || *end != 0 || errno != 0) {
                *Error = "seed must be a whole number, not '" + value + "'";
                return false;
            }
            Options->Seed = seed;
            Options->HasSeed = true;
        } else if (key == "fail") {
            double p;
            if (!ParseNumber(value, &p) || p < 0 || p > 1) {
                *Error = "fail must be a probability from 0 to 1, not '" + value + "'";
                return false;
            }
            Options->FailProbability = p;
        } else if (key == "speed") {
            double x;
            // Below 0.01 one read would take minutes, and the wait of a tiny
            // speed would not fit the clock's range.
            if (!ParseNumber(value, &x) || x < 0.01) {
                *Error = "speed must be a number from 0.01 up, not '" + value + "'";
                return false;
            }
            Options->Speed = x;
        } else if (key == "vendor") {
            Options->Vendor = value;
        } else if (key == "product") {
            Options->Product = value;
        } else if (key == "spinup" || key == "badtime") {
            if (!ParseMilliseconds(value, key == "spinup" ? &Options->SpinUpMs : &Options->BadTimeMs)) {
                *Error = key + " must be milliseconds from 0 to 600000, not '" + value + "'";
                return false;
            }
        } else if (key == "log") {
            if (value.empty()) {
                *Error = "log needs a file name";
                return false;
            }
            Options->LogPath = value;
        } else if (key == "bad" || key == "notready") {
            if (!ParseSectorRanges(value, key == "bad" ? &Options->BadSectors : &Options->NotReadySectors)) {
                *Error = key + " must be sector ranges A..B with 0 <= A <= B, joined by ',', not '" + value + "'";
                return false;
            }
        } else if (key == "attention") {
            TVirtualDriveOptions::TAttention attention;
            if (!ParseAttention(value, &attention)) {
                *Error = "attention must be ASC/ASCQ in hex, perhaps with @A..B, not '" + value + "'";
                return false;
            }
            Options->Attentions.push_back(attention);
        } else if (key == "eject") {
            if (value != "refuse" && value != "obey") {
                *Error = "eject must be obey or refuse, not '" + value + "'";
                return false;
            }
            Options->RefuseEject = value == "refuse";
        } else if (key == "sessioninfo") {
            if (value != "refuse" && value != "answer") {
                *Error = "sessioninfo must be answer or refuse, not '" + value + "'";
                return false;
            }
            Options->RefuseSessionInfo = value == "refuse";
        } else if (key == "setspeed") {
            if (value == "obey")
                Options->SetSpeed = srObey;
            else if (value == "ignore")
                Options->SetSpeed = srIgnore;
            else if (value == "refuse")
                Options->SetSpeed = srRefuse;
            else {
                *Error = "setspeed must be obey, ignore or refuse, not '" + value + "'";
                return false;
            }
        } else {
            *Error = "unknown option '" + key + "'";
            return false;
        }
    }
    return true;
}

bool TVirtualDrive::TFileStamp::operator==(const TFileStamp& Other) const
{
    return Valid == Other.Valid && Device == Other.Device && Inode == Other.Inode &&
           Modified.tv_sec == Other.Modified.tv_sec && Modified.tv_nsec == Other.Modified.tv_nsec;
}

TVirtualDrive::TVirtualDrive(const TVirtualDriveOptions& Options) : FOptions(Options), FSpeed(Options.Speed)
{
    FRandom.seed(Options.HasSeed ? Options.Seed : std::random_device{}());
}

TVirtualDrive::~TVirtualDrive()
{
    if (FLog >= 0)
        close(FLog);
}

std::unique_ptr<TVirtualDrive> TVirtualDrive::Create(const TVirtualDriveOptions& Options, std::string* Error)
{
    std::unique_ptr<TVirtualDrive> drive(new TVirtualDrive(Options));
    if (!Options.LogPath.empty()) {
        drive->FLog = open(Options.LogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (drive->FLog < 0) {
            *Error = "cannot open the log " + Options.LogPath + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    // A file that is not there is a drive without a disc, which takes one
    // when the file appears; a drive named without a file stays empty.
    const std::string& path = Options.ImagePath;
    struct stat info;
    if (path.empty())
        return drive;
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            *Error = "cannot open " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        return TDiscImage::IsImageName(path, Error) ? std::move(drive) : nullptr;
    }
    drive->FDisc = std::make_unique<TDiscImage>();
    if (!drive->FDisc->Open(path, Error))
        return nullptr;
    drive->FDiscStamp = TFileStamp::Of(info);
    return drive;
}

void TVirtualDrive::Execute(TSrbExecScsiCmd& Srb)
{
    Run(Srb);
    Log(Srb);
}

void TVirtualDrive::Run(TSrbExecScsiCmd& Srb)
{
    const uint8_t* cdb = Srb.Cdb;
    Srb.HaStat = 0;
    Srb.TargetStat = 0;
    if (cdb[0] == 0x12) { // INQUIRY: answered with or without a disc
        uint8_t reply[36];
        MakeInquiryReply(reply, FOptions.Vendor, FOptions.Product, "1.0");
        Reply(Srb, reply, sizeof(reply), cdb[4]);
        return;
    }
    if (cdb[0] == 0x1E) { // PREVENT ALLOW MEDIUM REMOVAL: nothing locks this tray
        Srb.Status = SS_COMP;
        return;
    }
    if (cdb[0] == 0x1B) { // START STOP UNIT: with LoEj the tray opens, or closes with Start
        if ((cdb[4] & 0x02) && FOptions.RefuseEject) {
            FailWithSense(Srb, SenseIllegalRequest, AscMediumRemovalPrevented, AscqMediumRemovalPrevented);
            return;
        }
        if (cdb[4] & 0x02) {
            const bool load = (cdb[4] & 0x01) != 0;
            // A disc that goes back in is news to the next command.
            if (load && FTrayOpen)
                FUnitAttention = true;
            FTrayOpen = !load;
        }
        Srb.Status = SS_COMP;
        return;
    }
    if (!IsMediaCommand(cdb[0]) || (cdb[0] == 0xBB && FOptions.SetSpeed == srRefuse)) {
        FailWithSense(Srb, SenseIllegalRequest, AscInvalidOpcode);
        return;
    }
    if (!MediumReady(Srb))
        return;
    int64_t lba, count;
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        Srb.Status = SS_COMP;
        return;
    case 0x25: { // READ CAPACITY: the last block's address and a 2048-byte block
        if (Srb.BufLen < 8 || Srb.BufPointer == nullptr) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        uint32_t last = static_cast<uint32_t>(FDisc->LeadOut() - 1);
        uint8_t reply[8] = {uint8_t(last >> 24), uint8_t(last >> 16), uint8_t(last >> 8), uint8_t(last),
                            0, 0, 0x08, 0x00};
        std::memcpy(Srb.BufPointer, reply, sizeof(reply));
        Srb.Status = SS_COMP;
        return;
    }
    case 0x42: // READ SUB-CHANNEL
        ReadSubChannel(Srb);
        return;
    case 0x43: // READ TOC/PMA/ATIP
        ReadToc(Srb);
        return;
    case 0xBB:
        SetCdSpeed(cdb);
        Srb.Status = SS_COMP;
        return;
    case 0xBE: { // READ CD: only CD-DA (or any type) and no sub-channel data
        uint8_t type = (cdb[1] >> 2) & 0x07;
        if ((type != 0 && type != 1) || cdb[10] != 0) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        ReadFields(cdb, &lba, &count);
        Read(Srb, lba, count, type == 1);
        return;
    }
    case 0x3E: // READ LONG: the length is in bytes and must be whole sectors
        ReadFields(cdb, &lba, &count);
        if (count % RawSectorSize != 0) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        Read(Srb, lba, count / RawSectorSize, false);
        return;
    default: // 0xD4, the vendor CD-DA read, which reads whatever the sectors hold
        ReadFields(cdb, &lba, &count);
        Read(Srb, lba, count, false);
        return;
    }
}

void TVirtualDrive::Log(const TSrbExecScsiCmd& Srb)
{
    // A block the library refused never reached the drive.
    if (FLog < 0 || Srb.Status == SS_INVALID_SRB)
        return;
    const uint8_t* cdb = Srb.Cdb;
    char line[128];
    int length = std::snprintf(line, sizeof(line), "%02x", cdb[0]);
    int64_t lba, count;
    if (ReadFields(cdb, &lba, &count))
        length += std::snprintf(line + length, sizeof(line) - length, " lba=%lld count=%lld",
                                static_cast<long long>(lba), static_cast<long long>(count));
    else if (cdb[0] == 0xBB)
        length += std::snprintf(line + length, sizeof(line) - length, " speed=%u", BigEndian(cdb + 2, 2));
    else if (cdb[0] == 0x43)
        length += std::snprintf(line + length, sizeof(line) - length, " format=%u", cdb[2] & 0x0Fu);
    else if (cdb[0] == 0x42)
        length += std::snprintf(line + length, sizeof(line) - length, " format=%u", cdb[3]);
    if (Srb.Status == SS_COMP)
        length += std::snprintf(line + length, sizeof(line) - length, " ok\n");
    else
        length += std::snprintf(line + length, sizeof(line) - length, " sense=%X/%02X/%02X\n",
                                Srb.SenseArea[2] & 0x0Fu, Srb.SenseArea[12], Srb.SenseArea[13]);
    // One write to a file opened for appending: the line lands whole, at
    // once, even between the lines of other drives logging to the same file.
    for (int at = 0; at < length;) {
        const ssize_t written = write(FLog, line + at, static_cast<size_t>(length - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += static_cast<int>(written);
    }
}

void TVirtualDrive::FollowTheFile()
{
    const std::string& path = FOptions.ImagePath;
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        // The tray is open: whatever file comes next is a new disc.
        FDisc.reset();
        FDiscStamp = TFileStamp();
        FRefusedStamp = TFileStamp();
        return;
    }
    const TFileStamp stamp = TFileStamp::Of(info);
    if ((FDisc && stamp == FDiscStamp) || (!FDisc && stamp == FRefusedStamp))
        return;
    // Another disc, read afresh; a malformed one leaves the drive empty.
    FDisc.reset();
    FDiscStamp = TFileStamp();
    auto disc = std::make_unique<TDiscImage>();
    std::string error;
    if (!disc->Open(path, &error)) {
        FRefusedStamp = stamp;
        std::fprintf(stderr, "tonvik: virtual drive \"%s\" has no disc: %s\n", OneLine(path).c_str(),
                     OneLine(error).c_str());
        return;
    }
    FDisc = std::move(disc);
    FDiscStamp = stamp;
    FUnitAttention = true;
}

bool TVirtualDrive::MediumReady(TSrbExecScsiCmd& Srb)
{
    FollowTheFile();
    if (!FDisc || FTrayOpen) {
        FailWithSense(Srb, SenseNotReady, AscMediumNotPresent);
        return false;
    }
    // The disc spins up from the first command that sees it: the one told
    // that the medium may have changed, or the drive's first.
    const auto now = std::chrono::steady_clock::now();
    if (FUnitAttention || FSpinUpPending) {
        FSpunUpAt = now + std::chrono::milliseconds(FOptions.SpinUpMs);
        FSpinUpPending = false;
    }
    if (FUnitAttention) {
        FUnitAttention = false;
        FailWithSense(Srb, SenseUnitAttention, AscMediumMayHaveChanged);
        return false;
    }
    for (const auto& attention : FOptions.Attentions)
        if (attention.Always) {
            FailWithSense(Srb, SenseUnitAttention, attention.Asc, attention.Ascq);
            return false;
        }
    if (now < FSpunUpAt) {
        FailWithSense(Srb, SenseNotReady, AscNotReady, AscqBecomingReady);
        return false;
    }
    return true;
}

void TVirtualDrive::Read(TSrbExecScsiCmd& Srb, int64_t Lba, int64_t Count, bool AudioOnly)
{
    if (!FDisc->Holds(Lba, Count)) {
        ++FReadsPastEnd;
        FailWithSense(Srb, SenseIllegalRequest, AscLbaOutOfRange);
        return;
    }
    int64_t length = Count * RawSectorSize;
    if (length > Srb.BufLen || (length > 0 && Srb.BufPointer == nullptr)) {
        // The program's buffer is smaller than the transfer: refuse rather than overrun it.
        FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
        return;
    }
    // A read that asks for CD-DA refuses the sectors of a data track.
    if (AudioOnly && FDisc->TouchesData(Lba, Count)) {
        FailWithSense(Srb, SenseIllegalRequest, AscIllegalModeForTrack);
        return;
    }
    // A drive that is reset, or briefly not ready, in the middle of reading.
    FNotReadyAnswered.resize(FOptions.NotReadySectors.size());
    for (size_t i = 0; i < FOptions.NotReadySectors.size(); ++i)
        if (!FNotReadyAnswered[i] && Lba <= FOptions.NotReadySectors[i].second &&
            Lba + Count > FOptions.NotReadySectors[i].first) {
            FNotReadyAnswered[i] = true;
            FailWithSense(Srb, SenseNotReady, AscNotReady, AscqBecomingReady);
            return;
        }
    FAttentionAnswered.resize(FOptions.Attentions.size());
    for (size_t i = 0; i < FOptions.Attentions.size(); ++i) {
        const auto& attention = FOptions.Attentions[i];
        if (!attention.Always && !FAttentionAnswered[i] && Lba <= attention.Last && Lba + Count > attention.First) {
            FAttentionAnswered[i] = true;
            FailWithSense(Srb, SenseUnitAttention, attention.Asc, attention.Ascq);
            return;
        }
    }
    for (const auto& [first, last] : FOptions.BadSectors)
        if (Lba <= last && Lba + Count > first) {
            // The drive struggles with the scratch before it gives up.
            std::this_thread::sleep_for(std::chrono::milliseconds(FOptions.BadTimeMs));
            FailWithSense(Srb, SenseMediumError, AscUnrecoveredReadError);
            return;
        }
    Throttle(Count);

    // Draw the random choices in a fixed order, so a seed repeats a run.
    int jitter = FOptions.JitterMin;
    if (FOptions.JitterMax > FOptions.JitterMin)
        jitter += 2 * static_cast<int>(std::uniform_int_distribution<int>(
                          0, (FOptions.JitterMax - FOptions.JitterMin) / 2)(FRandom));
    bool fail = FOptions.FailProbability > 0 &&
                std::uniform_real_distribution<double>(0.0, 1.0)(FRandom) < FOptions.FailProbability;
    if (fail) {
        FailWithSense(Srb, SenseMediumError, AscUnrecoveredReadError);
        return;
    }
    // A positive jitter means the drive started early: the bytes come from
    // before the requested sector. Bytes outside the disc read as silence.
    if (!FDisc->ReadBytes(Lba * RawSectorSize - jitter, length, Srb.BufPointer)) {
        FailWithSense(Srb, SenseMediumError, AscUnrecoveredReadError);
        return;
    }
    Srb.Status = SS_COMP;
}

void TVirtualDrive::ReadToc(TSrbExecScsiCmd& Srb)
{
    // The table of contents (format 0): one descriptor per track from the
    // starting track on, then the last session's lead-out (track AAh). The
    // session information (format 1): the first and last session, and the
    // first track of the last session. The CD-Text (format 5): its packs.
    const uint8_t* cdb = Srb.Cdb;
    const bool msf = (cdb[1] & 0x02) != 0;
    const uint8_t format = cdb[2] & 0x0F;
    const uint8_t startTrack = cdb[6];
    const size_t allocation = (size_t(cdb[7]) << 8) | cdb[8];
    const std::vector<TDiscTrack>& tracks = FDisc->Tracks();
    const int lastTrack = static_cast<int>(tracks.size());
    if (format == 5) {
        // The CD-Text, made from the sheet's TITLE and PERFORMER lines. A disc
        // without them has none, which the drive says as many real ones do:
        // ILLEGAL REQUEST, invalid field in the command.
        std::vector<uint8_t> text = MakeCdTextPacks(FDisc->Texts(), lastTrack);
        if (text.empty()) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        const size_t dataLength = text.size() + 2;
        text.insert(text.begin(), {uint8_t(dataLength >> 8), uint8_t(dataLength), 0, 0});
        Reply(Srb, text.data(), text.size(), allocation);
        return;
    }
    if (format > 1 || (format == 0 && startTrack > lastTrack && startTrack != 0xAA) ||
        (format == 1 && FOptions.RefuseSessionInfo)) {
        FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
        return;
    }
    std::vector<uint8_t> reply(4);
    // ADR 1 (the position) and the track's control bits.
    auto add = [&reply, msf](uint8_t Control, uint8_t Track, int64_t Lba) {
        reply.insert(reply.end(), {0, uint8_t(0x10 | Control), Track, 0, 0, 0, 0, 0});
        PutAddress(&reply[reply.size() - 4], Lba, msf);
    };
    if (format == 0) {
        reply[2] = 1;
        reply[3] = static_cast<uint8_t>(lastTrack);
        for (int track = std::max<int>(startTrack, 1); track <= lastTrack && startTrack != 0xAA; ++track) {
            const TDiscTrack& t = tracks[static_cast<size_t>(track - 1)];
            add(t.Control, static_cast<uint8_t>(t.Number), t.Start);
        }
        add(tracks.back().Control & TocDataTrack, 0xAA, FDisc->LeadOut());
    } else {
        const int lastSession = FDisc->Sessions().back().Number;
        reply[2] = 1;
        reply[3] = static_cast<uint8_t>(lastSession);
        for (const TDiscTrack& t : tracks)
            if (t.Session == lastSession) {
                add(t.Control, static_cast<uint8_t>(t.Number), t.Start);
                break;
            }
    }
    const size_t dataLength = reply.size() - 2;
    reply[0] = static_cast<uint8_t>(dataLength >> 8);
    reply[1] = static_cast<uint8_t>(dataLength);
    Reply(Srb, reply.data(), reply.size(), allocation);
}

void TVirtualDrive::ReadSubChannel(TSrbExecScsiCmd& Srb)
{
    // The catalogue number (format 2) and a track's ISRC (format 3) from the
    // sheet's CATALOG and ISRC lines; without them the reply says "not
    // valid", as a drive does for a disc whose sub-channel carries none. The
    // current position (format 1) and any other format are not offered.
    const uint8_t* cdb = Srb.Cdb;
    const uint8_t format = cdb[3];
    const uint8_t track = cdb[6];
    const size_t allocation = (size_t(cdb[7]) << 8) | cdb[8];
    const std::vector<TDiscTrack>& tracks = FDisc->Tracks();
    if ((format != 2 && format != 3) || (format == 3 && (track < 1 || track > tracks.size()))) {
        FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
        return;
    }
    // Without the SubQ bit only the header comes back.
    if ((cdb[2] & 0x40) == 0) {
        const uint8_t header[4] = {0, 0x15, 0, 0}; // no audio status to report
        Reply(Srb, header, sizeof(header), allocation);
        return;
    }
    uint8_t reply[24] = {0, 0x15, 0, 20, format};
    const std::string code = format == 2 ? FDisc->Catalog() : tracks[track - 1].Isrc;
    if (format == 3) {
        reply[5] = uint8_t(0x10 | tracks[track - 1].Control);
        reply[6] = track;
    }
    if (!code.empty()) {
        reply[8] = 0x80;
        std::memcpy(reply + 9, code.data(), code.size());
    }
    Reply(Srb, reply, sizeof(reply), allocation);
}

void TVirtualDrive::SetCdSpeed(const uint8_t* Cdb)
{
    if (FOptions.SetSpeed == srIgnore)
        return;
    // The read speed in kB/s (1x is 176.4 kB/s); 0xFFFF asks for the fastest.
    // A drive reads no slower than 1x and no faster than its maximum.
    const unsigned rate = BigEndian(Cdb + 2, 2);
    const double asked = std::max(rate / 176.4, 1.0);
    const double maximum = FOptions.Speed;
    FSpeed = rate == 0xFFFF || (maximum > 0 && asked >= maximum) ? maximum : asked;
}

void TVirtualDrive::Throttle(int64_t Count)
{
    if (FSpeed <= 0)
        return;
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (FThrottledUntil < now)
        FThrottledUntil = now;
    FThrottledUntil +=
        duration_cast<steady_clock::duration>(duration<double>(static_cast<double>(Count) / (75.0 * FSpeed)));
    std::this_thread::sleep_until(FThrottledUntil);
}
