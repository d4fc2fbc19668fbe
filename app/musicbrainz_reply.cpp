// Tonvik: what MusicBrainz's web service says of a disc, read from its JSON reply.
#include "app/musicbrainz_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstdlib>

namespace {

// How far a track's length may be from the disc's for a match by lengths:
// releases' lengths are rounded, and some count a pregap to the track.
constexpr int LengthSlackMs = 5000;
// Texts longer than this are cut: no title is this long, and the panel and
// the desktop need not carry more.
constexpr qsizetype LongestText = 1000;

// A value of another type, including a missing key, gives an empty string, so callers can chain
// look-ups without checking each step. The cut counts UTF-16 units before the conversion, so the
// UTF-8 result may hold more bytes than LongestText.
std::string Text(const QJsonValue& Value)
{
    if (!Value.isString())
        return {};
    return Value.toString().left(LongestText).toStdString();
}

// JSON numbers arrive as doubles. The range is checked before the cast because converting a double
// that int cannot hold is undefined; anything outside 0 to 1e9 gives Default, and a fraction is
// dropped.
int Whole(const QJsonValue& Value, int Default)
{
    if (!Value.isDouble())
        return Default;
    const double Number = Value.toDouble();
    return Number >= 0 && Number <= 1e9 ? int(Number) : Default;
}

// The lengths of the disc's tracks in milliseconds.
std::vector<int> TrackLengthsMs(const TMusicToc& Music)
{
    std::vector<int> Lengths;
    for (size_t i = 0; i < Music.Starts.size(); ++i) {
        // A track ends where the next one starts, and the last ends at the lead-out.
        const int32_t End = i + 1 < Music.Starts.size() ? Music.Starts[i + 1] : Music.LeadOut;
        // There are 75 sectors to a second, so 15000 sectors give 200000 ms. The 64-bit operand
        // keeps the multiplication by 1000 from overflowing.
        Lengths.push_back(int((int64_t(End) - Music.Starts[i]) * 1000 / 75));
    }
    return Lengths;
}

// Compares the ID exactly, case included. A medium without a "discs" array yields an empty one and
// so never matches.
bool NamesDisc(const QJsonObject& Medium, const std::string& DiscId)
{
    for (const QJsonValue& Disc : Medium.value(QStringLiteral("discs")).toArray())
        if (Text(Disc.toObject().value(QStringLiteral("id"))) == DiscId)
            return true;
    return false;
}

bool FitsLengths(const QJsonArray& Tracks, const std::vector<int>& Lengths)
{
    // The counts must agree first; this also keeps the index into Lengths below within range.
    if (size_t(Tracks.size()) != Lengths.size())
        return false;
    for (qsizetype i = 0; i < Tracks.size(); ++i) {
        const int Length = Whole(Tracks[i].toObject().value(QStringLiteral("length")), -1);
        // A length that is missing or malformed comes back as -1 and is no evidence against the
        // medium, so the track is passed over. A difference of exactly LengthSlackMs still fits.
        if (Length < 0)
            continue;
        if (std::abs(Length - Lengths[size_t(i)]) > LengthSlackMs)
            return false;
    }
    return true;
}

// Digits alone, leading zeros left out, so that a UPC and the EAN it is part
// of compare equal.
std::string Number(const std::string& Code)
{
    // One character that is not a digit makes the whole code empty, as does a code of zeros alone.
    // "0012345" gives "12345".
    std::string Digits;
    for (char C : Code)
        if (C >= '0' && C <= '9')
            Digits += C;
        else
            return {};
    const size_t First = Digits.find_first_not_of('0');
    return First == std::string::npos ? std::string() : Digits.substr(First);
}

} // namespace

bool IsReleaseId(const std::string& Text)
{
    if (Text.size() != 36)
        return false;
    // With the length fixed at 36, the hyphens of the 8-4-4-4-12 groups fall at indices 8, 13, 18
    // and 23. Upper-case digits are refused, not converted.
    for (size_t i = 0; i < Text.size(); ++i) {
        const char C = Text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (C != '-')
                return false;
        } else if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string ArtistCreditText(const QJsonValue& Credit)
{
    std::string Result;
    for (const QJsonValue& Name : Credit.toArray()) {
        const QJsonObject Entry = Name.toObject();
        std::string Shown = Text(Entry.value(QStringLiteral("name")));
        // The name as credited on the release comes first; the artist's own name stands in only
        // when that is empty.
        if (Shown.empty())
            Shown = Text(Entry.value(QStringLiteral("artist")).toObject().value(QStringLiteral("name")));
        Result += Shown + Text(Entry.value(QStringLiteral("joinphrase")));
    }
    return Result.substr(0, size_t(LongestText));
}

// Releases is emptied before anything is parsed, so a failure never leaves results of an earlier
// call. Error is written only on failure. Accepted releases keep the reply's order, which
// PreferredRelease uses to settle ties.
bool ParseDiscReply(const QByteArray& Json, const std::string& DiscId, const TMusicToc& Music, bool Approximate,
                    std::vector<TReleaseMatch>& Releases, std::string& Error)
{
    Releases.clear();
    QJsonParseError Failure;
    const QJsonDocument Document = QJsonDocument::fromJson(Json, &Failure);
    if (Document.isNull()) {
        Error = "the reply is not JSON (" + Failure.errorString().toStdString() + " at byte " +
                std::to_string(Failure.offset) + ")";
        return false;
    }
    const QJsonValue List = Document.object().value(QStringLiteral("releases"));
    // A missing key and a root that is not an object both end here. An empty array passes and is
    // reported after the loop instead.
    if (!List.isArray()) {
        Error = "the reply names no release";
        return false;
    }
    const std::vector<int> Lengths = TrackLengthsMs(Music);
    for (const QJsonValue& Item : List.toArray()) {
        const QJsonObject Release = Item.toObject();
        TReleaseMatch Match;
        Match.Id = Text(Release.value(QStringLiteral("id")));
        if (!IsReleaseId(Match.Id))
            continue;
        const QJsonArray Media = Release.value(QStringLiteral("media")).toArray();
        // The medium that is the disc: by its disc ID, else (only for a
        // match by lengths) the first whose tracks fit the disc's.
        qsizetype Found = -1;
        // All media are tried by disc ID before any is tried by lengths, so an exact match on the
        // second medium wins over a first medium that merely has similar lengths.
        for (qsizetype i = 0; i < Media.size() && Found < 0; ++i)
            if (NamesDisc(Media[i].toObject(), DiscId))
                Found = i;
        for (qsizetype i = 0; i < Media.size() && Found < 0 && Approximate; ++i)
            if (FitsLengths(Media[i].toObject().value(QStringLiteral("tracks")).toArray(), Lengths))
                Found = i;
        if (Found < 0)
            continue;
        const QJsonObject Medium = Media[Found].toObject();
        Match.Title = Text(Release.value(QStringLiteral("title")));
        Match.Artist = ArtistCreditText(Release.value(QStringLiteral("artist-credit")));
        Match.Date = Text(Release.value(QStringLiteral("date")));
        Match.Country = Text(Release.value(QStringLiteral("country")));
        Match.Barcode = Text(Release.value(QStringLiteral("barcode")));
        // Only the first label entry is used. If there is none, at(0) gives an undefined value,
        // which becomes an empty object and then empty texts.
        const QJsonObject Label = Release.value(QStringLiteral("label-info")).toArray().at(0).toObject();
        Match.Label = Text(Label.value(QStringLiteral("label")).toObject().value(QStringLiteral("name")));
        Match.CatalogNumber = Text(Label.value(QStringLiteral("catalog-number")));
        Match.FrontCover =
            Release.value(QStringLiteral("cover-art-archive")).toObject().value(QStringLiteral("front")).toBool();
        Match.Format = Text(Medium.value(QStringLiteral("format")));
        Match.MediumTitle = Text(Medium.value(QStringLiteral("title")));
        // Positions count from 1, so the array index plus one stands in for a missing one.
        Match.Medium = Whole(Medium.value(QStringLiteral("position")), int(Found) + 1);
        // The count is never below the position: position 3 in a list of two media gives a count
        // of 3, not "Disc 3/2".
        Match.MediumCount = std::max(int(Media.size()), Match.Medium);
        for (const QJsonValue& TrackItem : Medium.value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject Track = TrackItem.toObject();
            const QJsonObject Recording = Track.value(QStringLiteral("recording")).toObject();
            TReleaseTrack Entry;
            Entry.Title = Text(Track.value(QStringLiteral("title")));
            if (Entry.Title.empty())
                Entry.Title = Text(Recording.value(QStringLiteral("title")));
            Entry.Artist = ArtistCreditText(Track.value(QStringLiteral("artist-credit")));
            if (Entry.Artist.empty())
                Entry.Artist = ArtistCreditText(Recording.value(QStringLiteral("artist-credit")));
            Entry.LengthMs = Whole(Track.value(QStringLiteral("length")), 0);
            Match.Tracks.push_back(std::move(Entry));
            // An audio CD has at most 99 tracks, so a longer list is cut there.
            if (Match.Tracks.size() >= 99)
                break;
        }
        Releases.push_back(std::move(Match));
    }
    if (Releases.empty()) {
        Error = "no release in the reply holds the disc";
        return false;
    }
    return true;
}

int PreferredRelease(const std::vector<TReleaseMatch>& Releases, const std::string& Mcn, const std::string& Country)
{
    if (Releases.empty())
        return -1;
    // An empty number skips the barcode pass; otherwise it would equal the empty number of a
    // release without a barcode.
    const std::string Catalogue = Number(Mcn);
    if (!Catalogue.empty())
        for (size_t i = 0; i < Releases.size(); ++i)
            if (Number(Releases[i].Barcode) == Catalogue)
                return int(i);
    // Among the releases of the user's country, if any, the earliest.
    std::vector<size_t> Candidates;
    for (size_t i = 0; i < Releases.size(); ++i)
        if (!Country.empty() && Releases[i].Country == Country)
            Candidates.push_back(i);
    // With no country given, or no release from it, every release competes. Since Releases is not
    // empty, Candidates then has at least one entry for min_element.
    if (Candidates.empty())
        for (size_t i = 0; i < Releases.size(); ++i)
            Candidates.push_back(i);
    // Dates are written year first ("1994", "1994-05", "1994-05-10"), so
    // they sort as text.
    const auto Earlier = [&](size_t A, size_t B) {
        const std::string& X = Releases[A].Date;
        const std::string& Y = Releases[B].Date;
        // An empty string would sort before every date, so undated releases are put last
        // explicitly. A bare year sorts before a fuller date in it: "1994" precedes "1994-05".
        if (X.empty() != Y.empty())
            return !X.empty();
        return X < Y;
    };
    // Equal dates, or two missing ones, are settled by the lower index.
    return int(*std::min_element(Candidates.begin(), Candidates.end(),
                                 [&](size_t A, size_t B) { return Earlier(A, B) || (!Earlier(B, A) && A < B); }));
}

TCdText ReleaseText(const TReleaseMatch& Release, int First)
{
    TCdText Text;
    Text.Disc.Title = Release.Title;
    // A single medium leaves the title alone. The second of three untitled media adds " (Disc
    // 2/3)".
    if (Release.MediumCount > 1)
        Text.Disc.Title += Release.MediumTitle.empty() ? " (Disc " + std::to_string(Release.Medium) + "/" +
                                                             std::to_string(Release.MediumCount) + ")"
                                                       : " (" + Release.MediumTitle + ")";
    Text.Disc.Performer = Release.Artist;
    for (size_t i = 0; i < Release.Tracks.size(); ++i) {
        const int Number = First + int(i);
        // Numbers outside 1 to 99 are skipped, which also keeps Number - 1 a valid index.
        if (Number < 1 || Number > 99)
            continue;
        const TReleaseTrack& Track = Release.Tracks[i];
        // Number rises by one each round, so this only grows the list. With First = 3 the first
        // resize makes three entries, and those for tracks 1 and 2 stay without titles.
        Text.Tracks.resize(size_t(Number));
        Text.Tracks[size_t(Number - 1)] = {Track.Title, Track.Artist.empty() ? Release.Artist : Track.Artist};
    }
    return Text;
}
