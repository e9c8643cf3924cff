#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

Channel channel(const QString &id)
{
    Channel c;
    c.id = id;
    return c;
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
        QTest::newRow("0") << 0 << "1";
        QTest::newRow("8") << 8 << "8";
        QTest::newRow("50") << 50 << "20";
    }

    void shortGuideLimitIsClamped()
    {
        QFETCH(int, limit);
        QFETCH(QString, sent);
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(R"({"epg_listings":[{"id":"1","title":"TmV3cw=="},7]})"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        const auto list = await(provider.getShortEpg(channel(QStringLiteral("42")), limit));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().title, QStringLiteral("News"));
        const auto &request = server.requests().first();
        QCOMPARE(request.rawQuery, QByteArray("username=u&password=p&stream_id=42&limit=") + sent.toLatin1() + "&action=get_short_epg");
    }

    void guideShapes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // count, or the message
        const QString shortEpg = QStringLiteral("get_short_epg");
        const QString full = QStringLiteral("get_simple_data_table");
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
        static const char raw105[] = R"({"epg_listings":[],"data":[{"title":"a"}]})";
        QTest::newRow("full listings first") << full << QByteArray(raw105) << "0";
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
        try {
            const auto list = action == QLatin1String("get_short_epg") ? await(provider.getShortEpg(channel(QStringLiteral("1")), 4))
                                                                       : await(provider.getFullEpg(channel(QStringLiteral("1"))));
            QCOMPARE(QString::number(list.size()), outcome);
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), outcome);
        }
    }

    void channelWithoutIdHasNoGuide()
    {
        FakeProvider server;
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        QVERIFY(await(provider.getShortEpg(channel(QStringLiteral(" ")), 8)).isEmpty());
        QVERIFY(await(provider.getFullEpg(channel(QString()))).isEmpty());
        QVERIFY(server.requests().isEmpty());
    }

    void details()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json(R"({"info":{"name":"Film","duration_secs":5400},"movie_data":{}})"));
        server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json("[]"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        Movie movie;
        movie.id = QStringLiteral("77");
        const MovieDetails d = await(provider.getMovieDetails(movie));
        QCOMPARE(d.name, QStringLiteral("Film"));
        QCOMPARE(d.runtime, Runtime(std::chrono::minutes(90)));
        QCOMPARE(server.requests().last().rawQuery, QByteArray("username=u&password=p&vod_id=77&action=get_vod_info"));
        await(provider.getMovieDetails(movie));
        QCOMPARE(server.countFor(QStringLiteral("get_vod_info")), 2); // never cached

        Series series;
        series.id = QStringLiteral("5");
        try {
            await(provider.getSeriesDetails(series));
            QFAIL("a list is no series answer");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("The Xtream server returned an unexpected series response."));
        }
        try {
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
        QCOMPARE(server.countFor(QStringLiteral("get_series_info")), 1);
    }
};

QTEST_GUILESS_MAIN(TestXtreamGuideDetails)
#include "tst_xtream_guide_details.moc"
