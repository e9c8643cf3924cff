#include "features/home/home_screen_state.h"
#include "core/storage/storage_keys.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QTest>

using namespace velora;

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
