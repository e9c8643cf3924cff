#include "core/player/external_player_service.h"
#include "support/await.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestExternalPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ExternalPlayerService::setCandidatesForTesting(QStringList{}); }
    void cleanupTestCase() { ExternalPlayerService::setCandidatesForTesting(std::nullopt); }

    void arguments_data()
    {
        using Headers = QList<std::pair<QByteArray, QByteArray>>;
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<std::optional<qint64>>("start");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QStringList>("expected");
        const QString text = QStringLiteral("http://h:1/movie/u/p/7.mkv");
        const QUrl address(text);
        QTest::newRow("no start") << address << std::optional<qint64>() << Headers{} << QStringList{"--one-instance", "--no-playlist-enqueue", text};
        QTest::newRow("9 seconds") << address << std::optional<qint64>(9) << Headers{}
                                   << QStringList{"--one-instance", "--no-playlist-enqueue", text};
        QTest::newRow("10 seconds") << address << std::optional<qint64>(10) << Headers{}
                                    << QStringList{"--one-instance", "--no-playlist-enqueue", "--start-time=10", text};
        QTest::newRow("space and non-ascii in login and path")
            << QUrl(QStringLiteral("http://us er:p\u00e4ss@h:1/live/us er/p\u00e4ss/7.ts")) << std::optional<qint64>() << Headers{}
            << QStringList{"--one-instance", "--no-playlist-enqueue", "http://us%20er:p%C3%A4ss@h:1/live/us%20er/p%C3%A4ss/7.ts"};
        QTest::newRow("user agent and referer")
            << address << std::optional<qint64>() << Headers{{"Origin", "http://o"}, {"Referer", "http://r/"}, {"User-Agent", "TestAgent/2"}}
            << QStringList{"--one-instance", "--no-playlist-enqueue", text, ":http-user-agent=TestAgent/2", ":http-referrer=http://r/"};
        QTest::newRow("non-ASCII value sent as written") << address << std::optional<qint64>() << Headers{{"user-agent", "Agent \xC3\xA9t\xC3\xA9"}}
                                                         << QStringList{"--one-instance", "--no-playlist-enqueue", text, ":http-user-agent=Agent \u00e9t\u00e9"};
        QTest::newRow("a value that looks like an option stays one value")
            << address << std::optional<qint64>() << Headers{{"User-Agent", "--extraintf=lua"}}
            << QStringList{"--one-instance", "--no-playlist-enqueue", text, ":http-user-agent=--extraintf=lua"};
        QTest::newRow("a value that would end the line is not sent")
            << address << std::optional<qint64>() << Headers{{"User-Agent", "a\r\nX-Evil: 1"}}
            << QStringList{"--one-instance", "--no-playlist-enqueue", text};
    }

    void arguments()
    {
        using Headers = QList<std::pair<QByteArray, QByteArray>>;
        QFETCH(QUrl, address);
        QFETCH(std::optional<qint64>, start);
        QFETCH(Headers, headers);
        QTEST(ExternalPlayerService::vlcArguments(address, start, headers), "expected");
    }

    void windowsCandidatesIncludeTheUserFolder()
    {
        QCOMPARE(ExternalPlayerService::windowsCandidates(QString()).size(), 2);
        const QStringList withLocal = ExternalPlayerService::windowsCandidates(QStringLiteral("C:\\Users\\a\\AppData\\Local"));
        QCOMPARE(withLocal.size(), 3);
        QCOMPARE(withLocal.last(), QStringLiteral("C:\\Users\\a\\AppData\\Local\\Programs\\VideoLAN\\VLC\\vlc.exe"));
    }

    void lookupOutputGivesTheFirstPath()
    {
        QCOMPARE(ExternalPlayerService::firstPathLine("\r\n  C:\\VLC\\vlc.exe  \r\nD:\\vlc.exe\r\n"), QStringLiteral("C:\\VLC\\vlc.exe"));
        QVERIFY(!ExternalPlayerService::firstPathLine("\r\n \n"));
    }

    void firstExistingSkipsBlankAndMissing()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("vlc"));
        QFile(real).open(QIODevice::WriteOnly);
        QCOMPARE(ExternalPlayerService::firstExisting({QStringLiteral("  "), dir.filePath(QStringLiteral("missing")), real}), real);
        QVERIFY(!ExternalPlayerService::firstExisting({dir.path()}));
    }

    // A fake "vlc" on PATH receives the arguments as given, the address as one argument.
    void vlcOnThePathIsStartedWithTheArguments()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("args.txt"));
        const QString fake = dir.filePath(QStringLiteral("vlc"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + log.toUtf8() + ".tmp\"\nmv \""
                     + log.toUtf8() + ".tmp\" \"" + log.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ':' + oldPath);

        const auto found = test::await(ExternalPlayerService::findVlcExecutable());
        QVERIFY(found);
        const QUrl address(QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts?a=1&b=$(touch x); echo"));
        test::await(ExternalPlayerService::openInVlc(address, 42));
        QTRY_VERIFY(QFile::exists(log));
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList received = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(received, (QStringList{"--one-instance", "--no-playlist-enqueue", "--start-time=42", address.toString(QUrl::FullyEncoded)}));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));

        // Without VLC anywhere the fixed message comes back.
        qputenv("PATH", dir.filePath(QStringLiteral("empty")).toUtf8());
        QFile::remove(fake);
        try {
            test::await(ExternalPlayerService::openInVlc(address, std::nullopt));
            QFAIL("expected ExternalPlayerException");
        } catch (const ExternalPlayerException &error) {
            // It names this platform and the engine as the setting labels it.
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("VLC could not be found. Install VLC for %1 or switch the playback engine back to Velora / MPV.")
                         .arg(platformName()));
#if defined(Q_OS_LINUX)
            QVERIFY(QString::fromUtf8(error.what()).contains(QLatin1String("for Linux")));
#endif
        }
        qputenv("PATH", oldPath);
    }

    void aProgramThatCannotStartReportsTheSystemError()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 ExternalPlayerService::startDetached(QStringLiteral("/nonexistent/vlc"), {QStringLiteral("x")}));
    }
};

QTEST_MAIN(TestExternalPlayer)
#include "tst_external_player.moc"
