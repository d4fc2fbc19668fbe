// Tonvik: the identifiers by which disc databases know a disc, from its table of contents.
#include "engine/disc_id.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Databases count addresses from the start of the lead-in's last two seconds.
constexpr int32_t LeadInSectors = 150;

uint32_t RotateLeft(uint32_t Value, int Bits)
{
    return (Value << Bits) | (Value >> (32 - Bits));
}

void Sha1Block(uint32_t State[5], const uint8_t* Block)
{
    uint32_t W[80];
    for (int i = 0; i < 16; ++i)
        W[i] = (uint32_t(Block[4 * i]) << 24) | (uint32_t(Block[4 * i + 1]) << 16) |
               (uint32_t(Block[4 * i + 2]) << 8) | Block[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        W[i] = RotateLeft(W[i - 3] ^ W[i - 8] ^ W[i - 14] ^ W[i - 16], 1);
    uint32_t A = State[0], B = State[1], C = State[2], D = State[3], E = State[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t F, K;
        if (i < 20) {
            F = (B & C) | (~B & D);
            K = 0x5A827999;
        } else if (i < 40) {
            F = B ^ C ^ D;
            K = 0x6ED9EBA1;
        } else if (i < 60) {
            F = (B & C) | (B & D) | (C & D);
            K = 0x8F1BBCDC;
        } else {
            F = B ^ C ^ D;
            K = 0xCA62C1D6;
        }
        const uint32_t Next = RotateLeft(A, 5) + F + E + K + W[i];
        E = D;
        D = C;
        C = RotateLeft(B, 30);
        B = A;
        A = Next;
    }
    State[0] += A;
    State[1] += B;
    State[2] += C;
    State[3] += D;
    State[4] += E;
}

// The tracks and the lead-out that identify the music of a disc: an Enhanced
// CD's data session is left out, as it is in the MusicBrainz disc ID.
void MusicOf(const TDiscToc& Toc, size_t& TrackCount, int32_t& LeadOut)
{
    TrackCount = Toc.Tracks.size();
    LeadOut = Toc.LeadOut;
    if (TrackCount > 1 && (Toc.Tracks.back().Control & TocDataTrack) != 0 &&
        (Toc.Tracks[TrackCount - 2].Control & TocDataTrack) == 0) {
        LeadOut = Toc.Tracks.back().Start - SessionGapSectors;
        --TrackCount;
    }
}

} // namespace

std::array<uint8_t, 20> Sha1(const void* Data, size_t Length)
{
    uint32_t State[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    size_t Whole = Length - Length % 64;
    for (size_t At = 0; At < Whole; At += 64)
        Sha1Block(State, Bytes + At);
    // The rest, a one bit, zeros and the length in bits fill one or two last blocks.
    uint8_t Tail[128] = {};
    const size_t Rest = Length - Whole;
    if (Rest > 0)
        std::memcpy(Tail, Bytes + Whole, Rest);
    Tail[Rest] = 0x80;
    const size_t TailLength = Rest < 56 ? 64 : 128;
    const uint64_t Bits = static_cast<uint64_t>(Length) * 8;
    for (int i = 0; i < 8; ++i)
        Tail[TailLength - 1 - i] = static_cast<uint8_t>(Bits >> (8 * i));
    for (size_t At = 0; At < TailLength; At += 64)
        Sha1Block(State, Tail + At);
    std::array<uint8_t, 20> Digest;
    for (int i = 0; i < 20; ++i)
        Digest[i] = static_cast<uint8_t>(State[i / 4] >> (24 - 8 * (i % 4)));
    return Digest;
}

std::string MusicBrainzDiscId(const TDiscToc& Toc)
{
    size_t TrackCount;
    int32_t LeadOut;
    MusicOf(Toc, TrackCount, LeadOut);
    if (TrackCount == 0)
        return {};
    const uint8_t First = Toc.Tracks.front().Number;
    const uint8_t Last = Toc.Tracks[TrackCount - 1].Number;
    // Track numbers index the 99 addresses; a number outside 1 to 99 adds none.
    uint32_t Addresses[100] = {};
    Addresses[0] = static_cast<uint32_t>(LeadOut + LeadInSectors);
    for (size_t i = 0; i < TrackCount; ++i) {
        const TTocTrack& Track = Toc.Tracks[i];
        if (Track.Number >= 1 && Track.Number <= 99)
            Addresses[Track.Number] = static_cast<uint32_t>(Track.Start + LeadInSectors);
    }
    char Hex[2 + 2 + 100 * 8 + 1];
    int At = std::snprintf(Hex, sizeof(Hex), "%02X%02X", First, Last);
    for (uint32_t Address : Addresses)
        At += std::snprintf(Hex + At, sizeof(Hex) - static_cast<size_t>(At), "%08X", Address);
    const std::array<uint8_t, 20> Digest = Sha1(Hex, static_cast<size_t>(At));

    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
    std::string Id;
    for (size_t i = 0; i < Digest.size(); i += 3) {
        const size_t Count = std::min<size_t>(3, Digest.size() - i);
        uint32_t Group = 0;
        for (size_t j = 0; j < 3; ++j)
            Group = (Group << 8) | (j < Count ? Digest[i + j] : 0);
        for (size_t j = 0; j < 4; ++j)
            Id += j <= Count ? Alphabet[(Group >> (18 - 6 * j)) & 0x3F] : '-';
    }
    return Id;
}

uint32_t CddbDiscId(const TDiscToc& Toc)
{
    if (Toc.Tracks.empty())
        return 0;
    uint32_t DigitSum = 0;
    for (const TTocTrack& Track : Toc.Tracks)
        for (int32_t Seconds = (Track.Start + LeadInSectors) / 75; Seconds > 0; Seconds /= 10)
            DigitSum += static_cast<uint32_t>(Seconds % 10);
    const int32_t Length = (Toc.LeadOut + LeadInSectors) / 75 - (Toc.Tracks.front().Start + LeadInSectors) / 75;
    return (DigitSum % 255) << 24 | (static_cast<uint32_t>(Length) & 0xFFFF) << 8 |
           static_cast<uint32_t>(Toc.Tracks.size() & 0xFF);
}

std::string CddbDiscIdText(uint32_t Id)
{
    char Text[9];
    std::snprintf(Text, sizeof(Text), "%08x", Id);
    return Text;
}
