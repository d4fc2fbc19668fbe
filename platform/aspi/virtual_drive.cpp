// Tonvik: a CD-ROM drive made from a disc image (TONVIK_VIRTUAL_DRIVES).
#include "platform/aspi/virtual_drive.h"

#include <cerrno>
#include <charconv>
#include <cmath>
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

} // namespace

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
            size_t dots = value.find("..");
            long long low, high;
            if (dots == std::string::npos || !ParseInteger(value.substr(0, dots), &low) ||
                !ParseInteger(value.substr(dots + 2), &high) || low > high) {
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
        } else {
            *Error = "unknown option '" + key + "'";
            return false;
        }
    }
    return true;
}

TVirtualDrive::TVirtualDrive(const TVirtualDriveOptions& Options) : FOptions(Options)
{
    FRandom.seed(Options.HasSeed ? Options.Seed : std::random_device{}());
}

std::unique_ptr<TVirtualDrive> TVirtualDrive::Create(const TVirtualDriveOptions& Options, std::string* Error)
{
    std::unique_ptr<TVirtualDrive> drive(new TVirtualDrive(Options));
    if (!drive->FImage.Open(Options.ImagePath, Error))
        return nullptr;
    return drive;
}

void TVirtualDrive::Execute(TSrbExecScsiCmd& Srb)
{
    const uint8_t* cdb = Srb.Cdb;
    Srb.HaStat = 0;
    Srb.TargetStat = 0;
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        Srb.Status = SS_COMP;
        return;
    case 0x12: { // INQUIRY
        uint8_t reply[36];
        MakeInquiryReply(reply, FOptions.Vendor, FOptions.Product, "1.0");
        size_t length = std::min<size_t>({Srb.BufLen, cdb[4], sizeof(reply)});
        if (length > 0 && Srb.BufPointer == nullptr) {
            Srb.Status = SS_INVALID_SRB;
            return;
        }
        if (length > 0)
            std::memcpy(Srb.BufPointer, reply, length);
        Srb.Status = SS_COMP;
        return;
    }
    case 0x25: { // READ CAPACITY: the last block's address and a 2048-byte block
        if (Srb.BufLen < 8 || Srb.BufPointer == nullptr) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        uint32_t last = static_cast<uint32_t>(SectorCount() - 1);
        uint8_t reply[8] = {uint8_t(last >> 24), uint8_t(last >> 16), uint8_t(last >> 8), uint8_t(last),
                            0, 0, 0x08, 0x00};
        std::memcpy(Srb.BufPointer, reply, sizeof(reply));
        Srb.Status = SS_COMP;
        return;
    }
    case 0x43: // READ TOC/PMA/ATIP
        ReadToc(Srb);
        return;
    case 0xBE: { // READ CD: only CD-DA (or any type) and no sub-channel data
        uint8_t type = (cdb[1] >> 2) & 0x07;
        if ((type != 0 && type != 1) || cdb[10] != 0) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        Read(Srb, static_cast<int32_t>(BigEndian(cdb + 2, 4)), BigEndian(cdb + 6, 3));
        return;
    }
    case 0xD4: // the vendor CD-DA read
        Read(Srb, static_cast<int32_t>(BigEndian(cdb + 2, 4)), BigEndian(cdb + 6, 4));
        return;
    case 0x3E: { // READ LONG: the length is in bytes and must be whole sectors
        uint32_t bytes = BigEndian(cdb + 7, 2);
        if (bytes % RawSectorSize != 0) {
            FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
            return;
        }
        Read(Srb, static_cast<int32_t>(BigEndian(cdb + 2, 4)), bytes / RawSectorSize);
        return;
    }
    default:
        FailWithSense(Srb, SenseIllegalRequest, AscInvalidOpcode);
        return;
    }
}

void TVirtualDrive::Read(TSrbExecScsiCmd& Srb, int64_t Lba, int64_t Count)
{
    if (Lba < 0 || Lba + Count > SectorCount()) {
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
    // before the requested sector. Bytes outside the image read as silence.
    if (!FImage.ReadBytes(Lba * RawSectorSize - jitter, length, Srb.BufPointer)) {
        FailWithSense(Srb, SenseMediumError, AscUnrecoveredReadError);
        return;
    }
    Srb.Status = SS_COMP;
}

void TVirtualDrive::ReadToc(TSrbExecScsiCmd& Srb)
{
    // Only the table of contents (format 0) is kept: one descriptor per track
    // from the starting track on, then the lead-out (track AAh), addresses as
    // block numbers or, with the MSF bit, as minute, second and frame counted
    // from the disc's first 150 frames of lead-in.
    const uint8_t* cdb = Srb.Cdb;
    const bool msf = (cdb[1] & 0x02) != 0;
    const uint8_t format = cdb[2] & 0x0F;
    const uint8_t startTrack = cdb[6];
    const size_t allocation = (size_t(cdb[7]) << 8) | cdb[8];
    const std::vector<int64_t>& starts = FImage.TrackStarts();
    const int lastTrack = static_cast<int>(starts.size());
    if (format != 0 || (startTrack > lastTrack && startTrack != 0xAA)) {
        FailWithSense(Srb, SenseIllegalRequest, AscInvalidFieldInCdb);
        return;
    }
    std::vector<uint8_t> reply(4);
    reply[2] = 1;
    reply[3] = static_cast<uint8_t>(lastTrack);
    auto add = [&reply, msf](uint8_t Track, int64_t Lba) {
        uint8_t address[4];
        if (msf) {
            const int64_t frames = Lba + 150;
            address[0] = 0;
            address[1] = static_cast<uint8_t>(frames / (60 * 75));
            address[2] = static_cast<uint8_t>(frames / 75 % 60);
            address[3] = static_cast<uint8_t>(frames % 75);
        } else {
            for (int i = 0; i < 4; ++i)
                address[i] = static_cast<uint8_t>(static_cast<uint32_t>(Lba) >> (24 - 8 * i));
        }
        // ADR 1 (the position), control 0 (two-channel audio, no pre-emphasis).
        reply.insert(reply.end(), {0, 0x10, Track, 0, address[0], address[1], address[2], address[3]});
    };
    for (int track = std::max<int>(startTrack, 1); track <= lastTrack && startTrack != 0xAA; ++track)
        add(static_cast<uint8_t>(track), starts[static_cast<size_t>(track - 1)]);
    add(0xAA, SectorCount());
    const size_t dataLength = reply.size() - 2;
    reply[0] = static_cast<uint8_t>(dataLength >> 8);
    reply[1] = static_cast<uint8_t>(dataLength);
    // As a drive does, the reply is cut to the allocation length and the buffer.
    const size_t length = std::min<size_t>({reply.size(), allocation, Srb.BufLen});
    if (length > 0 && Srb.BufPointer == nullptr) {
        Srb.Status = SS_INVALID_SRB;
        return;
    }
    if (length > 0)
        std::memcpy(Srb.BufPointer, reply.data(), length);
    Srb.Status = SS_COMP;
}

void TVirtualDrive::Throttle(int64_t Count)
{
    if (FOptions.Speed <= 0)
        return;
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (FReadyAt < now)
        FReadyAt = now;
    FReadyAt += duration_cast<steady_clock::duration>(
        duration<double>(static_cast<double>(Count) / (75.0 * FOptions.Speed)));
    std::this_thread::sleep_until(FReadyAt);
}
