/*
 * Checks the rule that turns a playback position into a progress entry, a removal or nothing, and
 * says whether the change is to be saved now. The table drives the bare decision with times in
 * microseconds and expects whole seconds back. The later tests go through capture, which applies
 * the decision to an ordered map and updates the caller's lastSaved when a recorded position is to
 * be saved. That variable has to live across calls, since the spacing of saves is measured from
 * it. An end reported by the player takes a separate path, complete.
 */
#include "features/movies/progress_recording_rule.h"
#include "features/series/series_preferences.h"

#include <QTest>

#include <limits>

using namespace velora;
using Rule = ProgressRecordingRule;
using Action = ProgressRecordingRule::Action;

// Gives the enum a metatype so that it can be a column of the data table. The macro specialises a
// Qt template, so it stands at global scope.
Q_DECLARE_METATYPE(ProgressRecordingRule::Action)

namespace {

constexpr qint64 kSecond = 1000000;

// The cast cuts toward zero, so 14.999 s stays below 15,000,000 and under the 15-second minimum.
qint64 seconds(double value)
{
    return qint64(value * kSecond);
}

} // namespace

class TestProgressRecording : public QObject
{
    Q_OBJECT

private slots:
    void decide_data()
    {
        QTest::addColumn<qint64>("position"); // microseconds, as the player reports
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("lastSaved");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<Action>("action");
        QTest::addColumn<qint64>("recorded");
        QTest::addColumn<bool>("save");
        // With this value there is no earlier save to measure from, so the first position worth
        // recording is saved at once.
        const qint64 none = Rule::kNothingSaved;
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("20 s of a two-hour film is recorded") << seconds(20) << seconds(7200) << none << false << Action::Record << qint64(20) << true;
        // For 7,200 s the 95 % mark is 6,840 s, well before the last 90 s begin at 7,110 s. The
        // earlier of the two marks ends the film.
        row("6,839 s of 7,200 s still recorded") << seconds(6839) << seconds(7200) << none << false << Action::Record << qint64(6839) << true;
        row("from 6,840 s (95 %) removed") << seconds(6840) << seconds(7200) << none << false << Action::Remove << qint64(6840) << false;
        // From a length of 600 s the last 90 s count as finished too: 600 - 90 = 510, which comes
        // before the 95 % mark at 570.
        row("600-s film at 509 s recorded") << seconds(509) << seconds(600) << none << false << Action::Record << qint64(509) << true;
        row("600-s film finished from 510 s") << seconds(510) << seconds(600) << none << false << Action::Remove << qint64(510) << false;
        // One second shorter and the 90-second mark no longer applies, so 510 s is recorded with
        // 89 s left. 95 % of 599 is 569.05, which makes 570 the first whole second past it.
        row("599-s film at 510 s recorded") << seconds(510) << seconds(599) << none << false << Action::Record << qint64(510) << true;
        row("599-s film at 569 s recorded") << seconds(569) << seconds(599) << none << false << Action::Record << qint64(569) << true;
        row("599-s film finished from 570 s") << seconds(570) << seconds(599) << none << false << Action::Remove << qint64(570) << false;
        row("300-s clip at 250 s not finished") << seconds(250) << seconds(300) << none << false << Action::Record << qint64(250) << true;
        row("300-s clip at 285 s finished") << seconds(285) << seconds(300) << none << false << Action::Remove << qint64(285) << false;
        row("past the end finished") << seconds(400) << seconds(300) << none << false << Action::Remove << qint64(400) << false;
        row("fractions dropped: 600.9 of 600.9 s at 510.99") << seconds(510.99) << seconds(600.9) << none << false << Action::Remove << qint64(510) << false;
        row("14 s never recorded") << seconds(14) << seconds(7200) << none << false << Action::Nothing << qint64(0) << false;
        row("14.999 s never recorded") << seconds(14.999) << seconds(7200) << none << false << Action::Nothing << qint64(0) << false;
        // The 15-second minimum wins over both the forced flag and the finish test, so a forced
        // call at 14 s, or the very end of a 14-second clip, leaves an existing entry alone.
        row("14 s not even when forced") << seconds(14) << seconds(7200) << qint64(5) << true << Action::Nothing << qint64(0) << false;
        row("14 s of a 14-s clip not removed") << seconds(14) << seconds(14) << none << false << Action::Nothing << qint64(0) << false;
        row("15.7 s recorded as 15") << seconds(15.7) << seconds(7200) << none << false << Action::Record << qint64(15) << true;
        // A length of zero or less gives no finish mark, so the position is recorded instead of
        // counting as past the end.
        row("no duration yet: recorded") << seconds(5000) << qint64(0) << none << false << Action::Record << qint64(5000) << true;
        row("negative duration: recorded") << seconds(5000) << seconds(-1) << none << false << Action::Record << qint64(5000) << true;
        row("negative position: nothing") << seconds(-30) << seconds(7200) << none << false << Action::Nothing << qint64(0) << false;
        // Spacing is an absolute distance: 29 - 20 = 9 is too near and 30 - 20 = 10 is enough, and
        // 31 and 30 against 40 give the same answers after a seek back. The unsaved rows still
        // record the position; just the write is put off.
        row("9 s after the last save: not saved") << seconds(29) << seconds(7200) << qint64(20) << false << Action::Record << qint64(29) << false;
        row("10 s after the last save: saved") << seconds(30) << seconds(7200) << qint64(20) << false << Action::Record << qint64(30) << true;
        row("9 s back: not saved") << seconds(31) << seconds(7200) << qint64(40) << false << Action::Record << qint64(31) << false;
        row("10 s back: saved") << seconds(30) << seconds(7200) << qint64(40) << false << Action::Record << qint64(30) << true;
        row("same second: not saved") << seconds(40) << seconds(7200) << qint64(40) << false << Action::Record << qint64(40) << false;
        // Forcing skips the spacing test, even at distance 0, but it does not turn a finish into a
        // recording.
        row("forced after 1 s: saved") << seconds(21) << seconds(7200) << qint64(20) << true << Action::Record << qint64(21) << true;
        row("forced on the same second: saved") << seconds(20) << seconds(7200) << qint64(20) << true << Action::Record << qint64(20) << true;
        row("forced finish still removes") << seconds(7000) << seconds(7200) << qint64(6990) << true << Action::Remove << qint64(7000) << false;
        // Multiplying the largest qint64 by a percentage would overflow, and 20 minus the smallest
        // one does not fit either. The rule must avoid both when it is changed.
        const qint64 max = std::numeric_limits<qint64>::max();
        row("largest times: finished, no overflow") << max << max << none << false << Action::Remove << max / kSecond << false;
        row("far-off saved second: saved, no overflow") << seconds(20) << seconds(7200) << std::numeric_limits<qint64>::min()
                                                        << false << Action::Record << qint64(20) << true;
    }

    void decide()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(qint64, lastSaved);
        QFETCH(bool, forced);
        QFETCH(Action, action);
        QFETCH(qint64, recorded);
        QFETCH(bool, save);
        const Rule::Step step = Rule::decide(position, duration, lastSaved, forced);
        QCOMPARE(step.action, action);
        // The seconds of a Nothing step are not checked, so the 0 in those rows promises nothing
        // about the field.
        if (action != Action::Nothing)
            QCOMPARE(step.seconds, recorded);
        QCOMPARE(step.save, save);
    }

    // Position reports every 3 s: one save per 10 s of playback at most, and
    // the map always holds the newest position.
    void positionEventsThreeSecondsApart()
    {
        MovieProgressLike progress;
        qint64 lastSaved = Rule::kNothingSaved;
        QList<qint64> saves;
        for (qint64 second = 0; second <= 60; second += 3) {
            // The lambda makes the map's value from whole seconds. Capture changes lastSaved
            // through a reference, so after a true result it holds the second just saved.
            if (Rule::capture(progress, QStringLiteral("m1"), [](qint64 s) { return s; }, second * kSecond, 7200 * kSecond,
                              lastSaved, false))
                saves.append(lastSaved);
            // Below 15 s there is no entry yet, and find would have nothing to dereference.
            if (second >= 15)
                QCOMPARE(*progress.find(QStringLiteral("m1")), second);
        }
        // After the save at 15, the reports at 18, 21 and 24 are 3, 6 and 9 s away and 27 is 12
        // away, so saves come 12 s apart. The last report, 60, is 9 s after 51 and stays unsaved.
        QCOMPARE(saves, (QList<qint64>{15, 27, 39, 51}));
        QCOMPARE(lastSaved, qint64(51));
        // Stopping forces the save of a position only 3 s on.
        QVERIFY(Rule::capture(progress, QStringLiteral("m1"), [](qint64 s) { return s; }, 54 * kSecond, 7200 * kSecond,
                              lastSaved, true));
        QCOMPARE(lastSaved, qint64(54));
    }

    // Stopping at 14 s is under the minimum even when forced, so the 300 s from an earlier viewing
    // survive and lastSaved does not move.
    void anEarlyStopKeepsTheEntryItHad()
    {
        MovieProgressLike progress;
        progress.insert(QStringLiteral("m1"), 300);
        qint64 lastSaved = Rule::kNothingSaved;
        QVERIFY(!Rule::capture(progress, QStringLiteral("m1"), [](qint64 s) { return s; }, 14 * kSecond, 7200 * kSecond,
                               lastSaved, true));
        QCOMPARE(*progress.find(QStringLiteral("m1")), qint64(300));
        QCOMPARE(lastSaved, Rule::kNothingSaved);
    }

    void finishingRemovesAndSavesOnlyWhenThereWasAnEntry()
    {
        SeriesProgress progress;
        progress.insert(QStringLiteral("e0"), EpisodeProgress{QStringLiteral("9"), 40});
        qint64 lastSaved = Rule::kNothingSaved;
        const auto entry = [](qint64 s) { return EpisodeProgress{QStringLiteral("9"), s}; };
        QVERIFY(Rule::capture(progress, QStringLiteral("e1"), entry, 100 * kSecond, 2400 * kSecond, lastSaved, false));
        QCOMPARE(*progress.find(QStringLiteral("e1")), (EpisodeProgress{QStringLiteral("9"), 100}));
        // The last 90 s of 2,400 begin at 2,310, so 2,350 removes e1. The decision's own save flag
        // is false for a removal, yet capture returns true because an entry was taken out and the
        // map must be written.
        QVERIFY(Rule::capture(progress, QStringLiteral("e1"), entry, 2350 * kSecond, 2400 * kSecond, lastSaved, false));
        QVERIFY(!progress.contains(QStringLiteral("e1")));
        // A repeated finish finds no entry, so it asks for no write even though it is forced.
        QVERIFY(!Rule::capture(progress, QStringLiteral("e1"), entry, 2360 * kSecond, 2400 * kSecond, lastSaved, true));
        QCOMPARE(progress.size(), 1);

        // Completion reported by the player.
        QVERIFY(Rule::complete(progress, QStringLiteral("e0")));
        // Complete needs no position and returns whether an entry was removed, hence false the
        // second time.
        QVERIFY(!Rule::complete(progress, QStringLiteral("e0")));
        QVERIFY(progress.isEmpty());
    }

    // An existing entry has to be updated in place; removing and inserting it again would move a
    // behind b.
    void recordingKeepsTheEntrysPlace()
    {
        MovieProgressLike progress;
        progress.insert(QStringLiteral("a"), 100);
        progress.insert(QStringLiteral("b"), 200);
        qint64 lastSaved = Rule::kNothingSaved;
        QVERIFY(Rule::capture(progress, QStringLiteral("a"), [](qint64 s) { return s; }, 150 * kSecond, 7200 * kSecond,
                              lastSaved, false));
        QCOMPARE(progress.entries().first(), (std::pair<QString, qint64>(QStringLiteral("a"), 150)));
    }

private:
    using MovieProgressLike = OrderedMap<qint64>;
};

QTEST_GUILESS_MAIN(TestProgressRecording)
#include "tst_progress_recording.moc"
