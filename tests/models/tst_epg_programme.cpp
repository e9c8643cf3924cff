#include "core/json/json_value.h"
#include "models/epg_programme.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace velora;

namespace {

EpgProgramme programme(const QByteArray &json)
{
    const auto d = json::JsonDocument::parse(json);
    return EpgProgramme::fromJson(d.root().toObject());
}

std::optional<QDateTime> dateTime(const QByteArray &value)
{
    const auto d = json::JsonDocument::parse("{\"v\":" + value + "}");
    return EpgProgramme::_parseDateTime(d.root().toObject().value("v"));
}

} // namespace

class TestEpgProgramme : public QObject
{
    Q_OBJECT

private slots:
    void dateTimes_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        QTest::addColumn<QByteArray>("zone");    // the device's zone for the row; empty: unchanged
        const QDateTime epochPlus = QDateTime::fromSecsSinceEpoch(1700000000);
        QTest::newRow("seconds") << QByteArray("1700000000") << epochPlus << QByteArray();
        QTest::newRow("seconds as text") << QByteArray("\" 1700000000 \"") << epochPlus << QByteArray();
        QTest::newRow("seconds as double") << QByteArray("1700000000.7") << epochPlus << QByteArray();
        QTest::newRow("milliseconds") << QByteArray("1700000000000") << epochPlus << QByteArray();
        QTest::newRow("last second value") << QByteArray("100000000000") << QDateTime::fromSecsSinceEpoch(100000000000) << QByteArray();
        QTest::newRow("first millisecond value") << QByteArray("100000000001") << QDateTime::fromMSecsSinceEpoch(100000000001) << QByteArray();
        QTest::newRow("compact date") << QByteArray("20240115") << QDateTime(QDate(2024, 1, 15), QTime(0, 0)) << QByteArray();
        // Nine digits at the floor are date text (year 10000, month 0, day 0 rolls back), not 1973.
        QTest::newRow("floor is not a timestamp") << QByteArray("100000000") << QDateTime(QDate(9999, 11, 30), QTime(0, 0)) << QByteArray();
        QTest::newRow("short number") << QByteArray("12345") << QDateTime() << QByteArray();
        QTest::newRow("local text") << QByteArray("\"2024-03-10 20:15:00\"") << QDateTime(QDate(2024, 3, 10), QTime(20, 15)) << QByteArray();
        QTest::newRow("T text") << QByteArray("\"2024-03-10T20:15\"") << QDateTime(QDate(2024, 3, 10), QTime(20, 15)) << QByteArray();
        QTest::newRow("utc text") << QByteArray("\"2024-03-10T20:15:00Z\"") << QDateTime(QDate(2024, 3, 10), QTime(20, 15), Qt::UTC) << QByteArray();
        QTest::newRow("offset text") << QByteArray("\"2024-03-10 20:15:00 +0100\"") << QDateTime(QDate(2024, 3, 10), QTime(19, 15), Qt::UTC) << QByteArray();
        QTest::newRow("fraction") << QByteArray("\"2024-03-10T20:15:00,5\"") << QDateTime(QDate(2024, 3, 10), QTime(20, 15, 0, 500)) << QByteArray();
        QTest::newRow("garbage") << QByteArray("\"soon\"") << QDateTime() << QByteArray();
        QTest::newRow("empty") << QByteArray("\"\"") << QDateTime() << QByteArray();
        QTest::newRow("null") << QByteArray("null") << QDateTime() << QByteArray();
        // Text without a zone is the wall clock of that day, also on a daylight-saving change day.
        const auto utc = [](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); };
        QTest::newRow("london spring forward evening") << QByteArray("\"2024-03-31 20:00\"") << utc(2024, 3, 31, 19, 0) << QByteArray("Europe/London");
        QTest::newRow("london fall back evening") << QByteArray("\"2024-10-27 20:00\"") << utc(2024, 10, 27, 20, 0) << QByteArray("Europe/London");
        QTest::newRow("london skipped hour") << QByteArray("\"2024-03-31 01:30\"") << utc(2024, 3, 31, 1, 30) << QByteArray("Europe/London");
        QTest::newRow("london hours carried into the change day") << QByteArray("\"2024-03-30T44:00\"") << utc(2024, 3, 31, 19, 0) << QByteArray("Europe/London");
        QTest::newRow("santiago skipped midnight, evening") << QByteArray("\"2024-09-08 20:00\"") << utc(2024, 9, 8, 23, 0) << QByteArray("America/Santiago");
        QTest::newRow("santiago skipped midnight, compact date") << QByteArray("20240908") << utc(2024, 9, 8, 4, 0) << QByteArray("America/Santiago");
        QTest::newRow("santiago skipped half hour") << QByteArray("\"2024-09-08 00:30\"") << utc(2024, 9, 8, 4, 30) << QByteArray("America/Santiago");
    }

    void dateTimes()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDateTime, expected);
        QFETCH(QByteArray, zone);
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray oldZone = qgetenv("TZ");
        const auto restoreZone = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", oldZone);
            else
                qunsetenv("TZ");
            tzset();
        });
        if (!zone.isEmpty()) {
            qputenv("TZ", zone);
            tzset();
            // The zone really is in force for local time (not a cached one).
            const bool summer = zone == "Europe/London";
            QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc(), summer ? 3600 : -4 * 3600);
        }
        const auto parsed = dateTime(value);
        if (!expected.isValid()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("base64 accented") << QString::fromLatin1(QStringLiteral("Café du matin").toUtf8().toBase64()) << "Café du matin";
        QTest::newRow("url-safe unpadded") << QStringLiteral("w7_Dvw") << "ÿÿ";
        QTest::newRow("plain word of base64 letters") << "News" << "News";
        QTest::newRow("plain sentence") << "  Evening news  " << "Evening news";
        QTest::newRow("control characters") << QString::fromLatin1(QByteArray("\x01\x02\x03\x04" "ab").toBase64()) << QString::fromLatin1(QByteArray("\x01\x02\x03\x04" "ab").toBase64());
        QTest::newRow("bad padding") << "QQ=" << "QQ=";
    }

    void texts()
    {
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        QCOMPARE(EpgProgramme::decodeText(sent, QStringLiteral("fallback")), shown);
    }

    void readable()
    {
        QVERIFY(!EpgProgramme::_looksReadable(QString()));
        QVERIFY(EpgProgramme::_looksReadable(QStringLiteral("a\tb\nc")));
        QVERIFY(!EpgProgramme::_looksReadable(QString::fromLatin1("abcdefghi\x01\x02")));
    }

    void entries()
    {
        static const char json1[] = R"({"epg_id":7,"title":"","description":null,"start":"2024-03-10 20:00:00","end":"2024-03-10 21:00:00","now_playing":"1","has_archive":1})";
        const EpgProgramme p = programme(json1);
        QCOMPARE(p.id, QStringLiteral("7"));
        QCOMPARE(p.title, QStringLiteral("Programme information unavailable"));
        QCOMPARE(p.description, QString());
        QCOMPARE(p.end, std::optional<QDateTime>(QDateTime(QDate(2024, 3, 10), QTime(21, 0))));
        QCOMPARE(p.startText, std::optional<QString>(QStringLiteral("2024-03-10 20:00:00")));
        QVERIFY(p.nowPlaying && p.hasArchive);

        static const char json2[] = R"({"start_timestamp":"1700000000","start":"ignored for start","stop_timestamp":null,"end_timestamp":1700003600})";
        const EpgProgramme q = programme(json2);
        QCOMPARE(q.start->toSecsSinceEpoch(), 1700000000);
        QCOMPARE(q.end->toSecsSinceEpoch(), 1700003600);
        QCOMPARE(q.startText, std::optional<QString>(QStringLiteral("ignored for start")));
    }
};

QTEST_APPLESS_MAIN(TestEpgProgramme)
#include "tst_epg_programme.moc"
