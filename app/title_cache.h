// Tonvik: the titles of discs seen before, kept in the user's cache folder.
#pragma once

// One entry per disc: "<disc ID>.json" holds the disc's table, the reply of
// the web service (so that a disc seen before shows its titles at once, also
// offline), whether it was a match by track lengths, and the release chosen;
// "<disc ID>.<release ID>.jpg" is the front cover of a release. File names
// are made only from the disc ID the player computed and from release IDs in
// the form of a UUID, never from anything else a reply says. Every file is
// written whole to a temporary file and renamed into place, so a torn file is
// never read as an entry. When the folder grows past its bound, the entries
// written longest ago go first.

#include <QByteArray>
#include <QString>
#include <string>

struct TTitleCacheEntry {
    std::string Toc;       // the table as text (libdiscid's)
    QByteArray Reply;      // the web service's JSON reply
    bool Approximate = false;
    std::string Chosen;    // the release the user chose; empty: none chosen
};

class TTitleCache {
public:
    // The folder: $XDG_CACHE_HOME/tonvik, or ~/.cache/tonvik when that is
    // not set (or not an absolute path).
    static QString DefaultFolder();
    static constexpr qint64 DefaultBound = 64 * 1024 * 1024;

    explicit TTitleCache(const QString& Folder = DefaultFolder(), qint64 Bound = DefaultBound);

    // The entry of DiscId; false when there is none, or none that can be read.
    bool Read(const std::string& DiscId, TTitleCacheEntry& Entry) const;
    // Writes the entry of DiscId, then keeps the folder within its bound
    // (never dropping DiscId's own files); false with the reason in Error.
    bool Write(const std::string& DiscId, const TTitleCacheEntry& Entry, std::string& Error);
    // Where the front cover of release ReleaseId of disc DiscId is kept;
    // empty when either ID is not of its form.
    QString CoverPath(const std::string& DiscId, const std::string& ReleaseId) const;
    bool WriteCover(const std::string& DiscId, const std::string& ReleaseId, const QByteArray& Picture,
                    std::string& Error);
    const QString& Folder() const { return FFolder; }

    // The largest entry or cover that is read or written.
    static constexpr qint64 LargestFile = 16 * 1024 * 1024;

private:
    bool WriteFile(const QString& Path, const QByteArray& Bytes, std::string& Error);
    void Trim(const std::string& Keep);

    QString FFolder;
    qint64 FBound;
};
