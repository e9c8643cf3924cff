/*
 * Runs the real XtreamProvider against a demo server on a free local port, from login through
 * lists, guide and details to actual media bytes. One data-driven test skips the network and
 * inspects the generated JSON directly, at a small and a very large size. The provider calls are
 * coroutines that await() turns into blocking calls. Tests that fetch a movie need ffmpeg and are
 * skipped from that point when it is absent.
 */
#include "demo_server.h"
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroNetworkReply>

using namespace velora;
using velora::test::await;

class TestDemoProvider : public QObject
{
    Q_OBJECT

private slots:
    void servesAWholePlayableCatalogue()
    {
        // Channels, movies, series and seed. The fixed seed makes the random gaps in the data
        // repeatable, so the checks for missing logos and posters below do not depend on luck.
        demo::DemoServer server(demo::CatalogueSize{60, 90, 25, 3});
        const quint16 port = server.start(0);
        QVERIFY(port);
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);

        XtreamProvider wrong({QStringLiteral("demo"), QStringLiteral("nope")}, address);
        try {
            await(wrong.validateAccount());
            // Reached only if no exception came, that is, if the login was accepted.
            QFAIL("a wrong password must be refused");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("The server rejected this username or password."));
        }

        XtreamProvider provider({QStringLiteral("demo"), QStringLiteral("demo")}, address);
        const XtreamAccount account = await(provider.validateAccount());
        QVERIFY(account.isActive());
        // The generator sets the expiry a year after the catalogue is made.
        QVERIFY(account.expDate && *account.expDate > QDateTime::currentDateTime());
        QVERIFY(account.allowedOutputFormats.contains(QStringLiteral("m3u8")));

        const auto channels = await(provider.getLiveChannels());
        const auto movies = await(provider.getMovies());
        const auto series = await(provider.getSeries());
        const auto liveCategories = await(provider.getLiveCategories());
        QCOMPARE(channels->size(), 60);
        QCOMPARE(movies->size(), 90);
        QCOMPARE(series->size(), 25);
        QVERIFY(liveCategories->size() >= 5);

        // Real providers' quirks come through the lenient readers intact.
        int archived = 0, withoutLogo = 0, withoutPoster = 0;
        for (const Channel &c : *channels) {
            QVERIFY(!c.id.isEmpty());
            QVERIFY(!c.categoryId.isEmpty());
            // A bool adds 0 or 1, so these sums count the matching channels.
            archived += c.tvArchive;
            withoutLogo += !c.logoUrl;
        }
        for (const Movie &m : *movies)
            withoutPoster += !m.posterUrl;
        // Every fourth of the 60 channels has an archive, which makes 15. Demanding more than none
        // and fewer than all catches a reader that returns one fixed answer, since the flag is
        // sent as a number for some entries and as text for others.
        QVERIFY(archived > 0 && archived < channels->size());
        QVERIFY(withoutLogo > 0);
        QVERIFY(withoutPoster > 0);
        // 60 channels spread over 8 categories leave 7 or 8 in each, so a filter that is ignored
        // shows up as the full 60.
        const auto news = await(provider.getLiveChannels(liveCategories->first().id));
        QVERIFY(!news->isEmpty() && news->size() < channels->size());

        // The logos the catalogue points at are pictures.
        const Channel withLogo = *std::find_if(channels->begin(), channels->end(), [](const Channel &c) { return c.logoUrl.has_value(); });
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(*withLogo.logoUrl)));
        // await() is given a task, so a small coroutine wraps the reply. The reply is passed as an
        // argument, which the coroutine frame copies; a capture would live in the lambda object
        // instead.
        await([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Decoding the bytes proves more than the status does, because an error page sent with
        // status 200 would fail here.
        QVERIFY(!QImage::fromData(reply->readAll()).isNull());
        reply->deleteLater();
    }

    void catalogueFilesEntriesLikePanels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("movies");
        QTest::addColumn<int>("series");
        QTest::newRow("demo") << 36 << 48 << 18;
        // Big enough for a hundred and more categories of each kind.
        QTest::newRow("benchmark-sized") << 30000 << 30000 << 30000;
    }

    // Other clients are tried against the demo provider too, so its lists carry what
    // panels send: categories numbered from one table across the three kinds, and
    // beside every entry's "category_id" the "category_ids" list; series carry
    // "title" beside "name".
    void catalogueFilesEntriesLikePanels()
    {
        QFETCH(int, channels);
        QFETCH(int, movies);
        QFETCH(int, series);
        // No server is started. The address only becomes part of the picture links in the JSON.
        const demo::Catalogue catalogue = demo::generateCatalogue(demo::CatalogueSize{channels, movies, series, 3},
                                                                  QStringLiteral("http://127.0.0.1:1"));
        const auto array = [](const QByteArray &json) { return QJsonDocument::fromJson(json).array(); };
        QSet<QString> everyCategory;
        int categoryCount = 0;
        // Besides returning the ids of one list, this adds their number to categoryCount and
        // merges them into everyCategory. The later comparison of the two totals relies on both
        // side effects.
        const auto categoryIds = [&](const QByteArray &json) {
            QSet<QString> ids;
            const QJsonArray categories = array(json);
            for (const QJsonValue &category : categories)
                ids.insert(category[QLatin1String("category_id")].toString());
            categoryCount += ids.size();
            everyCategory.unite(ids);
            return ids;
        };
        // The braces are evaluated from left to right and row by row, so all three categoryIds()
        // calls have run before the totals are compared.
        const struct
        {
            const char *kind;
            QSet<QString> categories;
            QJsonArray entries;
            int size;
            // Live entries carry no "title", so the comparison with "name" is made for movies and
            // series only.
            bool titled;
        } lists[] = {
            {"live", categoryIds(catalogue.liveCategories), array(catalogue.liveStreams), channels, false},
            {"movie", categoryIds(catalogue.movieCategories), array(catalogue.movies), movies, true},
            {"series", categoryIds(catalogue.seriesCategories), array(catalogue.series), series, true},
        };
        // The merged set is as large as the sum only if no id occurs in two kinds. The loop after
        // it also demands an unbroken run from 1: 8 + 6 + 4 = 18 ids for the demo size, 360 for
        // the large one.
        QCOMPARE(everyCategory.size(), categoryCount);
        for (int id = 1; id <= categoryCount; ++id)
            QVERIFY2(everyCategory.contains(QString::number(id)), qPrintable(QString::number(id)));

        for (const auto &list : lists) {
            QVERIFY2(!list.categories.isEmpty(), list.kind);
            QCOMPARE(list.entries.size(), list.size);
            for (const QJsonValue &entry : list.entries) {
                const QString category = entry[QLatin1String("category_id")].toString();
                QVERIFY2(list.categories.contains(category), list.kind);
                // The same id is text in one field and a number in the other: "3" beside [3].
                QCOMPARE(entry[QLatin1String("category_ids")].toArray(), QJsonArray{category.toInt()});
                if (list.titled)
                    QCOMPARE(entry[QLatin1String("title")], entry[QLatin1String("name")]);
            }
        }
    }

    void servesGuideDetailsAndStreams()
    {
        // Declared before the server, so the folder is removed only after the server is gone.
        QTemporaryDir cache;
        demo::DemoServer server(demo::CatalogueSize{12, 21, 8, 3}, cache.path());
        const quint16 port = server.start(0);
        QVERIFY(port);
        XtreamProvider provider({QStringLiteral("demo"), QStringLiteral("demo")}, QStringLiteral("http://127.0.0.1:%1").arg(port));
        await(provider.validateAccount());
        const auto channels = await(provider.getLiveChannels());
        const Channel archived = channels->first(); // every fourth channel keeps an archive, the first among them

        // Guide: Base64 titles decoded, the current programme live, the past in the archive.
        const auto next = await(provider.getShortEpg(archived, 4));
        QCOMPARE(next.size(), 4);
        QVERIFY(next.first().start && next.first().end);
        // A trailing "=" is Base64 padding and would show that a title was passed on undecoded.
        QVERIFY(!next.first().title.endsWith(QLatin1Char('=')));
        QVERIFY(next.first().nowPlaying);
        const auto full = await(provider.getFullEpg(archived));
        QVERIFY(full.size() > 100);
        // The newest archived programme: the oldest sits at the archive's edge, which a
        // slow run can see pass between the two readings below.
        const auto past = std::find_if(full.rbegin(), full.rend(), [](const EpgProgramme &p) { return p.hasArchive; });
        QVERIFY(past != full.rend());
        // The 30 in the path is the length of the programme in minutes.
        const QUrl catchup = await(provider.resolveCatchupStream(archived, *past));
        QVERIFY(catchup.path().startsWith(QLatin1String("/timeshift/demo/demo/30/")));

        // The panel's whole guide (xmltv.php, gzip), once read, gives the same
        // programme, with the same archive address.
        const auto panel = await(provider.panelGuide());
        QVERIFY2(panel->usable(), qPrintable(panel->error.value_or(QString())));
        const auto fromGuide = await(provider.getFullEpg(archived));
        // Matched by start time, because the two sources need not return lists of the same length
        // or order.
        const auto same = std::find_if(fromGuide.begin(), fromGuide.end(), [&](const EpgProgramme &p) { return p.start == past->start; });
        QVERIFY(same != fromGuide.end());
        QCOMPARE(same->title, past->title);
        QVERIFY(same->hasArchive);
        QCOMPARE(await(provider.resolveCatchupStream(archived, *same)), catchup);

        // Details in both shapes the provider sends.
        const auto movies = await(provider.getMovies());
        // Goes through the whole list rather than one sample, so that both shapes of answer are
        // met.
        for (const Movie &movie : *movies) {
            const MovieDetails details = await(provider.getMovieDetails(movie));
            QVERIFY(!details.name.isEmpty());
            QVERIFY(details.containerExtension.has_value());
        }
        const auto series = await(provider.getSeries());
        // Some of them send the episodes as one flat list; all of them must read the same way.
        for (const Series &s : *series) {
            const SeriesDetails details = await(provider.getSeriesDetails(s));
            QVERIFY(!details.seasons.isEmpty());
            // The demo server gives each season four episodes. An episode lost or doubled while a
            // flat list is sorted into seasons would break this product.
            QCOMPARE(details.allEpisodes().size(), details.seasons.size() * 4);
            QCOMPARE(details.episodesForSeason(1).constFirst().episodeNumber, 1);
        }

        // A real stream at the address the provider builds.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        // From here on ffmpeg is needed to make the file; the checks above have already run when
        // the test is skipped.
        const QUrl movieUrl = await(provider.resolveMovieStream(movies->first()));
        QNetworkAccessManager network;
        QNetworkRequest request(movieUrl);
        // Both ends of a byte range are included, so 0-1023 is 1024 bytes. Status 206 shows that
        // the range was honoured and not answered with the whole file.
        request.setRawHeader("Range", "bytes=0-1023");
        QNetworkReply *reply = network.get(request);
        await([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(reply->readAll().size(), 1024);
        reply->deleteLater();
    }

    // A player that gives up while the file is still being made closes its socket;
    // the file is served to whoever still waits and the server keeps running.
    void aViewerLeavingWhileTheFileIsMadeGetsNothing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        // An empty cache forces the file to be made during this test; a finished one would be
        // served too quickly for the viewer to leave early.
        QTemporaryDir cache;
        demo::DemoServer server(demo::CatalogueSize{12, 21, 8, 3}, cache.path());
        const quint16 port = server.start(0);
        QVERIFY(port);
        const QUrl movie(QStringLiteral("http://127.0.0.1:%1/movie/demo/demo/20001.mp4").arg(port));
        QNetworkAccessManager network;
        QNetworkReply *leaving = network.get(QNetworkRequest(movie));
        // Running the event loop for a moment sends the request off. The next check makes sure the
        // answer is still pending, as otherwise the abort would test nothing.
        QTest::qWait(200);
        QVERIFY(!leaving->isFinished());
        leaving->abort();
        leaving->deleteLater();

        // Asks for the same file after the first viewer has gone. A server that crashed or dropped
        // the job would fail here.
        QNetworkReply *staying = network.get(QNetworkRequest(movie));
        await([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(staying));
        QCOMPARE(staying->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The size limit tells a real file from an empty body or a short error text.
        QVERIFY(staying->readAll().size() > 10000);
        staying->deleteLater();
    }
};

QTEST_MAIN(TestDemoProvider)
#include "tst_demo_provider.moc"
