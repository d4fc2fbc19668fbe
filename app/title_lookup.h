// Tonvik: the disc's titles from the cache and from MusicBrainz, and its cover.
#pragma once

// Everything here runs on the main thread and never waits: a request is sent
// and its reply arrives later as an event. The rules MusicBrainz sets for its
// clients hold: a User-Agent that names the program and how to reach its
// makers, at most one request a second to each host, a server that is busy
// (503, 429) asked again after the time it names or after 1, 2, 4 ... s, at
// most five times, and no reply awaited longer than 15 s.

#include "app/musicbrainz_reply.h"
#include "app/title_cache.h"
#include "engine/disc_id.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

class TTitleLookUp : public QObject {
public:
    // The default addresses of the web service and of the Cover Art Archive.
    static const char* const DefaultMusicBrainzUrl;
    static const char* const DefaultCoverArtUrl;
    // The largest reply taken; a larger one is dropped as it arrives.
    static constexpr qint64 LargestReply = 8 * 1024 * 1024;
    static constexpr int TimeoutMs = 15000;
    // A second between requests to a host, and a tenth more: a request that
    // waited for its connection reaches the server late, and the next must
    // not seem early to it.
    static constexpr int HostPauseMs = 1100;
    static constexpr int MostTries = 5;

    explicit TTitleLookUp(const TTitleCache& Cache = TTitleCache(), QObject* Parent = nullptr);
    ~TTitleLookUp() override;

    // "Tonvik/<version> ( <contact> )".
    static QByteArray UserAgent();

    // Off, no request is sent at all (one in progress is dropped); the cache
    // still gives the titles of discs seen before. On again, the disc shown
    // is looked up when the cache does not know it.
    void SetOnline(bool Value);
    bool Online() const { return FOnline; }
    // The addresses to ask, each "scheme://host[:port][/path]"; an empty or
    // malformed one leaves the default.
    void SetBaseUrls(const QString& MusicBrainz, const QString& CoverArt);

    // The disc in the selected drive; a table without tracks for none. The
    // disc shown already changes nothing. Another disc drops what was asked
    // for the one before; its titles come from the cache at once when it
    // knows them (OnChanged is not called for those), else it is looked up.
    void SetDisc(const TDiscToc& Toc, const std::string& Mcn);
    // Asks the web service again for the disc shown, whatever the cache says.
    void LookUpAgain();
    // Shows release Index of Releases() and keeps the choice for the disc.
    void Choose(int Index);

    const TCdText& Text() const { return FText; } // empty while none is known
    const std::vector<TReleaseMatch>& Releases() const { return FReleases; }
    int Chosen() const { return FChosen; } // -1 for none
    bool Approximate() const { return FApproximate; }
    // MusicBrainz answered that it knows no release of the disc.
    bool Unknown() const { return FUnknown; }
    // The chosen release's front cover in the cache; empty when there is none.
    QString CoverPath() const;
    const TDiscIdentity& Disc() const { return FDisc; }
    // The page where a person adds the disc, on the service asked.
    QUrl SubmissionUrl() const;
    const std::string& LastError() const { return FLastError; }
    // Whether a request is waiting or in flight.
    bool Busy() const;

    // Runs when the titles, the releases or the cover change, from a reply.
    std::function<void()> OnChanged;
    // One line for each request and its outcome, and for each failure.
    std::function<void(const std::string&)> OnLog;

private:
    enum class TKind { Disc, Fuzzy, Cover };
    struct TRequest {
        TKind Kind = TKind::Disc;
        QUrl Url;
        int Tries = 0;
        std::string ReleaseId; // of a cover
    };
    void Forget();
    void Queue(TKind Kind, const QUrl& Url, const std::string& ReleaseId = {});
    void SendDue();
    void Finished(QNetworkReply* Reply, TRequest Request);
    void TakeReleases(const QByteArray& Json, bool Approximate, bool FromCache);
    // The release the user picked, else the preferred one.
    int Preferred() const;
    void Show(int Index, bool Announce);
    void FetchCover();
    void Fail(const std::string& Reason);
    void Log(const std::string& Line);
    QUrl DiscUrl(bool ByLengths) const;

    TTitleCache FCache;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
    bool FOnline = true;
    QUrl FMusicBrainz, FCoverArt;

    TDiscIdentity FDisc;
    TMusicToc FMusic;
    std::string FMcn;
    QByteArray FReply; // the reply the releases come from
    std::vector<TReleaseMatch> FReleases;
    int FChosen = -1;
    std::string FPicked; // the release the user chose for the disc, if any
    bool FApproximate = false;
    bool FUnknown = false;
    TCdText FText;
    std::string FLastError;

    // The one request waiting for its time or in flight.
    std::unique_ptr<TRequest> FWaiting;
    QPointer<QNetworkReply> FInFlight;
    QTimer FTimer;
    QElapsedTimer FClock;
    std::map<QString, qint64> FLastSent; // by host: FClock's ms
    std::map<QString, qint64> FNotBefore; // by host: a server's Retry-After
};
