// Tonvik: the disc's titles from the cache and from MusicBrainz, and its cover.
#include "app/title_lookup.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

#ifndef TONVIK_VERSION
// Finds the titles of the current disc, first in the cache and then from the web service, and
// fetches the cover of the chosen release. SetDisc starts the path: Queue fills a single waiting
// slot, SendDue sends it when the host may be asked, and Finished turns the answer into a retry, a
// second look-up by track lengths, a kept cover or releases for TakeReleases. At most one request
// is in flight, and Forget drops it before the disc changes, so an answer belongs to the disc in
// FDisc. FChosen is an index into FReleases, so the two must change together.
#define TONVIK_VERSION "0"
#endif
#ifndef TONVIK_CONTACT_URL
#define TONVIK_CONTACT_URL "mailto:maintainers@tonvik.invalid"
#endif

const char* const TTitleLookUp::DefaultMusicBrainzUrl = "https://musicbrainz.org";
const char* const TTitleLookUp::DefaultCoverArtUrl = "https://coverartarchive.org";

namespace {

// A server that asks for a longer pause than this is asked again after this.
constexpr int LongestPauseS = 120;

// A base address as the settings or the environment give it: http or https,
// a host, maybe a port and a path; no query or fragment.
QUrl BaseUrl(const QString& Text)
{
    QUrl Url(Text.trimmed(), QUrl::StrictMode);
    if (!Url.isValid() || (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")) ||
        Url.host().isEmpty() || Url.hasQuery() || Url.hasFragment())
        return {};
    QString Path = Url.path();
    while (Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    Url.setPath(Path);
    return Url;
}

QString HostKey(const QUrl& Url)
{
    return Url.host() + QLatin1Char(':') + QString::number(Url.port(Url.scheme() == QLatin1String("https") ? 443 : 80));
}

// The seconds of a Retry-After header: a number of seconds or an HTTP date;
// -1 when there is none that can be read.
int RetryAfterSeconds(const QByteArray& Value, const QDateTime& Now)
{
    bool Number = false;
    const int Seconds = Value.trimmed().toInt(&Number);
    // Seconds are held to the range 0 to LongestPauseS: "300" gives 120 and "-5" gives 0. A date
    // already past also gives 0.
    if (Number)
        return std::clamp(Seconds, 0, LongestPauseS);
    const QDateTime At = QDateTime::fromString(QString::fromLatin1(Value.trimmed()), Qt::RFC2822Date);
    if (!At.isValid())
        return -1;
    return int(std::clamp<qint64>(Now.secsTo(At), 0, LongestPauseS));
}

} // namespace

TTitleLookUp::TTitleLookUp(const TTitleCache& Cache, QObject* Parent)
    : QObject(Parent), FCache(Cache), FNetwork(std::make_unique<QNetworkAccessManager>()),
      FMusicBrainz(QString::fromLatin1(DefaultMusicBrainzUrl)), FCoverArt(QString::fromLatin1(DefaultCoverArtUrl))
{
    FClock.start();
    FTimer.setSingleShot(true);
    // A coarse timer may fire a little early, and SendDue would then only have to arm it again.
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] { SendDue(); });
}

TTitleLookUp::~TTitleLookUp()
{
    // Aborting here, with the signals cut, keeps a late finished signal from reaching a
    // half-destroyed object.
    Forget();
}

QByteArray TTitleLookUp::UserAgent()
{
    return QByteArrayLiteral("Tonvik/" TONVIK_VERSION " ( " TONVIK_CONTACT_URL " )");
}

void TTitleLookUp::SetOnline(bool Value)
{
    if (FOnline == Value)
        return;
    FOnline = Value;
    if (!FOnline) {
        Forget();
        return;
    }
    // A disc already found unknown is not asked for again here; LookUpAgain clears that mark.
    if (!FDisc.Empty() && FReleases.empty() && !FUnknown)
        Queue(TKind::Disc, DiscUrl(false));
    else if (CoverPath().isEmpty())
        FetchCover();
}

void TTitleLookUp::SetBaseUrls(const QString& MusicBrainz, const QString& CoverArt)
{
    const QUrl Service = BaseUrl(MusicBrainz);
    const QUrl Covers = BaseUrl(CoverArt);
    FMusicBrainz = Service.isEmpty() ? QUrl(QString::fromLatin1(DefaultMusicBrainzUrl)) : Service;
    FCoverArt = Covers.isEmpty() ? QUrl(QString::fromLatin1(DefaultCoverArtUrl)) : Covers;
    if (!MusicBrainz.isEmpty() && Service.isEmpty())
        Log("Titles: the address " + MusicBrainz.toStdString() + " is not an http or https address; " +
            DefaultMusicBrainzUrl + " is asked.");
    if (!CoverArt.isEmpty() && Covers.isEmpty())
        Log("Titles: the address " + CoverArt.toStdString() + " is not an http or https address; " +
            DefaultCoverArtUrl + " is asked.");
}

void TTitleLookUp::Forget()
{
    FTimer.stop();
    FWaiting.reset();
    if (FInFlight) {
        QNetworkReply* Reply = FInFlight;
        // abort() emits finished at once. With the pointer cleared and the signals cut first,
        // Finished does not run for a dropped request.
        FInFlight.clear();
        Reply->disconnect(this);
        Reply->abort();
        Reply->deleteLater();
    }
}

void TTitleLookUp::SetDisc(const TDiscToc& Toc, const std::string& Mcn)
{
    const TDiscIdentity Disc = DiscIdentity(Toc);
    if (Disc.Id == FDisc.Id) {
        // The catalogue number may come after the table (a disc first made
        // known by a playback's reader): it chooses anew unless the user has.
        if (Mcn != FMcn && !Mcn.empty()) {
            FMcn = Mcn;
            if (!FReleases.empty() && Preferred() != FChosen)
                Show(Preferred(), true);
        }
        return;
    }
    FMcn = Mcn;
    // Requests must go before FDisc changes, because Finished reads a reply and files a cover
    // under the FDisc.Id of that moment.
    Forget();
    FDisc = Disc;
    FMusic = MusicTocOf(Toc);
    FReply.clear();
    FReleases.clear();
    FChosen = -1;
    FPicked.clear();
    FApproximate = false;
    FUnknown = false;
    FText = TCdText{};
    if (FDisc.Empty())
        return;
    TTitleCacheEntry Entry;
    if (FCache.Read(FDisc.Id, Entry)) {
        // The pick has to be set before TakeReleases, whose call of Preferred looks for it.
        // Nothing is announced for a cached disc; its titles are in place when SetDisc returns.
        FPicked = Entry.Chosen;
        TakeReleases(Entry.Reply, Entry.Approximate, true);
        // A cached reply that cannot be parsed leaves FReleases empty without an error, and the
        // disc is then asked for as if it had no entry.
        if (!FReleases.empty()) {
            if (CoverPath().isEmpty())
                FetchCover();
            return;
        }
    }
    if (FOnline)
        Queue(TKind::Disc, DiscUrl(false));
}

void TTitleLookUp::LookUpAgain()
{
    if (FDisc.Empty() || !FOnline)
        return;
    Forget();
    FUnknown = false;
    Queue(TKind::Disc, DiscUrl(false));
}

void TTitleLookUp::Choose(int Index)
{
    if (Index < 0 || Index >= int(FReleases.size()))
        return;
    FPicked = FReleases[size_t(Index)].Id;
    Show(Index, true);
    // The cache keeps whole entries, so the reply is written again with the choice. This also
    // renews the file's date, by which Trim orders the discs.
    TTitleCacheEntry Entry;
    Entry.Toc = FDisc.TocText;
    Entry.Reply = FReply;
    Entry.Approximate = FApproximate;
    Entry.Chosen = FReleases[size_t(Index)].Id;
    std::string Error;
    if (!FCache.Write(FDisc.Id, Entry, Error))
        Fail("the choice cannot be kept: " + Error);
    if (CoverPath().isEmpty())
        FetchCover();
}

QString TTitleLookUp::CoverPath() const
{
    if (FChosen < 0)
        return {};
    const QString Path = FCache.CoverPath(FDisc.Id, FReleases[size_t(FChosen)].Id);
    return !Path.isEmpty() && QFileInfo::exists(Path) ? Path : QString();
}

QUrl TTitleLookUp::SubmissionUrl() const
{
    // libdiscid names the service's own page; a mirror set in the settings
    // or the environment takes its place.
    QUrl Url(QString::fromStdString(FDisc.SubmissionUrl));
    if (!Url.isValid())
        return {};
    Url.setScheme(FMusicBrainz.scheme());
    Url.setHost(FMusicBrainz.host());
    // port() is -1 when the base address names none, and setPort(-1) clears the port. Below, a
    // base path is put in front: "/mb" and "/page" give "/mb/page".
    Url.setPort(FMusicBrainz.port());
    Url.setPath(FMusicBrainz.path() + Url.path());
    return Url;
}

bool TTitleLookUp::Busy() const
{
    return FWaiting != nullptr || FInFlight != nullptr;
}

QUrl TTitleLookUp::DiscUrl(bool ByLengths) const
{
    // The ID is made of letters, digits and ".", "_", "-", which an address
    // carries as they are; the table's text of digits and blanks.
    QString Text = FMusicBrainz.toString() + QStringLiteral("/ws/2/discid/") + QString::fromStdString(FDisc.Id) +
                   QStringLiteral("?inc=recordings+artist-credits+release-groups+labels&cdstubs=no&fmt=json");
    // A plus stands for a blank in a query: a table text "1 2 900" goes out as "1+2+900".
    if (ByLengths)
        Text += QStringLiteral("&toc=") + QString::fromStdString(FDisc.TocText).replace(QLatin1Char(' '), QLatin1Char('+'));
    return QUrl(Text);
}

void TTitleLookUp::Queue(TKind Kind, const QUrl& Url, const std::string& ReleaseId)
{
    if (!FOnline)
        return;
    // There is one slot: a request still waiting is replaced, not kept behind the new one.
    FWaiting = std::make_unique<TRequest>();
    FWaiting->Kind = Kind;
    FWaiting->Url = Url;
    FWaiting->ReleaseId = ReleaseId;
    SendDue();
}

void TTitleLookUp::SendDue()
{
    if (!FWaiting || FInFlight)
        return;
    const QString Host = HostKey(FWaiting->Url);
    const qint64 Now = FClock.elapsed();
    qint64 Due = Now;
    if (const auto Last = FLastSent.find(Host); Last != FLastSent.end())
        Due = std::max(Due, Last->second + HostPauseMs);
    if (const auto Later = FNotBefore.find(Host); Later != FNotBefore.end())
        Due = std::max(Due, Later->second);
    // The later of the two limits counts. With the clock at 10000, the pause after the last
    // request ending at 10400 and the server's wish at 12000, the timer runs 2000 ms and SendDue
    // then looks again.
    if (Due > Now) {
        FTimer.start(int(Due - Now));
        return;
    }
    // The copy carries the count of tries through the finished signal to Finished, which puts it
    // back in the slot for a retry.
    TRequest Request = *FWaiting;
    FWaiting.reset();
    ++Request.Tries;
    FLastSent[Host] = Now;
    QNetworkRequest Asked(Request.Url);
    Asked.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    Asked.setRawHeader("Accept", Request.Kind == TKind::Cover ? "image/*" : "application/json");
    Asked.setTransferTimeout(TimeoutMs);
    // The Cover Art Archive answers with a redirect to where the picture is.
    Asked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    Asked.setMaximumRedirectsAllowed(5);
    QNetworkReply* Reply = FNetwork->get(Asked);
    FInFlight = Reply;
    Log("Titles: GET " + Request.Url.toString().toStdString());
    connect(Reply, &QNetworkReply::downloadProgress, this, [this, Reply](qint64 Received, qint64) {
        if (Received > LargestReply) {
            // The mark is set before abort(), which emits finished at once, so that Finished can
            // tell this stop from a network error.
            Reply->setProperty("tonvikTooLarge", true);
            Reply->abort();
        }
    });
    connect(Reply, &QNetworkReply::finished, this, [this, Reply, Request] { Finished(Reply, Request); });
}

void TTitleLookUp::Finished(QNetworkReply* Reply, TRequest Request)
{
    Reply->deleteLater();
    if (Reply != FInFlight)
        return;
    // Clearing the pointer first is what lets SendDue send, and FetchCover pass its Busy test,
    // further down.
    FInFlight.clear();
    const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::string What = Request.Kind == TKind::Cover ? "the cover" : "the disc's titles";
    Log("Titles: " + Request.Url.toString().toStdString() + " answered " +
        (Status != 0 ? std::to_string(Status) : Reply->errorString().toStdString()));
    // This comes before the tests of the status, since a reply stopped halfway may already carry
    // 200.
    if (Reply->property("tonvikTooLarge").toBool()) {
        Fail("the reply for " + What + " is larger than " + std::to_string(LargestReply / 1024 / 1024) + " MB");
        SendDue();
        return;
    }
    if (Status == 503 || Status == 429) {
        if (Request.Tries >= MostTries) {
            Fail("the server was busy (" + std::to_string(Status) + ") " + std::to_string(Request.Tries) +
                 " times; " + What + " were not fetched");
            return;
        }
        int Pause = RetryAfterSeconds(Reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        // Without a usable header the pause doubles: 1 s after the first try, 2 s after the
        // second, 8 s after the fourth, and at most 32 s.
        if (Pause < 0)
            Pause = std::min(32, 1 << (Request.Tries - 1));
        FNotBefore[HostKey(Request.Url)] = FClock.elapsed() + qint64(Pause) * 1000;
        Log("Titles: the server is busy; asked again in " + std::to_string(Pause) + " s");
        // The request goes back with its count of tries, so the retries end at MostTries. SendDue
        // arms the timer from FNotBefore; a pause of 0 still leaves the pause kept between
        // requests to one host.
        FWaiting = std::make_unique<TRequest>(Request);
        SendDue();
        return;
    }
    if (Request.Kind != TKind::Cover && Status == 404) {
        if (Request.Kind == TKind::Disc) {
            // The ID is unknown: the disc may be there under another one,
            // with tracks of the same lengths.
            Queue(TKind::Fuzzy, DiscUrl(true));
            return;
        }
        FUnknown = true;
        Log("Titles: MusicBrainz knows no release of the disc " + FDisc.Id);
        if (OnChanged)
            OnChanged();
        return;
    }
    if (Reply->error() != QNetworkReply::NoError || Status != 200) {
        Fail(What + " could not be fetched from " + Request.Url.host().toStdString() + ": " +
             (Status != 0 ? "the server answered " + std::to_string(Status) : Reply->errorString().toStdString()));
        SendDue();
        return;
    }
    const QByteArray Body = Reply->read(LargestReply + 1);
    if (Request.Kind == TKind::Cover) {
        // Decoding only proves that the bytes are a picture; the cache gets them as they came.
        const QImage Picture = QImage::fromData(Body);
        if (Picture.isNull()) {
            Fail("the cover from " + Request.Url.host().toStdString() + " is not a picture");
            return;
        }
        std::string Error;
        // The release comes from the request, not from FChosen, because the user may have chosen
        // another while the cover was on its way.
        if (!FCache.WriteCover(FDisc.Id, Request.ReleaseId, Body, Error)) {
            Fail("the cover cannot be kept: " + Error);
            return;
        }
        if (OnChanged)
            OnChanged();
        return;
    }
    TakeReleases(Body, Request.Kind == TKind::Fuzzy, false);
}

void TTitleLookUp::TakeReleases(const QByteArray& Json, bool Approximate, bool FromCache)
{
    // Parsing fills a local list, so a bad reply leaves the releases and the choice as they were.
    std::vector<TReleaseMatch> Releases;
    std::string Error;
    if (!ParseDiscReply(Json, FDisc.Id, FMusic, Approximate, Releases, Error)) {
        if (FromCache)
            return;
        // A look-up by lengths that finds nothing fitting: the disc is unknown.
        if (Approximate) {
            FUnknown = true;
            Log("Titles: MusicBrainz knows no release that fits the disc " + FDisc.Id + " (" + Error + ")");
            if (OnChanged)
                OnChanged();
            return;
        }
        Fail("the reply for the disc " + FDisc.Id + " cannot be read: " + Error);
        return;
    }
    FReply = Json;
    FReleases = std::move(Releases);
    FApproximate = Approximate;
    FUnknown = false;
    Show(Preferred(), !FromCache);
    if (FromCache)
        return;
    // A release picked before stays picked when the service is asked again.
    TTitleCacheEntry Entry;
    Entry.Toc = FDisc.TocText;
    Entry.Reply = Json;
    // The mark is kept with the reply because SetDisc must hand both to the parser again when the
    // entry is read back.
    Entry.Approximate = Approximate;
    Entry.Chosen = FPicked;
    std::string WriteError;
    if (!FCache.Write(FDisc.Id, Entry, WriteError))
        Fail("the titles cannot be kept in the cache: " + WriteError);
    FetchCover();
}

int TTitleLookUp::Preferred() const
{
    // A pick that is not among the releases falls through to the choice by catalogue number and
    // country.
    for (size_t i = 0; i < FReleases.size(); ++i)
        if (!FPicked.empty() && FReleases[i].Id == FPicked)
            return int(i);
    const QString Country = QLocale::territoryToCode(QLocale::system().territory());
    return PreferredRelease(FReleases, FMcn, Country.toStdString());
}

void TTitleLookUp::Show(int Index, bool Announce)
{
    FChosen = Index;
    // An index below 0 means no release and gives an empty text, so the former titles do not
    // linger.
    FText = Index >= 0 ? ReleaseText(FReleases[size_t(Index)], FMusic.First) : TCdText{};
    if (Announce && OnChanged)
        OnChanged();
}

void TTitleLookUp::FetchCover()
{
    // Queue would replace a waiting request for titles, so a cover is asked for only when nothing
    // is pending.
    if (!FOnline || FChosen < 0 || Busy())
        return;
    const TReleaseMatch& Release = FReleases[size_t(FChosen)];
    // The ID becomes part of the address and later of a file name, so one of another form is not
    // asked for.
    if (!Release.FrontCover || !IsReleaseId(Release.Id))
        return;
    Queue(TKind::Cover,
          QUrl(FCoverArt.toString() + QStringLiteral("/release/") + QString::fromStdString(Release.Id) +
               QStringLiteral("/front-500")),
          Release.Id);
}

void TTitleLookUp::Fail(const std::string& Reason)
{
    FLastError = Reason;
    Log("Titles: " + Reason);
}

void TTitleLookUp::Log(const std::string& Line)
{
    if (OnLog)
        OnLog(Line);
}
