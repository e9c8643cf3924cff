/*
 * Starts a demo server on a free local port, downloads its M3U playlist and XMLTV guide over HTTP,
 * and runs them through the application's own readers. Expected values come from the rules of the
 * catalogue generator, such as stream ids counting up from 1001, so a change there has to be
 * matched here. The helpers at the top turn an asynchronous request into a blocking call that
 * returns status, encoding and body together.
 */
#include "demo_guide.h"
#include "demo_playlist.h"
#include "demo_server.h"
#include "providers/m3u/body_decoder.h"
#include "providers/m3u/m3u_playlist.h"
#include "providers/m3u/xmltv_guide.h"
#include "support/await.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroNetworkReply>

using namespace velora;
using namespace velora::m3u;
using velora::test::await;

namespace {

struct Answer
{
    int status = 0;
    QByteArray contentEncoding;
    QByteArray body;
};

// Takes the request by value, so the coroutine keeps its own copy while it is suspended. An HTTP
// error status is returned like any other, which lets tests compare 403 directly. The reply is
// released with deleteLater() because the coroutine may be resumed from one of the reply's own
// signals.
QCoro::Task<Answer> get(QNetworkAccessManager *network, QNetworkRequest request)
{
    QNetworkReply *reply = network->get(request);
    co_await reply;
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Encoding"), reply->readAll()};
    reply->deleteLater();
    co_return answer;
}

// Once Accept-Encoding is set by hand, Qt no longer unpacks the body itself, so a gzip answer
// arrives as the raw compressed bytes. Left empty, Qt negotiates and decompresses on its own.
Answer fetch(QNetworkAccessManager &network, const QString &address, QByteArray acceptEncoding = {})
{
    QNetworkRequest request{QUrl(address)};
    if (!acceptEncoding.isEmpty())
        request.setRawHeader("Accept-Encoding", acceptEncoding);
    return await(get(&network, request));
}

// Gives the first match, or -1 when there is none. Entry indexes shift with the extras, so the
// tests look these entries up by name.
qsizetype indexOfName(const M3uPlaylist &playlist, const QString &name)
{
    for (qsizetype i = 0; i < playlist.size(); ++i) {
        if (playlist.channel(i).name == name)
            return i;
    }
    return -1;
}

} // namespace

class TestDemoPlaylist : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test skips the test functions, so none of them runs without a
    // usable cache folder.
    void initTestCase() { QVERIFY(_cache.isValid()); }

    void playlistAndGuideFromOneCatalogue()
    {
        // The numbers are channels, movies, series and seed. 40 channels and 10 movies make the 50
        // entries expected below.
        demo::DemoServer server(demo::CatalogueSize{40, 10, 0, 3}, _cache.path());
        const quint16 port = server.start(0);
        QVERIFY(port);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QNetworkAccessManager network;

        const Answer answer = fetch(network, base + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=ts"));
        QCOMPARE(answer.status, 200);
        const M3uPlaylist playlist = M3uReader::read(answer.body);
        QCOMPARE(playlist.error(), std::nullopt);
        QCOMPARE(playlist.size(), 50);
        QCOMPARE(playlist.unreadable(), 0);
        // Small catalogues use just the named categories, 8 for live and 6 for movies, and both 40
        // and 10 entries are enough to put something in each of them.
        QCOMPARE(playlist.categories(EntryKind::Live).size(), 8);
        QCOMPARE(playlist.categories(EntryKind::Movie).size(), 6);
        const Channel first = playlist.channel(0);
        QCOMPARE(first.id, QStringLiteral("ch1001.demo"));
        QCOMPARE(first.name, demo::channelName(0));
        QCOMPARE(first.streamUrl, std::optional<QUrl>(QUrl(base + QStringLiteral("/live/demo/demo/1001.ts"))));
        // The generator gives an archive to channels whose index divides by 4, so index 0 has one
        // and index 1 does not.
        QVERIFY(first.tvArchive);
        QCOMPARE(playlist.entry(0).catchupMode, CatchupMode::Xtream);
        QVERIFY(!playlist.channel(1).tvArchive);
        // The 40 channels come ahead of the movies, which puts entry 45 among the movies.
        QCOMPARE(playlist.entry(45).kind, EntryKind::Movie);
        QCOMPARE(playlist.guideAddresses(), QStringList(base + QStringLiteral("/xmltv.php?username=demo&password=demo")));

        // HLS output names the same channels.
        const M3uPlaylist hls = M3uReader::read(fetch(network, base + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=m3u8")).body);
        // Index 3 is stream 1001 + 3 = 1004; only the extension differs from the ts list.
        QCOMPARE(hls.channel(3).streamUrl->path(), QStringLiteral("/live/demo/demo/1004.m3u8"));

        // The guide, gzip-compressed when the client accepts it, plain otherwise.
        const Answer packed = fetch(network, playlist.guideAddresses().first(), "gzip");
        QCOMPARE(packed.status, 200);
        QCOMPARE(packed.contentEncoding, QByteArray("gzip"));
        QCOMPARE(BodyDecoder::detect(packed.body), BodyDecoder::Format::Gzip);
        // "identity" has to be asked for explicitly, since with no header Qt would offer
        // compression by itself.
        const Answer plain = fetch(network, playlist.guideAddresses().first(), "identity");
        QCOMPARE(plain.contentEncoding, QByteArray());
        QCOMPARE(BodyDecoder::detect(plain.body), BodyDecoder::Format::Plain);

        // The position in this list is the number later handed to programmesFor(). It equals the
        // playlist index only because the live entries come first.
        QList<XmltvChannel> channels;
        for (qsizetype i = 0; i < playlist.size(); ++i) {
            if (playlist.entry(i).kind == EntryKind::Live)
                channels.append({playlist.text(playlist.entry(i).tvgId), playlist.text(playlist.entry(i).name), {}, 0});
        }
        const QDateTime now = QDateTime::currentDateTime();
        // The window reaches from three days back to one day ahead, so the slot running now lies
        // well inside it.
        const XmltvGuide guide = XmltvReader::read(packed.body, channels, now.addDays(-3).toSecsSinceEpoch(), now.addDays(1).toSecsSinceEpoch());
        QCOMPARE(guide.error(), std::nullopt);
        QCOMPARE(guide.matchMessage(), QStringLiteral("Guide matched 40 of 40 channels"));
        const QList<EpgProgramme> programmes = guide.programmesFor(5);
        const QDateTime slot = demo::slotStart(now);
        const auto current = std::find_if(programmes.begin(), programmes.end(), [&](const EpgProgramme &p) { return p.start == slot; });
        QVERIFY(current != programmes.end());
        // Guide index 5 belongs to stream 1001 + 5 = 1006, the id the title is computed from.
        QCOMPARE(current->title, demo::programmeTitle(1006, slot));
        QVERIFY(current->description.contains(demo::channelName(5)));
    }

    void extrasCarryTheHardCases()
    {
        demo::DemoServer server(demo::CatalogueSize{12, 0, 0, 3}, _cache.path());
        // The extras are switched on before the server starts and before the playlist is
        // requested.
        server.setM3uExtras(true);
        const quint16 port = server.start(0);
        QVERIFY(port);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QNetworkAccessManager network;
        const Answer answer = fetch(network, base + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=ts"));
        QVERIFY(answer.body.contains("\r\n"));
        const M3uPlaylist p = M3uReader::read(answer.body);
        QCOMPARE(p.unreadableMessage(), QStringLiteral("1 entry could not be read"));

        const qsizetype unquoted = indexOfName(p, QStringLiteral("Unquoted Values, Channel"));
        QVERIFY(unquoted >= 0);
        QCOMPARE(p.channel(unquoted).epgChannelId, std::optional<QString>(QStringLiteral("extra.unquoted")));
        QCOMPARE(p.channel(unquoted).categoryId, QStringLiteral("Extras"));

        const qsizetype udp = indexOfName(p, QStringLiteral("Multicast UDP"));
        QCOMPARE(p.channel(udp).streamUrl->scheme(), QStringLiteral("udp"));

        using Headers = QList<std::pair<QByteArray, QByteArray>>;
        // Two notations for per-channel headers must give the same list, in the same order.
        const Headers expected{{"User-Agent", demo::kRequiredUserAgent}, {"Referer", (base + u'/').toUtf8()}};
        const qsizetype vlc = indexOfName(p, QStringLiteral("Needs Headers"));
        const qsizetype pipe = indexOfName(p, QStringLiteral("Pipe Headers"));
        QCOMPARE(p.headers(vlc), expected);
        QCOMPARE(p.headers(pipe), expected);

        const qsizetype drm = indexOfName(p, QStringLiteral("Protected Channel"));
        QCOMPARE(p.notPlayableReason(drm),
                 std::optional<QString>(QStringLiteral("This channel is protected by DRM (com.widevine.alpha), which this player cannot play.")));

        // The copy repeats the guide id of channel 0. Its own id gets "#2" so that ids stay
        // unique, while epgChannelId keeps the shared value and both entries find the same guide.
        const qsizetype copy = indexOfName(p, demo::channelName(0) + QStringLiteral(" Copy"));
        QCOMPARE(p.channel(copy).id, QStringLiteral("ch1001.demo#2"));
        QCOMPARE(p.channel(copy).epgChannelId, std::optional<QString>(QStringLiteral("ch1001.demo")));
        QVERIFY(indexOfName(p, QString::fromUtf8("\xF0\x9F\x93\xBA \xD8\xA7\xD9\x84\xD8\xA3\xD8\xAE\xD8\xA8\xD8\xA7\xD8\xB1")) >= 0);

        const qsizetype templated = indexOfName(p, QStringLiteral("Template Catch-up"));
        // Fixed times make the result predictable: 1800 seconds become the "/30/" minutes in the
        // path, and start and now return unchanged as epoch seconds. The part of the address
        // between the two checks is not compared.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1710102600);
        const std::optional<QString> archive =
            p.catchupAddress(templated, start, start.addSecs(1800), QDateTime::fromSecsSinceEpoch(1710147600));
        QVERIFY(archive);
        QVERIFY2(archive->startsWith(base + QStringLiteral("/timeshift/demo/demo/30/")), qPrintable(*archive));
        QVERIFY2(archive->endsWith(QStringLiteral("/1009.ts?start=1710102600&now=1710147600")), qPrintable(*archive));

        // The header-guarded channel refuses a player that does not send them.
        const Answer refused = fetch(network, p.channel(vlc).streamUrl->toString());
        QCOMPARE(refused.status, 403);
    }

    void wrongPasswordIsRefused()
    {
        demo::DemoServer server(demo::CatalogueSize{4, 0, 0, 3}, _cache.path());
        const quint16 port = server.start(0);
        QNetworkAccessManager network;
        // The playlist is tried with a wrong password and the guide with a wrong user name, so
        // both parts of the login are covered.
        for (const char *path : {"/get.php?username=demo&password=nope&type=m3u_plus&output=ts", "/xmltv.php?username=x&password=demo"}) {
            const Answer answer = fetch(network, QStringLiteral("http://127.0.0.1:%1").arg(port) + QLatin1String(path));
            QCOMPARE(answer.status, 403);
            QVERIFY(!answer.body.contains("#EXTINF"));
        }
    }

private:
    // Lives as long as the test object, hence longer than the servers, which are locals of the
    // test functions.
    QTemporaryDir _cache;
};

QTEST_MAIN(TestDemoPlaylist)
#include "tst_demo_playlist.moc"
