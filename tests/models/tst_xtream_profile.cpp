#include "core/format_error.h"
#include "models/xtream_profile.h"

#include <QTest>

using namespace velora;

class TestXtreamProfile : public QObject
{
    Q_OBJECT

private slots:
    void toJsonKeysAndText()
    {
        XtreamProfile p;
        p.id = QStringLiteral("1765760000123456");
        p.name = QStringLiteral("Home");
        p.serverUri = QUrl(QStringLiteral("http://h.tv:8080/base"));
        p.createdAt = QDateTime(QDate(2026, 3, 7), QTime(6, 5, 9, 42));
        p.rememberCredentials = false;
        const ValueMap map = p.toJson();
        QCOMPARE(map.keys(), (QStringList{"id", "name", "server_uri", "created_at", "remember_credentials"}));
        QCOMPARE(map.value(QStringLiteral("created_at")), Value(QStringLiteral("2026-03-07T06:05:09.042")));
        QCOMPARE(map.value(QStringLiteral("server_uri")), Value(QStringLiteral("http://h.tv:8080/base")));
        p.remoteProviderId = QStringLiteral("gold");
        QCOMPARE(p.toJson().keys().last(), QStringLiteral("remote_provider_id"));
        QCOMPARE(XtreamProfile::fromJson(p.toJson()), p);
    }

    void lenientReading()
    {
        const XtreamProfile p = XtreamProfile::fromJson(ValueMap{
            {QStringLiteral("server_uri"), Value(QStringLiteral(" https://h.tv "))},
            {QStringLiteral("id"), Value(qint64(42))},
            {QStringLiteral("remember_credentials"), Value(QStringLiteral("no"))},
            {QStringLiteral("remote_provider_id"), Value(QString())},
            {QStringLiteral("created_at"), Value(QStringLiteral("yesterday"))}});
        QCOMPARE(p.id, QStringLiteral("42"));
        QCOMPARE(p.name, QStringLiteral("Xtream playlist"));
        QVERIFY(p.rememberCredentials); // not a boolean: remembered
        QVERIFY(!p.remoteProviderId);
        QVERIFY(qAbs(p.createdAt.secsTo(QDateTime::currentDateTime())) < 5);
    }

    void invalidAddresses_data()
    {
        QTest::addColumn<Value>("address");
        QTest::newRow("no scheme") << Value(QStringLiteral("example"));
        QTest::newRow("absent") << Value();
        QTest::newRow("no host") << Value(QStringLiteral("http://"));
    }

    void invalidAddresses()
    {
        QFETCH(Value, address);
        try {
            XtreamProfile::fromJson(ValueMap{{QStringLiteral("server_uri"), address}});
            QFAIL("must fail");
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("Saved Xtream profile has an invalid server URL."));
        }
    }

    // What an M3U playlist's record shows of its address, and that the record reads
    // back at the next start: a share's path as well as a local file's.
    void m3uAddressesSurviveARestart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("share, Windows form") << "\\\\nas\\iptv\\list.m3u" << "file://nas/iptv/list.m3u";
        QTest::newRow("share, slashes") << "//nas/iptv/list.m3u" << "file://nas/iptv/list.m3u";
        QTest::newRow("path") << "/home/a/list.m3u" << "file:///home/a/list.m3u";
        QTest::newRow("drive") << "C:\\Users\\a\\list.m3u" << "file:///C:/Users/a/list.m3u";
        QTest::newRow("file URL") << "file:///home/a/list.m3u" << "file:///home/a/list.m3u";
        QTest::newRow("web, login left out") << "http://me:secret@h.tv:8080/get.php?username=me" << "http://h.tv:8080";
    }

    void m3uAddressesSurviveARestart()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        XtreamProfile p;
        p.id = QStringLiteral("7");
        p.name = QStringLiteral("Shared");
        p.kind = QStringLiteral("m3u");
        p.serverUri = XtreamProfile::m3uDisplayAddress(typed);
        QCOMPARE(p.serverUri.toString(), shown);
        QCOMPARE(XtreamProfile::fromJson(p.toJson()).serverUri, p.serverUri);
    }

    void managedServer()
    {
        XtreamProfile p;
        p.id = QStringLiteral("1");
        p.name = QStringLiteral("Gold");
        p.serverUri = QUrl(QStringLiteral("http://old.tv"));
        const XtreamProfile moved = p.withManagedServer(QUrl(QStringLiteral("http://new.tv")), QStringLiteral("gold"));
        QCOMPARE(moved.id, p.id);
        QCOMPARE(moved.serverUri, QUrl(QStringLiteral("http://new.tv")));
        QCOMPARE(moved.remoteProviderId, std::optional<QString>(QStringLiteral("gold")));
    }
};

QTEST_APPLESS_MAIN(TestXtreamProfile)
#include "tst_xtream_profile.moc"
