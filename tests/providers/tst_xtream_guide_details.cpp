/*
 * Runs XtreamProvider against a local FakeProvider and checks programme guides, catch-up addresses
 * and film and series details. A test first sets the server's answers, then builds a provider on
 * the server's base URL, awaits its calls and finally inspects both the results and the requests
 * the server recorded. Guides come from two sources: a call for one channel, or the panel's whole
 * XMLTV guide, which takes over for the channels it names after it has been read. The order of
 * calls in the panel guide test therefore matters, since its request counts build on each other.
 */
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QTest>
#include <QTimeZone>

#include "support/gzip_bytes.h"
#include <zlib.h>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Sets nothing but the id, which is enough for the per-channel calls. Tests that match against the
// panel's guide need channels loaded from the server instead, because those carry an
// epg_channel_id.
Channel channel(const QString &id)
{
    Channel c;
    c.id = id;
    return c;
}

using test::gzip;

// The hour that has begun, in UTC.
QDateTime thisHour()
{
    // The clock is read once, so that date and hour belong to the same instant even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), 0), QTimeZone::utc());
}

// Hourly programmes of "news.one" from two hours ago to three ahead, written in
// the panel's wall clock (UTC+1).
QByteArray panelXmltv()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"news.one\"><display-name>News</display-name></channel>\n";
    // Runs from -2 to 2, which makes five programmes; the one titled "Hour 0" is on the air now.
    for (int h = -2; h < 3; ++h) {
        // The added 3600 seconds turn UTC into the panel's clock, and the +0100 written below
        // takes them off again. If the current hour is 14:00 UTC, h = 0 is written as 15:00 +0100,
        // which is 14:00 UTC.
        const QDateTime start = thisHour().addSecs(h * 3600 + 3600);
        const QByteArray s = start.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        // Each programme stops exactly where the next one starts, so there is always just one
        // running.
        const QByteArray e = start.addSecs(3600).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        out += "<programme channel=\"news.one\" start=\"" + s + " +0100\" stop=\"" + e + " +0100\"><title>Hour " + QByteArray::number(h)
               + "</title></programme>\n";
    }
    return out + "</tv>\n";
}

} // namespace

class TestXtreamGuideDetails : public QObject
{
    Q_OBJECT

private slots:
    void shortGuideLimitIsClamped_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("sent");
        // Limits are forced into the range 1 to 20: 0 is raised to 1, 8 passes unchanged and 50 is
        // lowered to 20.
        QTest::newRow("0") << 0 << "1";
        QTest::newRow("8") << 8 << "8";
        QTest::newRow("50") << 50 << "20";
    }

    void shortGuideLimitIsClamped()
    {
        QFETCH(int, limit);
        QFETCH(QString, sent);
        FakeProvider server;
        // The title travels as base64 and must come back as "News". The bare 7 is not a map and
        // has to be skipped without spoiling the rest, so one entry remains.
        server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(R"({"epg_listings":[{"id":"1","title":"TmV3cw=="},7]})"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        const auto list = await(provider.getShortEpg(channel(QStringLiteral("42")), limit));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().title, QStringLiteral("News"));
        const auto &request = server.requests().first();
        // Compares the raw query, so the order of the parameters counts as well: credentials
        // first, then the call's own values, the action last.
        QCOMPARE(request.rawQuery, QByteArray("username=u&password=p&stream_id=42&limit=") + sent.toLatin1() + "&action=get_short_epg");
    }

    void guideShapes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // count, or the message
        const QString shortEpg = QStringLiteral("get_short_epg");
        const QString full = QStringLiteral("get_simple_data_table");
        // A null answer or a map without listings means "no programmes" and is no error, whereas
        // listings of the wrong type are refused further down.
        QTest::newRow("short null") << shortEpg << QByteArray("null") << "0";
        static const char raw101[] = R"({"x":1})";
        QTest::newRow("short map without listings") << shortEpg << QByteArray(raw101) << "0";
        static const char raw102[] = R"([{"title":"a"},{"title":"b"}])";
        QTest::newRow("short bare list") << shortEpg << QByteArray(raw102) << "2";
        static const char raw103[] = R"({"epg_listings":"none"})";
        QTest::newRow("short listings text") << shortEpg << QByteArray(raw103) << "The Xtream server returned an unexpected EPG response.";
        QTest::newRow("short scalar") << shortEpg << QByteArray("5") << "The Xtream server returned an unexpected EPG response.";
        static const char raw104[] = R"({"data":[{"title":"a"}]})";
        QTest::newRow("full data key") << full << QByteArray(raw104) << "1";
        // The key epg_listings wins as soon as it holds a list, even an empty one, so the result
        // is 0 and the entry under data is ignored.
        static const char raw105[] = R"({"epg_listings":[],"data":[{"title":"a"}]})";
        QTest::newRow("full listings first") << full << QByteArray(raw105) << "0";
        // Null counts as absent, so data is used instead. Its empty map still counts as one
        // programme.
        static const char raw106[] = R"({"epg_listings":null,"data":[{}]})";
        QTest::newRow("full listings null") << full << QByteArray(raw106) << "1";
        static const char raw107[] = R"({"data":{}})";
        QTest::newRow("full wrong") << full << QByteArray(raw107) << "The Xtream server returned an unexpected full EPG response.";
    }

    void guideShapes()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        FakeProvider server;
        server.setAnswer(action, FakeProvider::json(body));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        // The outcome column holds either a count or a message. A row that expects a message fails
        // on a returned count, and the other way round, because the texts differ.
        try {
            const auto list = action == QLatin1String("get_short_epg") ? await(provider.getShortEpg(channel(QStringLiteral("1")), 4))
                                                                       : await(provider.getFullEpg(channel(QStringLiteral("1"))));
            QCOMPARE(QString::number(list.size()), outcome);
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), outcome);
        }
    }

    // The panel's whole guide (xmltv.php, here gzip without saying so) answers the
    // full and short guides of the channels it names once it has been read; other
    // channels, and a panel without a usable guide, keep the per-channel calls.
    void panelGuide_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: the guide is used
        QTest::newRow("gzip guide") << 200 << gzip(panelXmltv()) << "";
        QTest::newRow("plain guide") << 200 << panelXmltv() << "";
        QTest::newRow("none") << 404 << QByteArray("missing") << "The guide address returned HTTP 404.";
        // Status 200 is not enough: the body itself has to be an XMLTV guide.
        QTest::newRow("web page") << 200 << QByteArray("<html><body>Log in</body></html>") << "The address did not return an XMLTV guide.";
        // A well-formed guide that matches no loaded channel is also treated as unusable.
        QTest::newRow("other channels") << 200 << QByteArray("<tv><channel id=\"x\"/></tv>") << "The guide names none of the channels.";
    }

    void panelGuide()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        FakeProvider server;
        // "News.One" differs in case from "news.one" in the guide, so the match must ignore case.
        // "other.x" does not occur in the guide, which makes the second channel the one that keeps
        // its own call.
        server.setAnswer(QStringLiteral("get_live_streams"),
                         FakeProvider::json(R"([{"stream_id":1,"name":"News","epg_channel_id":"News.One","tv_archive":1,"tv_archive_duration":2},)"
                                            R"({"stream_id":2,"name":"Other","epg_channel_id":"other.x"}])"));
        // The title "API" marks an answer that came from a per-channel call, while titles from the
        // panel's guide start with "Hour".
        server.setAnswer(QStringLiteral("get_simple_data_table"), FakeProvider::json(R"({"epg_listings":[{"id":"9","title":"QVBJ"}]})"));
        server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(R"({"epg_listings":[{"id":"9","title":"QVBJ"}]})"));
        server.setPathAnswer(QStringLiteral("/xmltv.php"), FakeProvider::Answer{status, "application/octet-stream", body, 0});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("s3cret")}, server.baseUrl());
        const SharedList<Channel> channels = await(provider.getLiveChannels());
        const Channel news = channels->at(0);

        // Until the guide has been read the channel's own call answers; the first request starts the reading.
        QCOMPARE(await(provider.getFullEpg(news)).first().title, QStringLiteral("API"));
        const std::shared_ptr<const XtreamProvider::PanelGuide> guide = await(provider.panelGuide());
        // No error and an empty error column both become an empty string here, so one comparison
        // covers all rows.
        QCOMPARE(guide->error.value_or(QString()), error);
        QCOMPARE(guide->usable(), error.isEmpty());
        // The guide's address carries the password in its query, and the message must not repeat
        // it.
        QVERIFY(!guide->error.value_or(QString()).contains(QLatin1String("s3cret")));
        // Counts the guide downloads, but returns -1 as soon as one lacks the credentials or does
        // not offer gzip. Comparing the result with 1 thus checks number and form together.
        auto guideReads = [&server] {
            int reads = 0;
            for (const FakeProvider::Request &request : server.requests()) {
                if (request.path != QLatin1String("/xmltv.php"))
                    continue;
                ++reads;
                if (request.queryValue(QStringLiteral("username")) != QLatin1String("u")
                    || request.queryValue(QStringLiteral("password")) != QLatin1String("s3cret") || !request.header("Accept-Encoding").contains("gzip"))
                    return -1;
            }
            return reads;
        };
        // The first getFullEpg started the reading and panelGuide() joined it, so there is one
        // download and not two.
        QCOMPARE(guideReads(), 1);

        const QList<EpgProgramme> full = await(provider.getFullEpg(news));
        const QList<EpgProgramme> next = await(provider.getShortEpg(news, 2));
        QCOMPARE(await(provider.getFullEpg(channels->at(1))).first().title, QStringLiteral("API"));
        // With a usable guide two calls reach the server: the early one for the news channel and
        // the one for the second channel. Without it the repeated news call makes three.
        QCOMPARE(server.countFor(QStringLiteral("get_simple_data_table")), error.isEmpty() ? 2 : 3);
        QCOMPARE(server.countFor(QStringLiteral("get_short_epg")), error.isEmpty() ? 0 : 1);
        // Read once per session, whatever came of it.
        await(provider.panelGuide());
        QCOMPARE(guideReads(), 1);
        // The remaining checks need programmes from the guide; without one, the per-channel answer
        // is all there is.
        if (!error.isEmpty()) {
            QCOMPARE(full.first().title, QStringLiteral("API"));
            return;
        }
        QCOMPARE(full.size(), 5);
        QCOMPARE(full[0].title, QStringLiteral("Hour -2"));
        // This programme ended an hour or more ago, on a channel whose entry has tv_archive set.
        QVERIFY(full[0].hasArchive);
        // Index 2 is h = 0, the hour that contains the present moment.
        QVERIFY(full[2].nowPlaying);
        // The short guide starts with the running programme, not with the first in the file, so
        // the two entries are hours 0 and 1.
        QCOMPARE(next.size(), 2);
        QCOMPARE(next[0].title, QStringLiteral("Hour 0"));
        // Shifted an hour later, the hour before is what is shown as running.
        QCOMPARE(await(provider.getShortEpg(news, 1, 60)).first().title, QStringLiteral("Hour -1"));
        // The archive address names the programme by the panel's own wall clock.
        const QUrl archive = await(provider.resolveCatchupStream(news, full[0]));
        // Two hours back in UTC, plus one hour for the panel's clock: at 14:00 UTC the address
        // must contain 13-00.
        const QDateTime wall = thisHour().addSecs(-2 * 3600 + 3600);
        QVERIFY2(archive.path().contains(wall.toString(QStringLiteral("yyyy-MM-dd:HH-mm"))), qPrintable(archive.path()));
    }

    void channelWithoutIdHasNoGuide()
    {
        FakeProvider server;
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        QVERIFY(await(provider.getShortEpg(channel(QStringLiteral(" ")), 8)).isEmpty());
        QVERIFY(await(provider.getFullEpg(channel(QString()))).isEmpty());
        // Blank and empty ids are both answered with an empty list before anything is sent.
        QVERIFY(server.requests().isEmpty());
    }

    void details()
    {
        FakeProvider server;
        // Name and running time are taken from info, since movie_data is empty here.
        server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json(R"({"info":{"name":"Film","duration_secs":5400},"movie_data":{}})"));
        server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json("[]"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        Movie movie;
        movie.id = QStringLiteral("77");
        const MovieDetails d = await(provider.getMovieDetails(movie));
        QCOMPARE(d.name, QStringLiteral("Film"));
        // 5400 seconds are 90 minutes.
        QCOMPARE(d.runtime, Runtime(std::chrono::minutes(90)));
        QCOMPARE(server.requests().last().rawQuery, QByteArray("username=u&password=p&vod_id=77&action=get_vod_info"));
        await(provider.getMovieDetails(movie));
        QCOMPARE(server.countFor(QStringLiteral("get_vod_info")), 2); // never cached

        Series series;
        series.id = QStringLiteral("5");
        try {
            await(provider.getSeriesDetails(series));
            // QFAIL marks the test as failed and returns, so a missing exception cannot slip
            // through.
            QFAIL("a list is no series answer");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("The Xtream server returned an unexpected series response."));
        }
        try {
            // A default-constructed movie has no id and must be refused with a message, unlike a
            // channel without an id, which just has an empty guide.
            await(provider.getMovieDetails(Movie()));
            QFAIL("no id");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("This movie does not have a valid stream ID."));
        }
        try {
            await(provider.getSeriesDetails(Series()));
            QFAIL("no id");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("This series does not have a valid series ID."));
        }
        // Only series "5" reached the server; the series without an id was refused before a
        // request was made.
        QCOMPARE(server.countFor(QStringLiteral("get_series_info")), 1);
    }
};

QTEST_GUILESS_MAIN(TestXtreamGuideDetails)
#include "tst_xtream_guide_details.moc"
