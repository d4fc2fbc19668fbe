// Tonvik: the identifiers by which disc databases know a disc, from its table of contents.
#include "engine/disc_id.h"

#include <discid/discid.h>

#include <cstdio>
#include <memory>

namespace {

// Databases count addresses from the start of the lead-in's last two seconds.
constexpr int32_t LeadInSectors = 150;

struct TDiscIdFree {
    void operator()(DiscId* Disc) const { discid_free(Disc); }
};

} // namespace

TMusicToc MusicTocOf(const TDiscToc& Toc)
{
    TMusicToc Music;
    if (Toc.Tracks.empty())
        return Music;
    Music.LeadOut = Toc.LeadOut;
    bool HeardMusic = false;
    for (const TTocTrack& Track : Toc.Tracks) {
        const bool Data = (Track.Control & TocDataTrack) != 0;
        if (Data && HeardMusic) {
            // The tracks stored so far stay; the break drops this data track and all after it. One
            // starting at 200000 puts the lead-out at 188600.
            Music.LeadOut = Track.Start - SessionGapSectors;
            break;
        }
        HeardMusic = HeardMusic || !Data;
        Music.Starts.push_back(Track.Start);
    }
    Music.First = Toc.Tracks.front().Number;
    // Relies on the table's numbers running without gaps: first track 1 with 12 starts kept gives
    // 12.
    Music.Last = Music.First + int(Music.Starts.size()) - 1;
    return Music;
}

TDiscIdentity DiscIdentity(const TDiscToc& Toc)
{
    const TMusicToc Music = MusicTocOf(Toc);
    // Keeps First + i within slots 1 to 99 of Offsets, as slot 0 holds the lead-out.
    if (Music.Starts.empty() || Music.First < 1 || Music.Last > 99)
        return {};
    // The library takes the lead-out first, then the tracks' starts by their
    // numbers, all counted with the lead-in.
    int Offsets[100] = {};
    Offsets[0] = Music.LeadOut + LeadInSectors;
    for (size_t i = 0; i < Music.Starts.size(); ++i)
        Offsets[size_t(Music.First) + i] = Music.Starts[i] + LeadInSectors;
    std::unique_ptr<DiscId, TDiscIdFree> Disc(discid_new());
    if (!Disc || !discid_put(Disc.get(), Music.First, Music.Last, Offsets))
        return {};
    TDiscIdentity Identity;
    // The library's strings belong to the handle, so they are copied into Identity before Disc
    // frees it on return.
    Identity.Id = discid_get_id(Disc.get());
    Identity.TocText = discid_get_toc_string(Disc.get());
    Identity.SubmissionUrl = discid_get_submission_url(Disc.get());
    return Identity;
}

std::string MusicBrainzDiscId(const TDiscToc& Toc)
{
    return DiscIdentity(Toc).Id;
}

bool IsDiscIdText(const std::string& Text)
{
    if (Text.size() != 28)
        return false;
    for (char C : Text)
        if (!((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '.' || C == '_' ||
              C == '-'))
            return false;
    return true;
}

uint32_t CddbDiscId(const TDiscToc& Toc)
{
    if (Toc.Tracks.empty())
        return 0;
    uint32_t DigitSum = 0;
    // A start at 15213 becomes 15363 / 75 = 204 seconds and adds 2 + 0 + 4 = 6.
    for (const TTocTrack& Track : Toc.Tracks)
        for (int32_t Seconds = (Track.Start + LeadInSectors) / 75; Seconds > 0; Seconds /= 10)
            DigitSum += static_cast<uint32_t>(Seconds % 10);
    // Each end is cut to whole seconds before subtracting: ends at 224 and 225, one sector apart,
    // count as 3 - 2 = 1 second.
    const int32_t Length = (Toc.LeadOut + LeadInSectors) / 75 - (Toc.Tracks.front().Start + LeadInSectors) / 75;
    // The mask keeps a negative or oversized length out of the top byte. Digit sum 6, 1270 seconds
    // and 6 tracks give 0604f606.
    return (DigitSum % 255) << 24 | (static_cast<uint32_t>(Length) & 0xFFFF) << 8 |
           static_cast<uint32_t>(Toc.Tracks.size() & 0xFF);
}

std::string CddbDiscIdText(uint32_t Id)
{
    // Eight digits and the terminating zero.
    char Text[9];
    std::snprintf(Text, sizeof(Text), "%08x", Id);
    return Text;
}
