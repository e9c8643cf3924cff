#include "demo_server.h"
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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
        demo::DemoServer server(demo::CatalogueSize{60, 90, 25, 3});
        const quint16 port = server.start(0);
        QVERIFY(port);
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);

        XtreamProvider wrong({QStringLiteral("demo"), QStringLiteral("nope")}, address);
        try {
            await(wrong.validateAccount());
            QFAIL("a wrong password must be refused");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("The server rejected this username or password."));
        }

        XtreamProvider provider({QStringLiteral("demo"), QStringLiteral("demo")}, address);
        const XtreamAccount account = await(provider.validateAccount());
        QVERIFY(account.isActive());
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
            archived += c.tvArchive;
            withoutLogo += !c.logoUrl;
        }
        for (const Movie &m : *movies)
            withoutPoster += !m.posterUrl;
        QVERIFY(archived > 0 && archived < channels->size());
        QVERIFY(withoutLogo > 0);
        QVERIFY(withoutPoster > 0);
        const auto news = await(provider.getLiveChannels(liveCategories->first().id));
        QVERIFY(!news->isEmpty() && news->size() < channels->size());

        // The logos the catalogue points at are pictures.
        const Channel withLogo = *std::find_if(channels->begin(), channels->end(), [](const Channel &c) { return c.logoUrl.has_value(); });
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(*withLogo.logoUrl)));
        await([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(!QImage::fromData(reply->readAll()).isNull());
        reply->deleteLater();
    }
};

QTEST_MAIN(TestDemoProvider)
#include "tst_demo_provider.moc"
