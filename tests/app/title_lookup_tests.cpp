// Tonvik tests: the look-up of titles against a small HTTP server of the
// test's own, on a free port of this machine: the requests it sends, how it
// answers a busy server, a disc the service does not know, replies it refuses.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/title_lookup.h"

namespace {

// A server that answers each request with the next of its replies (the last
// one again and again) and keeps what was asked, and when.
class TReplyServer : public QObject {
public:
    struct TReply {
        int Status = 200;
        QByteArray Headers; // whole lines, each ending in "\r\n"
        QByteArray Body;
    };
    struct TRequest {
        QByteArray Line, UserAgent;
        qint64 AtMs = 0;
    };

    TReplyServer()
    {
        Clock.start();
        Server.listen(QHostAddress::LocalHost, 0);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* Socket = Server.nextPendingConnection())
                connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { Read(Socket); });
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }

    std::deque<TReply> Replies;
    std::vector<TRequest> Requests;

private:
    void Read(QTcpSocket* Socket)
    {
        QByteArray& Got = Pending[Socket];
        Got += Socket->readAll();
        if (!Got.contains("\r\n\r\n"))
            return;
        TRequest Request;
        Request.AtMs = Clock.elapsed();
        Request.Line = Got.left(Got.indexOf("\r\n"));
        for (const QByteArray& Header : Got.split('\n'))
            if (Header.toLower().startsWith("user-agent:"))
                Request.UserAgent = Header.mid(11).trimmed();
        Requests.push_back(Request);
        Got.clear();
        const TReply Reply = Replies.size() > 1 ? Replies.front() : Replies.empty() ? TReply{404, {}, {}} : Replies.back();
        if (Replies.size() > 1)
            Replies.pop_front();
        Socket->write("HTTP/1.1 " + QByteArray::number(Reply.Status) + " X\r\nContent-Length: " +
                      QByteArray::number(Reply.Body.size()) + "\r\nConnection: close\r\n" + Reply.Headers + "\r\n" +
                      Reply.Body);
        Socket->disconnectFromHost();
    }

    QTcpServer Server;
    QElapsedTimer Clock;
    std::map<QTcpSocket*, QByteArray> Pending;
};

// A disc of two tracks of 3 s.
TDiscToc TwoTracks()
{
    TDiscToc Toc;
    Toc.Tracks = {TTocTrack{1, 0, 0}, TTocTrack{2, 0, 225}};
    Toc.LeadOut = 450;
    return Toc;
}

QByteArray Reply(const std::string& DiscId, const std::string& Title)
{
    return QByteArray::fromStdString(
        R"({"releases":[{"id":"0a1b2c3d-0000-4000-8000-000000000001","title":")" + Title +
        R"(","artist-credit":[{"name":"Band","joinphrase":""}],"media":[{"discs":[{"id":")" + DiscId +
        R"("}],"tracks":[{"title":"One","length":3000},{"title":"Two","length":3000}]}]}]})");
}

struct TLookUp {
    QTemporaryDir Folder;
    TReplyServer Server;
    TTitleLookUp LookUp{TTitleCache(Folder.path())};
    int Changes = 0;
    std::vector<std::string> Log;
    TLookUp()
    {
        LookUp.SetBaseUrls(Server.Url(), Server.Url());
        LookUp.OnChanged = [this] { ++Changes; };
        LookUp.OnLog = [this](const std::string& Line) { Log.push_back(Line); };
    }
};

} // namespace

TEST(TitleLookUp, ABusyServerIsAskedAgainAtMostFiveTimesASecondApart)
{
    TLookUp t;
    // Busy, and asks for no pause: the pause between requests still holds.
    t.Server.Replies = {{503, "Retry-After: 0\r\n", {}}};
    t.LookUp.SetDisc(TwoTracks(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.LookUp.Busy(); }, 20000));
    ASSERT_EQ(t.Server.Requests.size(), size_t(TTitleLookUp::MostTries));
    for (size_t i = 1; i < t.Server.Requests.size(); ++i)
        EXPECT_GE(t.Server.Requests[i].AtMs - t.Server.Requests[i - 1].AtMs, 1000) << i;
    EXPECT_EQ(t.Server.Requests[0].UserAgent, TTitleLookUp::UserAgent());
    EXPECT_TRUE(QString::fromLatin1(TTitleLookUp::UserAgent()).contains(QRegularExpression(R"(^Tonvik/\S+ \( \S+ \)$)")));
    EXPECT_NE(t.LookUp.LastError().find("busy"), std::string::npos) << t.LookUp.LastError();
    EXPECT_TRUE(t.LookUp.Text().Empty());
    EXPECT_EQ(t.Changes, 0);
}

TEST(TitleLookUp, AnUnknownDiscIsAskedByItsTableThenOffersTheSubmissionPage)
{
    TLookUp t;
    t.LookUp.SetDisc(TwoTracks(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.LookUp.Unknown(); }, 10000));
    ASSERT_EQ(t.Server.Requests.size(), 2u);
    const std::string id = t.LookUp.Disc().Id;
    EXPECT_EQ(t.Server.Requests[0].Line,
              "GET /ws/2/discid/" + QByteArray::fromStdString(id) +
                  "?inc=recordings+artist-credits+release-groups+labels&cdstubs=no&fmt=json HTTP/1.1");
    EXPECT_TRUE(t.Server.Requests[1].Line.contains("&toc=1+2+600+150+375 ")) << t.Server.Requests[1].Line.data();
    EXPECT_EQ(t.Changes, 1);
    // The page where the disc is added, on the service asked.
    const QUrl page = t.LookUp.SubmissionUrl();
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), t.Server.Url() + "/cdtoc/attach");
    EXPECT_TRUE(page.query().contains(QString::fromStdString("id=" + id)));
}

TEST(TitleLookUp, RefusedRepliesChangeNothingAndAGoodOneIsKeptForOffline)
{
    TLookUp t;
    const std::string id = MusicBrainzDiscId(TwoTracks());
    t.Server.Replies = {{200, {}, Reply(id, "Good").left(40)},
                        {200, {}, Reply(id, "Good").replace("0a1b2c3d-0000-4000-8000-000000000001", "../../x")},
                        {200, {}, QByteArray(TTitleLookUp::LargestReply + 1024, ' ')},
                        {200, {}, Reply(id, "Good")}};
    t.LookUp.SetDisc(TwoTracks(), {});
    for (int refused = 1; refused <= 3; ++refused) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.LookUp.Busy(); }, 10000));
        EXPECT_TRUE(t.LookUp.Text().Empty()) << refused;
        EXPECT_FALSE(t.LookUp.LastError().empty()) << refused;
        t.LookUp.LookUpAgain();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.LookUp.Text().Empty(); }, 10000));
    EXPECT_EQ(t.LookUp.Text().Disc.Title, "Good");
    EXPECT_EQ(t.LookUp.Text().Track(2), (TCdTextEntry{"Two", "Band"}));
    EXPECT_EQ(t.Changes, 1);

    // Another look-up with the setting off: nothing is asked, and the cache
    // gives the titles at once.
    const size_t asked = t.Server.Requests.size();
    TTitleLookUp offline{TTitleCache(t.Folder.path())};
    offline.SetOnline(false);
    offline.SetBaseUrls(t.Server.Url(), t.Server.Url());
    offline.SetDisc(TwoTracks(), {});
    EXPECT_EQ(offline.Text().Disc.Title, "Good");
    TDiscToc other = TwoTracks();
    other.LeadOut += 75;
    offline.SetDisc(other, {});
    EXPECT_TRUE(offline.Text().Empty());
    EXPECT_FALSE(offline.Busy());
    EXPECT_EQ(t.Server.Requests.size(), asked);
}

TEST(TitleLookUp, TheCatalogueNumberChoosesUnlessTheUserHasAndAPickOutlastsALookUpAgain)
{
    TLookUp t;
    const std::string id = MusicBrainzDiscId(TwoTracks());
    const auto Release = [&](int Number, const char* Date, const char* Barcode) {
        return R"({"id":"0a1b2c3d-0000-4000-8000-00000000000)" + std::to_string(Number) + R"(","title":"R)" +
               std::to_string(Number) + R"(","date":")" + Date + R"(","barcode":")" + Barcode +
               R"(","media":[{"discs":[{"id":")" + id + R"("}],"tracks":[{"title":"One"},{"title":"Two"}]}]})";
    };
    t.Server.Replies = {{200, {}, QByteArray::fromStdString(R"({"releases":[)" + Release(1, "1990", "") + "," +
                                                            Release(2, "2000", "5012345678900") + "]}")}};
    // The table is known before the catalogue number (a playback's reader
    // made the disc known): the earliest release first.
    t.LookUp.SetDisc(TwoTracks(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.LookUp.Text().Empty(); }, 10000));
    EXPECT_EQ(t.LookUp.Text().Disc.Title, "R1");
    t.LookUp.SetDisc(TwoTracks(), "5012345678900");
    EXPECT_EQ(t.LookUp.Text().Disc.Title, "R2");
    EXPECT_EQ(t.Changes, 2);
    // Picked by the user, a release stays, also when the service is asked again.
    t.LookUp.Choose(0);
    EXPECT_EQ(t.LookUp.Text().Disc.Title, "R1");
    t.LookUp.LookUpAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.Changes == 4; }, 10000));
    EXPECT_EQ(t.LookUp.Text().Disc.Title, "R1");
    TTitleLookUp again{TTitleCache(t.Folder.path())};
    again.SetOnline(false);
    again.SetDisc(TwoTracks(), "5012345678900");
    EXPECT_EQ(again.Text().Disc.Title, "R1");
}
