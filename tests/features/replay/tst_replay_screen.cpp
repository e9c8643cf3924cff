#include "core/player/external_player_service.h"
#include "features/replay/replay_screen_state.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/fake_vlc.h"
#include "support/temp_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::TempStore;

namespace {

constexpr QLatin1String kPlaylist("Living Room");

constexpr char kCategories[] = R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Sports"},)"
                               R"({"category_id":"3","category_name":"Music"}])";
// Category 3 has no catch-up channel.
constexpr char kChannels[] = R"([{"stream_id":11,"name":"ABC News","category_id":"1","tv_archive":1,"tv_archive_duration":3},)"
                             R"({"stream_id":12,"name":"BBC One","category_id":"1","tv_archive":0},)"
                             R"({"stream_id":13,"name":"CNN","category_id":"1","tv_archive":"1","tv_archive_duration":"0"},)"
                             R"({"stream_id":21,"name":"Sky Sports","category_id":"2","tv_archive":1,"tv_archive_duration":1},)"
                             R"({"stream_id":22,"name":"Abc Sport","category_id":"2","tv_archive":1,"tv_archive_duration":7},)"
                             R"({"stream_id":31,"name":"Hits","category_id":"3","tv_archive":0}])";

Channel catchupChannel(const QString &id, qint64 days)
{
    Channel channel;
    channel.id = id;
    channel.name = QStringLiteral("Channel ") + id;
    channel.tvArchive = true;
    channel.tvArchiveDuration = days;
    return channel;
}

// The channels above as an M3U playlist ("BASE" is the server), catch-up by templates on the same server.
QByteArray playlistM3u(const QString &base)
{
    QByteArray list = "#EXTM3U\n"
                      "#EXTINF:-1 tvg-id=\"11\" group-title=\"News\" catchup=\"default\" catchup-days=\"3\" "
                      "catchup-source=\"BASE/timeshift/m3u/11.ts?utc={utc}&end={utcend}\",ABC News\nBASE/live/11.ts\n"
                      "#EXTINF:-1 tvg-id=\"12\" group-title=\"News\",BBC One\nBASE/live/12.ts\n"
                      "#EXTINF:-1 tvg-id=\"13\" group-title=\"News\" catchup=\"default\" "
                      "catchup-source=\"BASE/timeshift/m3u/13.ts?utc={utc}\",CNN\nBASE/live/13.ts\n"
                      "#EXTINF:-1 tvg-id=\"21\" group-title=\"Sports\" catchup=\"default\" catchup-days=\"1\" "
                      "catchup-source=\"BASE/timeshift/m3u/21.ts?utc={utc}\",Sky Sports\nBASE/live/21.ts\n"
                      "#EXTINF:-1 tvg-id=\"22\" group-title=\"Sports\" catchup=\"default\" catchup-days=\"7\" "
                      "catchup-source=\"BASE/timeshift/m3u/22.ts?utc={utc}\",Abc Sport\nBASE/live/22.ts\n"
                      "#EXTINF:-1 tvg-id=\"31\" group-title=\"Music\",Hits\nBASE/live/31.ts\n";
    return list.replace("BASE", base.toUtf8());
}

QByteArray xmltvTime(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8() + " +0000";
}

// A full-guide entry, times as Unix seconds.
QByteArray programme(const QString &title, std::optional<QDateTime> start, std::optional<QDateTime> end, bool archived = true)
{
    QByteArray entry = "{\"id\":\"" + title.toUtf8() + "\",\"title\":\"" + title.toUtf8().toBase64() + "\"";
    if (start)
        entry += ",\"start_timestamp\":\"" + QByteArray::number(start->toSecsSinceEpoch()) + "\"";
    if (end)
        entry += ",\"stop_timestamp\":\"" + QByteArray::number(end->toSecsSinceEpoch()) + "\"";
    return entry + ",\"has_archive\":" + (archived ? "1" : "0") + "}";
}

QByteArray guide(const QList<QByteArray> &entries)
{
    QByteArray body = "{\"epg_listings\":[";
    for (qsizetype i = 0; i < entries.size(); ++i)
        body += (i ? "," : "") + entries[i];
    return body + "]}";
}

QStringList titlesOf(const QList<EpgProgramme> &programmes)
{
    QStringList titles;
    for (const EpgProgramme &programme : programmes)
        titles.append(programme.title);
    return titles;
}

// A replay screen on a fake provider, a fresh store and a fixed clock.
struct Fixture
{
    FakeProvider server;
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl()};
    XtreamProfile profile;
    QDateTime now{QDate(2026, 3, 10), QTime(12, 0)};
    std::unique_ptr<ReplayScreenState> screen;
    // Set by useM3u: the screen then shows the same channels read from an M3U playlist.
    std::unique_ptr<M3uProvider> m3u;

    Fixture()
    {
        server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(kCategories));
        server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::json(kChannels));
        server.setAnswer(QStringLiteral("get_simple_data_table"), FakeProvider::json(guide({})));
        profile.id = QStringLiteral("p1");
        profile.name = kPlaylist;
    }

    // Opens the screen and waits for its first category; false when it never came.
    bool open()
    {
        screen = std::make_unique<ReplayScreenState>();
        screen->setStorage(storage.get());
        screen->setSession(profile, m3u ? static_cast<PlaylistProvider *>(m3u.get()) : &provider);
        screen->setClock([this] { return now; });
        screen->start();
        return QTest::qWaitFor([this] { return !screen->loadingCategories() && !screen->loadingChannels(); });
    }

    // The playlist above and a guide of (title, start, end) for channel 11.
    void useM3u(const QList<std::tuple<QString, QDateTime, QDateTime>> &programmes)
    {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<tv><channel id=\"11\"><display-name>ABC News</display-name></channel>\n";
        for (const auto &[title, start, end] : programmes)
            xml += "<programme channel=\"11\" start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(end) + "\"><title>" + title.toUtf8()
                   + "</title></programme>\n";
        xml += "</tv>\n";
        server.setPathAnswer(QStringLiteral("/list.m3u"), FakeProvider::Answer{200, "audio/x-mpegurl", playlistM3u(server.baseUrl()), 0});
        server.setPathAnswer(QStringLiteral("/guide.xml"), FakeProvider::Answer{200, "application/xml", xml, 0});
        m3u = std::make_unique<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"),
                                            QStringList{server.baseUrl() + QStringLiteral("/guide.xml")});
        m3u->setClock([this] { return now; });
    }

    QStringList visibleIds() const
    {
        QStringList ids;
        for (int row = 0; row < screen->channels()->count(); ++row)
            ids.append(screen->channels()->channelAt(row).id);
        return ids;
    }

    // The catch-up addresses the player asked the provider for.
    QStringList timeshiftPaths() const
    {
        QStringList paths;
        for (const FakeProvider::Request &request : server.requests()) {
            if (request.path.startsWith(QLatin1String("/timeshift/")))
                paths.append(request.path);
        }
        return paths;
    }
};

} // namespace

class TestReplayScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ExternalPlayerService::setCandidatesForTesting(QStringList{}); }
    void cleanupTestCase() { ExternalPlayerService::setCandidatesForTesting(std::nullopt); }

    // Every category is listed; only catch-up channels are shown, with their archive line.
    void categoriesAndCatchupChannels_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("archive");
        QTest::newRow("first category") << "1" << QStringList{"11", "13"} << QStringList{"3 day archive", "Catch-up available"};
        QTest::newRow("one day says day") << "2" << QStringList{"21", "22"} << QStringList{"1 day archive", "7 day archive"};
        QTest::newRow("no catch-up channels") << "3" << QStringList{} << QStringList{};
    }

    void categoriesAndCatchupChannels()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, archive);
        Fixture f;
        QVERIFY(f.open());
        QCOMPARE(f.screen->categories().size(), 3);
        QCOMPARE(f.screen->categoryIdText(), QStringLiteral("1"));
        await(f.screen->_loadChannels(category));
        QCOMPARE(f.screen->categories().size(), 3);
        QCOMPARE(f.screen->categoryIdText(), category);
        QCOMPARE(f.visibleIds(), visible);
        QStringList lines;
        for (int row = 0; row < f.screen->channels()->count(); ++row)
            lines.append(f.screen->channels()->data(f.screen->channels()->index(row), LiveChannelListModel::ArchiveRole).toString());
        QCOMPARE(lines, archive);
        QCOMPARE(f.screen->message(), QString());
    }

    void searchStaysAcrossCategories()
    {
        Fixture f;
        QVERIFY(f.open());
        f.screen->setQuery(QStringLiteral("  ABC "));
        QCOMPARE(f.visibleIds(), (QStringList{"11"}));
        await(f.screen->_loadChannels(QStringLiteral("2")));
        QCOMPARE(f.screen->query(), QStringLiteral("  ABC "));
        QCOMPARE(f.visibleIds(), (QStringList{"22"}));
    }

    // Which programmes of the full guide are offered, newest first.
    void archiveWindowOffersEndedProgrammes_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("shiftMinutes"); // the guide shift, which the window ignores
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
        const auto ago = [&](qint64 hours) { return now.addSecs(-hours * 3600); };
        QTest::newRow("3 days: started within 3 days and ended")
            << qint64(3)
            << QList<QByteArray>{programme("four days", ago(96), ago(95)), programme("edge", ago(72), ago(71)),
                                 programme("yesterday", ago(24), ago(23)), programme("older", ago(50), ago(49)),
                                 programme("future", now.addSecs(3600), now.addSecs(7200))}
            << QStringList{"yesterday", "older", "edge"} << 0;
        QTest::newRow("0 days gives 7")
            << qint64(0)
            << QList<QByteArray>{programme("eight days", ago(192), ago(191)), programme("six days", ago(144), ago(143)),
                                 programme("today", ago(3), ago(2))}
            << QStringList{"today", "six days"} << 0;
        QTest::newRow("running is never offered, even archived")
            << qint64(3) << QList<QByteArray>{programme("running", ago(1), now.addSecs(600), true), programme("ended now", ago(1), now)}
            << QStringList{} << 0;
        QTest::newRow("missing start or end is never offered")
            << qint64(3)
            << QList<QByteArray>{programme("no start", std::nullopt, ago(2)), programme("no end", ago(3), std::nullopt),
                                 programme("whole", ago(5), ago(4))}
            << QStringList{"whole"} << 0;
        QTest::newRow("end not after start is never offered")
            << qint64(3)
            << QList<QByteArray>{programme("empty", ago(5), ago(5)), programme("backwards", ago(5), ago(6)),
                                 programme("whole", ago(8), ago(7))}
            << QStringList{"whole"} << 0;
        QTest::newRow("the channel's flag stands for the programme's")
            << qint64(3) << QList<QByteArray>{programme("unflagged", ago(5), ago(4), false)} << QStringList{"unflagged"} << 0;
        QTest::newRow("a day count past any archive")
            << qint64(150000000000)
            << QList<QByteArray>{programme("a year ago", ago(24 * 365), ago(24 * 365 - 1)), programme("today", ago(3), ago(2))}
            << QStringList{"today", "a year ago"} << 0;
        QTest::newRow("the guide shift moves nothing")
            << qint64(3)
            << QList<QByteArray>{programme("ended an hour ago", ago(2), ago(1)), programme("started 71 hours ago", ago(71), ago(70))}
            << QStringList{"ended an hour ago", "started 71 hours ago"} << 180;
    }

    void archiveWindowOffersEndedProgrammes()
    {
        QFETCH(qint64, days);
        QFETCH(QList<QByteArray>, entries);
        QFETCH(QStringList, offered);
        QFETCH(int, shiftMinutes);
        Fixture f;
        await(VeloraSettings().copyWith({.epgShiftMinutes = shiftMinutes}).save(*f.storage));
        QVERIFY(f.open());
        f.server.setAnswer(QStringLiteral("get_simple_data_table"), FakeProvider::json(guide(entries)));
        await(f.screen->_selectChannel(catchupChannel(QStringLiteral("11"), days)));
        QVERIFY(!f.screen->loadingGuide());
        QCOMPARE(titlesOf(f.screen->programmeList()), offered);
        QCOMPARE(f.screen->programmes()->count(), offered.size());
        QCOMPARE(f.screen->message(), QString());
    }

    // A guide of tens of thousands of entries is filtered in one pass.
    void aLargeGuideIsFilteredQuickly()
    {
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
        QList<EpgProgramme> large;
        for (int i = 0; i < 40000; ++i) {
            EpgProgramme entry;
            entry.id = QString::number(i);
            // Shuffled starts every 10 minutes over 10 days back and 1 ahead.
            entry.start = now.addSecs(-qint64((i * 7919) % 1584) * 600 + 86400);
            entry.end = entry.start->addSecs(600);
            large.append(entry);
        }
        QElapsedTimer timer;
        timer.start();
        const QList<EpgProgramme> kept = ReplayScreenState::archivedProgrammes(large, catchupChannel(QStringLiteral("11"), 3), now);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!kept.isEmpty());
        for (qsizetype i = 1; i < kept.size(); ++i)
            QVERIFY(*kept[i - 1].start >= *kept[i].start);
        QVERIFY(*kept.constFirst().end < now && *kept.constLast().start >= now.addDays(-3));
        QVERIFY2(elapsed < 500, qPrintable(QString::number(elapsed) + " ms"));
    }

    // A slow guide of a channel chosen earlier never shows under the one chosen
    // since, and playing then asks for that channel's own programme.
    void onlyTheNewestChannelsGuideIsShown()
    {
        Fixture f;
        QVERIFY(f.open());
        const QDateTime slowStart = f.now.addSecs(-5 * 3600);
        const QDateTime fastStart = f.now.addSecs(-2 * 3600);
        f.server.setAnswer(QStringLiteral("get_simple_data_table"),
                           FakeProvider::Answer{200, "application/json", guide({programme("Slow", slowStart, slowStart.addSecs(1800))}), 400});
        QCoro::Task<void> older = f.screen->_selectChannel(catchupChannel(QStringLiteral("11"), 3));
        QTest::qWait(50);
        f.server.setAnswer(QStringLiteral("get_simple_data_table"),
                           FakeProvider::json(guide({programme("Fast", fastStart, fastStart.addSecs(1800))})));
        await(f.screen->_selectChannel(catchupChannel(QStringLiteral("22"), 7)));
        await(std::move(older));
        QCOMPARE(f.screen->selectedId(), QStringLiteral("22"));
        QCOMPARE(titlesOf(f.screen->programmeList()), QStringList{"Fast"});
        QVERIFY(!f.screen->loadingGuide());

        f.screen->playAt(0);
        const QString expected = QStringLiteral("/timeshift/u/p/30/%1/22.ts").arg(fastStart.toString(QStringLiteral("yyyy-MM-dd:HH-mm")));
        QTRY_VERIFY(!f.timeshiftPaths().isEmpty());
        QCOMPARE(f.timeshiftPaths().constFirst(), expected);
        QCOMPARE(f.screen->selectedProgramme()->title, QStringLiteral("Fast"));
        QTRY_VERIFY(!f.screen->opening());
    }

    // The screen does not know which kind of playlist it shows: the same
    // channels read from an M3U playlist with an XMLTV guide offer the same
    // programme, played from the playlist's catch-up template.
    void bothKindsBehindTheSameScreen_data()
    {
        QTest::addColumn<bool>("m3u");
        QTest::newRow("Xtream account") << false;
        QTest::newRow("M3U playlist") << true;
    }

    void bothKindsBehindTheSameScreen()
    {
        QFETCH(bool, m3u);
        Fixture f;
        const QDateTime start = f.now.addSecs(-3 * 3600), end = start.addSecs(1800);
        f.server.setAnswer(QStringLiteral("get_simple_data_table"), FakeProvider::json(guide({programme("Earlier", start, end)})));
        if (m3u)
            f.useM3u({{QStringLiteral("Earlier"), start, end}, {QStringLiteral("Running"), f.now.addSecs(-600), f.now.addSecs(600)}});
        QVERIFY(f.open());
        QCOMPARE(f.screen->categories().size(), 3);
        QCOMPARE(f.visibleIds(), (QStringList{"11", "13"}));
        await(f.screen->_selectChannel(f.screen->channels()->channelAt(0)));
        QCOMPARE(titlesOf(f.screen->programmeList()), QStringList{"Earlier"});

        f.screen->playAt(0);
        QTRY_VERIFY(!f.timeshiftPaths().isEmpty());
        const QString expected = m3u ? QStringLiteral("/timeshift/m3u/11.ts")
                                     : QStringLiteral("/timeshift/u/p/30/%1/11.ts").arg(start.toString(QStringLiteral("yyyy-MM-dd:HH-mm")));
        QCOMPARE(f.timeshiftPaths().constFirst(), expected);
        if (m3u) {
            const FakeProvider::Request &request = *std::find_if(f.server.requests().cbegin(), f.server.requests().cend(),
                                                                 [](const FakeProvider::Request &r) { return r.path.startsWith(QLatin1String("/timeshift/")); });
            QCOMPARE(request.queryValue(QStringLiteral("utc")), QString::number(start.toSecsSinceEpoch()));
            QCOMPARE(request.queryValue(QStringLiteral("end")), QString::number(end.toSecsSinceEpoch()));
        }
        QCOMPARE(f.server.countFor(QStringLiteral("get_live_streams")), m3u ? 0 : 1);
        QTRY_VERIFY(!f.screen->opening());
    }

    // A new category drops the guide still on its way for a channel of the old one.
    void aGuideArrivingAfterACategoryChangeIsDropped()
    {
        Fixture f;
        QVERIFY(f.open());
        const QDateTime start = f.now.addSecs(-3 * 3600);
        f.server.setAnswer(QStringLiteral("get_simple_data_table"),
                           FakeProvider::Answer{200, "application/json", guide({programme("Late", start, start.addSecs(1800))}), 300});
        QCoro::Task<void> guideLoad = f.screen->_selectChannel(catchupChannel(QStringLiteral("11"), 3));
        QTest::qWait(30);
        await(f.screen->_loadChannels(QStringLiteral("2")));
        await(std::move(guideLoad));
        QVERIFY(!f.screen->hasSelected());
        QVERIFY(f.screen->programmeList().isEmpty());
        QVERIFY(!f.screen->loadingGuide());
    }

    void vlcPlaysTheProgrammeAndStopsThePlayer_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("VLC installed") << true;
        QTest::newRow("VLC missing") << false;
    }

    void vlcPlaysTheProgrammeAndStopsThePlayer()
    {
        QFETCH(bool, installed);
        if (!installed && !QStandardPaths::findExecutable(QStringLiteral("vlc")).isEmpty())
            QSKIP("a VLC on the search path would answer");
        Fixture f;
        test::FakeVlc vlc(installed);
        QVERIFY(vlc.ready());
        const QDateTime first = f.now.addSecs(-4 * 3600);
        const QDateTime second = f.now.addSecs(-3 * 3600);
        f.server.setAnswer(QStringLiteral("get_simple_data_table"),
                           FakeProvider::json(guide({programme("First", first, first.addSecs(3600)),
                                                     programme("Second", second, second.addSecs(3600))})));
        QVERIFY(f.open());
        await(f.screen->_selectChannel(catchupChannel(QStringLiteral("11"), 3)));
        QCOMPARE(titlesOf(f.screen->programmeList()), (QStringList{"Second", "First"}));
        // A programme first plays in the window; choosing VLC afterwards must stop it.
        await(f.screen->_play(f.screen->programmeList().at(1)));
        QTRY_VERIFY(f.screen->player()->readMpvProperty(QStringLiteral("path")).contains(QStringLiteral("/timeshift/u/p/60/")));
        await(VeloraSettings{}.copyWith({.playbackEngine = QStringLiteral("vlc")}).save(*f.storage));
        await(f.screen->_play(f.screen->programmeList().at(0)));
        QTRY_VERIFY(f.screen->player()->readMpvProperty(QStringLiteral("path")).isEmpty());
        QVERIFY(!f.screen->player()->playing());
        QVERIFY(!f.screen->opening());
        QCOMPARE(f.screen->selectedProgramme()->title, QStringLiteral("Second"));
        if (installed) {
            QVERIFY(f.screen->playingExternally());
            QCOMPARE(f.screen->message(), QString());
            QTRY_VERIFY(vlc.ran());
            const QByteArray address = f.server.baseUrl().toUtf8() + "/timeshift/u/p/60/"
                                       + second.toString(QStringLiteral("yyyy-MM-dd:HH-mm")).toUtf8() + "/11.ts";
            QVERIFY(vlc.arguments().contains(address));
        } else {
            QVERIFY(!f.screen->playingExternally());
            QVERIFY2(f.screen->message().startsWith(QStringLiteral("Could not play catch-up programme: VLC could not be found.")),
                     qPrintable(f.screen->message()));
        }
        // Playback failures keep the programme list.
        QCOMPARE(f.screen->programmeList().size(), 2);
    }

    // Every failure ends in the one banner with its prefix; the spinners stop.
    void failuresShowInTheBanner_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("categories") << "get_live_categories" << "Could not load Replay: ";
        QTest::newRow("channels") << "get_live_streams" << "Could not load catch-up channels: ";
        QTest::newRow("guide") << "get_simple_data_table" << "Could not load catch-up guide: ";
    }

    void failuresShowInTheBanner()
    {
        QFETCH(QString, action);
        QFETCH(QString, prefix);
        Fixture f;
        f.server.setAnswer(action, FakeProvider::json("{\"error\":\"down\"}", 500));
        QVERIFY(f.open());
        const bool guideFails = action == QLatin1String("get_simple_data_table");
        if (guideFails)
            await(f.screen->_selectChannel(catchupChannel(QStringLiteral("11"), 3)));
        QVERIFY2(f.screen->message().startsWith(prefix), qPrintable(f.screen->message()));
        QVERIFY(f.screen->message().size() > prefix.size());
        QVERIFY(!f.screen->loadingCategories() && !f.screen->loadingChannels() && !f.screen->loadingGuide());
        // Dismissing changes nothing else.
        const QStringList visible = f.visibleIds();
        f.screen->dismissMessage();
        QCOMPARE(f.screen->message(), QString());
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->selectedId(), guideFails ? QStringLiteral("11") : QString());
    }
};

QTEST_MAIN(TestReplayScreen)
#include "tst_replay_screen.moc"
