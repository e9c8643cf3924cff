/*
 * Checks how XtreamProvider loads, shares, filters and caches its lists of films, channels, series
 * and categories. The request count kept by FakeProvider shows whether a call was served from the
 * cache, joined a running load or went to the server. Several tests start calls and await them
 * only later, so that the loads overlap; awaiting each at once would test the cache instead.
 */
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Five elements, two of which are no maps, so three films remain. Ids and categories come as
// numbers and as text, and both forms must be read alike: films 1 and 3 share category 7.
constexpr char kMovies[] = R"([{"stream_id":1,"name":"A","category_id":"7"},{"stream_id":"2","name":"B","category_id":"8"},
  "not a map",{"stream_id":3,"name":"C","category_id":7},null])";

} // namespace

class TestXtreamLibrary : public QObject
{
    Q_OBJECT

private slots:
    void overlappingCallsShareOneRequest()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::Answer{200, "application/json", kMovies, 100});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        auto first = provider.getMovies();
        // Started before the first call is awaited, so it has to join that load.
        auto second = provider.getMovies();
        const auto a = await(std::move(first));
        const auto b = await(std::move(second));
        QCOMPARE(server.countFor(QStringLiteral("get_vod_streams")), 1);
        // Both callers get the very same list object, not two equal copies.
        QCOMPARE(a.get(), b.get());
        QCOMPARE(a->size(), 3); // non-map elements skipped
        QCOMPARE(a->at(2).name, QStringLiteral("C"));

        // Cached now: filtering needs no request and keeps the server's order.
        const auto filtered = await(provider.getMovies(QStringLiteral(" 7 ")));
        // The filter is trimmed, and "7" matches the category whether it was sent as text or as a
        // number.
        QCOMPARE(filtered->size(), 2);
        QCOMPARE(filtered->at(0).id, QStringLiteral("1"));
        QCOMPARE(filtered->at(1).id, QStringLiteral("3"));
        const auto whole = await(provider.getMovies(QStringLiteral("   ")));
        QCOMPARE(server.countFor(QStringLiteral("get_vod_streams")), 1);
        // A blank filter means no filter and hands out the cached list itself.
        QCOMPARE(whole.get(), a.get());
        QVERIFY(await(provider.getMovies(QStringLiteral("99")))->isEmpty());
        // Category ids are compared whole, so a filter that merely begins with 7 finds nothing.
        QVERIFY(await(provider.getMovies(QStringLiteral("7 x")))->isEmpty());
        QCOMPARE(server.countFor(QStringLiteral("get_vod_streams")), 1);
    }

    void filterWhileLoading()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::Answer{200, "application/json", kMovies, 50});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        auto all = provider.getMovies();
        // A filtered call joins the running load of the full list and picks its entries
        // afterwards; it does not ask the server for one category.
        auto eight = provider.getMovies(QStringLiteral("8"));
        QCOMPARE(await(std::move(eight))->size(), 1);
        QCOMPARE(await(std::move(all))->size(), 3);
        QCOMPARE(server.countFor(QStringLiteral("get_vod_streams")), 1);
    }

    void invalidateDuringALoad()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::Answer{200, "application/json", R"([{"stream_id":1}])", 100});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        auto waiting = provider.getLiveChannels();
        // Falls between request and answer, so the list that arrives later must not enter the
        // cache.
        provider.invalidateLibraryCache();
        QCOMPARE(await(std::move(waiting))->size(), 1); // the waiting caller still gets its list
        QCOMPARE(await(provider.getLiveChannels())->size(), 1);
        QCOMPARE(server.countFor(QStringLiteral("get_live_streams")), 2); // not cached: loaded again

        // The second load was not disturbed and is cached, so the count stays at 2 until the next
        // invalidation.
        await(provider.getLiveChannels());
        QCOMPARE(server.countFor(QStringLiteral("get_live_streams")), 2);
        provider.invalidateLibraryCache();
        await(provider.getLiveChannels());
        QCOMPARE(server.countFor(QStringLiteral("get_live_streams")), 3);
    }

    void failedLoadIsRetriedAndSharedWithWaiters()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_series"), FakeProvider::Answer{500, "text/html", "<html/>", 50});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        auto first = provider.getSeries();
        auto second = provider.getSeries();
        // One failed request must reach both waiting callers as the same error. The loop uses
        // pointers because each task is moved into await.
        for (auto *task : {&first, &second}) {
            try {
                await(std::move(*task));
                QFAIL("must fail");
            } catch (const ProviderException &e) {
                QCOMPARE(e.message(), QStringLiteral("Xtream server returned HTTP 500."));
            }
        }
        QCOMPARE(server.countFor(QStringLiteral("get_series")), 1);
        // A failure is not kept: once the server answers properly, the next call sends a second
        // request and succeeds.
        server.setAnswer(QStringLiteral("get_series"), FakeProvider::json(R"([{"series_id":4,"name":"S"}])"));
        QCOMPARE(await(provider.getSeries())->first().id, QStringLiteral("4"));
        QCOMPARE(server.countFor(QStringLiteral("get_series")), 2);
    }

    void listShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Null is refused for a list, while a short guide accepts it as empty.
        QTest::newRow("null") << QByteArray("null") << "The Xtream server returned an unexpected list response.";
        static const char json1[] = R"({"error":"x"})";
        QTest::newRow("map") << QByteArray(json1) << "The Xtream server returned an unexpected list response.";
        // JSON that breaks off is reported like a failed connection, not as an unexpected list.
        static const char json2[] = R"([{"category_id":)";
        QTest::newRow("truncated") << QByteArray(json2) << "Could not reach the Xtream server.";
        QTest::newRow("empty list") << QByteArray("[]") << "";
    }

    void listShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(body));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        try {
            QVERIFY(await(provider.getLiveCategories())->isEmpty());
            // Reached only if nothing was thrown, so a row that expects a message fails here.
            QVERIFY(message.isEmpty());
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void prewarmLoadsTheCategoriesAndNeverFails()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(R"([{"category_id":1,"category_name":"News"}])"));
        // Two of the three category loads fail in different ways, by status and by shape, and
        // neither may make the prewarm throw or stop the good one from being cached.
        server.setAnswer(QStringLiteral("get_vod_categories"), FakeProvider::Answer{500, "text/plain", "down", 0});
        server.setAnswer(QStringLiteral("get_series_categories"), FakeProvider::json("{}"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        await(provider.prewarmNavigationMetadata());
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(await(provider.getLiveCategories())->first().name, QStringLiteral("News"));
        QCOMPARE(server.requests().size(), 3); // cached by the prewarm
    }
};

// Runs the slots without a GUI. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestXtreamLibrary)
#include "tst_xtream_library.moc"
