/*
 * Checks how programme times are turned into text, live state and progress under the viewer's
 * zone, manual shift and clock format. Small helpers build settings, programmes and times on one
 * fixed July day, and each result comes from a static EpgClock call with no state kept between
 * tests. Formatting, labels and the zone table are covered first, then the shift and the
 * boundaries of a programme, including empty and untimed ones. Expected zone results depend on the
 * time zone the process runs in.
 */
#include "features/settings/epg_clock.h"
#include "core/platform_name.h"

#include <QTest>
#include <QTimeZone>

using namespace velora;

namespace {

// The defaults are device time, no shift and a 24-hour clock, so a test names only what it varies.
// The shift is in minutes.
VeloraSettings settings(int shift = 0, const QString &zone = QStringLiteral("device"), bool h24 = true)
{
    return VeloraSettings().copyWith({.epgTimeZoneId = zone, .epgShiftMinutes = shift, .use24HourClock = h24});
}

EpgProgramme timed(const QDateTime &start, const QDateTime &end)
{
    EpgProgramme p;
    p.start = start;
    p.end = end;
    return p;
}

// A time in the process's own zone, in July, so daylight saving applies where that zone observes
// it.
QDateTime local(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 7, 1), QTime(h, m, s));
}

} // namespace

class TestEpgClock : public QObject
{
    Q_OBJECT

private slots:
    void optionTable()
    {
        const auto &options = EpgClock::timeZoneOptions();
        // Size and positions are pinned, so adding or reordering zones means updating these
        // numbers too.
        QCOMPARE(options.size(), 26);
        QCOMPARE(options.first().label, QStringLiteral("Device / ") + platformName() + QStringLiteral(" local time"));
        QCOMPARE(options[7].id, QStringLiteral("America/New_York"));
        QCOMPARE(options.last().label, QStringLiteral("New Zealand · Auckland"));
        // From the third entry on, each id must exist in the system's zone database; the first
        // stands for device time.
        for (const auto &option : options.mid(2))
            QVERIFY2(QTimeZone(option.id.toUtf8()).isValid(), qPrintable(option.id));
    }

    void formatTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("h24");
        QTest::addColumn<QString>("text");
        QTest::newRow("07:05") << QTime(7, 5) << true << "07:05";
        QTest::newRow("19:05") << QTime(19, 5) << true << "19:05";
        // On the 12-hour clock both hour 0 and hour 12 print as 12, and single-digit hours lose
        // their leading zero.
        QTest::newRow("midnight") << QTime(0, 5) << false << "12:05 AM";
        QTest::newRow("noon") << QTime(12, 5) << false << "12:05 PM";
        QTest::newRow("evening") << QTime(19, 5) << false << "7:05 PM";
        QTest::newRow("morning") << QTime(9, 30) << false << "9:30 AM";
    }

    void formatTime()
    {
        QFETCH(QTime, time);
        QFETCH(bool, h24);
        QFETCH(QString, text);
        QCOMPARE(EpgClock::formatTime(QDateTime(QDate(2026, 1, 5), time), settings(0, QStringLiteral("device"), h24)), text);
        // A programme without a time gives empty text, not a placeholder.
        QCOMPARE(EpgClock::formatTime(std::nullopt, settings()), QString());
    }

    void zones()
    {
        // The tests run with TZ=Europe/Berlin: 20:00 local in July is 18:00 UTC.
        const QDateTime eight = local(20, 0);
        QCOMPARE(EpgClock::formatTime(eight, settings(0, QStringLiteral("UTC"))), QStringLiteral("18:00"));
        QCOMPARE(EpgClock::formatTime(eight, settings(0, QStringLiteral("America/New_York"))), QStringLiteral("14:00"));
        // In January 20:00 in Berlin is 19:00 UTC, and New York is five hours behind that, so the
        // result matches July's.
        QCOMPARE(EpgClock::formatTime(QDateTime(QDate(2026, 1, 5), QTime(20, 0)), settings(0, QStringLiteral("America/New_York"))),
                 QStringLiteral("14:00")); // both sides observe daylight saving
        // India is at UTC+5:30, so 18:00 UTC becomes 23:30; a conversion in whole hours would fail
        // here.
        QCOMPARE(EpgClock::formatTime(eight, settings(0, QStringLiteral("Asia/Kolkata"))), QStringLiteral("23:30"));
        // A valid zone outside the table, and nonsense, show device time.
        QCOMPARE(EpgClock::formatTime(eight, settings(0, QStringLiteral("Europe/Lisbon"))), QStringLiteral("20:00"));
        QCOMPARE(EpgClock::formatTime(eight, settings(0, QStringLiteral("Mars/Olympus"))), QStringLiteral("20:00"));
        QCOMPARE(EpgClock::zoneLabel(QStringLiteral("Europe/Lisbon")), QStringLiteral("Europe/Lisbon"));
        QCOMPARE(EpgClock::zoneLabel(QStringLiteral("Asia/Tokyo")), QStringLiteral("Japan · Tokyo"));
    }

    void shiftLabels_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0 << "No manual shift";
        QTest::newRow("90") << 90 << "+01:30";
        // Whole hours of -45 are 0, which has no sign, so the minus must come from the total for
        // "-00:45".
        QTest::newRow("-45") << -45 << "-00:45";
        QTest::newRow("720") << 720 << "+12:00";
        QTest::newRow("-720") << -720 << "-12:00";
    }

    void shiftLabels()
    {
        QFETCH(int, minutes);
        QFETCH(QString, label);
        QCOMPARE(EpgClock::shiftLabel(minutes), label);
    }

    void shiftMovesTheProgramme()
    {
        const EpgProgramme p = timed(local(20, 0), local(21, 0));
        // The shift moves the programme and not the current time: 20:00 to 21:00 becomes 21:00 to
        // 22:00. So 21:30 is live and halfway through, while 20:30 is too early.
        const VeloraSettings later = settings(60);
        QCOMPARE(EpgClock::formatTime(p.start, later), QStringLiteral("21:00"));
        QCOMPARE(EpgClock::formatTime(p.end, later), QStringLiteral("22:00"));
        QVERIFY(EpgClock::isLiveAt(p, local(21, 30), later));
        QVERIFY(!EpgClock::isLiveAt(p, local(20, 30), later));
        QCOMPARE(EpgClock::progressAt(p, local(21, 30), later), 0.5);
    }

    void liveAndProgressEdges()
    {
        const VeloraSettings s = settings();
        const EpgProgramme p = timed(local(20, 0), local(21, 0));
        // The start belongs to the programme and the end does not, so of two adjoining programmes
        // just one is live at the change.
        QVERIFY(EpgClock::isLiveAt(p, local(20, 0), s));
        QCOMPARE(EpgClock::progressAt(p, local(20, 0), s), 0.0);
        QVERIFY(!EpgClock::isLiveAt(p, local(21, 0), s));
        QCOMPARE(EpgClock::progressAt(p, local(21, 0), s), 1.0);
        // Before the start, progress stays at 0 instead of going negative.
        QCOMPARE(EpgClock::progressAt(p, local(19, 0), s), 0.0);

        // With equal start and end there is no duration to divide by; progress is 0 and the
        // programme is never live.
        const EpgProgramme empty = timed(local(20, 0), local(20, 0));
        QVERIFY(!EpgClock::isLiveAt(empty, local(20, 0), s));
        QCOMPARE(EpgClock::progressAt(empty, local(20, 0), s), 0.0);

        EpgProgramme untimed;
        QVERIFY(!EpgClock::isLiveAt(untimed, local(20, 0), s));
        // With no times to compare, the flag decides whether it is live, but progress stays 0 as
        // there is nothing to measure.
        untimed.nowPlaying = true;
        QVERIFY(EpgClock::isLiveAt(untimed, local(20, 0), s));
        QCOMPARE(EpgClock::progressAt(untimed, local(20, 0), s), 0.0);
    }
};

// The calls are plain computations that need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestEpgClock)
#include "tst_epg_clock.moc"
