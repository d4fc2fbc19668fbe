// Tonvik: what MusicBrainz's web service says of a disc, read from its JSON reply.
#pragma once

// The reply comes from a server, a mirror or a cache file: whatever it holds
// (cut short, not UTF-8, values of the wrong type, names that look like
// paths) gives at worst no titles. Nothing of it ever names a file or a
// path of an address: a release's ID is taken only in the form of a UUID.

#include <QByteArray>
#include <string>
#include <vector>

#include "engine/cd_text.h"
#include "engine/disc_id.h"

struct TReleaseTrack {
    std::string Title, Artist; // UTF-8
    int LengthMs = 0;          // 0 when not known
};

// One release that holds the disc, and the medium of it that is the disc.
struct TReleaseMatch {
    std::string Id; // a UUID in lower case
    std::string Title, Artist, Date, Country, Label, CatalogNumber, Barcode, Format;
    bool FrontCover = false; // the Cover Art Archive holds its front
    int Medium = 1, MediumCount = 1;
    std::string MediumTitle;
    std::vector<TReleaseTrack> Tracks; // the medium's, in order
};

// Whether Text is a UUID as MusicBrainz writes its IDs: 36 characters,
// lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by '-'.
bool IsReleaseId(const std::string& Text);

// The artist credit of a JSON array of name credits: each name followed by
// its join phrase. Empty for anything else.
class QJsonValue;
std::string ArtistCreditText(const QJsonValue& Credit);

// Reads a reply to a look-up of the disc whose ID is DiscId and whose music
// is Music: every release with a medium that is the disc. A medium is the
// disc when one of its disc IDs is DiscId or, for an approximate match (a
// look-up by track lengths), when it has as many tracks as the disc and each
// track's length is within a few seconds of the disc's. Releases without a
// valid ID or without such a medium are left out. False, with the reason in
// Error, when the reply is not JSON, names no release, or none is left.
bool ParseDiscReply(const QByteArray& Json, const std::string& DiscId, const TMusicToc& Music, bool Approximate,
                    std::vector<TReleaseMatch>& Releases, std::string& Error);

// The release shown among several: the one whose barcode is the disc's
// catalogue number (Mcn, 13 digits; a 12-digit UPC is the same number with a
// leading zero), then the first released in Country (two letters, e.g. "DE"),
// then the earliest released (a release without a date comes last), then the
// first listed. -1 for none.
int PreferredRelease(const std::vector<TReleaseMatch>& Releases, const std::string& Mcn, const std::string& Country);

// The titles of Release as the panel shows them: the disc is the release's
// title (with the medium's title, or "Disc N/M" when the release has several
// media) by its artist; track First + i is the medium's track i, by its own
// artist else the release's.
TCdText ReleaseText(const TReleaseMatch& Release, int First);
