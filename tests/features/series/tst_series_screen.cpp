/*
 * Runs SeriesScreenState against a fake provider and a temporary store and, in the playback tests,
 * with a real player fed by a media server. Fixture sets the provider's answers first; a test then
 * saves progress or recents, calls open() to build and start the screen, and drives it through
 * selection and playback calls. Results are read from the screen and, where saving matters, from
 * SeriesPreferences, which works on the same storage. The playback tests are skipped when no test
 * media could be made.
 */
#include "core/player/external_player_service.h"
#include "features/series/series_screen_state.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::MediaServer;
using velora::test::TempStore;
using velora::test::TestMedia;

namespace {

// Used both for the test's own SeriesPreferences and for the profile handed to the screen, so that
// what a test saves is what the screen loads.
constexpr QLatin1String kPlaylist("Shows");

constexpr char kCategories[] = R"([{"category_id":"7","category_name":"Crime"}])";
constexpr char kSeries[] = R"([{"series_id":50,"name":"Night Desk","category_id":"7","rating":"8.14"},)"
                           R"({"series_id":60,"name":"Harbour","category_id":"7"},{"series_id":70,"name":"Quiet Road","category_id":"7"}])";

// Seasons 1 and 2; episodes "<season><nn>", 2 in season 1 and 4 in season 2; season 3 listed without episodes.
QByteArray seriesInfo(const QString &streamUrl = {})
{
    // The id is season * 100 + number, so season 2, episode 3 becomes 203. Episode 102 is built
    // without a title to exercise the fallback name.
    const auto episode = [&](int season, int number, bool withTitle) {
        QByteArray entry = "{\"id\":\"" + QByteArray::number(season * 100 + number) + "\",\"episode_num\":" + QByteArray::number(number)
                           + ",\"season\":" + QByteArray::number(season) + ",\"container_extension\":\"mp4\"";
        if (withTitle)
            entry += ",\"title\":\"Chapter " + QByteArray::number(number) + "\"";
        // The playback tests pass the address of a media file here. Without one the field is left
        // out altogether, not sent empty.
        if (!streamUrl.isEmpty())
            entry += ",\"direct_source\":\"" + streamUrl.toUtf8() + "\"";
        return entry + ",\"info\":{\"duration_secs\":1500}}";
    };
    // Season 3 has an entry under seasons but no key under episodes, so it has to count as a
    // season and still show an empty episode list.
    return "{\"seasons\":[{\"season_number\":1,\"name\":\"Season 1\"},{\"season_number\":2,\"name\":\"Season 2\"},"
           "{\"season_number\":3,\"name\":\"Season 3\"}],\"info\":{\"name\":\"Night Desk\",\"plot\":\"Nights.\",\"status\":\"Ended\"},"
           "\"episodes\":{\"1\":["
           + episode(1, 1, true) + "," + episode(1, 2, false) + "],\"2\":[" + episode(2, 1, true) + "," + episode(2, 2, true) + ","
           + episode(2, 3, true) + "," + episode(2, 4, true) + "]}}";
}

// The series above as a provider-made M3U playlist: episodes under "/series/", named "<series> SxxEyy".
QByteArray seriesM3u(const QString &base)
{
    // The first text serves both as tvg-id and as file name in the address. 101 and 201 match the
    // Xtream episode ids, which lets one test expect the same episodes from both kinds of
    // playlist.
    const QList<std::pair<QByteArray, QByteArray>> episodes{{"101", "Night Desk S01E01"}, {"102", "Night Desk S01E02"},
                                                            {"201", "Night Desk S02E01"}, {"202", "Night Desk S02E02"},
                                                            {"h1", "Harbour S01E01"},     {"q1", "Quiet Road S01E01"}};
    QByteArray list = "#EXTM3U\n";
    for (const auto &[id, name] : episodes)
        list += "#EXTINF:-1 tvg-id=\"" + id + "\" group-title=\"Crime\"," + name + "\n" + base.toUtf8() + "/series/u/p/" + id + ".mp4\n";
    return list;
}

// Holds one screen with its surroundings. Members are built in the order they are declared, and
// that order matters: storage opens from store, provider needs the address of server, and
// preferences needs the storage pointer. Destruction runs in reverse, which would take m3u away
// before the screen that was given it, so the destructor resets the screen by hand.
struct Fixture
{
    FakeProvider server;
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl()};
    SeriesPreferences preferences{kPlaylist, storage.get()};
    XtreamProfile profile;
    XtreamAccount account;
    // A guarded pointer, not an owner: the destructor has to dispose of the player, and the
    // pointer turns null if the object is deleted before that.
    QPointer<PlayerService> player;
    std::unique_ptr<SeriesScreenState> screen;
    // Set by useM3u: the screen then shows series read from an M3U playlist.
    std::unique_ptr<M3uProvider> m3u;

    // Has to be called before open(), which chooses the provider by whether m3u is set. The answer
    // is registered first so that the list is there when the new provider asks for it.
    void useM3u()
    {
        server.setPathAnswer(QStringLiteral("/list.m3u"), FakeProvider::Answer{200, "audio/x-mpegurl", seriesM3u(server.baseUrl()), 0});
        m3u = std::make_unique<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"));
    }

    // Finds a series by name, because the M3U playlist holds no series id that a test could refer
    // to. Needs an opened screen; an unknown name gives a default Series.
    Series named(const QString &name) const
    {
        for (const Series &item : *screen->series().source()) {
            if (item.name == name)
                return item;
        }
        return {};
    }

    // Answers are keyed by the request they reply to. A test that needs other details sets
    // get_series_info again, which takes the place of the one given here.
    Fixture()
    {
        server.setAnswer(QStringLiteral("get_series_categories"), FakeProvider::json(kCategories));
        server.setAnswer(QStringLiteral("get_series"), FakeProvider::json(kSeries));
        server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json(seriesInfo()));
        profile.id = QStringLiteral("p1");
        profile.name = kPlaylist;
    }

    // The screen goes first, as it has been given the storage, the provider and the player. The
    // player is then disposed of and waited for while the storage it was created with still
    // exists, since members are destroyed after this body has run.
    ~Fixture()
    {
        screen.reset();
        if (player)
            await(disposeAndDelete(player));
    }

    // Builds the screen and returns true once neither categories nor items are loading; false
    // means that the wait timed out. Storage, session and player are handed over before start(),
    // so the first load finds them in place. Progress and recents meant to decide the first view
    // have to be saved before this call.
    bool open(bool withPlayer = false)
    {
        // A player that already exists is kept, so a second open() of the same fixture would not
        // create another one.
        if (withPlayer && !player) {
            player = PlayerService::create(storage.get());
            // No sound card is needed: audio goes nowhere.
            await(player->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
        }
        screen = std::make_unique<SeriesScreenState>();
        screen->setStorage(storage.get());
        // The cast gives both branches of the conditional the common type PlaylistProvider;
        // pointers to two sibling classes do not convert to each other.
        screen->setSession(profile, account, m3u ? static_cast<PlaylistProvider *>(m3u.get()) : &provider);
        // Null unless the test asked for a player.
        screen->setPlayer(player);
        screen->start();
        return QTest::qWaitFor([this] { return !screen->loadingCategories() && !screen->loadingItems(); });
    }

    // Reads the cards in the order of the grid, so comparing the result checks the filtering and
    // the sorting together.
    QStringList visibleIds() const
    {
        QStringList ids;
        for (int row = 0; row < screen->grid()->count(); ++row)
            ids.append(screen->grid()->cardAt(row).id);
        return ids;
    }

    // An unknown id gives a default Series, so a mistyped id shows up as a failed comparison later
    // in the test and not here.
    Series series(const QString &id) const
    {
        for (const Series &item : *screen->series().source()) {
            if (item.id == id)
                return item;
        }
        return {};
    }

    // Takes episode id, series id and seconds for each entry and saves them in one go. The save is
    // waited for, so a following open() reads it.
    void saveProgress(const QList<std::tuple<QString, QString, qint64>> &entries)
    {
        SeriesProgress progress;
        for (const auto &[episode, series, seconds] : entries)
            progress.insert(episode, EpisodeProgress{series, seconds});
        await(preferences.saveProgress(progress));
    }
};

} // namespace

class TestSeriesScreen : public QObject
{
    Q_OBJECT

private slots:
    // An empty candidate list makes the tests independent of the external players installed on the
    // machine. The override applies to the whole process, so cleanupTestCase() takes it away
    // again.
    void initTestCase() { ExternalPlayerService::setCandidatesForTesting(QStringList{}); }
    void cleanupTestCase() { ExternalPlayerService::setCandidatesForTesting(std::nullopt); }

    // Episodes of one series count once; the continue view puts recents first.
    void continueViewAndCounts()
    {
        Fixture f;
        // Series 50 has two entries and counts once. The id gone has progress but belongs to no
        // loaded series: it is part of the three continue ids, while the grid can show two cards.
        f.saveProgress({{"203", "50", 300}, {"101", "50", 40}, {"9001", "70", 90}, {"9002", "gone", 90}});
        await(f.preferences.saveRecents({"70"}));
        QVERIFY(f.open());
        QCOMPARE(f.screen->viewKeyText(), QStringLiteral("__series_continue__"));
        QCOMPARE(f.screen->_continueSeriesIds(), (QStringList{"50", "70", "gone"}));
        QCOMPARE(f.screen->continueCount(), 3);
        // 70 stands first because it is in the recents, although the list of ids above begins with
        // 50.
        QCOMPARE(f.visibleIds(), (QStringList{"70", "50"}));
        QCOMPARE(f.screen->viewCount(), 2);
        // Series 50 has 300 s on episode 203 and 40 s on 101, and 300 is what it reports; a series
        // without entries reports 0.
        QCOMPARE(f.screen->_progressForSeries(f.series("50")), qint64(300));
        QCOMPARE(f.screen->_progressForSeries(f.series("60")), qint64(0));
    }

    void firstView_data()
    {
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QStringList>("recents");
        QTest::addColumn<QString>("view");
        // Progress wins over recents, and recents win over the first category. This row has both,
        // progress on 50 and the recent 60, and still opens on the continue view.
        QTest::newRow("continue") << true << QStringList{"60"} << "__series_continue__";
        QTest::newRow("recents") << false << QStringList{"60"} << "__series_recent__";
        QTest::newRow("first category") << false << QStringList{} << "7";
    }

    void firstView()
    {
        QFETCH(bool, progress);
        QFETCH(QStringList, recents);
        QFETCH(QString, view);
        Fixture f;
        if (progress)
            f.saveProgress({{"101", "50", 40}});
        await(f.preferences.saveRecents(recents));
        QVERIFY(f.open());
        QCOMPARE(f.screen->viewKeyText(), view);
    }

    // Which season and episode a series opens on.
    void highlightFollowsTheProgress_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("progressEpisode");
        // Season -1 and an empty episode id stand for nothing chosen; shownEpisodes is the length
        // of the chosen season's list.
        QTest::addColumn<int>("season");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<int>("shownEpisodes");
        QTest::newRow("progress on S2E3") << seriesInfo() << "203" << 2 << "203" << 4;
        QTest::newRow("no progress: the first episode") << seriesInfo() << "" << 1 << "101" << 2;
        QTest::newRow("progress of another series ignored") << seriesInfo() << "other" << 1 << "101" << 2;
        // A season that is listed but empty is still chosen, here 4, and no episode goes with it.
        // An answer with neither seasons nor episodes gives -1.
        QTest::newRow("seasons without episodes")
            << QByteArray(R"({"seasons":[{"season_number":4,"name":"Season 4"}],"episodes":{}})") << "" << 4 << "" << 0;
        QTest::newRow("nothing at all") << QByteArray("{}") << "" << -1 << "" << 0;
    }

    void highlightFollowsTheProgress()
    {
        QFETCH(QByteArray, info);
        QFETCH(QString, progressEpisode);
        QFETCH(int, season);
        QFETCH(QString, episode);
        QFETCH(int, shownEpisodes);
        Fixture f;
        // The word other is a marker and not an episode id. It stores 203 under series 60, so the
        // episode id exists in series 50 while the series does not match, and the highlight has to
        // stay on 101.
        if (progressEpisode == QLatin1String("other"))
            f.saveProgress({{"203", "60", 300}});
        else if (!progressEpisode.isEmpty())
            f.saveProgress({{progressEpisode, "50", 300}});
        // Takes the place of the fixture's answer and has to be set before _selectSeries(), which
        // loads the details.
        f.server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json(info));
        QVERIFY(f.open());
        await(f.screen->_selectSeries(f.series("50")));
        QCOMPARE(f.screen->detailsError(), QString());
        QCOMPARE(f.screen->shownSeason(), season);
        // There may be no episode, so its id is read behind a check and compared as an empty text
        // in that case.
        QCOMPARE(f.screen->episode() ? f.screen->episode()->id : QString(), episode);
        QCOMPARE(f.screen->episodesVariant().size(), shownEpisodes);
    }

    // The screen does not know which kind of playlist it shows: the episodes of
    // a provider-made M3U playlist are grouped into the same series and seasons.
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
        if (m3u)
            f.useM3u();
        QVERIFY(f.open());
        QCOMPARE(f.screen->loadError(), QString());
        QStringList names;
        for (const Series &item : *f.screen->series().source())
            names << item.name;
        // The order in which the two providers deliver their series is not part of the rule, so
        // the names are sorted before comparing.
        names.sort();
        QCOMPARE(names, QStringList({"Harbour", "Night Desk", "Quiet Road"}));
        await(f.screen->_selectSeries(f.named(QStringLiteral("Night Desk"))));
        QCOMPARE(f.screen->detailsError(), QString());
        QCOMPARE(f.screen->shownSeason(), 1);
        QCOMPARE(f.screen->episode() ? f.screen->episode()->id : QString(), QStringLiteral("101"));
        QCOMPARE(f.screen->episodesVariant().size(), 2);
        // Choosing a season also moves the highlight to that season's first episode, here from 101
        // to 201.
        f.screen->_selectSeason(2);
        QCOMPARE(f.screen->episode() ? f.screen->episode()->id : QString(), QStringLiteral("201"));
        QCOMPARE(f.screen->sectionNote(), QString());
        // The M3U playlist has to do without the Xtream series request, while the account makes it
        // exactly once.
        QCOMPARE(f.server.countFor(QStringLiteral("get_series")), m3u ? 0 : 1);
    }

    void episodeLinesAndSeasonChoice()
    {
        Fixture f;
        // Episode 102 is given first and is also further along, 95 s against 20 s, so neither the
        // order of saving nor the larger position may decide the highlight.
        f.saveProgress({{"102", "50", 95}, {"101", "50", 20}});
        QVERIFY(f.open());
        await(f.screen->_selectSeries(f.series("50")));
        const QVariantList episodes = f.screen->episodesVariant();
        QCOMPARE(episodes.size(), 2);
        // The first episode with progress in the episode order, not the map order.
        QCOMPARE(f.screen->episode()->id, QStringLiteral("101"));
        QCOMPARE(episodes[0].toMap().value("title").toString(), QStringLiteral("E1 · Chapter 1"));
        // 1500 s is shown as 25:00. Episode 101 has 20 s saved, but its line carries no resume
        // part, whereas the 95 s of episode 102 give Resume 1:35.
        QCOMPARE(episodes[0].toMap().value("subtitle").toString(), QStringLiteral("25:00"));
        // A missing title falls back to the episode number.
        QCOMPARE(episodes[1].toMap().value("title").toString(), QStringLiteral("E2 · Episode 2"));
        QCOMPARE(episodes[1].toMap().value("subtitle").toString(), QStringLiteral("25:00 · Resume 1:35"));
        // With no duration and no saved position the line falls back to the episode number, so it
        // does not stay empty.
        QCOMPARE(SeriesScreenState::_episodeSubtitle(SeriesEpisode{.episodeNumber = 4}, 0), QStringLiteral("Episode 4"));
        f.screen->_selectSeason(2);
        QCOMPARE(f.screen->episode()->id, QStringLiteral("201"));
        // A season without episodes clears the episode chosen before; 201 must not stay behind as
        // the selection.
        f.screen->_selectSeason(3);
        QVERIFY(!f.screen->episode());
        QCOMPARE(f.screen->episodesVariant().size(), 0);
        // The count covers the listed seasons, including the third one that has no episodes.
        QCOMPARE(f.screen->detailVariant().value("seasonCount").toInt(), 3);
        // The provider sends the text 8.14, which is shown with one decimal.
        QCOMPARE(f.screen->detailVariant().value("rating").toString(), QStringLiteral("8.1"));
    }

    // Playing another episode records the one playing first, even a few seconds after its last save.
    void switchingEpisodesRecordsTheOnePlaying()
    {
        if (TestMedia::directory().isEmpty())
            QSKIP("ffmpeg could not make the test media");
        MediaServer media(TestMedia::directory());
        Fixture f;
        // The six episodes point at the same media file, so they differ in id and not in what is
        // played. The answer has to be set before the series is selected.
        f.server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json(seriesInfo(media.url(TestMedia::feature()).toString())));
        QVERIFY(f.open(true));
        await(f.screen->_selectSeries(f.series("50")));
        f.screen->_selectSeason(2);
        // The list is in episode order, so index 2 is episode 203 and index 3 is 204. It is a
        // copy, which stays valid when the screen moves to another season.
        const QList<SeriesEpisode> season = f.screen->details()->episodesForSeason(2);
        await(f.screen->_playEpisode(season[2], false));
        QCOMPARE(f.screen->playbackError(), QString());
        QCOMPARE(f.screen->currentEpisode()->id, QStringLiteral("203"));
        QVERIFY(f.screen->selectionPlaying());
        // A duration above zero shows that the player has opened the file, so the seek has
        // something to act on.
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->duration() > 0, 10000);
        // Positions are in microseconds while saved progress is in seconds: 20 * 1000000 is stored
        // as about 20.
        await(f.screen->_seek(qint64(20) * 1000000));
        // The save happens on its own some time after the seek, so the store is polled until the
        // entry appears.
        QTRY_VERIFY_WITH_TIMEOUT(f.preferences.loadProgress().find(QStringLiteral("203")), 10000);
        const qint64 first = f.preferences.loadProgress().find(QStringLiteral("203"))->seconds;
        // A few seconds on: too soon for an ordinary save.
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->position() >= (first + 3) * 1000000, 10000);
        // Playback is at least 3 s further on and the stored value has not moved. The larger value
        // found after the switch therefore comes from the switch and not from an ordinary save
        // before it.
        QCOMPARE(f.preferences.loadProgress().find(QStringLiteral("203"))->seconds, first);
        // Another season is only shown: playback goes on.
        f.screen->_selectSeason(1);
        QCOMPARE(f.screen->currentEpisode()->id, QStringLiteral("203"));
        QVERIFY(!f.screen->selectionPlaying());
        await(f.screen->_playEpisode(season[3], false));
        const SeriesProgress stored = f.preferences.loadProgress();
        // find() gives a pointer into the progress it is called on, so the loaded progress is kept
        // in a variable for as long as saved is used. Above, the temporary lives until the end of
        // its expression, which is enough there.
        const EpisodeProgress *saved = stored.find(QStringLiteral("203"));
        QVERIFY(saved);
        QCOMPARE(saved->seriesId, QStringLiteral("50"));
        QVERIFY2(saved->seconds >= first + 3, qPrintable(QString::number(saved->seconds)));
        QCOMPARE(f.screen->currentEpisode()->id, QStringLiteral("204"));
        // Season 1 was being shown, so playing an episode of season 2 has to bring that season
        // back into view.
        QCOMPARE(f.screen->shownSeason(), 2);
        // Both episodes belong to series 50, which is why it appears once in the recents and
        // counts once in the continue view.
        QCOMPARE(f.preferences.loadRecents(), QStringList{"50"});
        QCOMPARE(f.screen->continueCount(), 1);
    }

    // While the next episode's file opens, the player still reports the one it
    // replaces: that position is not the next episode's.
    void aPositionOfTheReplacedFileStaysOffTheNextEpisode()
    {
        if (TestMedia::directory().isEmpty())
            QSKIP("ffmpeg could not make the test media");
        MediaServer media(TestMedia::directory());
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json(seriesInfo(media.url(TestMedia::feature()).toString())));
        QVERIFY(f.open(true));
        await(f.screen->_selectSeries(f.series("50")));
        const QList<SeriesEpisode> season = f.screen->details()->episodesForSeason(2);
        await(f.screen->_playEpisode(season[2], false));
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->duration() > 0, 10000);
        // The next episode is started and not waited for; a report of the old file arrives meanwhile.
        QCoro::Task<void> next = f.screen->_playEpisode(season[3], false);
        // _playEpisode() has made 204 current by the time it first gives control back, although
        // its file is not open yet. This is the moment in which a late report could be credited to
        // the wrong episode.
        QCOMPARE(f.screen->currentEpisode()->id, QStringLiteral("204"));
        // 1200 s lies well inside the 1500 s listed for the episode, so its size alone would not
        // give it away as a position of another file.
        f.screen->_handlePosition(qint64(1200) * 1000000);
        QVERIFY(!f.screen->progress().find(QStringLiteral("204")));
        // A QCoro task can be moved but not copied. Waiting for it here lets the start of 204
        // finish before playback is stopped.
        await(std::move(next));
        QCOMPARE(f.screen->playbackError(), QString());
        // Stopped within its first seconds: nothing may be kept for it.
        await(f.screen->_stopPlayback());
        QVERIFY(!f.screen->currentEpisode());
        // Stopping may save on its way out, so both the store and the screen's own progress are
        // checked.
        QVERIFY(!f.preferences.loadProgress().find(QStringLiteral("204")));
        QVERIFY(!f.screen->progress().find(QStringLiteral("204")));
    }

    // A progress save repaints the playing episode's tile; the tiles are not
    // rebuilt, so focus, hover and a press on them survive it.
    void aSaveRepaintsThePlayingTileInPlace()
    {
        if (TestMedia::directory().isEmpty())
            QSKIP("ffmpeg could not make the test media");
        MediaServer media(TestMedia::directory());
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_series_info"), FakeProvider::json(seriesInfo(media.url(TestMedia::feature()).toString())));
        QVERIFY(f.open(true));
        await(f.screen->_selectSeries(f.series("50")));
        f.screen->_selectSeason(2);
        const QList<SeriesEpisode> season = f.screen->details()->episodesForSeason(2);
        await(f.screen->_playEpisode(season[2], false));
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->duration() > 0, 10000);
        MediaEpisodeModel *tiles = f.screen->episodes();
        QCOMPARE(tiles->count(), 4);
        // The spies are attached after the season is chosen and the file is open, so the signals
        // of those steps are not counted.
        QSignalSpy resets(tiles, &QAbstractItemModel::modelReset);
        QSignalSpy removed(tiles, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(tiles, &QAbstractItemModel::dataChanged);
        QSignalSpy seasons(f.screen.get(), &MediaScreenState::selectionChanged);
        await(f.screen->_seek(qint64(20) * 1000000));
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->progress().find(QStringLiteral("203")), 10000);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 0);
        // The number of saves during the wait is not fixed, so one change or more is accepted,
        // provided that it stays on the row of episode 203.
        QVERIFY(changed.count() >= 1);
        // Arguments 0 and 1 of dataChanged are the first and last index of the changed range; row
        // 2 for both means that no neighbouring tile is repainted.
        for (const QList<QVariant> &change : std::as_const(changed)) {
            QCOMPARE(change.at(0).toModelIndex().row(), 2);
            QCOMPARE(change.at(1).toModelIndex().row(), 2);
        }
        const QVariantMap playing = tiles->data(tiles->index(2), MediaEpisodeModel::EpisodeRole).toMap();
        QCOMPARE(playing.value("id").toString(), QStringLiteral("203"));
        QVERIFY(playing.value("playing").toBool());
        // Compared with the screen's own progress and not with 20, because playback goes on after
        // the seek.
        QCOMPARE(playing.value("savedSeconds").toLongLong(), f.screen->progress().find(QStringLiteral("203"))->seconds);
        // Nor are the season picker and the detail panel read again.
        QCOMPARE(seasons.count(), 0);
        // Another season is another list.
        f.screen->_selectSeason(1);
        // The single reset takes the model from four rows to two, and it also shows that the spy
        // was able to see a reset all along.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(tiles->count(), 2);
    }
};

QTEST_MAIN(TestSeriesScreen)
#include "tst_series_screen.moc"
