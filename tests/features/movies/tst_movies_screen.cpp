/*
 * Runs the movies screen state against a fake provider server, a temporary store and, where
 * playback matters, the real player. A test first sets server answers and stored preferences on a
 * Fixture, then calls open(), which wires up a new screen, starts it and waits until loading ends.
 * From there it drives the screen's coroutines through await and compares visible ids, counts,
 * messages and stored preferences. The screen and the Fixture's preferences share one storage, so
 * a test can prepare what the screen reads and read back what it saved. Answers changed after
 * open() affect later requests only.
 */
#include "core/player/external_player_service.h"
#include "features/movies/movies_screen_state.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::MediaServer;
using velora::test::TempStore;
using velora::test::TestMedia;

namespace {

// Goes to the stored preferences and to the profile name alike, so that what a test saves is what
// the screen finds.
constexpr QLatin1String kPlaylist("Cinema");

// The ids must match the category_id values that movies() writes.
constexpr char kCategories[] = R"([{"category_id":"1","category_name":"Drama"},{"category_id":"2","category_name":"Comedy"}])";

// Movies 1-3 in Drama, 4-5 in Comedy.
QByteArray movies(const QString &streamBase = {})
{
    // The searches rely on these names: "a" occurs in the first four but not in "Echo Fun", and
    // "light" only in "Gamma Light".
    const QStringList names{"Alpha Story", "Beta Days", "Gamma Light", "Delta Laughs", "Echo Fun"};
    QByteArray body = "[";
    for (int i = 0; i < names.size(); ++i) {
        // Ids run from 1 to 5, so the movie with id "3" is at index 2. The rating 7.25 is what the
        // detail tests expect to see as 7.3.
        body += (i ? "," : "") + QByteArray("{\"stream_id\":") + QByteArray::number(i + 1) + ",\"name\":\"" + names[i].toUtf8()
                + "\",\"category_id\":\"" + (i < 3 ? "1" : "2") + "\",\"container_extension\":\"mp4\",\"rating\":\"7.25\"";
        // With a base, all five movies get the same stream address, so any of them plays the same
        // file. Without one the field is left out and the address has to be built from the id.
        if (!streamBase.isEmpty())
            body += ",\"stream_url\":\"" + streamBase.toUtf8() + "\"";
        body += "}";
    }
    return body + "]";
}

// Name and plot go into the JSON unescaped, so they must not hold quotes or backslashes.
QByteArray movieInfo(const QString &name, const QString &plot = QStringLiteral("A plot."))
{
    // These values differ from the movie list on purpose of the checks: the container is mkv where
    // the list says mp4, and the director is one blank, which must not give a detail line. The
    // 5700 seconds are shown as 1 hr 35 min.
    return "{\"info\":{\"name\":\"" + name.toUtf8() + "\",\"plot\":\"" + plot.toUtf8()
           + "\",\"genre\":\"Drama\",\"director\":\" \",\"releasedate\":\"2020-01-02\",\"duration_secs\":5700},"
             "\"movie_data\":{\"stream_id\":1,\"container_extension\":\"mkv\"}}";
}

// The movies above as a provider-made M3U playlist ("/movie/" addresses), or a plain list of channels only.
QByteArray moviesM3u(const QString &base, bool plain)
{
    // The only address has "/live/" in it and none has "/movie/", so the list yields no movies.
    if (plain)
        return "#EXTM3U\n#EXTINF:-1 tvg-id=\"c1\" group-title=\"News\",A Channel\n" + base.toUtf8() + "/live/c1.ts\n";
    const QStringList names{"Alpha Story", "Beta Days", "Gamma Light", "Delta Laughs", "Echo Fun"};
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < names.size(); ++i) {
        // The number stands both in tvg-id and in the file name, and the groups split after the
        // third movie, so ids and categories agree with the Xtream answers.
        list += "#EXTINF:-1 tvg-id=\"" + QByteArray::number(i + 1) + "\" group-title=\"" + (i < 3 ? "Drama" : "Comedy") + "\","
                + names[i].toUtf8() + "\n" + base.toUtf8() + "/movie/u/p/" + QByteArray::number(i + 1) + ".mp4\n";
    }
    return list;
}

// Member order matters: the server must exist before the provider asks for its address, and the
// store before the storage that the preferences use. m3u is declared after screen and would be
// destroyed before it, which is why the destructor resets the screen by hand.
struct Fixture
{
    FakeProvider server;
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    // The user "u" and password "p" return in the movie addresses, as in "/movie/u/p/1.mkv".
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl()};
    MoviePreferences preferences{kPlaylist, storage.get()};
    XtreamProfile profile;
    XtreamAccount account;
    // Does not own the player; it turns null if the player is deleted elsewhere, and the
    // destructor checks for that.
    QPointer<PlayerService> player;
    std::unique_ptr<MoviesScreenState> screen;
    // Set by useM3u: the screen then shows movies read from an M3U playlist.
    std::unique_ptr<M3uProvider> m3u;

    // Call it before open(), which hands the M3U provider to the screen only if it is already set.
    void useM3u(bool plain = false)
    {
        server.setPathAnswer(QStringLiteral("/list.m3u"), FakeProvider::Answer{200, "audio/x-mpegurl", moviesM3u(server.baseUrl(), plain), 0});
        m3u = std::make_unique<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"));
    }

    Fixture()
    {
        // Default answers for a working account. A test may replace any of them before open() or
        // between two loads.
        server.setAnswer(QStringLiteral("get_vod_categories"), FakeProvider::json(kCategories));
        server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json(movies()));
        server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json(movieInfo(QStringLiteral("Alpha Story"))));
        profile.id = QStringLiteral("p1");
        profile.name = kPlaylist;
        account.status = QStringLiteral("Active");
    }

    ~Fixture()
    {
        // The screen holds pointers to the player, the storage and the provider, so it goes first.
        // The player is then disposed of and awaited while the storage it was created with still
        // exists.
        screen.reset();
        if (player)
            await(disposeAndDelete(player));
    }

    // No initial view leaves the choice to the screen's first-view rule, an empty one loads all
    // movies, and any other text is the view asked for. The result is false only when loading does
    // not end in time; a failed load also ends it, so failure tests still get true and look at
    // loadError().
    bool open(std::optional<QString> initialView = std::nullopt, const QString &query = {}, bool withPlayer = false)
    {
        // Created once, so that a second open() gets a new screen with the same player.
        if (withPlayer && !player) {
            player = PlayerService::create(storage.get());
            // No sound card is needed: audio goes nowhere.
            await(player->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
        }
        screen = std::make_unique<MoviesScreenState>();
        screen->setStorage(storage.get());
        // The cast gives both branches of the conditional one type, since pointers to the two
        // provider classes do not convert to each other.
        screen->setSession(profile, account, m3u ? static_cast<PlaylistProvider *>(m3u.get()) : &provider);
        screen->setPlayer(player);
        // The view key and the search are start-up choices, so they are set before start() acts on
        // them.
        if (initialView)
            screen->setInitialViewKey(*initialView);
        screen->setInitialSearchQuery(query);
        screen->start();
        // Waiting runs the event loop, without which no network answer would arrive.
        if (!QTest::qWaitFor([this] { return !screen->loadingCategories() && !screen->loadingItems(); }))
            return false;
        // An empty view asked for: all movies.
        if (initialView && initialView->isEmpty())
            await(screen->_loadMovies(std::nullopt));
        return true;
    }

    // Reads the cards in the order shown, so comparing the result checks filtering and sorting
    // together.
    QStringList visibleIds() const
    {
        QStringList ids;
        for (int row = 0; row < screen->grid()->count(); ++row)
            ids.append(screen->grid()->cardAt(row).id);
        return ids;
    }

    // A grid row is not an index into movies() once a search is set; positionAt translates it.
    // With the search "beta", row 0 stands for Beta Days, the second movie. The row must exist.
    Movie movie(int row) const { return screen->movies().at(screen->grid()->positionAt(row)); }

    // Keeps the order of the entries, which the continue view falls back on for movies that are
    // not among the recents.
    void saveProgress(const QList<std::pair<QString, qint64>> &entries)
    {
        MovieProgress progress;
        for (const auto &[id, seconds] : entries)
            progress.insert(id, seconds);
        await(preferences.saveProgressSeconds(progress));
    }
};

} // namespace

// Qt Test runs the private slots as tests, and calls each slot once per row if a slot of the same
// name ending in _data supplies rows.
class TestMoviesScreen : public QObject
{
    Q_OBJECT

private slots:
    // With an empty list the tests do not depend on players installed on the machine. The setting
    // is static and outlives a single test, so the last step withdraws it with nullopt.
    void initTestCase() { ExternalPlayerService::setCandidatesForTesting(QStringList{}); }
    void cleanupTestCase() { ExternalPlayerService::setCandidatesForTesting(std::nullopt); }

    void firstViewFollowsProgressRecentsCategoriesAndTheSearch_data()
    {
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QStringList>("recents");
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QString>("initialView");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("count");
        QTest::newRow("first category") << QStringList{} << QStringList{} << QByteArray(kCategories) << "" << "" << "1" << ""
                                        << QStringList{"1", "2", "3"} << 3;
        // With no category to fall back on, the empty view key stands for all movies.
        QTest::newRow("nothing at all: all movies") << QStringList{} << QStringList{} << QByteArray("[]") << "" << "" << "" << ""
                                                    << QStringList{"1", "2", "3", "4", "5"} << 5;
        // Both lists have entries here, and progress wins.
        QTest::newRow("progress first") << QStringList{"4"} << QStringList{"2"} << QByteArray(kCategories) << "" << ""
                                        << "__movie_continue__" << "" << QStringList{"4"} << 1;
        // The rule looks at stored entries, not at movies found: progress for the unknown id 99
        // still opens the continue view, which is then empty.
        QTest::newRow("progress of movies that are gone") << QStringList{"99"} << QStringList{} << QByteArray(kCategories) << ""
                                                          << "" << "__movie_continue__" << "" << QStringList{} << 0;
        // The unknown id is skipped and the others keep their stored order, so the count is 2.
        QTest::newRow("recents next") << QStringList{} << QStringList{"5", "gone", "1"} << QByteArray(kCategories) << "" << ""
                                      << "__movie_recent__" << "" << QStringList{"5", "1"} << 2;
        // A view asked for beats the saved progress.
        QTest::newRow("asked view") << QStringList{"4"} << QStringList{} << QByteArray(kCategories) << "2" << "" << "2" << ""
                                    << QStringList{"4", "5"} << 2;
        // A search opens all movies despite saved progress. Its text loses the outer blanks but
        // keeps its case, and the count stays 5 while one card is visible.
        QTest::newRow("search from the hub") << QStringList{"4"} << QStringList{} << QByteArray(kCategories) << "" << "  ALPHA "
                                             << "" << "ALPHA" << QStringList{"1"} << 5;
    }

    void firstViewFollowsProgressRecentsCategoriesAndTheSearch()
    {
        QFETCH(QStringList, progress);
        QFETCH(QStringList, recents);
        QFETCH(QByteArray, categories);
        QFETCH(QString, initialView);
        QFETCH(QString, query);
        QFETCH(QString, view);
        QFETCH(QString, typed);
        QFETCH(QStringList, visible);
        QFETCH(int, count);
        Fixture f;
        QList<std::pair<QString, qint64>> entries;
        for (const QString &id : progress)
            entries.append({id, 120});
        f.saveProgress(entries);
        await(f.preferences.saveRecents(recents));
        f.server.setAnswer(QStringLiteral("get_vod_categories"), FakeProvider::json(categories));
        // The empty column means that no view was asked for. Passing it on as an empty string
        // would make open() load all movies and bypass the rule under test.
        QVERIFY(f.open(initialView.isEmpty() ? std::nullopt : std::optional<QString>(initialView), query));
        QCOMPARE(f.screen->viewKeyText(), view);
        QCOMPARE(f.screen->query(), typed);
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->viewCount(), count);
        QCOMPARE(f.screen->loadError(), QString());
    }

    // The personal views pick their movies out of all movies; the title count ignores the search.
    void specialViewsPickTheirMoviesAndCount_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("count");
        // Saved as 5, 2, gone, but shown in the order of the movie list; the unknown id does not
        // count.
        QTest::newRow("favourites in list order") << "__movie_favourites__" << "" << QStringList{"2", "5"} << 2;
        QTest::newRow("recents in their order") << "__movie_recent__" << "" << QStringList{"5", "3", "1"} << 3;
        // Progress is stored as 4, 1, 3 and the recents as 5, 3, gone, 1. Movies 3 and 1 are in
        // both and come first in recents order, then 4 follows. Movie 5 has no progress and stays
        // out.
        QTest::newRow("continue: recents first, then the rest in map order")
            << "__movie_continue__" << "" << QStringList{"3", "1", "4"} << 3;
        // All three names contain an "a", so the search drops nothing and must not change the
        // order either.
        QTest::newRow("continue searched") << "__movie_continue__" << "a" << QStringList{"3", "1", "4"} << 3;
        QTest::newRow("favourites searched") << "__movie_favourites__" << "echo" << QStringList{"5"} << 2;
        QTest::newRow("all searched, inner text") << "" << "LIGHT" << QStringList{"3"} << 5;
        QTest::newRow("nothing matches") << "1" << "zzz" << QStringList{} << 3;
    }

    void specialViewsPickTheirMoviesAndCount()
    {
        QFETCH(QString, view);
        QFETCH(QString, query);
        QFETCH(QStringList, visible);
        QFETCH(int, count);
        Fixture f;
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{"5", "2", "gone"})));
        await(f.preferences.saveRecents({"5", "3", "gone", "1"}));
        f.saveProgress({{"4", 100}, {"1", 200}, {"3", 300}, {"gone", 50}});
        QVERIFY(f.open());
        await(f.screen->_loadMovies(view.isEmpty() ? std::nullopt : std::optional<QString>(view)));
        f.screen->setQuery(query);
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->viewCount(), count);
        // These three count the stored ids, with "gone" included, unlike viewCount(), which counts
        // movies that were found.
        QCOMPARE(f.screen->continueCount(), 4);
        QCOMPARE(f.screen->favouriteCount(), 3);
        QCOMPARE(f.screen->recentCount(), 4);
    }

    // Recents that hold every movie, in another order, keep their order when searched.
    void aSearchedRecentViewOfEveryMovieKeepsItsOrder()
    {
        Fixture f;
        // All five ids are present, so the view is as long as the full movie list and its length
        // cannot tell the two apart. Searching for "a" must drop only 5 and leave 1, 3, 2, 4 as
        // stored.
        await(f.preferences.saveRecents({"1", "3", "2", "4", "5"}));
        QVERIFY(f.open());
        await(f.screen->_loadMovies(QStringLiteral("__movie_recent__")));
        f.screen->setQuery(QStringLiteral("a"));
        QCOMPARE(f.visibleIds(), (QStringList{"1", "3", "2", "4"}));
    }

    void hiddenCategoriesAndViewChanges()
    {
        Fixture f;
        ContentOrganisationPreferences organisation(kPlaylist, f.storage.get());
        // Hides Comedy. Even the view of all movies must then leave out 4 and 5.
        await(organisation.saveHiddenCategories(QStringLiteral("movies"), QStringList{"2"}));
        QVERIFY(f.open(QString()));
        QCOMPARE(f.visibleIds(), (QStringList{"1", "2", "3"}));
        f.screen->setQuery(QStringLiteral("beta"));
        // Row 0 of the searched grid is Beta Days, so there is both a search and a selection for
        // the view change to clear.
        await(f.screen->_selectMovie(f.movie(0)));
        QVERIFY(f.screen->hasSelection());
        // A view change clears the search and the selection.
        await(f.screen->_loadMovies(QStringLiteral("1")));
        QCOMPARE(f.screen->query(), QString());
        QVERIFY(!f.screen->hasSelection());
        QCOMPARE(f.screen->detailVariant(), QVariantMap());
    }

    void loadFailuresShowTheirMessage_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("error");
        QTest::newRow("categories") << "get_vod_categories" << "Xtream server returned HTTP 500.";
        QTest::newRow("movies") << "get_vod_streams" << "Xtream server returned HTTP 500.";
    }

    void loadFailuresShowTheirMessage()
    {
        QFETCH(QString, failing);
        QFETCH(QString, error);
        Fixture f;
        f.server.setAnswer(failing, FakeProvider::json("{}", 500));
        QVERIFY(f.open());
        QCOMPARE(f.screen->loadError(), error);
        QCOMPARE(f.screen->grid()->count(), 0);
        // Retry once the provider answers.
        f.server.setAnswer(QStringLiteral("get_vod_categories"), FakeProvider::json(kCategories));
        // Both answers are restored, whichever one failed, so the same retry serves both rows.
        f.server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json(movies()));
        f.screen->retry();
        // The filled grid is part of the condition because the loading flag could still be down
        // right after retry().
        QTRY_VERIFY(!f.screen->loadingItems() && f.screen->grid()->count() > 0);
        QCOMPARE(f.screen->loadError(), QString());
    }

    // Retry reloads the view that failed and the categories that are missing;
    // the first-view rule applies only when no view was ever chosen.
    void retryReloadsTheFailedViewAndTheCategories_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<bool>("categoriesFail");
        QTest::addColumn<bool>("chooseFavourites");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("categoryCount");
        // An empty category list is a valid answer, not a failure, so it must not send retry()
        // back to the first-view rule.
        QTest::newRow("a playlist without categories: favourites again")
            << QByteArray("[]") << false << true << "__movie_favourites__" << QStringList{"2", "5"} << 0;
        QTest::newRow("categories failed, then favourites: both again")
            << QByteArray(kCategories) << true << true << "__movie_favourites__" << QStringList{"2", "5"} << 2;
        QTest::newRow("categories failed before any view: the first view")
            << QByteArray(kCategories) << true << false << "__movie_continue__" << QStringList{"4"} << 2;
    }

    void retryReloadsTheFailedViewAndTheCategories()
    {
        QFETCH(QByteArray, categories);
        QFETCH(bool, categoriesFail);
        QFETCH(bool, chooseFavourites);
        QFETCH(QString, view);
        QFETCH(QStringList, visible);
        QFETCH(int, categoryCount);
        Fixture f;
        // With this entry the first-view rule picks the continue view. If retry() applied the rule
        // after favourites had been chosen, the first two rows would show movie 4 instead of 2 and
        // 5.
        f.saveProgress({{"4", 120}});
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{"5", "2"})));
        f.server.setAnswer(QStringLiteral("get_vod_categories"), categoriesFail ? FakeProvider::json("{}", 500) : FakeProvider::json(categories));
        // Movies fail in every row, so the chosen view has failed and there is something to retry.
        f.server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json("{}", 500));
        QVERIFY(f.open());
        QVERIFY(!f.screen->loadError().isEmpty());
        if (chooseFavourites) {
            // The load fails, but the choice of view must survive it.
            await(f.screen->_loadMovies(f.screen->favouritesKey()));
            QVERIFY(!f.screen->loadError().isEmpty());
        }
        f.server.setAnswer(QStringLiteral("get_vod_categories"), FakeProvider::json(categories));
        f.server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json(movies()));
        f.screen->retry();
        QTRY_VERIFY(!f.screen->loadingCategories() && !f.screen->loadingItems());
        QCOMPARE(f.screen->loadError(), QString());
        QCOMPARE(f.screen->viewKeyText(), view);
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(int(f.screen->categories().size()), categoryCount);
    }

    // Only the newest details apply; failed details leave the movie playable.
    // The screen does not know which kind of playlist it shows: a provider-made
    // M3U playlist lists the same movies in the same views; a plain list says
    // why the section stays empty.
    void bothKindsBehindTheSameScreen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Xtream account") << "xtream";
        QTest::newRow("M3U playlist") << "m3u";
        QTest::newRow("plain M3U list") << "plain";
    }

    void bothKindsBehindTheSameScreen()
    {
        QFETCH(QString, kind);
        const bool plain = kind == QLatin1String("plain");
        Fixture f;
        if (kind != QLatin1String("xtream"))
            f.useM3u(plain);
        // The title comes from the details where there are any, so they must name the movie
        // selected below rather than the default Alpha Story.
        f.server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json(movieInfo(QStringLiteral("Gamma Light"))));
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{"5", "2"})));
        QVERIFY(f.open());
        QCOMPARE(f.screen->loadError(), QString());
        // A list without movies is no error: loadError() is empty and the explanation is in
        // sectionNote().
        if (plain) {
            await(f.screen->_loadMovies(std::nullopt));
            QCOMPARE(f.screen->viewCount(), 0);
            QCOMPARE(f.screen->sectionNote(),
                     QStringLiteral("This playlist has no movies. Only playlists made by a provider list movies beside their channels."));
            return;
        }
        QStringList names;
        for (const QVariant &category : f.screen->categoriesVariant())
            names << category.toMap().value(QStringLiteral("name")).toString();
        QCOMPARE(names, QStringList({"Drama", "Comedy"}));
        // The id is taken from the screen because an M3U playlist need not number its categories
        // as the Xtream answer does.
        const QString first = f.screen->categoriesVariant().first().toMap().value(QStringLiteral("id")).toString();
        await(f.screen->_loadMovies(first));
        QCOMPARE(f.visibleIds(), QStringList({"1", "2", "3"}));
        await(f.screen->_loadMovies(QStringLiteral("__movie_favourites__")));
        QCOMPARE(f.visibleIds(), QStringList({"2", "5"}));
        await(f.screen->_loadMovies(std::nullopt));
        f.screen->setQuery(QStringLiteral("LIGHT"));
        QCOMPARE(f.visibleIds(), QStringList({"3"}));
        QCOMPARE(f.screen->sectionNote(), QString());
        await(f.screen->_selectMovie(f.movie(0)));
        QCOMPARE(f.screen->detailVariant().value("title").toString(), QStringLiteral("Gamma Light"));
        // The M3U playlist must cause no Xtream movie request. The Xtream account makes one for
        // the four views loaded here, so later views reuse the first answer.
        QCOMPARE(f.server.countFor(QStringLiteral("get_vod_streams")), kind == QLatin1String("m3u") ? 0 : 1);
    }

    void detailsOfTheNewestSelectionOnly()
    {
        Fixture f;
        QVERIFY(f.open(QString()));
        f.server.setAnswer(QStringLiteral("get_vod_info"),
                           FakeProvider::Answer{200, "application/json", movieInfo(QStringLiteral("Old")), 400});
        // Not awaited, so this selection is still waiting for its details when the next one is
        // made.
        QCoro::Task<void> older = f.screen->_selectMovie(f.movie(0));
        // Gives the first request time to reach the server before its answer is replaced;
        // otherwise both selections could get "New".
        QTest::qWait(50);
        f.server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json(movieInfo(QStringLiteral("New"))));
        await(f.screen->_selectMovie(f.movie(1)));
        // Waits until the late answer has been handled too. Without this the checks could pass
        // before "Old" had a chance to overwrite the newer details.
        await(std::move(older));
        QCOMPARE(f.screen->selected()->id, QStringLiteral("2"));
        QCOMPARE(f.screen->details()->name, QStringLiteral("New"));
        const QVariantMap shown = f.screen->detailVariant();
        QCOMPARE(shown.value("title").toString(), QStringLiteral("New"));
        // 5700 seconds are 95 minutes, and MKV from the details takes precedence over the mp4 of
        // the movie list.
        QCOMPARE(shown.value("metadata").toString(), QStringLiteral("1 hr 35 min  ·  ★ 7.3  ·  MKV"));
        QCOMPARE(shown.value("plot").toString(), QStringLiteral("A plot."));
        // Blank lines are left out.
        QCOMPARE(shown.value("lines").toList().size(), 2);

        f.server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json("{}", 500));
        await(f.screen->_selectMovie(f.movie(2)));
        QCOMPARE(f.screen->detailsError(), QStringLiteral("Xtream server returned HTTP 500."));
        QVERIFY(!f.screen->loadingDetails());
        // Without details the runtime is gone, while rating and container fall back on the values
        // in the movie list.
        QCOMPARE(f.screen->detailVariant().value("metadata").toString(), QStringLiteral("★ 7.3  ·  MP4"));
    }

    void texts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("runtime");
        // Negative input is treated as zero.
        QTest::newRow("negative") << qint64(-5) << "0:00" << "0 min";
        QTest::newRow("minutes") << qint64(125) << "2:05" << "2 min";
        QTest::newRow("whole hours") << qint64(7200) << "2:00:00" << "2 hr";
        QTest::newRow("hours and minutes") << qint64(5700) << "1:35:00" << "1 hr 35 min";
        // 3725 is 3600 + 120 + 5. The duration pads minutes and seconds to two digits after the
        // hour; the runtime drops the seconds.
        QTest::newRow("hours, minutes, seconds") << qint64(3725) << "1:02:05" << "1 hr 2 min";
    }

    void texts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, duration);
        QFETCH(QString, runtime);
        QCOMPARE(MediaScreenState::_formatDuration(seconds), duration);
        QCOMPARE(MediaScreenState::_formatRuntime(seconds), runtime);
    }

    void gridColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("movies");
        QTest::addColumn<int>("series");
        // Fewer than two cards of width 170 or 175 fit into 300, yet two columns are expected.
        QTest::newRow("narrow") << 300.0 << 2 << 2;
        // Eight cards would fit, since 1400 / 175 is 8, but the last argument of _gridColumns
        // limits the result to 7 and 6.
        QTest::newRow("wide") << 1400.0 << 7 << 6;
        QTest::newRow("middle") << 700.0 << 4 << 4;
    }

    void gridColumns()
    {
        QFETCH(double, width);
        QFETCH(int, movies);
        QFETCH(int, series);
        QCOMPARE(MediaScreenState::_gridColumns(width, 170, 7), movies);
        QCOMPARE(MediaScreenState::_gridColumns(width, 175, 6), series);
    }

    void favouritesAndRecentsAreSaved()
    {
        Fixture f;
        QVERIFY(f.open(QStringLiteral("__movie_favourites__")));
        QCOMPARE(f.visibleIds(), QStringList{});
        await(f.screen->_loadMovies(std::optional<QString>(QStringLiteral("1"))));
        // Row 1 of category "1" is the movie with id 2. The stored list is read straight after
        // each toggle, so a change must be readable without waiting.
        f.screen->toggleFavouriteAt(1);
        QCOMPARE(f.preferences.loadFavourites().values(), QStringList{"2"});
        f.screen->toggleFavouriteAt(1);
        QVERIFY(f.preferences.loadFavourites().isEmpty());
        // Remembered as 3, 1, 3. The newest goes to the front and a repeated movie moves there
        // instead of appearing twice, which leaves 3, 1.
        f.screen->_rememberRecent(f.movie(2));
        f.screen->_rememberRecent(f.movie(0));
        f.screen->_rememberRecent(f.movie(2));
        QCOMPARE(f.preferences.loadRecents(), (QStringList{"3", "1"}));
    }

    void aStreamThatCannotBeResolvedIsAPlaybackError()
    {
        Fixture f;
        // A movie with an empty id is still listed and can be selected; the failure appears only
        // when it is to be played.
        f.server.setAnswer(QStringLiteral("get_vod_streams"),
                           FakeProvider::json(R"([{"stream_id":"","name":"Nameless","category_id":"1"}])"));
        QVERIFY(f.open(QString()));
        await(f.screen->_selectMovie(f.movie(0)));
        await(f.screen->_playSelected(false));
        QCOMPARE(f.screen->playbackError(), QStringLiteral("Could not play Nameless: This movie does not have a valid stream ID."));
        // The failed start must lower this flag again, and the movie must not enter the recents.
        QVERIFY(!f.screen->starting());
        QVERIFY(f.preferences.loadRecents().isEmpty());
    }

    // VLC gets the saved position only with resume; the embedded player stops first.
    void vlcGetsTheStartTime_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("withStart");
        QTest::newRow("resume") << true << true;
        QTest::newRow("from the start") << false << false;
    }

    void vlcGetsTheStartTime()
    {
        QFETCH(bool, resume);
        QFETCH(bool, withStart);
        Fixture f;
        QTemporaryDir folder;
        const QString fake = folder.filePath(QStringLiteral("vlc"));
        const QString log = folder.filePath(QStringLiteral("arguments"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Stands in for VLC and writes its arguments one per line. It writes to a temporary name
        // and renames the file at the end, so once the log exists it is complete.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + log.toUtf8() + ".tmp\"\nmv \"" + log.toUtf8()
                     + ".tmp\" \"" + log.toUtf8() + "\"\n");
        // Closing writes the text out, and a system may refuse to run a file that is still open
        // for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ExternalPlayerService::setCandidatesForTesting(QStringList{fake});
        await(VeloraSettings{}.copyWith({.playbackEngine = QStringLiteral("vlc")}).save(*f.storage));
        // Saved in both rows, so the row without resume shows that the position is held back, not
        // that none existed.
        f.saveProgress({{"1", 125}});
        QVERIFY(f.open(QString(), {}, true));
        await(f.screen->_selectMovie(f.movie(0)));
        await(f.screen->_playSelected(resume));
        // Reset before the checks, because a failed check leaves the function at once and the
        // script would stay set for later tests.
        ExternalPlayerService::setCandidatesForTesting(QStringList{});
        QCOMPARE(f.screen->playbackError(), QString());
        QVERIFY(f.screen->playingExternally());
        QVERIFY(!f.screen->current());
        QVERIFY(!f.screen->selectionPlaying());
        // The script is a process of its own and may finish after _playSelected() has returned.
        QTRY_VERIFY(QFile::exists(log));
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray arguments = written.readAll();
        QCOMPARE(arguments.contains("--start-time=125"), withStart);
        // The extension is mkv from the details, not the mp4 of the movie list.
        QVERIFY(arguments.contains(f.server.baseUrl().toUtf8() + "/movie/u/p/1.mkv"));
        QCOMPARE(f.preferences.loadRecents(), QStringList{"1"});
    }

    // A movie played in the real player records its position through the player's
    // events, resumes near it, and loses its entry at the end.
    void playbackRecordsResumesAndCompletes()
    {
        if (TestMedia::directory().isEmpty())
            QSKIP("ffmpeg could not make the test media");
        // Declared before the Fixture, so it is destroyed after it and keeps serving while the
        // player shuts down.
        MediaServer media(TestMedia::directory());
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json(movies(media.url(TestMedia::feature()).toString())));
        // These details carry no container or stream data, so playback relies on the stream_url in
        // the movie list.
        f.server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json("{\"info\":{}}"));
        QVERIFY(f.open(QString(), {}, true));
        await(f.screen->_selectMovie(f.movie(0)));
        await(f.screen->_playSelected(false));
        QCOMPARE(f.screen->playbackError(), QString());
        QCOMPARE(f.screen->current()->id, QStringLiteral("1"));
        QVERIFY(f.screen->selectionPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->duration() > 0, 10000);
        // Positions below 15 s are not recorded.
        QVERIFY(f.preferences.loadProgressSeconds().isEmpty());
        // The player works in microseconds while the stored progress is in whole seconds, hence
        // the factor.
        await(f.screen->_seek(qint64(32) * 1000000));
        QTRY_VERIFY_WITH_TIMEOUT(f.preferences.loadProgressSeconds().find(QStringLiteral("1")), 10000);
        const qint64 recorded = *f.preferences.loadProgressSeconds().find(QStringLiteral("1"));
        // The upper limit leaves room for the playback that goes on between the seek and the
        // reading.
        QVERIFY2(recorded >= 32 && recorded < 36, qPrintable(QString::number(recorded)));

        // Selecting another movie stops this one.
        await(f.screen->_selectMovie(f.movie(1)));
        QVERIFY(!f.screen->current());
        // The screen forgets the movie at once, but the player needs time to unload the file, so
        // only this check waits.
        QTRY_VERIFY(f.player->readMpvProperty(QStringLiteral("path")).isEmpty());
        const qint64 stopped = *f.preferences.loadProgressSeconds().find(QStringLiteral("1"));
        // Stopping may store a later position than the last one recorded, but not an earlier one.
        QVERIFY(stopped >= recorded);

        // Resume seeks near the saved position once the duration is known.
        await(f.screen->_selectMovie(f.movie(0)));
        QCOMPARE(f.screen->selectedSavedSeconds(), stopped);
        await(f.screen->_playSelected(true));
        // There is no wait here, so _playSelected() must not finish before the seek is done. Two
        // seconds of slack allow for a seek that lands a little early.
        QVERIFY2(f.player->position() >= (stopped - 2) * 1000000, qPrintable(QString::number(f.player->position())));
        // Selecting the movie that plays keeps it playing.
        await(f.screen->_selectMovie(f.movie(0)));
        QVERIFY(f.screen->current());

        // To the end: the entry goes.
        await(f.screen->_seek(qint64(39) * 1000000));
        QTRY_VERIFY_WITH_TIMEOUT(!f.preferences.loadProgressSeconds().find(QStringLiteral("1")), 10000);
        // The entry has to leave the screen's own map as well as the stored one.
        QVERIFY(!f.screen->progress().contains(QStringLiteral("1")));
    }

    // A saved position past the end starts 5 s before the end.
    void aSavedPositionBeyondTheEndIsClamped_data()
    {
        QTest::addColumn<qint64>("saved");
        QTest::newRow("past the end") << qint64(5000);
        // Junk in the stored map: as microseconds it would not fit in 64 bits.
        QTest::newRow("junk beyond any film") << qint64(9000000000000000);
    }

    void aSavedPositionBeyondTheEndIsClamped()
    {
        QFETCH(qint64, saved);
        if (TestMedia::directory().isEmpty())
            QSKIP("ffmpeg could not make the test media");
        MediaServer media(TestMedia::directory());
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json(movies(media.url(TestMedia::feature()).toString())));
        f.server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json("{\"info\":{}}"));
        // Stored before open(), so the screen loads the position like one left by an earlier
        // session.
        f.saveProgress({{"1", saved}});
        QVERIFY(f.open(QString(), {}, true));
        await(f.screen->_selectMovie(f.movie(0)));
        await(f.screen->_playSelected(true));
        // The window lies around 35 s, which fits a start 5 s before the end of a film of about 40
        // s.
        QVERIFY2(f.player->position() >= 33 * 1000000 && f.player->position() <= 37 * 1000000,
                 qPrintable(QString::number(f.player->position())));
    }
};

// Supplies main() with an application object. The moc file must be included after the class,
// because a class with Q_OBJECT declared in a .cpp file has its generated code compiled here.
QTEST_MAIN(TestMoviesScreen)
#include "tst_movies_screen.moc"
