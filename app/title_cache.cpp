// Tonvik: the titles of discs seen before, kept in the user's cache folder.
#include "app/title_cache.h"

#include "app/musicbrainz_reply.h"
#include "engine/disc_id.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Keeps the web service's reply about a disc, and the covers of its releases, as plain files in
// one folder, with no index beside them. Both writers pass through the same bounded file write and
// then trim the folder, sparing the disc just written. The disc ID at the start of a file name is
// what ties an entry to its covers, so the code that makes the names and the trimming that takes
// them apart must change together.
const QString EntryEnding = QStringLiteral(".json");
const QString CoverEnding = QStringLiteral(".jpg");

} // namespace

QString TTitleCache::DefaultFolder()
{
    const QString Cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (Cache.startsWith(QLatin1Char('/')))
        return Cache + QStringLiteral("/tonvik");
    return QDir::homePath() + QStringLiteral("/.cache/tonvik");
}

TTitleCache::TTitleCache(const QString& Folder, qint64 Bound) : FFolder(Folder), FBound(Bound) {}

bool TTitleCache::Read(const std::string& DiscId, TTitleCacheEntry& Entry) const
{
    if (!IsDiscIdText(DiscId))
        return false;
    QFile File(FFolder + QLatin1Char('/') + QString::fromStdString(DiscId) + EntryEnding);
    // A missing file has size 0 and is refused by the open. A file of exactly LargestFile bytes
    // still passes, and the read below is bounded by the same value.
    if (File.size() > LargestFile || !File.open(QIODevice::ReadOnly))
        return false;
    // Text that is not valid JSON gives an empty object here, so it fails the test for a reply
    // below and Entry stays untouched.
    const QJsonObject Object = QJsonDocument::fromJson(File.read(LargestFile)).object();
    const QJsonValue Reply = Object.value(QStringLiteral("reply"));
    if (!Reply.isObject())
        return false;
    Entry.Toc = Object.value(QStringLiteral("toc")).toString().toStdString();
    Entry.Reply = QJsonDocument(Reply.toObject()).toJson(QJsonDocument::Compact);
    Entry.Approximate = Object.value(QStringLiteral("approximate")).toBool();
    Entry.Chosen = Object.value(QStringLiteral("chosen")).toString().toStdString();
    if (!IsReleaseId(Entry.Chosen))
        Entry.Chosen.clear();
    return true;
}

bool TTitleCache::Write(const std::string& DiscId, const TTitleCacheEntry& Entry, std::string& Error)
{
    if (!IsDiscIdText(DiscId)) {
        Error = "the disc ID " + DiscId + " cannot name a file";
        return false;
    }
    // The reply is parsed so that it nests in the entry as an object, the only form Read accepts.
    const QJsonDocument Reply = QJsonDocument::fromJson(Entry.Reply);
    if (!Reply.isObject()) {
        Error = "the reply to keep is not a JSON object";
        return false;
    }
    QJsonObject Object;
    Object.insert(QStringLiteral("toc"), QString::fromStdString(Entry.Toc));
    Object.insert(QStringLiteral("approximate"), Entry.Approximate);
    if (IsReleaseId(Entry.Chosen))
        Object.insert(QStringLiteral("chosen"), QString::fromStdString(Entry.Chosen));
    Object.insert(QStringLiteral("reply"), Reply.object());
    if (!WriteFile(FFolder + QLatin1Char('/') + QString::fromStdString(DiscId) + EntryEnding,
                   QJsonDocument(Object).toJson(QJsonDocument::Compact), Error))
        return false;
    Trim(DiscId);
    return true;
}

QString TTitleCache::CoverPath(const std::string& DiscId, const std::string& ReleaseId) const
{
    if (!IsDiscIdText(DiscId) || !IsReleaseId(ReleaseId))
        return {};
    return FFolder + QLatin1Char('/') + QString::fromStdString(DiscId) + QLatin1Char('.') +
           QString::fromStdString(ReleaseId) + CoverEnding;
}

bool TTitleCache::WriteCover(const std::string& DiscId, const std::string& ReleaseId, const QByteArray& Picture,
                             std::string& Error)
{
    const QString Path = CoverPath(DiscId, ReleaseId);
    if (Path.isEmpty()) {
        Error = "the IDs cannot name a file";
        return false;
    }
    if (!WriteFile(Path, Picture, Error))
        return false;
    Trim(DiscId);
    return true;
}

bool TTitleCache::WriteFile(const QString& Path, const QByteArray& Bytes, std::string& Error)
{
    if (Bytes.size() > LargestFile) {
        Error = "the file to keep is too large";
        return false;
    }
    if (!QDir().mkpath(FFolder)) {
        Error = "the folder " + FFolder.toStdString() + " cannot be created";
        return false;
    }
    // The bytes go to a temporary file beside the entry, which is renamed
    // into place once it is whole.
    QSaveFile File(Path);
    // commit() runs only after a full write. Otherwise the QSaveFile drops its temporary file when
    // it goes out of scope, and a former entry stays as it was.
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit()) {
        Error = "the file " + Path.toStdString() + " cannot be written: " + File.errorString().toStdString();
        return false;
    }
    return true;
}

void TTitleCache::Trim(const std::string& Keep)
{
    // The files of each disc, by the disc ID their names begin with; files
    // of other names are not the cache's and are left alone.
    struct TDiscFiles {
        QDateTime Written;
        qint64 Size = 0;
        QStringList Paths;
    };
    std::map<std::string, TDiscFiles> Discs;
    qint64 Total = 0;
    // Hidden files are listed too, because a disc ID may begin with a dot.
    const QFileInfoList Files = QDir(FFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& File : Files) {
        const std::string Name = File.fileName().toStdString();
        const std::string Id = Name.substr(0, 28);
        if (!IsDiscIdText(Id) || Name.size() <= 28 || Name[28] != '.')
            continue;
        const std::string Rest = Name.substr(29);
        // The rest of a cover's name is 40 characters: 36 of release ID and 4 of ending. The
        // length is tested first, since substr(36) throws on a shorter text.
        if (Rest != "json" && !(Rest.size() == 36 + 4 && IsReleaseId(Rest.substr(0, 36)) && Rest.substr(36) == ".jpg"))
            continue;
        TDiscFiles& Disc = Discs[Id];
        // Only the entry file dates a disc. One with covers but no entry keeps an invalid date,
        // which sorts before valid ones, so it goes first.
        if (Rest == "json")
            Disc.Written = File.lastModified();
        Disc.Size += File.size();
        Disc.Paths << File.absoluteFilePath();
        Total += File.size();
    }
    std::vector<std::pair<QDateTime, std::string>> Order;
    for (const auto& [Id, Disc] : Discs)
        if (Id != Keep)
            Order.emplace_back(Disc.Written, Id);
    std::sort(Order.begin(), Order.end());
    // Whole discs go, oldest first, until the rest fits. With a bound of 64 MB and discs of 30, 20
    // and the kept 25, the total of 75 falls to 45 after the first, and the second stays. Keep is
    // not in Order, so it stays even when it alone exceeds the bound.
    for (const auto& [Written, Id] : Order) {
        if (Total <= FBound)
            break;
        for (const QString& Path : Discs[Id].Paths)
            QFile::remove(Path);
        Total -= Discs[Id].Size;
    }
}
