/*
 * Checks the building of addresses that play back a past programme: placeholders expanded in a
 * template, the address that each catchup mode makes from a channel's live address, and the
 * reading of mode names. The tests share one fixed programme and one fixed present moment, so the
 * expected strings can be written out in full. Rows of input and expected output drive all but the
 * last test. In the address tests an empty expected string stands for no address.
 */
#include "providers/m3u/catchup_address.h"

#include <QTest>

using namespace velora::m3u;

Q_DECLARE_METATYPE(velora::m3u::CatchupMode)

namespace {

// A programme from 20:30 to 21:15 UTC on 10 March 2024, watched at 09:00 UTC the next day.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1710102600, Qt::UTC);
// 2700 seconds after kStart, the 45 minutes expected by the duration rows and the Xtream paths.
const QDateTime kEnd = QDateTime::fromSecsSinceEpoch(1710105300, Qt::UTC);
// 45000 seconds after kStart; the offset row depends on this distance.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1710147600, Qt::UTC);

} // namespace

// QTest calls the _data slot of a test first, then runs the test once per row. QFETCH finds a
// column by the name of its variable, so the two names must change together.
class TestCatchupAddress : public QObject
{
    Q_OBJECT

private slots:
    void placeholders_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("zoneOffset"); // seconds east of UTC
        QTest::addColumn<QString>("expected");
        QTest::newRow("dollar start") << "http://a/x?s=${start}" << 0 << "http://a/x?s=1710102600";
        QTest::newRow("utc") << "http://a/x?s={utc}" << 0 << "http://a/x?s=1710102600";
        QTest::newRow("dollar end and utcend") << "${end}/{utcend}/{end}" << 0 << "1710105300/1710105300/1710105300";
        QTest::newRow("timestamp is now") << "${timestamp}|{timestamp}|{lutc}|{now}|${now}" << 0
                                          << "1710147600|1710147600|1710147600|1710147600|1710147600";
        QTest::newRow("duration seconds") << "{duration}|${duration}" << 0 << "2700|2700";
        // The number after the colon divides the seconds: 2700 / 60 = 45.
        QTest::newRow("duration minutes") << "{duration:60}" << 0 << "45";
        // Time from the programme's start to now: 1710147600 - 1710102600 = 45000 seconds, and
        // 45000 / 60 = 750.
        QTest::newRow("offset") << "{offset}|{offset:60}" << 0 << "45000|750";
        // Letter case matters: {m} is the month, 03, and {M} the minute, 30.
        QTest::newRow("start parts in UTC") << "{Y}-{m}-{d} {H}:{M}:{S}" << 0 << "2024-03-10 20:30:00";
        QTest::newRow("start parts one hour east") << "{Y}{m}{d}{H}{M}" << 3600 << "202403102130";
        // 20:30 plus four hours is 00:30 on the 11th, so the day has to move along with the hour.
        QTest::newRow("parts cross midnight") << "{d}/{H}" << 4 * 3600 << "11/00";
        QTest::newRow("formatted start") << "{utc:Y-m-d-H-M-S}" << 0 << "2024-03-10-20-30-00";
        QTest::newRow("formatted end and now") << "{utcend:YmdHM}_{lutc:H.M}" << 0 << "202403102115_09.00";
        QTest::newRow("dollar formatted start") << "${start:Y/m/d}" << 0 << "2024/03/10";
        QTest::newRow("unknown placeholder kept") << "a{foo}b${bar}c" << 0 << "a{foo}b${bar}c";
        // A divisor that is no number, or is zero, leaves the placeholder as written, so nothing
        // is ever divided by zero.
        QTest::newRow("bad divisor kept") << "{duration:x}{duration:0}" << 0 << "{duration:x}{duration:0}";
        QTest::newRow("unclosed brace kept") << "x{utc" << 0 << "x{utc";
        QTest::newRow("no placeholders") << "http://a/b.ts?c=d" << 0 << "http://a/b.ts?c=d";
    }

    void placeholders()
    {
        QFETCH(QString, pattern);
        QFETCH(int, zoneOffset);
        QFETCH(QString, expected);
        QCOMPARE(expandCatchupTemplate(pattern, kStart, kEnd, kNow, QTimeZone(zoneOffset)), expected);
    }

    void addresses_data()
    {
        QTest::addColumn<CatchupMode>("mode");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected"); // empty: no address
        QTest::newRow("default") << CatchupMode::Default << "http://a/live/1.ts" << "http://a/archive/1.ts?from={utc}&len={duration:60}"
                                 << "http://a/archive/1.ts?from=1710102600&len=45";
        // A source of blanks alone counts as missing, and this mode has nothing else to build
        // from.
        QTest::newRow("default without source") << CatchupMode::Default << "http://a/live/1.ts" << " " << "";
        QTest::newRow("append") << CatchupMode::Append << "http://a/live/1.m3u8" << "?start=${start}&end=${end}"
                                << "http://a/live/1.m3u8?start=1710102600&end=1710105300";
        QTest::newRow("shift") << CatchupMode::Shift << "http://a/live/1.ts" << "" << "http://a/live/1.ts?utc=1710102600&lutc=1710147600";
        // The live address already has a query, so the values are joined with & where the row
        // above uses a question mark.
        QTest::newRow("shift after a query") << CatchupMode::Shift << "http://a/live/1.ts?token=z" << ""
                                             << "http://a/live/1.ts?token=z&utc=1710102600&lutc=1710147600";
        // Start and length in seconds go into the file name, and the query stays at the end.
        QTest::newRow("flussonic hls") << CatchupMode::Flussonic << "http://f.example/ch1/index.m3u8?token=q" << ""
                                       << "http://f.example/ch1/index-1710102600-2700.m3u8?token=q";
        QTest::newRow("flussonic mpegts") << CatchupMode::Flussonic << "http://f.example/ch1/mpegts" << ""
                                          << "http://f.example/ch1/timeshift_abs-1710102600.ts";
        QTest::newRow("flussonic other path") << CatchupMode::Flussonic << "http://f.example/ch1/stream.ts" << "" << "";
        QTest::newRow("xtream live path") << CatchupMode::Xtream << "http://x.example:8080/live/u/p/42.ts" << ""
                                          << "http://x.example:8080/timeshift/u/p/45/2024-03-10:20-30/42.ts";
        // Without live/ and without a suffix the result is the same; .ts is added.
        QTest::newRow("xtream short path") << CatchupMode::Xtream << "http://x.example:8080/u/p/42" << ""
                                           << "http://x.example:8080/timeshift/u/p/45/2024-03-10:20-30/42.ts";
        // Five path parts fit neither of the two forms above.
        QTest::newRow("xtream foreign path") << CatchupMode::Xtream << "http://x.example/a/b/c/d/e.ts" << "" << "";
        QTest::newRow("none") << CatchupMode::None << "http://a/live/1.ts" << "http://b/{utc}" << "";
    }

    void addresses()
    {
        QFETCH(CatchupMode, mode);
        QFETCH(QString, channel);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        const std::optional<QString> address = catchupAddress(mode, channel, source, kStart, kEnd, kNow, QTimeZone(0));
        QCOMPARE(address.value_or(QString()), expected);
    }

    // A panel takes whole minutes from one to a day.
    void xtreamMinutesBounded_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("minutes");
        // 30 seconds hold no whole minute and are raised to 1; three days are 4320 minutes and are
        // cut to 1440.
        QTest::newRow("under a minute") << qint64(30) << "1";
        QTest::newRow("45 minutes") << qint64(2700) << "45";
        QTest::newRow("three days") << qint64(3 * 86400) << "1440";
    }

    void xtreamMinutesBounded()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, minutes);
        const std::optional<QString> address = catchupAddress(CatchupMode::Xtream, QStringLiteral("http://x.example/live/u/p/42.ts"), {}, kStart,
                                                              kStart.addSecs(seconds), kNow, QTimeZone(0));
        QCOMPARE(address.value_or(QString()), QStringLiteral("http://x.example/timeshift/u/p/%1/2024-03-10:20-30/42.ts").arg(minutes));
    }

    void modeNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<CatchupMode>("mode");
        QTest::newRow("default") << QByteArray("default") << CatchupMode::Default;
        // Blanks around the name are ignored as well as letter case.
        QTest::newRow("letter case") << QByteArray(" Append ") << CatchupMode::Append;
        QTest::newRow("shift") << QByteArray("shift") << CatchupMode::Shift;
        QTest::newRow("timeshift") << QByteArray("timeshift") << CatchupMode::Shift;
        QTest::newRow("fs") << QByteArray("fs") << CatchupMode::Flussonic;
        QTest::newRow("flussonic") << QByteArray("flussonic") << CatchupMode::Flussonic;
        QTest::newRow("xc") << QByteArray("XC") << CatchupMode::Xtream;
        QTest::newRow("unknown") << QByteArray("vod") << CatchupMode::None;
        QTest::newRow("empty") << QByteArray() << CatchupMode::None;
    }

    void modeNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(CatchupMode, mode);
        QCOMPARE(catchupModeFrom(name), mode);
    }

    void invalidTimesGiveNoAddress()
    {
        // An invalid start alone is enough to get no address; the end and the present moment are
        // valid here.
        QVERIFY(!catchupAddress(CatchupMode::Shift, QStringLiteral("http://a/1.ts"), {}, QDateTime(), kEnd, kNow));
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCatchupAddress)
#include "tst_catchup_address.moc"
