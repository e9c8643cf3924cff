#include "features/guide/guide_grid_state.h"
#include "features/guide/guide_row.h"
#include "features/guide/guide_row_cache.h"
#include "features/guide/guide_timeline.h"
#include "features/guide/play_order.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"
#include "providers/provider_exception.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>
#include <QTimer>

using namespace velora;

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

// 15 December 2026, 12:10 UTC: the tests' present.
const qint64 kNow = QDateTime(QDate(2026, 12, 15), QTime(12, 10), QTimeZone::utc()).toMSecsSinceEpoch();

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// A programme from start to end, minutes from the present; no end when end is empty.
EpgProgramme programme(const QString &title, std::optional<qint64> startMinutes, std::optional<qint64> endMinutes)
{
    EpgProgramme p;
    p.id = title;
    p.title = title;
    if (startMinutes)
        p.start = at(kNow + *startMinutes * kMinute);
    if (endMinutes)
        p.end = at(kNow + *endMinutes * kMinute);
    return p;
}

// A day of half-hour programmes around the present, from back hours ago to ahead hours on.
QList<EpgProgramme> halfHours(const QString &channel, int backHours, int aheadHours)
{
    QList<EpgProgramme> list;
    const qint64 first = (kNow / (30 * kMinute)) * (30 * kMinute) - backHours * kHour;
    for (qint64 t = first; t < kNow + aheadHours * kHour; t += 30 * kMinute) {
        EpgProgramme p;
        p.id = channel + QString::number(t);
        p.title = channel + QStringLiteral(" at ") + QString::number(t);
        p.start = at(t);
        p.end = at(t + 30 * kMinute);
        list.append(p);
    }
    return list;
}

Channel channel(const QString &id, bool archive = false, qint64 archiveDays = 0)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    c.tvArchive = archive;
    c.tvArchiveDuration = archiveDays;
    return c;
}

// Opened and closed by the test: requests wait on it while held.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// A guide source the test controls: answers from a table, fails for some
// channels, and while held keeps every request waiting until released.
class FakeGuideSource : public GuideSource
{
public:
    QHash<QString, QList<EpgProgramme>> guides;
    QSet<QString> failing;
    QStringList asked;
    int running = 0;
    int peak = 0;
    bool held = false;
    // When set, a cancelled request ends soon (as an aborted reply does) with an error.
    bool stopsWhenCancelled = false;
    QStringList cancelled;
    Gate gate;

    QCoro::Task<QList<EpgProgramme>> channelGuide(Channel c) override
    {
        asked.append(c.id);
        ++running;
        peak = std::max(peak, running);
        if (stopsWhenCancelled) {
            // Looks every millisecond whether it was let go or given up.
            while (held && !cancelled.contains(c.id))
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        } else if (held) {
            co_await qCoro(&gate, &Gate::opened);
        }
        --running;
        if (failing.contains(c.id) || (stopsWhenCancelled && cancelled.removeOne(c.id)))
            throw ProviderException(QStringLiteral("The server did not answer."));
        co_return guides.value(c.id);
    }
    void cancel(const QString &channelId) override { cancelled.append(channelId); }
    std::optional<int> keptDaysBack() const override { return kept; }
    void release() { emit gate.opened(); }
    // Days back a whole-playlist guide keeps; none: each channel's guide from the server.
    std::optional<int> kept;
};

struct Grid
{
    std::shared_ptr<FakeGuideSource> source = std::make_shared<FakeGuideSource>();
    GuideGridState state;
    SharedList<Channel> channels;

    // Rows are kept in cache when one is given (a playlist's), else in the grid's own;
    // shared, a source another grid asks too (the same playlist's server).
    explicit Grid(const QList<Channel> &list, GuideRowCache *cache = nullptr, std::shared_ptr<FakeGuideSource> shared = nullptr)
    {
        if (shared)
            source = std::move(shared);
        state.setClock([] { return at(kNow); });
        VeloraSettings settings;
        settings.epgTimeZoneId = QStringLiteral("UTC");
        state.setSettings(settings);
        state.setSource(source, cache);
        channels = sharedChannels(list);
        IndexList positions;
        for (int i = 0; i < list.size(); ++i)
            positions.append(i);
        state.setChannels(channels, positions);
    }
    // Shown in a view of 1000 × 600 (ten rows), scrolled to the present.
    void show()
    {
        state.setShown(true);
        state.setViewport(0, 0, 1000, 600);
    }
    // No request out and every cell shown as asked (spare cells come over a few turns).
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(state.requestsInFlight() == 0 && state.cells()->settled(), 5000);
    }
};

QList<Channel> channels(int count, bool archive = false)
{
    QList<Channel> list;
    for (int i = 0; i < count; ++i)
        list.append(channel(QString::number(100 + i), archive, 3));
    return list;
}

} // namespace

class TestGuideGrid : public QObject
{
    Q_OBJECT

private slots:
    void timelineMapsTimesToPositions_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<qint64>("instant");
        QTest::addColumn<qint64>("slotStart");
        const qint64 base = QDateTime(QDate(2026, 12, 15), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        QTest::newRow("UTC, inside a slot") << qint64(0) << base + 10 * kHour + 44 * kMinute << base + 10 * kHour + 30 * kMinute;
        QTest::newRow("UTC, on a slot") << qint64(0) << base + 11 * kHour << base + 11 * kHour;
        QTest::newRow("half an hour ahead (India)") << 330 * kMinute << base + 10 * kHour + 10 * kMinute << base + 10 * kHour;
        QTest::newRow("a quarter off") << 45 * kMinute << base + 10 * kHour + 10 * kMinute << base + 9 * kHour + 45 * kMinute;
        QTest::newRow("behind UTC") << -5 * kHour << base + 10 * kHour + 59 * kMinute << base + 10 * kHour + 30 * kMinute;
        QTest::newRow("before 1970") << qint64(0) << -kMinute << -30 * kMinute;
    }
    void timelineMapsTimesToPositions()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(qint64, instant);
        QFETCH(qint64, slotStart);
        QCOMPARE(GuideTimeline::slotFloor(instant, [offsetMs](qint64) { return offsetMs; }), slotStart);

        // 200 pixels a half-hour from a start: positions scale with time and back.
        const GuideTimeline timeline(slotStart, slotStart + 4 * kHour, 200);
        QCOMPARE(timeline.width(), 1600.0);
        QCOMPARE(timeline.xOf(slotStart), 0.0);
        QCOMPARE(timeline.xOf(slotStart + 45 * kMinute), 300.0);
        QCOMPARE(timeline.timeAt(300), slotStart + 45 * kMinute);
        QCOMPARE(timeline.xOf(slotStart - 15 * kMinute), -100.0);
        QCOMPARE(timeline.clamp(slotStart + 5 * kHour), slotStart + 4 * kHour);
    }

    // What the grid makes of a channel's guide: minutes from the present.
    void rowsTidyBadGuides_data()
    {
        QTest::addColumn<QList<EpgProgramme>>("programmes");
        // Cells as title:start-end in minutes.
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("in order, with a gap") << QList<EpgProgramme>{programme("A", 0, 30), programme("B", 60, 90)}
                                              << QStringList{"A:0-30", "B:60-90"};
        QTest::newRow("out of order") << QList<EpgProgramme>{programme("B", 30, 60), programme("A", 0, 30)}
                                      << QStringList{"A:0-30", "B:30-60"};
        QTest::newRow("overlap: the later start cuts the earlier")
            << QList<EpgProgramme>{programme("A", 0, 60), programme("B", 30, 90)} << QStringList{"A:0-30", "B:30-90"};
        QTest::newRow("same start: the first listed stays")
            << QList<EpgProgramme>{programme("A", 0, 30), programme("B", 0, 45), programme("C", 30, 60)}
            << QStringList{"A:0-30", "C:30-60"};
        QTest::newRow("no end: until the next start")
            << QList<EpgProgramme>{programme("A", 0, std::nullopt), programme("B", 40, 60)} << QStringList{"A:0-40", "B:40-60"};
        QTest::newRow("no end and nothing after: three hours")
            << QList<EpgProgramme>{programme("A", 0, std::nullopt)} << QStringList{"A:0-180"};
        QTest::newRow("no end, next start far off: three hours")
            << QList<EpgProgramme>{programme("A", 0, std::nullopt), programme("B", 600, 630)} << QStringList{"A:0-180", "B:600-630"};
        QTest::newRow("zero length and end before start are left out")
            << QList<EpgProgramme>{programme("A", 0, 0), programme("B", 10, 5), programme("C", 20, 30)} << QStringList{"C:20-30"};
        QTest::newRow("no start is left out") << QList<EpgProgramme>{programme("A", std::nullopt, 30), programme("B", 30, 60)}
                                              << QStringList{"B:30-60"};
        QTest::newRow("nothing") << QList<EpgProgramme>{} << QStringList{};
    }
    void rowsTidyBadGuides()
    {
        QFETCH(QList<EpgProgramme>, programmes);
        QFETCH(QStringList, cells);
        const GuideRow row = GuideRow::build(programmes);
        QStringList made;
        for (int i = 0; i < row.cellCount(); ++i) {
            const GuideCell &cell = row.cell(i);
            made.append(QStringLiteral("%1:%2-%3")
                            .arg(row.programmeOf(i).title)
                            .arg((cell.startMs - kNow) / kMinute)
                            .arg((cell.endMs - kNow) / kMinute));
        }
        QCOMPARE(made, cells);
        for (int i = 1; i < row.cellCount(); ++i)
            QVERIFY(row.cell(i - 1).endMs <= row.cell(i).startMs);
    }

    void rowFindsCellsByTime()
    {
        const GuideRow row = GuideRow::build({programme("A", 0, 30), programme("B", 60, 90), programme("C", 90, 100)});
        QCOMPARE(row.cellAt(kNow), 0);
        QCOMPARE(row.cellAt(kNow + 29 * kMinute), 0);
        QCOMPARE(row.cellAt(kNow + 30 * kMinute), -1); // the end is not part of it
        QCOMPARE(row.cellAt(kNow + 90 * kMinute), 2);
        QCOMPARE(row.cellAt(kNow - kMinute), -1);
        QCOMPARE(row.nearestCell(kNow + 40 * kMinute), 0);
        QCOMPARE(row.nearestCell(kNow + 50 * kMinute), 1);
        QCOMPARE(row.nearestCell(kNow + 500 * kMinute), 2);
        QCOMPARE(row.nearestCell(kNow - 500 * kMinute), 0);
        QCOMPARE(row.cellsBetween(kNow + 20 * kMinute, kNow + 61 * kMinute), std::make_pair(0, 2));
        QCOMPARE(row.cellsBetween(kNow + 30 * kMinute, kNow + 60 * kMinute), std::make_pair(1, 1));
    }

    void cellActions_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<qint64>("archiveDays");
        QTest::addColumn<int>("startMinutes");
        QTest::addColumn<int>("endMinutes");
        QTest::addColumn<int>("shiftMinutes");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("fromStart");
        const int play = int(GuideGridState::Action::PlayChannel);
        const int archived = int(GuideGridState::Action::PlayArchive);
        const int details = int(GuideGridState::Action::ShowDetails);
        QTest::newRow("running, no archive") << false << qint64(0) << -10 << 20 << 0 << play << false;
        QTest::newRow("running, archive") << true << qint64(3) << -10 << 20 << 0 << play << true;
        QTest::newRow("ended, archive") << true << qint64(3) << -90 << -30 << 0 << archived << false;
        QTest::newRow("ended, no archive") << false << qint64(0) << -90 << -30 << 0 << details << false;
        QTest::newRow("ended before the archive reaches") << true << qint64(1) << -26 * 60 << -25 * 60 << 0 << details << false;
        QTest::newRow("ended six days ago, archive without a length (a week)")
            << true << qint64(0) << -6 * 24 * 60 << -6 * 24 * 60 + 30 << 0 << archived << false;
        QTest::newRow("future") << true << qint64(3) << 30 << 60 << 0 << details << false;
        // Shifted an hour later, a programme that ended half an hour ago by its own times is on now.
        QTest::newRow("shift makes it run") << true << qint64(3) << -60 << -30 << 60 << play << true;
        // Shifted an hour earlier, one still running by its own times shows as ended: not yet in the archive.
        QTest::newRow("shift makes it end early") << true << qint64(3) << -40 << 10 << -60 << details << false;
    }
    void cellActions()
    {
        QFETCH(bool, archive);
        QFETCH(qint64, archiveDays);
        QFETCH(int, startMinutes);
        QFETCH(int, endMinutes);
        QFETCH(int, shiftMinutes);
        QFETCH(int, action);
        QFETCH(bool, fromStart);
        Grid grid({channel(QStringLiteral("1"), archive, archiveDays)});
        VeloraSettings settings;
        settings.epgShiftMinutes = shiftMinutes;
        grid.state.setSettings(settings);
        const GuideRow row = GuideRow::build({programme("P", startMinutes, endMinutes)});
        const Channel c = grid.channels->first();
        QCOMPARE(int(grid.state.actionFor(c, row, 0)), action);
        QCOMPARE(grid.state.canPlayFromStart(c, row, 0), fromStart);
    }

    // Enter on each kind of cell: the channel, the archive (an open end filled in), or the details.
    void actingOnCells()
    {
        Grid grid({channel(QStringLiteral("1"), true, 3)});
        grid.source->guides.insert(QStringLiteral("1"), {programme("Old", -120, -60), programme("Open", -60, std::nullopt),
                                                        programme("Now", -10, 20), programme("Later", 20, 50)});
        grid.show();
        grid.settle();
        QSignalSpy live(&grid.state, &GuideGridState::playChannelRequested);
        QSignalSpy archive(&grid.state, &GuideGridState::playArchiveRequested);
        QSignalSpy details(&grid.state, &GuideGridState::detailsRequested);

        // Now: the focus is on the running programme.
        QCOMPARE(grid.state.focusRow(), 0);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("Now"));
        QVERIFY(grid.state.details().value("canWatch").toBool());
        QVERIFY(grid.state.details().value("canPlayFromStart").toBool());
        grid.state.activateFocused();
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first().first().value<Channel>().id, QStringLiteral("1"));

        grid.state.playFocusedFromStart();
        QCOMPARE(archive.size(), 1);
        QCOMPARE(archive.last().at(1).value<EpgProgramme>().title, QStringLiteral("Now"));

        // Left: the programme without an end, played with the end the grid gave it.
        grid.state.moveFocus(0, -1);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("Open"));
        grid.state.activateFocused();
        QCOMPARE(archive.size(), 2);
        const EpgProgramme open = archive.last().at(1).value<EpgProgramme>();
        QCOMPARE(open.title, QStringLiteral("Open"));
        QVERIFY(open.end);
        QCOMPARE(open.end->toMSecsSinceEpoch(), kNow - 10 * kMinute);

        // Right twice: the future programme shows its details.
        grid.state.moveFocus(0, 1);
        grid.state.moveFocus(0, 1);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("Later"));
        QCOMPARE(grid.state.details().value("status").toString(), QStringLiteral("Later"));
        grid.state.activateFocused();
        QCOMPARE(details.size(), 1);
        QCOMPARE(live.size(), 1);
        QCOMPARE(archive.size(), 2);
    }

    // Without an archive an ended programme only shows its details.
    void endedWithoutArchiveShowsDetails()
    {
        Grid grid({channel(QStringLiteral("1"))});
        grid.source->guides.insert(QStringLiteral("1"), {programme("Old", -120, -60), programme("Now", -60, 60)});
        grid.show();
        grid.settle();
        QSignalSpy archive(&grid.state, &GuideGridState::playArchiveRequested);
        QSignalSpy details(&grid.state, &GuideGridState::detailsRequested);
        grid.state.moveFocus(0, -1);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("Old"));
        QVERIFY(!grid.state.details().value("canPlayArchive").toBool());
        grid.state.activateFocused();
        grid.state.playFocusedFromStart();
        QCOMPARE(archive.size(), 0);
        QCOMPARE(details.size(), 1);
    }

    // Up and down keep to the time of the focus; Page Down moves a screen; Home comes back to now.
    void keyboardMoves()
    {
        Grid grid(channels(40));
        for (int i = 0; i < 40; ++i) {
            QList<EpgProgramme> guide;
            // Row 1 has hour-long programmes, the others half-hours.
            const int length = i == 1 ? 60 : 30;
            for (int m = -600; m < 600; m += length)
                guide.append(programme(QStringLiteral("r%1 %2").arg(i).arg(m), m, m + length));
            grid.source->guides.insert(QString::number(100 + i), guide);
        }
        grid.show();
        grid.settle();
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("r0 0"));
        grid.state.moveFocus(0, 1);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("r0 30"));
        grid.state.moveFocus(1, 0);
        QCOMPARE(grid.state.focusRow(), 1);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("r1 0"));
        grid.state.moveFocus(1, 0);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("r2 30"));
        grid.state.moveFocus(-5, 0);
        QCOMPARE(grid.state.focusRow(), 0);

        QSignalSpy scrolled(&grid.state, &GuideGridState::scrollRequested);
        grid.state.pageFocus(1);
        QCOMPARE(grid.state.focusRow(), 9);
        QVERIFY(!scrolled.isEmpty());
        QCOMPARE(scrolled.last().at(1).toDouble(), 9 * GuideGridState::kRowHeight);
        grid.settle();

        // Far to the left, then Home.
        for (int i = 0; i < 8; ++i)
            grid.state.moveFocus(0, -1);
        QVERIFY(grid.state.details().value("title").toString() != QStringLiteral("r9 0"));
        grid.state.goToNow();
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("r9 0"));
        const double nowX = grid.state.nowX();
        QCOMPARE(scrolled.last().at(0).toDouble(), nowX - 250);
    }

    // Home and "Now" put the present a quarter of the view in from the left, the
    // past before it in sight, whenever the running programme began.
    void nowIsAQuarterIn_data()
    {
        QTest::addColumn<int>("startMinutes"); // of the programme running now
        QTest::addColumn<int>("endMinutes");
        QTest::addColumn<double>("fromX"); // where the view is before, in content pixels (-1: at now)
        QTest::newRow("began on the minute") << 0 << 30 << -1.0;
        QTest::newRow("began an hour ago") << -60 << 30 << -1.0;
        QTest::newRow("began two hours ago, longer than the view") << -120 << 120 << -1.0;
        QTest::newRow("from the first day") << -60 << 30 << 0.0;
        QTest::newRow("from three days on") << -60 << 30 << 1e9;
    }
    void nowIsAQuarterIn()
    {
        QFETCH(int, startMinutes);
        QFETCH(int, endMinutes);
        QFETCH(double, fromX);
        Grid grid({channel(QStringLiteral("1"), true, 3), channel(QStringLiteral("2"))});
        for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")})
            grid.source->guides.insert(id, {programme("Before", startMinutes - 30, startMinutes), programme("Now", startMinutes, endMinutes),
                                            programme("After", endMinutes, endMinutes + 30)});
        grid.show();
        grid.settle();
        const GuideTimeline &timeline = grid.state.timeline();
        const double width = 1000;
        if (fromX >= 0) {
            const double x = std::min(fromX, grid.state.contentWidth() - width);
            grid.state.setViewport(x, 0, width, 600);
        }
        grid.state.moveFocus(1, 0);
        grid.state.moveFocus(0, -1); // elsewhere in time first
        QSignalSpy scrolled(&grid.state, &GuideGridState::scrollRequested);
        grid.state.goToNow();
        QVERIFY(!scrolled.isEmpty());
        const double left = scrolled.last().at(0).toDouble();
        grid.state.setViewport(left, scrolled.last().at(1).toDouble(), width, 600);
        // Now sits a quarter in; what lies left of it is the past.
        QCOMPARE(left, grid.state.nowX() - width / 4);
        QVERIFY(qAbs(timeline.timeAt(left + width / 4) - kNow) <= 1); // to the millisecond the pixels hold
        // The focus is the running programme of the row it was on.
        QCOMPARE(grid.state.focusRow(), 1);
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("Now"));
        QVERIFY(grid.state.details().value("canWatch").toBool());
        // Nothing else moves it afterwards: the rows answering keep the place.
        grid.settle();
        QCOMPARE(scrolled.last().at(0).toDouble(), left);
    }

    // Loaded rows belong to the playlist's cache: a grid opened again on it asks
    // for none of them; another playlist's cache has none; a cleared cache loads anew.
    void rowsStayWithThePlaylist()
    {
        GuideRowCache playlist;
        QStringList firstAsked;
        {
            Grid grid(channels(12), &playlist);
            for (int i = 0; i < 12; ++i)
                grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 2, 2));
            grid.show();
            grid.settle();
            firstAsked = grid.source->asked;
            QVERIFY(!firstAsked.isEmpty());
            QVERIFY(grid.state.isCached(QStringLiteral("100")));
        }
        QVERIFY(playlist.contains(QStringLiteral("100")));
        QVERIFY(playlist.programmeCount() > 0);

        // The grid again on the same playlist: nothing asked, the programmes are there at once.
        Grid again(channels(12), &playlist);
        for (int i = 0; i < 12; ++i)
            again.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 2, 2));
        again.show();
        QCOMPARE(again.source->asked, QStringList());
        QCOMPARE(again.state.requestsInFlight(), 0);
        QCOMPARE(again.state.details().value("hasProgramme").toBool(), true);
        QVERIFY(again.state.cells()->shownCount() > 12);

        // Another playlist sees none of them.
        GuideRowCache other;
        Grid elsewhere(channels(12), &other);
        elsewhere.show();
        elsewhere.settle();
        QCOMPARE(elsewhere.source->asked.mid(0, 4), firstAsked.mid(0, 4));

        // The playlist read again: its rows go, and the open grid loads them anew.
        const SharedGuideRow before = again.state.rowOf(QStringLiteral("100"));
        QVERIFY(before);
        playlist.clear();
        again.settle();
        QVERIFY(again.source->asked.contains(QStringLiteral("100")));
        QVERIFY(again.state.isCached(QStringLiteral("100")));
        QVERIFY(again.state.rowOf(QStringLiteral("100")) != before); // loaded anew, not kept

        // A grid whose playlist goes away keeps working on its own rows.
        {
            auto *closing = new GuideRowCache;
            Grid orphan(channels(3), closing);
            orphan.show();
            orphan.settle();
            const qsizetype asked = orphan.source->asked.count(QStringLiteral("100"));
            delete closing;
            // The rows in view load again on their own, into the grid's own cache.
            orphan.settle();
            QCOMPARE(orphan.source->asked.count(QStringLiteral("100")), asked + 1);
            QVERIFY(orphan.state.isCached(QStringLiteral("100")));
        }
    }

    // Requests out when the playlist is read again bring the old reading: they are
    // given up, and their rows asked again.
    void answersFromBeforeAClearAreGivenUp()
    {
        GuideRowCache playlist;
        Grid grid(channels(6), &playlist);
        for (int i = 0; i < 6; ++i)
            grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 2, 2));
        grid.source->held = true;
        grid.show();
        QCOMPARE(grid.source->asked.count(QStringLiteral("100")), 1);
        playlist.clear();
        grid.source->held = false;
        grid.source->release();
        grid.settle();
        QCOMPARE(grid.source->asked.count(QStringLiteral("100")), 2);
        QVERIFY(grid.state.isCached(QStringLiteral("100")));
        QVERIFY(grid.source->peak <= GuideGridState::kMaxRequests);
    }

    // At most four requests at once; rows scrolled away are not asked for and their answers are dropped.
    void requestLimitWithScrolling()
    {
        Grid grid(channels(200));
        for (int i = 0; i < 200; ++i)
            grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 2, 2));
        grid.source->held = true;
        grid.show();
        QCOMPARE(grid.state.requestsInFlight(), GuideGridState::kMaxRequests);
        QCOMPARE(grid.source->asked, (QStringList{"100", "101", "102", "103"}));

        // A scroll far down while those four are out: the visible rows there come first.
        grid.state.setViewport(grid.state.timeline().xOf(kNow) - 250, 100 * GuideGridState::kRowHeight, 1000, 600);
        QCOMPARE(grid.state.queue().mid(0, 3), (QStringList{"200", "201", "202"}));
        QCOMPARE(grid.source->asked.size(), 4);
        grid.source->held = false;
        grid.source->release();
        grid.settle();
        // The first four arrived for rows out of view: dropped, not kept.
        QCOMPARE(grid.state.droppedAnswers(), 4);
        for (const char *id : {"100", "101", "102", "103"})
            QVERIFY(!grid.state.isCached(QLatin1String(id)));
        // Then the rows in view, top first, and the spare rows around them; none above the window.
        QCOMPARE(grid.source->asked.mid(4, 4), (QStringList{"200", "201", "202", "203"}));
        const auto [from, to] = grid.state.windowRows();
        for (int row = from; row <= to; ++row)
            QVERIFY(grid.state.isCached(QString::number(100 + row)));
        QCOMPARE(grid.source->asked.size(), to - from + 1 + 4);
        QVERIFY(grid.source->peak <= GuideGridState::kMaxRequests);
        QVERIFY(grid.state.peakRequestsInFlight() <= GuideGridState::kMaxRequests);

        // Back up: the rows again, from the source, as they were dropped.
        grid.state.setViewport(grid.state.timeline().xOf(kNow) - 250, 0, 1000, 600);
        grid.settle();
        QVERIFY(grid.state.isCached(QStringLiteral("100")));
        QVERIFY(grid.source->asked.count(QStringLiteral("100")) == 2);
        // Rows still cached are not asked for again.
        grid.state.setViewport(grid.state.timeline().xOf(kNow) - 250, 100 * GuideGridState::kRowHeight, 1000, 600);
        grid.settle();
        QCOMPARE(grid.source->asked.count(QStringLiteral("200")), 1);
    }

    // The limit is the playlist's: a page closed with four requests out and a new
    // page on the same playlist never have more than four running at the source;
    // the new page asks for its newest scroll position as the old ones answer,
    // and drops what comes back for rows it scrolled away from.
    void closedPageRequestsCountAgainstThePlaylist()
    {
        GuideRowCache playlist;
        auto source = std::make_shared<FakeGuideSource>();
        for (int i = 0; i < 200; ++i)
            source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 2, 2));
        source->held = true;
        auto closing = std::make_unique<Grid>(channels(200), &playlist, source);
        closing->show();
        QCOMPARE(source->running, GuideGridState::kMaxRequests);
        closing.reset(); // the page closes; its four requests are still out

        Grid opened(channels(200), &playlist, source);
        opened.show();
        const double x = opened.state.timeline().xOf(kNow) - 250;
        opened.state.setViewport(x, 40 * GuideGridState::kRowHeight, 1000, 600);
        opened.state.setViewport(x, 100 * GuideGridState::kRowHeight, 1000, 600);
        QTest::qWait(50);
        QCOMPARE(source->asked.size(), GuideGridState::kMaxRequests);
        QCOMPARE(source->running, GuideGridState::kMaxRequests);
        QCOMPARE(playlist.runningRequests(), GuideGridState::kMaxRequests);
        QCOMPARE(opened.state.requestsInFlight(), 0);

        // The old four answer for a page that has gone: each frees its slot for the new page's rows in view.
        source->release();
        QTRY_COMPARE(source->asked.size(), 2 * GuideGridState::kMaxRequests);
        QCOMPARE(source->asked.mid(4), (QStringList{"200", "201", "202", "203"}));
        QCOMPARE(source->running, GuideGridState::kMaxRequests);
        QVERIFY(!opened.state.isCached(QStringLiteral("100")));

        // Scrolled back up before those answer: theirs are dropped, the top rows asked.
        opened.state.setViewport(x, 0, 1000, 600);
        source->held = false;
        source->release();
        opened.settle();
        QCOMPARE(opened.state.droppedAnswers(), 4);
        for (const char *id : {"200", "201", "202", "203"})
            QVERIFY(!opened.state.isCached(QLatin1String(id)));
        QVERIFY(opened.state.isCached(QStringLiteral("100")));
        QCOMPARE(source->asked.count(QStringLiteral("100")), 2);
        QCOMPARE(source->peak, GuideGridState::kMaxRequests);
        QCOMPARE(playlist.peakRunningRequests(), GuideGridState::kMaxRequests);
        QCOMPARE(playlist.runningRequests(), 0);
    }

    // A new source takes the request slots at once; the old source's answers drop themselves.
    void newSourceTakesTheRequestSlots()
    {
        Grid grid(channels(20));
        grid.source->held = true;
        grid.show();
        QCOMPARE(grid.state.requestsInFlight(), GuideGridState::kMaxRequests);
        auto fresh = std::make_shared<FakeGuideSource>();
        fresh->held = true;
        grid.state.setSource(fresh);
        QCOMPARE(fresh->asked.size(), GuideGridState::kMaxRequests);
        // The old source's answers come in (and are worked through) after the switch:
        // dropped, and the new source's four still hold the slots.
        grid.source->held = false;
        grid.source->release();
        QTest::qWait(300);
        QCOMPARE(grid.state.requestsInFlight(), GuideGridState::kMaxRequests);
        QVERIFY(!grid.state.isCached(QStringLiteral("100")));
        fresh->held = false;
        fresh->release();
        grid.settle();
        QVERIFY(grid.state.isCached(QStringLiteral("100")));
    }

    // The days the grid offers back: as far as the archives reach, but never
    // before what a whole-playlist guide kept (those days would be empty rows).
    void daysBackWithinTheGuide_data()
    {
        QTest::addColumn<QList<qint64>>("archiveDays"); // one catch-up channel each; -1: no archive
        QTest::addColumn<int>("keptDays");              // -1: each channel's guide from the server
        QTest::addColumn<int>("daysBack");              // -1: from the start of today
        QTest::newRow("per channel: the whole archive") << QList<qint64>{30} << -1 << 30;
        QTest::newRow("per channel: no length is a week") << QList<qint64>{0} << -1 << 7;
        QTest::newRow("full guide: not beyond what it kept") << QList<qint64>{30} << 14 << 14;
        QTest::newRow("full guide: the longest archive of the view, within it") << QList<qint64>{3, 30, 5} << 14 << 14;
        QTest::newRow("full guide: a shorter archive") << QList<qint64>{3} << 14 << 3;
        QTest::newRow("full guide: no length is a week") << QList<qint64>{0} << 14 << 7;
        QTest::newRow("full guide of one day") << QList<qint64>{0, 10} << 1 << 1;
        QTest::newRow("full guide, no archive: today") << QList<qint64>{-1} << 14 << -1;
    }
    void daysBackWithinTheGuide()
    {
        QFETCH(QList<qint64>, archiveDays);
        QFETCH(int, keptDays);
        QFETCH(int, daysBack);
        QList<Channel> list;
        for (const qint64 days : std::as_const(archiveDays))
            list.append(channel(QString::number(100 + list.size()), days >= 0, std::max<qint64>(days, 0)));
        auto source = std::make_shared<FakeGuideSource>();
        if (keptDays >= 0)
            source->kept = keptDays;
        // Programmes every half-hour for the last 40 days, kept or not.
        for (const Channel &c : std::as_const(list))
            source->guides.insert(c.id, halfHours(c.id, 40 * 24, 2));
        Grid grid(list, nullptr, source);
        grid.show();
        grid.settle();
        const qint64 startOfToday = QDateTime(QDate(2026, 12, 15), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // Slots start on the half-hour: the present is 12:10.
        const qint64 expected = daysBack < 0 ? startOfToday : kNow - 10 * kMinute - daysBack * GuideTimeline::kDayMs;
        QCOMPARE(grid.state.timeline().startMs(), expected);
        QCOMPARE(grid.state.timeline().endMs(), kNow - 10 * kMinute + 3 * GuideTimeline::kDayMs + 30 * kMinute);

        // The focus stops at the first day offered.
        grid.state.setViewport(0, 0, 1000, 600);
        grid.state.focusAt(0, 0);
        grid.state.moveFocus(0, -1);
        grid.state.moveFocus(0, -1);
        const SharedGuideRow row = grid.state.rowOf(QStringLiteral("100"));
        QVERIFY(row);
        QCOMPARE(grid.state.focusCell(), row->cellAt(expected));
    }

    // XMLTV guides (an M3U playlist's, an Xtream panel's) keep as far back as the
    // grid offers any archive, so no offered day is a row of nothing.
    void providerSourceKeepsTheGuidesWindow()
    {
        M3uProvider m3u(QStringLiteral("http://127.0.0.1:9/list.m3u"));
        QCOMPARE(ProviderGuideSource(&m3u).keptDaysBack(), std::optional<int>(GuideGridState::kMaxArchiveDays));
        XtreamProvider xtream(XtreamCredentials{QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(ProviderGuideSource(&xtream).keptDaysBack(), std::optional<int>(GuideGridState::kMaxArchiveDays));
    }

    // Plays started in turn, each still waiting for its address: which may still
    // reach the player. L: chosen from the channel list (a zap); N: one that has
    // to be the newest (from the grid, an archived programme, a reconnect to one).
    void playOrder_data()
    {
        QTest::addColumn<QString>("plays");
        QTest::addColumn<QString>("current"); // + may reach the player, - is dropped
        QTest::newRow("zaps all run to their end") << "L L L" << "+ + +";
        QTest::newRow("a zap, then an archived programme: the zap's late address is dropped") << "L N" << "- +";
        QTest::newRow("an archived programme, then a zap") << "N L" << "- +";
        QTest::newRow("grid plays: only the newest") << "N N" << "- +";
        QTest::newRow("zaps after a grid play run together") << "N L L" << "- + +";
        QTest::newRow("zaps, an archived programme, a zap") << "L L N L" << "- - - +";
        QTest::newRow("nothing asked") << "" << "";
    }
    void playOrder()
    {
        QFETCH(QString, plays);
        QFETCH(QString, current);
        PlayOrder order;
        QList<PlayOrder::Play> started;
        for (const QString &kind : plays.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            started.append(order.start(kind == QLatin1String("N") ? PlayOrder::Rule::NewestOnly : PlayOrder::Rule::RunsToItsEnd));
        QStringList seen;
        for (const PlayOrder::Play &play : std::as_const(started))
            seen.append(order.isCurrent(play) ? QStringLiteral("+") : QStringLiteral("-"));
        QCOMPARE(seen.join(QLatin1Char(' ')), current);
        QCOMPARE(order.newest(), int(started.size()));
        // A play this order never started is not one of its own.
        QVERIFY(!order.isCurrent(PlayOrder::Play{}));
        QVERIFY(!order.isCurrent(PlayOrder::Play{order.newest() + 1, PlayOrder::Rule::RunsToItsEnd}));
    }

    // The now line moves with the time axis when a view with a longer archive starts it earlier.
    void nowLineFollowsTheTimeAxis()
    {
        Grid grid(channels(5));
        grid.show();
        const double before = grid.state.nowX();
        QSignalSpy clock(&grid.state, &GuideGridState::clockChanged);
        const QList<Channel> archived = channels(5, true);
        IndexList positions;
        for (int i = 0; i < archived.size(); ++i)
            positions.append(i);
        grid.state.setChannels(sharedChannels(archived), positions);
        QVERIFY(grid.state.nowX() > before);
        QVERIFY(!clock.isEmpty());
    }

    // Only the cells of the visible window exist, and they follow the scroll.
    void cellsOnlyForTheVisibleWindow()
    {
        Grid grid(channels(500));
        for (int i = 0; i < 500; ++i)
            grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 24, 24));
        grid.show();
        grid.settle();
        // Ten rows in view and three to spare on one side at the top; two screens of time (about 9 hours).
        const int shown = grid.state.cells()->shownCount();
        QVERIFY2(shown > 0 && shown <= 13 * 20, qPrintable(QString::number(shown)));
        const int pool = grid.state.cells()->rowCount();
        for (int step = 1; step <= 30; ++step)
            grid.state.setViewport(grid.state.timeline().xOf(kNow) - 250 + step * 50, step * 120, 1000, 600);
        grid.settle();
        // Delegates are reused: the pool grows little beyond one window.
        QVERIFY2(grid.state.cells()->rowCount() <= pool * 2, qPrintable(QString::number(grid.state.cells()->rowCount())));
        const auto [from, to] = grid.state.windowRows();
        for (int slot = 0; slot < grid.state.cells()->rowCount(); ++slot) {
            if (!grid.state.cells()->shown(slot))
                continue;
            const GuideCellItem &item = grid.state.cells()->item(slot);
            QVERIFY(item.row >= from && item.row <= to);
            QCOMPARE(item.y, item.row * GuideGridState::kRowHeight);
        }
    }

    // A long scroll step shows the cells in sight at once and brings the spare ones
    // around them over the next turns; settled, the cells are those of a grid shown
    // there directly.
    void spareCellsFollowTheCellsInSight_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("along time, later") << 1600.0 << 0.0;
        QTest::newRow("along time, earlier") << -1600.0 << 0.0;
        QTest::newRow("down the rows") << 0.0 << 1200.0;
        QTest::newRow("diagonally") << 900.0 << 600.0;
    }
    void spareCellsFollowTheCellsInSight()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        const auto loaded = [](Grid &grid) {
            for (int i = 0; i < 60; ++i)
                grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 24, 24));
            grid.show();
            grid.settle();
            // Every row of the test's views loads once.
            for (const double y : {0.0, 600.0, 1200.0}) {
                grid.state.setViewport(grid.state.timeline().xOf(kNow) - 250, y, 1000, 600);
                grid.settle();
            }
        };
        Grid grid(channels(60));
        loaded(grid);
        const double x0 = grid.state.timeline().xOf(kNow) - 250;
        grid.state.setViewport(x0, 0, 1000, 600);
        grid.settle();
        const double x = x0 + dx, y = dy;
        const QRectF sight(x, y, 1000, 600);
        const auto cellRect = [](const GuideCellItem &item) { return QRectF(item.x, item.y, item.width, item.height); };
        // Key -> cell as shown now, for the cells whose rectangle meets inside.
        const auto shownCells = [&](Grid &g, std::optional<QRectF> inside) {
            QMap<quint64, GuideCellItem> cells;
            for (int slot = 0; slot < g.state.cells()->rowCount(); ++slot) {
                const GuideCellItem &item = g.state.cells()->item(slot);
                if (g.state.cells()->shown(slot) && (!inside || cellRect(item).intersects(*inside)))
                    cells.insert(item.key, item);
            }
            return cells;
        };

        Grid direct(channels(60));
        loaded(direct);
        direct.state.setViewport(x, y, 1000, 600);
        direct.settle();

        QSignalSpy rebinds(grid.state.cells(), &QAbstractItemModel::dataChanged);
        grid.state.setViewport(x, y, 1000, 600);
        // In sight: exactly what the directly shown grid has, at once.
        QCOMPARE(shownCells(grid, sight), shownCells(direct, sight));
        QVERIFY(!shownCells(grid, sight).isEmpty());
        // Around it, not yet all: the step left spare cells to come.
        QVERIFY(!grid.state.cells()->settled());
        QVERIFY(shownCells(grid, std::nullopt) != shownCells(direct, std::nullopt));
        const qsizetype atOnce = rebinds.size();
        grid.settle();
        QVERIFY2(rebinds.size() > atOnce, "no spare cell came later");
        QCOMPARE(shownCells(grid, std::nullopt), shownCells(direct, std::nullopt));
    }

    // After a keyboard move that scrolls, the focused programme is drawn with its mark at
    // once, before any turn of the event loop, whether or not the window stepped.
    void focusMarkDrawnAtOnce()
    {
        Grid grid(channels(10));
        for (int i = 0; i < 10; ++i) {
            QList<EpgProgramme> guide;
            for (int m = -600; m < 600; m += 15)
                guide.append(programme(QStringLiteral("r%1 %2").arg(i).arg(m), m, m + 15));
            grid.source->guides.insert(QString::number(100 + i), guide);
        }
        grid.show();
        grid.settle();
        const auto markedTitle = [&] {
            QStringList marked;
            for (int slot = 0; slot < grid.state.cells()->rowCount(); ++slot) {
                if (grid.state.cells()->shown(slot) && grid.state.cells()->item(slot).focused)
                    marked << grid.state.cells()->item(slot).title;
            }
            return marked;
        };
        for (int step = 0; step < 40; ++step) {
            grid.state.moveFocus(0, 1);
            QCOMPARE(markedTitle(), QStringList{grid.state.details().value("title").toString()});
        }
        for (int step = 0; step < 40; ++step) {
            grid.state.moveFocus(0, -1);
            QCOMPARE(markedTitle(), QStringList{grid.state.details().value("title").toString()});
        }
    }

    // When the shift moves every programme, what is drawn in sight is mended at once: no
    // cell stays where its programme was, over the one that is there now.
    void shiftMendsWhatIsInSight()
    {
        const auto shifted = [](Grid &grid, int minutes) {
            VeloraSettings settings;
            settings.epgTimeZoneId = QStringLiteral("UTC");
            settings.epgShiftMinutes = minutes;
            grid.state.setSettings(settings);
        };
        const auto loaded = [](Grid &grid) {
            for (int i = 0; i < 30; ++i)
                grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 24, 24));
            grid.show();
            grid.settle();
        };
        Grid grid(channels(30)), direct(channels(30));
        loaded(grid);
        loaded(direct);
        const double x = grid.state.timeline().xOf(kNow) - 250;
        const QRectF sight(x, 0, 1000, 600);
        grid.state.setViewport(x, 0, 1000, 600);
        grid.settle();
        shifted(direct, 45);
        direct.state.setViewport(x, 0, 1000, 600);
        direct.settle();
        const auto inSight = [&](Grid &g) {
            QMultiMap<double, QString> cells; // by place: a row's cells left to right, then the next row
            for (int slot = 0; slot < g.state.cells()->rowCount(); ++slot) {
                const GuideCellItem &item = g.state.cells()->item(slot);
                if (g.state.cells()->shown(slot) && QRectF(item.x, item.y, item.width, item.height).intersects(sight))
                    cells.insert(item.y * 1e6 + item.x, item.title);
            }
            return cells;
        };
        shifted(grid, 45);
        QCOMPARE(inSight(grid), inSight(direct));
        QVERIFY(inSight(grid).size() > 20);
    }

    // A shift moves the whole grid: the same programme sits an hour later.
    void shiftMovesTheGrid()
    {
        Grid grid({channel(QStringLiteral("1"))});
        grid.source->guides.insert(QStringLiteral("1"), {programme("Now", -10, 20)});
        grid.show();
        grid.settle();
        const auto cellX = [&] {
            for (int slot = 0; slot < grid.state.cells()->rowCount(); ++slot) {
                if (grid.state.cells()->shown(slot) && grid.state.cells()->item(slot).title == QStringLiteral("Now"))
                    return grid.state.cells()->item(slot).x;
            }
            return -1.0;
        };
        const double before = cellX();
        QCOMPARE(before, grid.state.timeline().xOf(kNow - 10 * kMinute));
        VeloraSettings settings;
        settings.epgTimeZoneId = QStringLiteral("UTC");
        settings.epgShiftMinutes = 60;
        grid.state.setSettings(settings);
        QCOMPARE(cellX(), before + 2 * GuideGridState::kSlotWidth);
        QCOMPARE(grid.state.details().value("timeRange").toString(), QStringLiteral("13:00 \u2013 13:30"));
    }

    // A row that fails says so and loads again on retry.
    void failedRowRetries()
    {
        Grid grid(channels(80));
        for (int i = 0; i < 80; ++i)
            grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 1, 1));
        grid.source->failing.insert(QStringLiteral("101"));
        grid.show();
        grid.settle();
        QVERIFY(grid.state.hasFailed(QStringLiteral("101")));
        const auto kindOfRow = [&](int row) {
            const int slot = grid.state.cells()->slotOf(GuideCellItem::keyOf(row, -1));
            return slot < 0 ? -1 : int(grid.state.cells()->item(slot).kind);
        };
        QCOMPARE(kindOfRow(1), int(GuideCellItem::Failed));
        QCOMPARE(grid.source->asked.count(QStringLiteral("101")), 1);
        // No second request by itself when the view moves: along time, or down past
        // the row and back, which asks for the rows that come into the window again.
        grid.state.setViewport(10, 0, 1000, 600);
        grid.settle();
        QCOMPARE(grid.source->asked.count(QStringLiteral("101")), 1);
        grid.state.setViewport(10, 60 * GuideGridState::kRowHeight, 1000, 600);
        grid.settle();
        QCOMPARE(grid.source->asked.count(QStringLiteral("160")), 1);
        grid.state.setViewport(10, 0, 1000, 600);
        grid.settle();
        QCOMPARE(grid.source->asked.count(QStringLiteral("101")), 1);
        QVERIFY(grid.state.hasFailed(QStringLiteral("101")));

        grid.source->failing.clear();
        grid.state.retryRow(1);
        grid.settle();
        QCOMPARE(grid.source->asked.count(QStringLiteral("101")), 2);
        QVERIFY(grid.state.isCached(QStringLiteral("101")));
        QCOMPARE(kindOfRow(1), -1);
        QVERIFY(grid.state.emptyMessage().isEmpty());
    }

    void noGuideData_data()
    {
        QTest::addColumn<int>("channelCount");
        QTest::addColumn<bool>("withProgrammes");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no channels") << 0 << false << true;
        QTest::newRow("channels without programmes") << 5 << false << true;
        QTest::newRow("channels with programmes") << 5 << true << false;
    }
    void noGuideData()
    {
        QFETCH(int, channelCount);
        QFETCH(bool, withProgrammes);
        QFETCH(bool, empty);
        Grid grid(channels(channelCount));
        if (withProgrammes)
            grid.source->guides.insert(QStringLiteral("102"), halfHours(QStringLiteral("2"), 1, 1));
        grid.show();
        grid.settle();
        QCOMPARE(grid.state.emptyMessage(), empty ? QStringLiteral("No guide data for this view") : QString());
    }

    // Rows loaded stay for the session up to a bound; the oldest out of view go first.
    void cacheIsBounded()
    {
        const int rows = 120;
        Grid grid(channels(rows));
        // Thousands of programmes a day: a minute each over 24 hours.
        QList<EpgProgramme> busy;
        for (int m = -720; m < 720; ++m)
            busy.append(programme(QStringLiteral("m%1").arg(m), m, m + 1));
        for (int i = 0; i < rows; ++i)
            grid.source->guides.insert(QString::number(100 + i), busy);
        grid.show();
        for (int y = 0; y < rows * 60; y += 600) {
            grid.state.setViewport(grid.state.timeline().xOf(kNow) - 250, y, 1000, 600);
            grid.settle();
        }
        QVERIFY2(grid.state.cachedProgrammes() <= GuideGridState::kCacheProgrammeLimit,
                 qPrintable(QString::number(grid.state.cachedProgrammes())));
        QVERIFY(!grid.state.isCached(QStringLiteral("100")));
        QVERIFY(grid.state.isCached(QString::number(100 + rows - 1)));
        // The busy rows are cut into one cell a minute, drawn a few together.
        const SharedGuideRow last = grid.state.rowOf(QString::number(100 + rows - 1));
        QCOMPARE(last->cellCount(), 1440);
        const auto [from, to] = grid.state.windowRows();
        const double windowWidth = 3000 + 2 * GuideGridState::kSlotWidth;
        const int most = (to - from + 1) * int(windowWidth / GuideGridState::kMinCellWidth + 2);
        QVERIFY2(grid.state.cells()->shownCount() <= most, qPrintable(QString::number(grid.state.cells()->shownCount())));
        // Only the last cell of a row's window may be narrower than the least width.
        bool grouped = false;
        int narrow = 0;
        for (int slot = 0; slot < grid.state.cells()->rowCount(); ++slot) {
            const GuideCellItem &item = grid.state.cells()->item(slot);
            if (grid.state.cells()->shown(slot) && item.kind == GuideCellItem::Programme) {
                narrow += item.width < GuideGridState::kMinCellWidth ? 1 : 0;
                grouped = grouped || item.title.endsWith(QStringLiteral(" programmes"));
            }
        }
        QVERIFY(grouped);
        QVERIFY2(narrow <= to - from + 1, qPrintable(QString::number(narrow)));
    }

    // Requests for rows scrolled away are given up: a source that stops them frees
    // their slots for the rows now in view, and never runs more than four at once.
    void staleRequestsAreCancelled()
    {
        Grid grid(channels(200));
        for (int i = 0; i < 200; ++i)
            grid.source->guides.insert(QString::number(100 + i), halfHours(QString::number(i), 2, 2));
        grid.source->held = true;
        grid.source->stopsWhenCancelled = true;
        grid.show();
        QCOMPARE(grid.source->asked, (QStringList{"100", "101", "102", "103"}));

        const double x = grid.state.timeline().xOf(kNow) - 250;
        grid.state.setViewport(x, 100 * GuideGridState::kRowHeight, 1000, 600);
        QStringList cancelled = grid.source->cancelled;
        cancelled.sort();
        QCOMPARE(cancelled, (QStringList{"100", "101", "102", "103"}));
        QCOMPARE(grid.state.cancelledRequests(), 4);
        // While the four given up are still running, nothing more is asked.
        QCOMPARE(grid.source->asked.size(), 4);
        // They end; the visible rows of the new place take their slots, still held.
        QTRY_COMPARE(grid.source->asked.size(), 8);
        QCOMPARE(grid.source->asked.mid(4), (QStringList{"200", "201", "202", "203"}));
        QCOMPARE(grid.state.requestsInFlight(), GuideGridState::kMaxRequests);
        QVERIFY(grid.source->peak <= GuideGridState::kMaxRequests);
        // What a given-up request brought back is neither kept nor taken for a failure.
        for (const char *id : {"100", "101", "102", "103"}) {
            QVERIFY(!grid.state.isCached(QLatin1String(id)));
            QVERIFY(!grid.state.hasFailed(QLatin1String(id)));
        }

        // Back up before the new four answer: those are given up in turn, and the top rows asked again.
        grid.state.setViewport(x, 0, 1000, 600);
        QTRY_COMPARE(grid.source->asked.size(), 12);
        QCOMPARE(grid.source->asked.mid(8), (QStringList{"100", "101", "102", "103"}));
        grid.source->held = false;
        grid.source->release();
        grid.settle();
        QVERIFY(grid.state.isCached(QStringLiteral("100")));
        QVERIFY(!grid.state.isCached(QStringLiteral("200")));
        QVERIFY(grid.state.peakRequestsInFlight() <= GuideGridState::kMaxRequests);
        QVERIFY(grid.source->peak <= GuideGridState::kMaxRequests);
    }

    // A cell drawn for several short programmes: the pointer picks the one under it.
    void groupedCellPicksTheProgrammeUnderThePointer()
    {
        Grid grid({channel(QStringLiteral("1"), true, 3)});
        QList<EpgProgramme> minutes;
        for (int m = -60; m < 60; ++m)
            minutes.append(programme(QStringLiteral("m%1").arg(m), m, m + 1));
        grid.source->guides.insert(QStringLiteral("1"), minutes);
        grid.show();
        grid.settle();
        QSignalSpy archive(&grid.state, &GuideGridState::playArchiveRequested);
        QSignalSpy live(&grid.state, &GuideGridState::playChannelRequested);
        const GuideTimeline &timeline = grid.state.timeline();
        // The grouped cell that holds twenty minutes ago.
        const qint64 past = kNow - 20 * kMinute + 30 * 1000;
        int groupFirst = -1;
        for (int slot = 0; slot < grid.state.cells()->rowCount(); ++slot) {
            const GuideCellItem &item = grid.state.cells()->item(slot);
            if (grid.state.cells()->shown(slot) && item.x <= timeline.xOf(past) && timeline.xOf(past) < item.x + item.width)
                groupFirst = item.cell;
        }
        QVERIFY(groupFirst >= 0);
        QVERIFY(grid.state.rowOf(QStringLiteral("1"))->programmeOf(groupFirst).title != QStringLiteral("m-20"));

        grid.state.focusAt(0, timeline.xOf(past));
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("m-20"));
        QVERIFY(grid.state.details().value("canPlayArchive").toBool());
        grid.state.activateAt(0, timeline.xOf(past));
        QCOMPARE(archive.size(), 1);
        QCOMPARE(archive.last().at(1).value<EpgProgramme>().title, QStringLiteral("m-20"));
        QCOMPARE(archive.last().at(1).value<EpgProgramme>().start->toMSecsSinceEpoch(), kNow - 20 * kMinute);

        // The minute running now, inside its group, plays the channel.
        grid.state.activateAt(0, timeline.xOf(kNow + 10 * 1000));
        QCOMPARE(grid.state.details().value("title").toString(), QStringLiteral("m0"));
        QCOMPARE(live.size(), 1);
        QCOMPARE(archive.size(), 1);
    }

    // The hours along the top are the guide zone's wall clock, daylight saving
    // included; a shift moves the programmes, not the hours.
    void axisInTheGuideZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("shiftMinutes");
        QTest::addColumn<bool>("clock24");
        QTest::addColumn<QDateTime>("start"); // the programme's own start (UTC)
        QTest::addColumn<QString>("slotLabel"); // the label of the slot its cell begins in
        const auto utc = [](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone::utc());
        };
        QTest::newRow("London in winter") << "Europe/London" << 0 << true << utc(1, 15, 12, 10) << "12:00";
        QTest::newRow("London in summer") << "Europe/London" << 0 << true << utc(7, 15, 12, 10) << "13:00";
        QTest::newRow("London, before the clocks go forward") << "Europe/London" << 0 << true << utc(3, 29, 0, 40) << "00:30";
        QTest::newRow("London, after the clocks go forward") << "Europe/London" << 0 << true << utc(3, 29, 1, 10) << "02:00";
        QTest::newRow("London, the first 1 o'clock in autumn") << "Europe/London" << 0 << true << utc(10, 25, 0, 10) << "01:00";
        QTest::newRow("London, the second 1 o'clock in autumn") << "Europe/London" << 0 << true << utc(10, 25, 1, 10) << "01:00";
        QTest::newRow("New York, after the clocks go forward, 12 h")
            << "America/New_York" << 0 << false << utc(3, 8, 7, 5) << "3:00 AM";
        QTest::newRow("London in summer, shifted an hour on") << "Europe/London" << 60 << true << utc(7, 15, 12, 10) << "14:00";
        QTest::newRow("New York in winter, shifted 90 minutes back")
            << "America/New_York" << -90 << true << utc(1, 15, 18, 40) << "12:00";
        QTest::newRow("Kolkata, half an hour off, shifted") << "Asia/Kolkata" << 30 << true << utc(1, 15, 12, 10) << "18:00";
    }
    void axisInTheGuideZone()
    {
        QFETCH(QString, zone);
        QFETCH(int, shiftMinutes);
        QFETCH(bool, clock24);
        QFETCH(QDateTime, start);
        QFETCH(QString, slotLabel);
        Grid grid({channel(QStringLiteral("1"))});
        const qint64 startMs = start.toMSecsSinceEpoch();
        grid.state.setClock([startMs] { return at(startMs + 2 * kHour); });
        VeloraSettings settings;
        settings.epgTimeZoneId = zone;
        settings.epgShiftMinutes = shiftMinutes;
        settings.use24HourClock = clock24;
        grid.state.setSettings(settings);
        EpgProgramme p;
        p.title = QStringLiteral("P");
        p.start = start;
        p.end = start.addSecs(20 * 60);
        grid.source->guides.insert(QStringLiteral("1"), {p});
        grid.state.setShown(true);
        const GuideTimeline &timeline = grid.state.timeline();
        const qint64 shown = startMs + shiftMinutes * kMinute;
        grid.state.setViewport(0, 0, 1000, 600); // sized: the view goes to now first
        grid.state.setViewport(timeline.xOf(shown) - 250, 0, 1000, 600);
        grid.settle();

        double cellX = -1;
        for (int slot = 0; slot < grid.state.cells()->rowCount(); ++slot) {
            if (grid.state.cells()->shown(slot) && grid.state.cells()->item(slot).title == QStringLiteral("P"))
                cellX = grid.state.cells()->item(slot).x;
        }
        QCOMPARE(cellX, timeline.xOf(shown));
        QString label;
        for (const QVariant &mark : grid.state.timeSlots()) {
            const double x = mark.toMap().value("x").toDouble();
            if (x <= cellX && cellX < x + GuideGridState::kSlotWidth)
                label = mark.toMap().value("label").toString();
        }
        QCOMPARE(label, slotLabel);
        // Slots are half-hours of the real clock, so the marks stay one slot apart across a change of offset.
        const QVariantList marks = grid.state.timeSlots();
        for (int i = 1; i < marks.size(); ++i)
            QCOMPARE(marks[i].toMap().value("x").toDouble() - marks[i - 1].toMap().value("x").toDouble(), GuideGridState::kSlotWidth);
    }

    // The view's order is the grid's; a new view keeps the focus on its channel when it has it.
    void followsTheView()
    {
        Grid grid(channels(10));
        grid.show();
        grid.settle();
        grid.state.moveFocus(3, 0);
        QCOMPARE(grid.state.details().value("channelId").toString(), QStringLiteral("103"));
        grid.state.setPlayingChannelId(QStringLiteral("105"));
        QCOMPARE(grid.state.playingRow(), 5);
        grid.state.setChannels(grid.channels, {9, 3, 5});
        QCOMPARE(grid.state.rowCount(), 3);
        QCOMPARE(grid.state.focusRow(), 1);
        QCOMPARE(grid.state.playingRow(), 2);
        QCOMPARE(grid.state.channelAt(0).id, QStringLiteral("109"));
    }
};

QTEST_MAIN(TestGuideGrid)
#include "tst_guide_grid.moc"
