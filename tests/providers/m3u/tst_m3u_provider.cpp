/*
 * Runs the M3U playlist provider against local servers and files: a playlist is read, turned into
 * channels, films and series, joined with an XMLTV guide, and resolved into stream and catch-up
 * addresses. A typical case makes a Fixture, which pairs a fake web server with a provider on a
 * fixed clock, changes the server's answers, and only then asks the provider, since the first
 * request is what reads the playlist. PieceServer takes over where the pace of a body matters; it
 * runs on the test's own thread and so answers only while the test waits in the event loop.
 * QCOMPARE and QVERIFY leave a test slot on failure, and later lines lean on that, for example
 * when they index a list whose size was just checked.
 */
#include "providers/body_stream.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/provider_exception.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <mutex>

#include "support/gzip_bytes.h"
#include <zlib.h>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Ten past twelve falls inside Midday News (12:00 to 13:00) in xmltv() and exactly on the start of
// bulletin 73 in dayGuide(), as 73 * 600 s is 12:10. Moving it changes the titles, archive marks
// and day counts the tests expect.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 10), QTimeZone::utc());

// The defaults give a playlist that is answered at once. A delayMs of -1 is what the error table
// uses for an answer that does not come.
FakeProvider::Answer text(QByteArray body, QByteArray type = "audio/x-mpegurl", int status = 200, int delayMs = 0)
{
    return FakeProvider::Answer{status, std::move(type), std::move(body), delayMs};
}

using test::gzip;

// Two news channels (one with catch-up, one needing its own User-Agent), a
// sports channel, a DRM channel, films and episodes the way panels list them,
// and an entry that cannot be read.
QByteArray playlist(const QString &base)
{
    // The server picks its port at run time, so the addresses inside the playlist have to be built
    // from its base URL for each fixture.
    const QByteArray b = base.toUtf8();
    // The Castle episodes stand out of order, and one is written S02 E01 with a space, so sorting
    // by name can be told from playlist order. The entries with user/secret in their path show
    // whether a login leaks into an id. The last entry has no address line and is the one counted
    // as unreadable. Lines end in CRLF, and no carriage return may survive into a name or a path.
    return "#EXTM3U url-tvg=\"" + b + "/guide.xml\"\r\n"
           "#EXTINF:-1 tvg-id=\"news.one\" group-title=\"News\" catchup=\"default\" catchup-days=\"2\" "
           "catchup-source=\"" + b + "/archive/news1.ts?from={utc}&len={duration}\",News One\r\n"
           + b + "/live/news1.ts\r\n"
           "#EXTINF:-1 tvg-id=\"News.Two\" group-title=\"News\",News Two\r\n"
           "#EXTVLCOPT:http-user-agent=TestAgent/2\r\n"
           + b + "/live/news2.ts\r\n"
           "#EXTINF:-1 group-title=\"Sports\",Sport Extra\r\n"
           + b + "/live/user/secret/77.ts\r\n"
           "#EXTINF:-1 tvg-id=\"drm.one\" group-title=\"Sports\",Locked\r\n"
           "#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\r\n"
           + b + "/live/locked.mpd\r\n"
           "#EXTINF:-1 group-title=\"Films\" tvg-logo=\"" + b + "/p/1.png\",First Film\r\n"
           + b + "/movie/user/secret/501.mkv\r\n"
           "#EXTINF:-1 group-title=\"Shows\",Castle S01E02\r\n"
           + b + "/series/user/secret/901.mp4\r\n"
           "#EXTINF:-1 group-title=\"Shows\",Castle S01E01\r\n"
           + b + "/series/user/secret/900.mp4\r\n"
           "#EXTINF:-1 group-title=\"Shows\",Castle S02 E01\r\n"
           + b + "/series/user/secret/910.mp4\r\n"
           "#EXTINF:-1,No Address\r\n";
}

QByteArray xmltv()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           "<channel id=\"news.one\"><display-name>News One</display-name></channel>\n"
           "<channel id=\"news.two\"><display-name>News Two</display-name></channel>\n"
           "<programme channel=\"news.one\" start=\"20260301100000 +0000\" stop=\"20260301110000 +0000\"><title>Early Report</title></programme>\n"
           "<programme channel=\"news.one\" start=\"20260301110000 +0000\" stop=\"20260301120000 +0000\"><title>Late Morning</title></programme>\n"
           "<programme channel=\"news.one\" start=\"20260301120000 +0000\" stop=\"20260301130000 +0000\"><title>Midday News</title><desc>Headlines &amp; weather</desc></programme>\n"
           "<programme channel=\"news.one\" start=\"20260301130000 +0000\" stop=\"20260301140000 +0000\"><title>Afternoon</title></programme>\n"
           "<programme channel=\"news.two\" start=\"20260301130000 +0100\" stop=\"20260301140000 +0100\"><title>Two at Noon</title></programme>\n"
           "</tv>\n";
}

// A guide of one day for "news.one", a programme every ten minutes, long
// enough that a cut-off copy of it still holds some.
QByteArray dayGuide()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"news.one\"><display-name>News One</display-name></channel>\n";
    const QDateTime day(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
    // 144 programmes of 600 s fill the day without gaps: number 0 runs from 00:00 to 00:10 and
    // number 143 ends at the next midnight. Tests compare with 144 to tell a cut copy from a whole
    // one.
    for (int i = 0; i < 144; ++i) {
        const QByteArray start = day.addSecs(i * 600).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        const QByteArray stop = day.addSecs((i + 1) * 600).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        // 7919 and 1000 share no factor, so the item number differs in each of the 144 programmes:
        // 0, 919, 838 and so on. Text that varies compresses less, which leaves the gzip copy more
        // bytes to split or cut.
        out += "<programme channel=\"news.one\" start=\"" + start + " +0000\" stop=\"" + stop + " +0000\"><title>Bulletin "
               + QByteArray::number(i) + "</title><desc>The news of the hour, item " + QByteArray::number(i * 7919 % 1000)
               + ", read slowly.</desc></programme>\n";
    }
    return out + "</tv>\n";
}

// Cuts a body into at most count pieces that join up to the same bytes.
QList<QByteArray> split(const QByteArray &body, int count)
{
    QList<QByteArray> pieces;
    // Rounds up, so the remainder lands in a shorter last piece instead of an extra one: 10 bytes
    // in 4 pieces gives 3, 3, 3 and 1. A very short body can give fewer pieces than asked (5 bytes
    // in 4 gives 2, 2 and 1), and an empty one gives none.
    const qsizetype size = (body.size() + count - 1) / count;
    for (qsizetype at = 0; at < body.size(); at += size)
        pieces.append(body.mid(at, size));
    return pieces;
}

// Answers every request with one body sent in pieces, a pause between them, as
// a slow server does; with stallAfter >= 0 it goes quiet after that many pieces
// and keeps the connection open. Records when each piece went out.
class PieceServer : public QTcpServer
{
public:
    QList<QByteArray> pieces;
    // The gap keeps neighbouring pieces from being merged into one read, and it is well below the
    // 300 ms client wait of the stalled-body test, so a normal pause is not taken for a stall.
    int pauseMs = 60;
    // Compared with the index of the next piece, so 2 lets pieces 0 and 1 out and then stops. At
    // -1 it equals no index and the body runs to its end.
    int stallAfter = -1;
    QList<qint64> sentAtMs;
    // Tests stamp received pieces with this same clock, so their times can be compared with
    // sentAtMs directly.
    QElapsedTimer clock;

    PieceServer()
    {
        clock.start();
        // Port 0 lets the system choose a free port, so test programs can run side by side. The
        // port is known only after this call, which is why url() asks for it each time. Without a
        // listener the tests would only time out, so the program stops here.
        if (!listen(QHostAddress::LocalHost, 0))
            qFatal("the piece server could not listen");
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    void serve(QTcpSocket *socket)
    {
        // Shared with the handler below, so the buffer lives as long as the socket's connection to
        // that handler and each socket gathers its own request.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // A request can arrive over several reads, so nothing is answered before the blank
            // line that ends its headers. After the answer the buffer begins with "done"; later
            // bytes are appended behind that word and ignored, so a connection gets one answer.
            if (!request->contains("\r\n\r\n") || request->startsWith("done"))
                return;
            *request = "done";
            // No Content-Length is given, so the end of the body is the closing of the connection.
            // That is what makes a stall look unfinished to the client: with the connection left
            // open, nothing says that the body is over.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
            sendFrom(socket, 0);
        });
    }

    // Sends one piece and arranges for itself to be called with the next index after the pause, so
    // the event loop stays free between pieces for the client to read them.
    void sendFrom(QTcpSocket *socket, int index)
    {
        if (index == stallAfter)
            return; // quiet from here on, the connection left open
        if (index >= pieces.size()) {
            // Bytes still waiting in the socket are written before it closes, so the last piece is
            // not lost.
            socket->disconnectFromHost();
            return;
        }
        socket->write(pieces[index]);
        // Pushes the piece out now instead of at the next turn of the event loop, so that the time
        // noted below is close to the time it really left.
        socket->flush();
        sentAtMs.append(clock.elapsed());
        // The client may hang up and the socket may be gone during the pause, so it is checked
        // again before the next piece. Passing this to the timer likewise drops the call if the
        // server is destroyed first.
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(pauseMs, this, [this, alive, index] {
            if (alive)
                sendFrom(alive, index + 1);
        });
    }
};

struct Fixture
{
    // Declared before the provider, so it is destroyed after it: a provider going away with a
    // request under way still has its server.
    FakeProvider server;
    std::unique_ptr<M3uProvider> provider;

    // Making the provider sends no request, so a test can still replace an answer, the clock or
    // the API client before its first call.
    explicit Fixture(const QByteArray &body = {}, QStringList guides = {})
    {
        // Tests for null, not for empty: leaving the argument out gives the standard playlist,
        // while an empty but non-null body would be served as it is.
        server.setPathAnswer(QStringLiteral("/list.m3u"), text(body.isNull() ? playlist(server.baseUrl()) : body));
        server.setPathAnswer(QStringLiteral("/guide.xml"), text(xmltv(), "application/xml"));
        provider = std::make_unique<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"), std::move(guides));
        provider->setClock([] { return kNow; });
    }

    // Finds a channel by its shown name and returns a copy, the first match if names repeat. The
    // first call reads the playlist if nothing has read it yet. An unknown name gives a blank
    // Channel, so a misspelt name shows up later as an empty guide or a channel that is not found.
    Channel channel(const QString &name)
    {
        const SharedList<Channel> all = await(provider->getLiveChannels());
        for (const Channel &c : *all) {
            if (c.name == name)
                return c;
        }
        return {};
    }

    // Returns the message a resolve call fails with, or an empty string when it gives an address,
    // so one comparison covers both outcomes. Exceptions of other types pass through and fail the
    // test.
    QString failure(QCoro::Task<QUrl> task)
    {
        try {
            await(std::move(task));
        } catch (const ProviderException &e) {
            return e.message();
        }
        return {};
    }

    // Tells a cached library from a fresh read, since it counts the requests for /list.m3u alone
    // and guide reads do not disturb it.
    int playlistRequests() const
    {
        int count = 0;
        // The comparison is a bool and adds 1 or 0.
        for (const auto &request : server.requests())
            count += request.path == QLatin1String("/list.m3u");
        return count;
    }
};

// Works on whatever can be looped over and has items with a name, so it serves categories,
// channels, films and series alike. The order is kept and is part of what the tests compare.
QStringList names(const auto &list)
{
    QStringList out;
    for (const auto &item : list)
        out << item.name;
    return out;
}

} // namespace

// No slot leaves state for another: those that need a provider make their own. A slot whose name
// ends in _data fills the table for the slot of the same name, which then runs once for each row
// and reads it with QFETCH.
class TestM3uProvider : public QObject
{
    Q_OBJECT

private slots:
    void libraryFromEntries()
    {
        Fixture f;
        // Categories follow the playlist's group titles, split by kind: Films and Shows hold no
        // live channel, so they are missing here. Locked is still listed although it cannot be
        // played; its refusal comes when the stream is resolved.
        QCOMPARE(names(*await(f.provider->getLiveCategories())), QStringList({"News", "Sports"}));
        QCOMPARE(names(*await(f.provider->getLiveChannels())), QStringList({"News One", "News Two", "Sport Extra", "Locked"}));
        QCOMPARE(names(*await(f.provider->getLiveChannels(QStringLiteral("Sports")))), QStringList({"Sport Extra", "Locked"}));
        QCOMPARE(names(*await(f.provider->getMovieCategories())), QStringList({"Films"}));
        const SharedList<Movie> movies = await(f.provider->getMovies());
        QCOMPARE(names(*movies), QStringList({"First Film"}));
        QCOMPARE(movies->first().containerExtension, std::optional<QString>(QStringLiteral("mkv")));
        QCOMPARE(names(*await(f.provider->getSeriesCategories())), QStringList({"Shows"}));
        const SharedList<Series> series = await(f.provider->getSeries());
        QCOMPARE(names(*series), QStringList({"Castle"}));
        // The entry named No Address is left out of the lists but counted, so the user can learn
        // that something was dropped.
        QCOMPARE(f.provider->unreadableMessage(), QStringLiteral("1 entry could not be read"));
        QVERIFY(!f.provider->sectionUnavailableReason(QStringLiteral("movies")));

        // Episodes sorted into seasons by their names, each playable from its own address.
        const SeriesDetails details = await(f.provider->getSeriesDetails(series->first()));
        QCOMPARE(details.seasons.size(), 2);
        const QList<SeriesEpisode> first = details.episodesForSeason(1);
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].title, QStringLiteral("Castle S01E01"));
        // S01E02 comes first in the playlist, so finding it second shows that episodes are ordered
        // by number. The path check below then ties it to its own file, 901.mp4, and not to the
        // file at the same place in the list.
        QCOMPARE(first[1].episodeNumber, 2);
        QVERIFY(await(f.provider->resolveSeriesEpisodeStream(first[1])).path().endsWith(QLatin1String("/901.mp4")));
        QVERIFY(await(f.provider->resolveMovieStream(movies->first())).path().endsWith(QLatin1String("/501.mkv")));
    }

    // The movies and series screens say why a plain list leaves them empty.
    void plainListHasNoMoviesOrSeries()
    {
        Fixture f("#EXTM3U\n#EXTINF:-1 group-title=\"TV\",Only Channel\nhttp://127.0.0.1:9/1.ts\n");
        QVERIFY(!f.provider->sectionUnavailableReason(QStringLiteral("movies"))); // not known before the first read
        QVERIFY(await(f.provider->getMovies())->isEmpty());
        QVERIFY(await(f.provider->getSeriesCategories())->isEmpty());
        QCOMPARE(f.provider->sectionUnavailableReason(QStringLiteral("movies")).value_or(QString()),
                 QStringLiteral("This playlist has no movies. Only playlists made by a provider list movies beside their channels."));
        QCOMPARE(f.provider->sectionUnavailableReason(QStringLiteral("series")).value_or(QString()),
                 QStringLiteral("This playlist has no series. Only playlists made by a provider list series beside their channels."));
    }

    void idsAreStableAndKeepNoLogin()
    {
        Fixture f;
        const SharedList<Channel> before = await(f.provider->getLiveChannels());
        // An entry with a tvg-id uses it as its id with the letter case untouched, although guide
        // matching ignores case.
        QCOMPARE(before->at(0).id, QStringLiteral("news.one"));
        QCOMPARE(before->at(1).id, QStringLiteral("News.Two"));
        // Known only by an address with a login in its path: stored under a digest.
        const QString addressId = before->at(2).id;
        QVERIFY(addressId.startsWith(QLatin1String("a:")));
        QVERIFY(!addressId.contains(QLatin1String("secret")));
        for (const Movie &m : *await(f.provider->getMovies()))
            QVERIFY(!m.id.contains(QLatin1String("secret")));

        // Reading the playlist again (a refresh) gives the same ids.
        f.provider->invalidateLibraryCache();
        const SharedList<Channel> after = await(f.provider->getLiveChannels());
        // Shows that the ids below really come from a second download. Without this check, a cache
        // that survived the call would make the comparison pass for nothing.
        QCOMPARE(f.playlistRequests(), 2);
        QStringList a, b;
        for (const Channel &c : *before)
            a << c.id;
        for (const Channel &c : *after)
            b << c.id;
        QCOMPARE(b, a);
    }

    void concurrentCallersShareOneRead()
    {
        Fixture f;
        // The 150 ms delay keeps the first download open while the other calls come in. With an
        // instant answer, a plain cache could give the same request count.
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(playlist(f.server.baseUrl()), "audio/x-mpegurl", 200, 150));
        // A QCoro task starts running when it is called, not when it is awaited, so all three
        // requests are under way before the first await.
        QCoro::Task<SharedList<Channel>> channels = f.provider->getLiveChannels();
        QCoro::Task<SharedList<ContentCategory>> categories = f.provider->getLiveCategories();
        QCoro::Task<SharedList<Movie>> movies = f.provider->getMovies();
        QCOMPARE(await(std::move(channels))->size(), 4);
        QCOMPARE(await(std::move(categories))->size(), 2);
        QCOMPARE(await(std::move(movies))->size(), 1);
        QCOMPARE(f.playlistRequests(), 1);
    }

    void playlistErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("message");

        QTest::newRow("web page") << 200 << QByteArray("<!DOCTYPE html><html><body>Login</body></html>") << 0
                                  << "The address returned a web page, not a playlist.";
        QTest::newRow("json") << 200 << QByteArray("{\"user_info\":{}}") << 0 << "The address did not return a playlist.";
        QTest::newRow("http status") << 404 << QByteArray("missing") << 0 << "The playlist address returned HTTP 404.";
        QTest::newRow("never answers") << 200 << QByteArray() << -1 << "Could not reach the playlist address.";
        // One entry with a file: address and nothing else: it counts as unreadable, and that count
        // is reported in preference to saying that the list has no channels, which is kept for a
        // list without entries.
        QTest::newRow("nothing readable") << 200 << QByteArray("#EXTM3U\n#EXTINF:-1,Lost\nfile:///etc/passwd\n") << 0
                                          << "1 entry could not be read";
        QTest::newRow("empty list") << 200 << QByteArray("#EXTM3U\n") << 0 << "The playlist has no channels.";
    }

    void playlistErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, message);
        Fixture f;
        // All rows are sent as text/html, the two that begin with #EXTM3U included. These still
        // get the messages of a playlist that was read, so the body decides what was received and
        // not the declared type.
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(body, "text/html", status, delayMs));
        // A bounded wait: a short one here, the client's own in the program.
        f.provider->setApiClient(std::make_shared<ApiClient>(std::nullopt, std::chrono::milliseconds(400)));
        QString shown;
        try {
            await(f.provider->getLiveChannels());
        } catch (const ProviderException &e) {
            shown = e.message();
        }
        QCOMPARE(shown, message);
        // A failed read is not kept: the next request reads again.
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(playlist(f.server.baseUrl())));
        QCOMPARE(await(f.provider->getLiveChannels())->size(), 4);
    }

    void bodiesAndFiles_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("localFile");
        QTest::newRow("gzip body") << true << false;
        QTest::newRow("local file") << false << true;
        QTest::newRow("gzip local file") << true << true;
    }

    void bodiesAndFiles()
    {
        QFETCH(bool, compressed);
        QFETCH(bool, localFile);
        Fixture f;
        const QByteArray plain = playlist(f.server.baseUrl());
        // The gzip data is served as application/octet-stream or stored under a plain .m3u name,
        // so nothing but the bytes themselves tells that it is compressed.
        const QByteArray body = compressed ? gzip(plain) : plain;
        QTemporaryDir dir;
        if (localFile) {
            // The space in the name checks that a plain path is used as it stands and not handled
            // as an encoded URL.
            QFile file(dir.filePath(QStringLiteral("my list.m3u")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(body);
            // Closing writes out what QFile still buffers; the provider opens the file by name and
            // would otherwise find it short.
            file.close();
            f.provider = std::make_unique<M3uProvider>(file.fileName());
            QCOMPARE(f.provider->sourceHost(), QString());
        } else {
            f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(body, "application/octet-stream"));
        }
        QCOMPARE(names(*await(f.provider->getLiveChannels())), QStringList({"News One", "News Two", "Sport Extra", "Locked"}));
        // A local playlist must not touch the network at all, hence the expected count of zero.
        QCOMPARE(f.playlistRequests(), localFile ? 0 : 1);
    }

    void missingFile()
    {
        QTemporaryDir dir;
        M3uProvider provider(dir.filePath(QStringLiteral("gone.m3u")));
        QString shown;
        try {
            await(provider.getLiveCategories());
        } catch (const ProviderException &e) {
            shown = e.message();
        }
        QCOMPARE(shown, QStringLiteral("The playlist file could not be opened."));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalised"); // empty: refused
        // The spaces around the address are dropped, while the port and the query stay as they
        // were typed.
        QTest::newRow("http") << " http://host:8080/get.php?username=a&type=m3u_plus " << "http://host:8080/get.php?username=a&type=m3u_plus";
        QTest::newRow("no scheme") << "host/list.m3u" << "http://host/list.m3u";
        QTest::newRow("file path") << "/home/me/list.m3u" << "/home/me/list.m3u";
        QTest::newRow("file url") << "file:///home/me/list.m3u" << "file:///home/me/list.m3u";
        QTest::newRow("ftp") << "ftp://host/list.m3u" << "";
        QTest::newRow("empty") << "  " << "";
    }

    void addresses()
    {
        QFETCH(QString, input);
        QFETCH(QString, normalised);
        QString result;
        try {
            // A refusal is thrown and leaves result empty, which is how the table writes a refused
            // address.
            result = M3uProvider::normalisePlaylistAddress(input);
        } catch (const std::exception &) {
        }
        QCOMPARE(result, normalised);
    }

    void guideFromXmltv()
    {
        Fixture f;
        const Channel one = f.channel(QStringLiteral("News One"));
        // Two entries are asked for at 12:10: Midday News, which is running, and Afternoon, which
        // starts at 13:00. The two programmes that are already over must not use up the limit.
        const QList<EpgProgramme> next = await(f.provider->getShortEpg(one, 2));
        QCOMPARE(next.size(), 2);
        QCOMPARE(next[0].title, QStringLiteral("Midday News"));
        QCOMPARE(next[0].description, QStringLiteral("Headlines & weather"));
        QVERIFY(next[0].nowPlaying);
        QCOMPARE(next[1].title, QStringLiteral("Afternoon"));
        QVERIFY(!next[1].nowPlaying);

        // The full guide marks what the archive still holds.
        const QList<EpgProgramme> all = await(f.provider->getFullEpg(one));
        QCOMPARE(all.size(), 4);
        // Early Report ended at 11:00 and lies within the channel's two catch-up days. Midday
        // News, at index 2, is still running at 12:10 and so has no recording yet.
        QVERIFY(all[0].hasArchive);
        QVERIFY(!all[2].hasArchive);

        // Matched by tvg-id without regard to case; the zone offset is applied.
        const QList<EpgProgramme> two = await(f.provider->getShortEpg(f.channel(QStringLiteral("News Two")), 1));
        QCOMPARE(two.size(), 1);
        QCOMPARE(two[0].start->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
        QVERIFY(!two[0].hasArchive);

        // This entry has no tvg-id and gets an empty guide, not an error. It and Locked, whose id
        // the guide does not know, are the two channels missing from the count below.
        QVERIFY(await(f.provider->getShortEpg(f.channel(QStringLiteral("Sport Extra")), 4)).isEmpty());
        QCOMPARE(f.provider->guideMessage(), QStringLiteral("Guide matched 2 of 4 channels"));
    }

    // The short guide holds what is on by the times the user sees (the guide's moved by
    // the manual shift) and what follows; a programme without a stop ends where the next starts.
    void shortGuideGoesByShownTimes_data()
    {
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<QList<QDateTime>>("stops"); // invalid: no stop written
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QDateTime>("firstEnd");
        const QDateTime day(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
        const auto at = [&](int h, int m = 0) { return day.addSecs(h * 3600 + m * 60); };
        // At a shift of 60, P0 (19:00 to 20:00) is shown as 20:00 to 21:00 and is running at
        // 20:30. The expected end is still 20:00: the shift decides which programmes are picked,
        // but the returned times stay those of the guide.
        QTest::newRow("+60: the programme shown as running is kept")
            << QList<QDateTime>{at(19), at(20)} << QList<QDateTime>{at(20), at(21)} << at(20, 30) << 60
            << QStringList{"P0", "P1"} << at(20);
        QTest::newRow("no shift") << QList<QDateTime>{at(19), at(20)} << QList<QDateTime>{at(20), at(21)} << at(20, 30) << 0
                                  << QStringList{"P1"} << at(21);
        // At -60 the row is shown an hour earlier: P1 (20:00 to 21:00) as 19:00 to 20:00, which is
        // over, and P2 (21:00 to 22:00) as 20:00 to 21:00, which is running at 20:30.
        QTest::newRow("-60: what is shown as over is dropped")
            << QList<QDateTime>{at(19), at(20), at(21)} << QList<QDateTime>{at(20), at(21), at(22)} << at(20, 30) << -60
            << QStringList{"P2"} << at(22);
        // P0 began a day earlier and has no stop, so it ends where P1 starts, at 20:20, and is
        // over. Taken as open-ended it would still seem to be running at 20:30. P1 in turn ends at
        // 21:20, where P2 starts.
        QTest::newRow("start times only") << QList<QDateTime>{at(20, 30).addDays(-1), at(20, 20), at(21, 20)}
                                          << QList<QDateTime>{QDateTime(), QDateTime(), QDateTime()} << at(20, 30) << 0
                                          << QStringList{"P1", "P2"} << at(21, 20);
    }
    void shortGuideGoesByShownTimes()
    {
        QFETCH(QList<QDateTime>, starts);
        QFETCH(QList<QDateTime>, stops);
        QFETCH(QDateTime, clock);
        QFETCH(int, shift);
        QFETCH(QStringList, titles);
        QFETCH(QDateTime, firstEnd);
        const auto xmlTime = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000"; };
        QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        for (qsizetype i = 0; i < starts.size(); ++i) {
            guide += "<programme channel=\"news.one\" start=\"" + xmlTime(starts[i]) + "\"";
            // An invalid time in the table leaves the stop attribute out altogether, which is the
            // case to be tested; an empty attribute would be a different input.
            if (stops[i].isValid())
                guide += " stop=\"" + xmlTime(stops[i]) + "\"";
            guide += "><title>P" + QByteArray::number(i) + "</title></programme>\n";
        }
        guide += "</tv>\n";
        Fixture f;
        f.server.setPathAnswer(QStringLiteral("/guide.xml"), text(guide, "application/xml"));
        // Replaces the fixture's clock before the first guide read, so the guide is trimmed and
        // picked by the time of this row.
        f.provider->setClock([clock] { return clock; });
        const QList<EpgProgramme> next = await(f.provider->getShortEpg(f.channel(QStringLiteral("News One")), 2, shift));
        QStringList got;
        for (const EpgProgramme &p : next)
            got << p.title;
        QCOMPARE(got, titles);
        // The end is optional, so its presence is checked before the next line looks inside. The
        // comparison of titles above has already ruled out an empty list.
        QVERIFY(next.first().end);
        QCOMPARE(next.first().end->toUTC(), firstEnd);
    }

    // The guide keeps as far back as the longest archive of the playlist (an archive
    // of unsaid length counting as a week), up to the grid's bound.
    void guideKeepsTheLongestArchive_data()
    {
        QTest::addColumn<QByteArray>("catchup");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("archived");
        QTest::newRow("20 days") << QByteArray("catchup=\"default\" catchup-days=\"20\"") << QStringList{"19 days ago", "6 days ago", "today"}
                                 << QStringList{"19 days ago", "6 days ago", "today"};
        // 45 days would cover the programme of 31 days ago, yet that one is expected to be gone
        // and the one of 29 days ago to remain: the bound on the grid wins over the playlist's
        // claim.
        QTest::newRow("45 days") << QByteArray("catchup=\"default\" catchup-days=\"45\"")
                                 << QStringList{"29 days ago", "19 days ago", "6 days ago", "today"}
                                 << QStringList{"29 days ago", "19 days ago", "6 days ago", "today"};
        QTest::newRow("length unsaid") << QByteArray("catchup=\"default\"") << QStringList{"6 days ago", "today"}
                                       << QStringList{"6 days ago", "today"};
        // Without an archive the programme of six days ago is dropped, while the one that ended
        // earlier today stays in the guide without an archive mark.
        QTest::newRow("no archive") << QByteArray() << QStringList{"today"} << QStringList{};
    }
    void guideKeepsTheLongestArchive()
    {
        QFETCH(QByteArray, catchup);
        QFETCH(QStringList, kept);
        QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        for (const int days : {31, 29, 19, 6, 0}) {
            // Each programme starts 30 minutes before the clock's time of day and lasts 20, so
            // today's runs from 11:40 to 12:00. It is over at 12:10 and can count as archived,
            // which a running one could not.
            const QDateTime start = kNow.addDays(-days).addSecs(-1800);
            guide += "<programme channel=\"news.one\" start=\"" + start.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
                     + " +0000\" stop=\"" + start.addSecs(1200).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000\"><title>"
                     + (days ? QByteArray::number(days) + " days ago" : QByteArray("today")) + "</title></programme>\n";
        }
        guide += "</tv>\n";
        Fixture f;
        // Takes the place of the standard playlist, whose News One has a fixed two-day archive.
        // The stream address is only there to make the entry readable; nothing here plays it.
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text("#EXTM3U url-tvg=\"" + f.server.baseUrl().toUtf8() + "/guide.xml\"\n"
                                                                 "#EXTINF:-1 tvg-id=\"news.one\" " + catchup + ",News One\n"
                                                                 "http://127.0.0.1:9/1.ts\n"));
        f.server.setPathAnswer(QStringLiteral("/guide.xml"), text(guide, "application/xml"));
        QFETCH(QStringList, archived);
        QStringList titles, inArchive;
        for (const EpgProgramme &p : await(f.provider->getFullEpg(f.channel(QStringLiteral("News One"))))) {
            titles << p.title;
            if (p.hasArchive)
                inArchive << p.title;
        }
        QCOMPARE(titles, kept);
        QCOMPARE(inArchive, archived);
    }

    void guideAddressesMerged_data()
    {
        QTest::addColumn<bool>("fromPlaylist");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("playlist url-tvg") << true << false;
        QTest::newRow("user's address, gzip") << false << true;
    }

    void guideAddressesMerged()
    {
        QFETCH(bool, fromPlaylist);
        QFETCH(bool, compressed);
        Fixture f;
        QByteArray body = playlist(f.server.baseUrl());
        // Without this the playlist's own guide would be read beside the user's, and the test
        // could not tell which of the two gave the programme.
        if (!fromPlaylist)
            body.replace("url-tvg=\"" + f.server.baseUrl().toUtf8() + "/guide.xml\"", "");
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(body));
        f.server.setPathAnswer(QStringLiteral("/mine.xml"), text(compressed ? gzip(xmltv()) : xmltv(), "application/octet-stream"));
        const QStringList mine = fromPlaylist ? QStringList() : QStringList{f.server.baseUrl() + QStringLiteral("/mine.xml")};
        f.provider = std::make_unique<M3uProvider>(f.server.baseUrl() + QStringLiteral("/list.m3u"), mine);
        f.provider->setClock([] { return kNow; });
        const QList<EpgProgramme> now = await(f.provider->getShortEpg(f.channel(QStringLiteral("News One")), 1));
        QCOMPARE(now.size(), 1);
        QCOMPARE(now[0].title, QStringLiteral("Midday News"));
        // The guide is needed for matching as well as for the programmes, but one address must
        // mean one download. The playlist request does not end in .xml and is not counted.
        int guideReads = 0;
        for (const auto &request : f.server.requests())
            guideReads += request.path.endsWith(QLatin1String(".xml"));
        QCOMPARE(guideReads, 1);
    }

    void failedGuideKeepsChannels()
    {
        Fixture f;
        f.server.setPathAnswer(QStringLiteral("/guide.xml"), text("nope", "text/plain", 500));
        // A guide that fails comes back as an empty list, not as an exception, so a screen that
        // asks for programmes needs no handling of its own. The reason is kept in the guide's
        // errors, checked below.
        QVERIFY(await(f.provider->getShortEpg(f.channel(QStringLiteral("News One")), 2)).isEmpty());
        QCOMPARE(await(f.provider->getLiveChannels())->size(), 4);
        const std::shared_ptr<const M3uProvider::Guide> guide = await(f.provider->guide());
        QCOMPARE(guide->errors, QStringList{QStringLiteral("The guide address returned HTTP 500.")});
    }

    void streamsAndHeaders()
    {
        Fixture f;
        const QUrl one = await(f.provider->resolveLiveStream(f.channel(QStringLiteral("News One"))));
        QCOMPARE(one.path(), QStringLiteral("/live/news1.ts"));
        // Only an entry with its own User-Agent gets extra headers. The lookup goes by the
        // resolved address, so News Two's header must not show up for News One.
        QVERIFY(f.provider->playbackHeadersFor(one).isEmpty());

        const QUrl two = await(f.provider->resolveLiveStream(f.channel(QStringLiteral("News Two"))));
        QCOMPARE(f.provider->playbackHeadersFor(two), (HeaderItems{{"User-Agent", "TestAgent/2"}}));
        QCOMPARE(f.provider->externalPlaybackUri(two), two);

        QCOMPARE(f.failure(f.provider->resolveLiveStream(f.channel(QStringLiteral("Locked")))),
                 QStringLiteral("This channel is protected by DRM (com.widevine.alpha), which this player cannot play."));
        // Stands for a channel that a screen still holds after a refresh has dropped it: only its
        // id is set, so the lookup has nothing else to go by.
        Channel gone;
        gone.id = QStringLiteral("not.there");
        QCOMPARE(f.failure(f.provider->resolveLiveStream(gone)), QStringLiteral("This channel is no longer in the playlist."));
    }

    // Each channel is found again by its id: copies with one tvg-id, ids that differ
    // only in letter case, entries known by their address, the same address twice.
    void everyChannelFoundByItsId()
    {
        // In the last entry the byte \xe9 is an e with an acute accent in Latin-1 and is not valid
        // UTF-8. The dot after it matters to the compiler too: a hex escape runs on as long as hex
        // digits follow.
        const QByteArray body = "#EXTM3U\n"
                                "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"A\",One SD\nhttp://127.0.0.1:9/1.ts\n"
                                "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"B\",One HD\nhttp://127.0.0.1:9/1hd.ts\n"
                                "#EXTINF:-1 tvg-id=\"ONE.uk\" group-title=\"A\",One Other\nhttp://127.0.0.1:9/1o.ts\n"
                                "#EXTINF:-1 group-title=\"B\",By Address\nhttp://127.0.0.1:9/u/p/2.ts\n"
                                "#EXTINF:-1 group-title=\"A\",Same Address\nhttp://127.0.0.1:9/u/p/2.ts\n"
                                "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"A\",One Third\nhttp://127.0.0.1:9/1c.ts\n"
                                "#EXTINF:-1 tvg-id=\"caf\xe9.fr\" group-title=\"B\",Latin-1 Id\nhttp://127.0.0.1:9/cafe.ts\n";
        Fixture f(body);
        const SharedList<Channel> all = await(f.provider->getLiveChannels());
        QCOMPARE(all->size(), 7);
        QStringList ids;
        for (qsizetype i = 0; i < all->size(); ++i) {
            ids << all->idAt(i);
            // The list can give an id or a name without the whole record. Both ways must agree,
            // since screens may use either for the same row.
            QCOMPARE(all->at(i).id, all->idAt(i));
            QCOMPARE(all->at(i).name, all->nameAt(i));
        }
        // The first copy of a tvg-id keeps it bare and later ones get #2, #3 and so on. ONE.uk
        // differs in case, so it counts as another id and takes no number.
        QCOMPARE(ids.mid(0, 3), (QStringList{"one.uk", "one.uk#2", "ONE.uk"}));
        QCOMPARE(ids[5], QStringLiteral("one.uk#3"));
        QCOMPARE(ids[6], QStringLiteral("caf\uFFFD.fr")); // not UTF-8: as the text reads
        QVERIFY(ids[3].startsWith(QLatin1String("a:")) && ids[4].startsWith(QLatin1String("a:")));
        // The two entries with the same address would share one digest if nothing else went into
        // the id, so the count of seven distinct ids is what shows them kept apart.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 7);

        // The fourth and fifth paths are equal because those two entries share an address; the
        // other five show that each id leads back to its own entry, numbered copies included.
        const QStringList paths{"/1.ts", "/1hd.ts", "/1o.ts", "/u/p/2.ts", "/u/p/2.ts", "/1c.ts", "/cafe.ts"};
        for (qsizetype i = 0; i < all->size(); ++i)
            QCOMPARE(await(f.provider->resolveLiveStream(all->at(i))).path(), paths[i]);

        // A category is a pick of the same rows, in playlist order.
        const SharedList<Channel> a = await(f.provider->getLiveChannels(QStringLiteral("A")));
        QCOMPARE(names(*a), (QStringList{"One SD", "One Other", "Same Address", "One Third"}));
        // Category A holds only two of the three one.uk entries, yet the last keeps #3: numbers
        // are given over the whole playlist, so a channel has the same id in whichever list it is
        // seen.
        QCOMPARE(a->idAt(3), QStringLiteral("one.uk#3"));
        QVERIFY(await(f.provider->getLiveChannels(QStringLiteral("No such group")))->isEmpty());
    }

    // Lists handed to a screen hold what their records are built from: a refresh
    // or a closed playlist leaves them whole.
    void channelListsOutliveTheirReading()
    {
        // Held by pointer so that the provider and its server can be destroyed in the middle of
        // the test, while the lists live on.
        auto f = std::make_unique<Fixture>();
        const SharedList<Channel> all = await(f->provider->getLiveChannels());
        const SharedList<Channel> sports = await(f->provider->getLiveChannels(QStringLiteral("Sports")));
        f->provider->invalidateLibraryCache();
        // The new reading replaces the one that the two lists came from, so from here on they
        // alone keep the old one alive.
        QCOMPARE(await(f->provider->getLiveChannels())->size(), 4);
        f.reset();
        QTest::qWait(50); // the pool frees what nothing holds any longer
        // Reads names, and below the guide and category ids, only after everything else is gone,
        // since building a record is what would touch freed memory if a list did not own its
        // source.
        QCOMPARE(names(*all), QStringList({"News One", "News Two", "Sport Extra", "Locked"}));
        QCOMPARE(sports->at(1).epgChannelId, std::optional<QString>(QStringLiteral("drm.one")));
        QCOMPARE(sports->at(1).categoryId, QStringLiteral("Sports"));
    }

    // Whichever holder lets go last, the tables are freed on the pool.
    void piecesFreedOnThePool()
    {
        // Writes down the thread its destructor runs on. It points at a local variable, so the
        // pool has to finish before this test returns.
        struct Probe
        {
            QThread **freedOn;
            ~Probe() { *freedOn = QThread::currentThread(); }
        };
        QThread *freedOn = nullptr;
        // The probe is made in place and handed over by pointer: a copy would have a destructor of
        // its own and could record the wrong thread.
        std::shared_ptr<Probe> held = freedOnPool(new Probe{&freedOn});
        std::shared_ptr<Probe> second = held;
        held.reset();
        // One of the two holders is gone and the other remains, so nothing may have been freed
        // yet.
        QVERIFY(!freedOn);
        second.reset(); // the last holder, on this (the UI) thread
        // Freeing happens later on another thread. Waiting for the pool makes sure that the
        // destructor has run, and that its write can be read here without a race.
        providerWorkPool()->waitForDone();
        QVERIFY(freedOn);
        QVERIFY(freedOn != QThread::currentThread());
    }

    void catchup_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<QString>("query"); // the archive address's query, or the message
        // News One's template asks for {utc} and {duration}: 10:00 UTC on 1 March 2026 is
        // 1772359200 in seconds since 1970, and one hour is 3600 seconds.
        QTest::newRow("template") << "News One" << 10 << 11 << "from=1772359200&len=3600";
        QTest::newRow("no catch-up") << "News Two" << 10 << 11 << "Catch-up is not enabled for this channel.";
        // Start and end are equal, a length of zero, which is refused before an address is built.
        QTest::newRow("no timing") << "News One" << 11 << 11 << "This programme does not have valid catch-up timing.";
    }

    void catchup()
    {
        QFETCH(QString, channel);
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        QFETCH(QString, query);
        Fixture f;
        EpgProgramme programme;
        programme.start = QDateTime(QDate(2026, 3, 1), QTime(startHour, 0), QTimeZone::utc());
        programme.end = QDateTime(QDate(2026, 3, 1), QTime(endHour, 0), QTimeZone::utc());
        const Channel c = f.channel(channel);
        QUrl address;
        QString message;
        try {
            address = await(f.provider->resolveCatchupStream(c, programme));
        } catch (const ProviderException &e) {
            message = e.message();
        }
        // An empty message means that an address was returned. If a row expects a refusal and gets
        // an address instead, its query cannot equal the message text, so the row still fails.
        if (message.isEmpty()) {
            QCOMPARE(address.path(), QStringLiteral("/archive/news1.ts"));
            QCOMPARE(address.query(), query);
        } else {
            QCOMPARE(message, query);
        }
    }

    // A body is handed over piece by piece as it arrives: the consumer has
    // taken the first pieces before the server sent the last.
    void bodyReadAsItArrives()
    {
        PieceServer server;
        server.pieces = split(dayGuide(), 6);
        std::mutex mutex;
        QList<qint64> takenAtMs;
        QByteArray taken;
        // The lock lets the pieces be taken on another thread than this one. The lists are read
        // without it further down because the reading is over once the await returns.
        PieceConsumer consume = [&](QByteArrayView piece) {
            std::lock_guard lock(mutex);
            takenAtMs.append(server.clock.elapsed());
            taken.append(piece);
            return true;
        };
        const BodyReading reading = await(readBodyInPieces(server.url(QStringLiteral("/guide.xml")), std::make_shared<ApiClient>(),
                                                           QStringLiteral("guide"), std::move(consume)));
        QCOMPARE(taken, dayGuide());
        QCOMPARE(reading.bytes, dayGuide().size());
        QVERIFY(!reading.cut);
        QCOMPARE(server.sentAtMs.size(), 6);
        // At least six and not exactly six: the network may deliver one sent piece in several
        // reads, while the 60 ms gaps keep two from arriving as one.
        QVERIFY2(reading.pieces >= 6, qPrintable(QString::number(reading.pieces)));
        QCOMPARE(takenAtMs.size(), reading.pieces);
        // The last piece leaves about 300 ms after the first. A reader that gathered the whole
        // body first would hand over its first piece only after that.
        QVERIFY(takenAtMs.first() < server.sentAtMs.last());
    }

    // A guide sent slowly in pieces (gzip) is read as it comes and matched.
    void guideInPieces()
    {
        PieceServer guideServer;
        guideServer.pieces = split(gzip(dayGuide()), 5);
        Fixture f;
        QByteArray list = playlist(f.server.baseUrl());
        // Removes the playlist's own guide, so the slow server is the only source and the list of
        // piece counts below has one entry.
        list.replace("url-tvg=\"" + f.server.baseUrl().toUtf8() + "/guide.xml\"", "");
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(list));
        f.provider = std::make_unique<M3uProvider>(f.server.baseUrl() + QStringLiteral("/list.m3u"),
                                                   QStringList{guideServer.url(QStringLiteral("/slow.xml"))});
        f.provider->setClock([] { return kNow; });
        const QList<EpgProgramme> now = await(f.provider->getShortEpg(f.channel(QStringLiteral("News One")), 2));
        QCOMPARE(now.size(), 2);
        QCOMPARE(now[0].title, QStringLiteral("Bulletin 73")); // 12:10
        const std::shared_ptr<const M3uProvider::Guide> guide = await(f.provider->guide());
        QCOMPARE(guide->pieces.size(), 1);
        // Five pieces were sent, so five or more reads show that the gzip data was taken as it
        // came and not fetched whole.
        QVERIFY2(guide->pieces[0] >= 5, qPrintable(QString::number(guide->pieces[0])));
        QVERIFY(guide->errors.isEmpty());
    }

    // A body that goes quiet partway ends after the client's wait with a clear
    // message: a playlist is not kept; a guide keeps what came before.
    void stalledBody_data()
    {
        QTest::addColumn<bool>("guide");
        QTest::newRow("playlist") << false;
        QTest::newRow("guide") << true;
    }

    void stalledBody()
    {
        QFETCH(bool, guide);
        PieceServer stalling;
        const QByteArray body = guide ? dayGuide() : QByteArray();
        Fixture f;
        if (guide) {
            stalling.pieces = split(body, 4);
            // Two of four pieces go out, roughly half of the 144 bulletins, and the cut will
            // usually fall inside a programme.
            stalling.stallAfter = 2;
            QByteArray list = playlist(f.server.baseUrl());
            list.replace(f.server.baseUrl().toUtf8() + "/guide.xml", stalling.url(QStringLiteral("/guide.xml")).toUtf8());
            f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(list));
        } else {
            stalling.pieces = split(playlist(f.server.baseUrl()), 3);
            // The first third of the playlist already holds complete entries. They are still
            // thrown away, since a partial list would look like channels that have vanished.
            stalling.stallAfter = 1;
            f.provider = std::make_unique<M3uProvider>(stalling.url(QStringLiteral("/list.m3u")));
            f.provider->setClock([] { return kNow; });
        }
        // Set after the branches because the playlist case has just made a new provider. The short
        // wait ends the stall in 300 ms; the connection itself stays open and would not end it.
        f.provider->setApiClient(std::make_shared<ApiClient>(std::nullopt, std::chrono::milliseconds(300)));
        if (!guide) {
            QString shown;
            try {
                await(f.provider->getLiveChannels());
            } catch (const ProviderException &e) {
                shown = e.message();
            }
            QCOMPARE(shown, QStringLiteral("The playlist stopped arriving before its end."));
            return;
        }
        const QList<EpgProgramme> all = await(f.provider->getFullEpg(f.channel(QStringLiteral("News One"))));
        QVERIFY(!all.isEmpty());
        // Fewer than 144 shows that the body really was cut, and bulletin 0 at the front shows
        // that the part kept is the beginning.
        QVERIFY(all.size() < 144);
        QCOMPARE(all.first().title, QStringLiteral("Bulletin 0"));
        const std::shared_ptr<const M3uProvider::Guide> read = await(f.provider->guide());
        QCOMPARE(read->errors, QStringList{QStringLiteral("The guide stopped arriving before its end. Programmes before that point were kept.")});
        // Partial guides still count their matches. The day guide names only news.one, hence one
        // channel.
        QCOMPARE(read->matched, 1);
    }

    // A gzip guide cut off partway: what came before the cut is kept, the fault named.
    void truncatedGzipGuide()
    {
        Fixture f;
        const QByteArray packed = gzip(dayGuide());
        // The web answer itself is complete, so no wait runs out here: only the gzip data stops at
        // 60 percent of its length. This is the decoder's error path, separate from that of a
        // stalled connection.
        f.server.setPathAnswer(QStringLiteral("/guide.xml"), text(packed.left(packed.size() * 6 / 10), "application/gzip"));
        const QList<EpgProgramme> all = await(f.provider->getFullEpg(f.channel(QStringLiteral("News One"))));
        // Both bounds matter: some programmes must come through from before the cut, and all 144
        // would mean that nothing was cut.
        QVERIFY(all.size() > 10);
        QVERIFY(all.size() < 144);
        const std::shared_ptr<const M3uProvider::Guide> read = await(f.provider->guide());
        QCOMPARE(read->errors.size(), 1);
        QVERIFY2(read->errors.first().startsWith(QLatin1String("The guide could not be read to its end: The gzip data ends early")),
                 qPrintable(read->errors.first()));
        QVERIFY(read->errors.first().endsWith(QLatin1String("Programmes before that point were kept.")));
    }

    // A guide read only in part says its fault beside the count, where users read it.
    void guideMessageNamesTheFault_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("web page") << QByteArray("<html><body>Sign in</body></html>")
                                  << "Guide matched 0 of 4 channels · The address did not return an XMLTV guide.";
        QByteArray broken = xmltv();
        broken.replace("<programme channel=\"news.one\" start=\"20260301130000", "<programme <<< start=\"20260301130000");
        QTest::newRow("XML fault") << broken << "Guide matched 2 of 4 channels · The guide could not be read past line 8: not well-formed (invalid token).";
        const QByteArray packed = gzip(dayGuide());
        QTest::newRow("cut gzip") << packed.left(packed.size() * 6 / 10)
                                  << "Guide matched 1 of 4 channels · The guide could not be read to its end: The gzip data ends early: the "
                                     "download was cut short. Programmes before that point were kept.";
        QTest::newRow("whole") << xmltv() << "Guide matched 2 of 4 channels";
    }

    void guideMessageNamesTheFault()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        Fixture f;
        f.server.setPathAnswer(QStringLiteral("/guide.xml"), text(body, "application/octet-stream"));
        // The message is a plain getter that reports on the guide already read, so the guide has
        // to be awaited first.
        await(f.provider->guide());
        QCOMPARE(f.provider->guideMessage(), shown);
    }

    // A playlist from the network may name only web addresses for its guide; a
    // playlist file the user chose may name a file beside it.
    void guideAddressesAPlaylistMayName_data()
    {
        QTest::addColumn<bool>("localPlaylist");
        QTest::addColumn<QString>("guide"); // "file": a file: URL, "path": an absolute path, "web": the test server
        QTest::addColumn<int>("matched");
        QTest::addColumn<QString>("error");
        const QString refused = QStringLiteral("A guide address the playlist names was not read: only web addresses are read for a playlist from the network.");
        QTest::newRow("web playlist, file: guide") << false << "file" << 0 << refused;
        QTest::newRow("web playlist, path guide") << false << "path" << 0 << refused;
        QTest::newRow("web playlist, qrc guide") << false << "qrc" << 0 << refused;
        QTest::newRow("web playlist, web guide") << false << "web" << 2 << "";
        QTest::newRow("local playlist, file: guide") << true << "file" << 2 << "";
        QTest::newRow("local playlist, path guide") << true << "path" << 2 << "";
    }

    void guideAddressesAPlaylistMayName()
    {
        QFETCH(bool, localPlaylist);
        QFETCH(QString, guide);
        QFETCH(int, matched);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile guideFile(dir.filePath(QStringLiteral("guide.xml")));
        // The file is real and holds a good guide. If a refused address were read after all, two
        // channels would match, so the zero in the table cannot come from a missing file.
        QVERIFY(guideFile.open(QIODevice::WriteOnly));
        guideFile.write(xmltv());
        guideFile.close();
        Fixture f;
        // The row's word is turned into an address here because the temporary folder and the
        // server's port are known only at run time.
        const QString guideAddress = guide == QLatin1String("file")   ? QUrl::fromLocalFile(guideFile.fileName()).toString()
                                     : guide == QLatin1String("path") ? guideFile.fileName()
                                     : guide == QLatin1String("qrc")  ? QStringLiteral("qrc:/guide.xml")
                                                                      : f.server.baseUrl() + QStringLiteral("/guide.xml");
        QByteArray list = playlist(f.server.baseUrl());
        // The address stands once in the list, in its header, so the streams still point at the
        // fixture's server.
        list.replace(f.server.baseUrl().toUtf8() + "/guide.xml", guideAddress.toUtf8());
        if (localPlaylist) {
            QFile file(dir.filePath(QStringLiteral("list.m3u")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(list);
            file.close();
            f.provider = std::make_unique<M3uProvider>(file.fileName());
            f.provider->setClock([] { return kNow; });
        } else {
            f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(list));
        }
        const std::shared_ptr<const M3uProvider::Guide> read = await(f.provider->guide());
        QCOMPARE(read->matched, matched);
        // The whole list of errors is compared, so an accepted address must leave none and a
        // refused one must leave exactly this one.
        QCOMPARE(read->errors, error.isEmpty() ? QStringList() : QStringList{error});
    }

    // Catch-up addresses a playlist builds: an Xtream panel's in the guide's own
    // zone whatever the device's, and no address the player must not open.
    void catchupFromTemplates_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QString>("expected"); // the address's path, or the message shown
        const QString none = QStringLiteral("This channel does not say where its catch-up recordings are.");
        // 60 is the length in minutes and 11-00 the start as the guide writes it, at +0100. The
        // device runs in UTC, where the same start is 10:00, so the device's zone would show up in
        // the path. The 42 comes from the live address.
        QTest::newRow("xc in the guide's zone") << QByteArray("catchup=\"xc\"") << "/timeshift/u/p/60/2026-03-01:11-00/42.ts";
        QTest::newRow("file template") << QByteArray("catchup=\"default\" catchup-source=\"file:///etc/passwd?{utc}\"") << none;
        QTest::newRow("edl template") << QByteArray("catchup=\"default\" catchup-source=\"edl://a.ts,0,{duration}\"") << none;
        QTest::newRow("fd template") << QByteArray("catchup=\"default\" catchup-source=\"fd://0\"") << none;
        QTest::newRow("smb template") << QByteArray("catchup=\"default\" catchup-source=\"smb://host/share/{utc}.ts\"") << none;
        QTest::newRow("path template") << QByteArray("catchup=\"default\" catchup-source=\"/etc/{utc}\"") << none;
        QTest::newRow("web template") << QByteArray("catchup=\"default\" catchup-source=\"https://a.example/arc/{utc}.ts\"") << "/arc/1772359200.ts";
        // Other templates keep writing times in the device's zone.
        QTest::newRow("template with a date") << QByteArray("catchup=\"default\" catchup-source=\"https://a.example/arc/{Y}-{m}-{d}:{H}-{M}.ts\"")
                                              << "/arc/2026-03-01:10-00.ts";
    }

    void catchupFromTemplates()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QString, expected);
        // The device in UTC, the guide an hour ahead of it.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // Runs on each way out of the function, including a failed check or an exception, so the
        // changed zone does not reach the slots after this one.
        const auto restore = qScopeGuard([&] { zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone); });
        Fixture f;
        const QByteArray list = "#EXTM3U url-tvg=\"" + f.server.baseUrl().toUtf8() + "/guide.xml\"\n#EXTINF:-1 tvg-id=\"arc.one\" " + attributes
                                + ",Archive One\nhttp://x.example:8080/live/u/p/42.ts\n";
        f.server.setPathAnswer(QStringLiteral("/list.m3u"), text(list));
        f.server.setPathAnswer(QStringLiteral("/guide.xml"),
                               text("<tv><channel id=\"arc.one\"/><programme channel=\"arc.one\" start=\"20260301110000 +0100\" "
                                    "stop=\"20260301120000 +0100\"><title>Morning</title></programme></tv>",
                                    "application/xml"));
        const Channel channel = f.channel(QStringLiteral("Archive One"));
        const QList<EpgProgramme> programmes = await(f.provider->getFullEpg(channel));
        QCOMPARE(programmes.size(), 1);
        // Confirms that 11:00 +0100 was read as 10:00 UTC; otherwise a wrong path below could be
        // blamed on the template.
        QCOMPARE(programmes[0].start->toUTC().time(), QTime(10, 0));
        // This call asks only whether resolving fails. The address is fetched by a second call
        // below, made only once no failure is known, since an exception there would leave the
        // test.
        const QString failure = f.failure(f.provider->resolveCatchupStream(channel, programmes[0]));
        // Expected paths start with a slash and messages do not, so one column can hold both.
        if (expected.startsWith(QLatin1Char('/'))) {
            QCOMPARE(failure, QString());
            QCOMPARE(await(f.provider->resolveCatchupStream(channel, programmes[0])).path(), expected);
        } else {
            QCOMPARE(failure, expected);
        }
    }

    void proxyForPlayer()
    {
        Fixture f;
        // Before a network setup is given the player is told of no proxy, so the value found at
        // the end can only come from configureNetwork.
        QVERIFY(!f.provider->playbackProxyUri());
        NetworkRuntimeConfig config;
        config.mode = QStringLiteral("proxy");
        config.proxyUri = QUrl(QStringLiteral("http://127.0.0.1:3128"));
        await(f.provider->configureNetwork(config));
        QCOMPARE(f.provider->playbackProxyUri(), config.proxyUri);
    }
};

// Starts the tests with a core application and no window system, so they also run on machines
// without a display. The generated file included after it holds the meta-object code for the
// Q_OBJECT class above, which is needed because the class is declared in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestM3uProvider)
#include "tst_m3u_provider.moc"
