#include "features/home/home_screen_state.h"
#include "core/storage/storage_keys.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QTest>

using namespace velora;

namespace {

// What the address field shows when the page opens on storage.
QString openingAddress(AppStorage *storage)
{
    HomeScreenState page;
    page.setStorage(storage);
    return page.initialUrl();
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

private slots:
    void refusedAddressesKeepTheStoredOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/a.ts");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/a.ts");
        QTest::newRow("unparsable") << QStringLiteral("http://exa mple.com:port/");
    }

    void refusedAddressesKeepTheStoredOne()
    {
        QFETCH(QString, text);
        test::TempStore store;
        auto storage = store.open();
        test::wait(storage->write(QString::fromLatin1(keys::kLastTestStream), Value(QStringLiteral("http://old/a.m3u8"))));
        HomeScreenState screen;
        screen.setStorage(storage.get());
        QCOMPARE(screen.initialUrl(), QStringLiteral("http://old/a.m3u8"));
        test::wait(screen._openTestStream(text));
        QCOMPARE(screen.error(), QStringLiteral("Enter a valid http/https stream URL."));
        QCOMPARE(storage->readString(QString::fromLatin1(keys::kLastTestStream)), QStringLiteral("http://old/a.m3u8"));
        QVERIFY(!screen.player()->playing());
    }

    // Addresses that carry a login are kept for this run only, never written
    // to the local store; every other address is stored as typed.
    void addressesWithALoginStayOutOfTheStore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::newRow("plain playlist") << "http://127.0.0.1:9/hls/news/index.m3u8" << true;
        QTest::newRow("live path without a login") << "http://127.0.0.1:9/live/news/index.m3u8" << true;
        QTest::newRow("similar path word") << "http://127.0.0.1:9/lives/ann/s3cr3t/1.ts" << true;
        QTest::newRow("empty user info") << "http://@127.0.0.1:9/a.ts" << true;
        QTest::newRow("user and password") << " http://ann:s3cr3t@127.0.0.1:9/a.ts " << false;
        QTest::newRow("user name only") << "http://s3cr3t@127.0.0.1:9/a.ts" << false;
        QTest::newRow("live stream") << "http://127.0.0.1:9/live/ann/s3cr3t/1001.ts" << false;
        QTest::newRow("movie") << "https://127.0.0.1:9/movie/ann/s3cr3t/7.mkv" << false;
        QTest::newRow("series episode") << "http://127.0.0.1:9/series/ann/s3cr3t/42.mp4" << false;
        QTest::newRow("catch-up") << "http://127.0.0.1:9/timeshift/ann/s3cr3t/60/2024-03-31:20-00/1001.ts" << false;
        QTest::newRow("under a path prefix") << "http://127.0.0.1:9/panel/live/ann/s3cr3t/1001.m3u8" << false;
        QTest::newRow("kind in capitals") << "HTTP://127.0.0.1:9/LIVE/ann/s3cr3t/1001.ts" << false;
        QTest::newRow("encoded password") << "http://127.0.0.1:9/live/ann/s3cr3t%2F%20x/1001.ts" << false;
        QTest::newRow("login in the query") << "http://127.0.0.1:9/get.php?username=ann&password=s3cr3t" << false;
    }

    void addressesWithALoginStayOutOfTheStore()
    {
        QFETCH(QString, text);
        QFETCH(bool, stored);
        const QString old = QStringLiteral("http://127.0.0.1:9/old.m3u8");
        test::TempStore store;
        auto storage = store.open();
        test::wait(storage->write(QString::fromLatin1(keys::kLastTestStream), Value(old)));
        {
            HomeScreenState screen;
            screen.setStorage(storage.get());
            test::wait(screen._openTestStream(text));
            QVERIFY(!screen.error().startsWith(QStringLiteral("Enter a valid")));
        }
        QCOMPARE(storage->readString(QString::fromLatin1(keys::kLastTestStream)), stored ? text.trimmed() : old);
        QCOMPARE(store.logBytes().contains("s3cr3t"), stored && text.contains(QStringLiteral("s3cr3t")));
        // Reopened in the same run, the page shows the address just tried;
        // after a restart only a stored address comes back.
        QCOMPARE(openingAddress(storage.get()), text.trimmed());
        storage.reset();
        storage = store.open();
        QCOMPARE(openingAddress(storage.get()), stored ? text.trimmed() : old);
    }

    // A login address that an earlier build stored leaves the store at the next opening.
    void aStoredLoginAddressIsTakenOutOfTheStore()
    {
        const QString address = QStringLiteral("http://127.0.0.1:9/live/ann/s3cr3t/1001.ts");
        test::TempStore store;
        auto storage = store.open();
        test::wait(storage->write(QString::fromLatin1(keys::kLastTestStream), Value(address)));
        QCOMPARE(openingAddress(storage.get()), address);
        QCOMPARE(storage->readString(QString::fromLatin1(keys::kLastTestStream)), std::nullopt);
        QCOMPARE(openingAddress(storage.get()), address);
    }

    void anAcceptedAddressIsStoredTrimmedAndPlays()
    {
        const QString media = test::TestMedia::directory();
        QVERIFY(!media.isEmpty());
        test::MediaServer server(media);
        test::TempStore store;
        auto storage = store.open();
        auto screen = std::make_unique<HomeScreenState>();
        screen->setStorage(storage.get());
        QVERIFY(screen->player());
        test::wait(screen->player()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
        QCOMPARE(screen->initialUrl(), QString());
        const QString address = server.url(test::TestMedia::transportStream()).toString();
        const QString typed = QStringLiteral("  ") + address.toUpper().left(5) + address.mid(5) + QStringLiteral(" ");
        test::wait(screen->_openTestStream(QStringLiteral("ftp://x/")));
        QVERIFY(!screen->error().isEmpty());
        test::wait(screen->_openTestStream(typed));
        QCOMPARE(screen->error(), QString());
        QCOMPARE(storage->readString(QString::fromLatin1(keys::kLastTestStream)), typed.trimmed());
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->position() > 0, 5000);

        // Reopening the page shows the last accepted address.
        QPointer<PlayerService> player = screen->player();
        screen.reset();
        HomeScreenState again;
        again.setStorage(storage.get());
        QCOMPARE(again.initialUrl(), typed.trimmed());
        // The old page's player is disposed and deleted.
        QTRY_VERIFY(!player);
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
