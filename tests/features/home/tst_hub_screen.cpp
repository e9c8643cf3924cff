/*
 * Runs the hub's state object against a fake Xtream server and a fresh store, without any user
 * interface. Builders produce the server's JSON lists so that an item's number fixes its id, name
 * and category, which lets a test state its expectations as bare numbers. Fixture joins server,
 * store, provider and hub. A test usually writes preferences or settings through that same store,
 * lets the hub load, then reads its library, subtitles, rails, search or signals. Loading is
 * asynchronous, so results are awaited or polled, and signal spies are attached before the step
 * whose signals they count.
 */
#include "core/storage/memory_credential_backend.h"
#include "features/home/hub_screen_state.h"
#include "features/search/global_search_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/temp_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::TempStore;

namespace {

// The fixture's preferences objects and the hub are given this same name, so what a test saves
// through one of them is what the hub reads back.
constexpr QLatin1String kPlaylist("Living Room");

// Live category "2" and movie category "102" and series category "202" are the
// ones tests hide. Channel n has id 100 + n and is called "Channel n".
QByteArray channelsJson(int count, const QStringList &withArchive = {})
{
    // Category and archive flag follow from n: with a count of 20, channels 4, 8, 12, 16 and 20
    // fall in category 2 and the other fifteen in category 1. The archive list is matched on the
    // id as text, so "101" flags Channel 1. The icon address has a space at both ends because
    // railsFollowTheHomeSettings expects to get it back trimmed.
    QJsonArray channels;
    for (int n = 1; n <= count; ++n) {
        const QString id = QString::number(100 + n);
        channels.append(QJsonObject{{"stream_id", 100 + n},
                                    {"name", QStringLiteral("Channel %1").arg(n)},
                                    {"category_id", n % 4 == 0 ? "2" : "1"},
                                    {"stream_icon", QStringLiteral(" http://127.0.0.1:1/logo/%1.png ").arg(n)},
                                    {"tv_archive", withArchive.contains(id) ? 1 : 0}});
    }
    return QJsonDocument(channels).toJson(QJsonDocument::Compact);
}

// Movie n has id 200 + n; every fifth is in category 102.
QByteArray moviesJson(int count)
{
    // With a count of 12, movies 5 and 10 land in category 102, so hiding that category leaves
    // ten.
    QJsonArray movies;
    for (int n = 1; n <= count; ++n)
        movies.append(QJsonObject{{"stream_id", 200 + n},
                                  {"name", QStringLiteral("Movie %1").arg(n)},
                                  {"category_id", n % 5 == 0 ? "102" : "101"},
                                  {"stream_icon", QStringLiteral("http://127.0.0.1:1/poster/%1.png").arg(n)}});
    return QJsonDocument(movies).toJson(QJsonDocument::Compact);
}

// Series n has id 300 + n; every third is in category 202.
QByteArray seriesJson(int count)
{
    // With a count of 6, series 3 and 6 land in category 202, so hiding it leaves four. The cover
    // is empty text here, unlike the logos and posters of the other two lists.
    QJsonArray series;
    for (int n = 1; n <= count; ++n)
        series.append(QJsonObject{{"series_id", 300 + n},
                                  {"name", QStringLiteral("Series %1").arg(n)},
                                  {"category_id", n % 3 == 0 ? "202" : "201"},
                                  {"cover", ""}});
    return QJsonDocument(series).toJson(QJsonDocument::Compact);
}

// Reduces the variant maps exposed by the hub and the search to their names. Order and duplicates
// are kept, so comparing the result with a list checks a whole rail at once, including its length.
QStringList namesOf(const QVariantList &items)
{
    QStringList names;
    for (const QVariant &item : items)
        names.append(item.toMap().value(QStringLiteral("name")).toString());
    return names;
}

// Works on any range whose items have an id member, so the channels, movies and series of the
// library can share it.
template<typename T>
QStringList idsOf(const T &items)
{
    QStringList ids;
    for (const auto &item : items)
        ids.append(item.id);
    return ids;
}

// "Channel 1", "Channel 2", … for the numbers given.
QStringList named(const QString &kind, const QList<int> &numbers)
{
    QStringList names;
    for (const int n : numbers)
        names.append(QStringLiteral("%1 %2").arg(kind).arg(n));
    return names;
}

// The base must be that of the matching builder: 100 for channels, 200 for movies, 300 for series.
// For example ids(200, {12, 5}) gives "212" and "205". The order given is kept, which matters
// where the list is saved as favourites or recents.
QStringList ids(int base, const QList<int> &numbers)
{
    QStringList list;
    for (const int n : numbers)
        list.append(QString::number(base + n));
    return list;
}

// A hub on a fake provider (20 channels, 12 movies, 6 series) and a fresh store.
struct Fixture
{
    // Members are built in this order and destroyed in reverse. The provider needs the server's
    // address, and the hub and the preferences are given a pointer to the storage, so server,
    // store and storage come first. The hub follows the provider so that it is gone before the
    // provider it was pointed at.
    FakeProvider server;
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl()};
    HubScreenState hub;
    // These write to the storage and playlist name the hub uses, so a test can play the part of
    // another screen that changes preferences while the hub exists.
    LiveTvPreferences live{kPlaylist, storage.get()};
    MoviePreferences movies{kPlaylist, storage.get()};
    SeriesPreferences series{kPlaylist, storage.get()};
    ContentOrganisationPreferences organisation{kPlaylist, storage.get()};

    explicit Fixture(const QStringList &withArchive = {})
    {
        // The lists are in place before the hub gets its provider. The constructor itself starts
        // no load, which leaves a test time to save preferences or replace an answer before it
        // calls start() or load().
        server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::json(channelsJson(20, withArchive)));
        server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::json(moviesJson(12)));
        server.setAnswer(QStringLiteral("get_series"), FakeProvider::json(seriesJson(6)));
        hub.setStorage(storage.get());
        hub.setProvider(&provider);
        hub.setPlaylistName(kPlaylist);
        hub.setVault(CredentialVault(std::make_shared<MemoryCredentialBackend>()));
    }

    // Hides one category in each list and also channel 103, which sits in a visible category, so
    // both ways of hiding channels are covered. What remains is 14 of 20 channels, 10 of 12 movies
    // and 4 of 6 series. Most tests call it before the first load;
    // organisationChangedAboveASectionReachesTheLibrary calls it afterwards and relies on
    // reloadLocalState() to pick it up.
    void hideDefaults()
    {
        await(organisation.saveHiddenCategories(QStringLiteral("live"), {"2"}));
        await(organisation.saveHiddenCategories(QStringLiteral("movies"), {"102"}));
        await(organisation.saveHiddenCategories(QStringLiteral("series"), {"202"}));
        await(organisation.saveHiddenLiveChannels({"103"}));
    }

    // Calls the two loading steps directly instead of start() and awaits the second, so the hub
    // has settled on return. A failed load returns as well and leaves its message in error().
    // Tests about network setup or the startup section go through start() instead.
    void load()
    {
        hub._wireLocalState();
        await(hub._loadLibrary());
    }

    // Starts from what is stored and applies only the named changes, so settings a test does not
    // mention keep their stored values.
    void saveSettings(VeloraSettings::Changes changes) { await(VeloraSettings::load(*storage).copyWith(changes).save(*storage)); }
};

} // namespace

class TestHubScreen : public QObject
{
    Q_OBJECT

private slots:
    // Checks one complete start() from several sides: order, lookup tables, counts, subtitles and
    // number of requests. Channels 110 and 102 lead because the saved order names them. The entry
    // "gone" matches no channel and leaves no gap, and channels the order does not name follow as
    // the provider listed them.
    void loadsTheVisibleLibraryOrganised()
    {
        Fixture f({"101", "102", "104", "105"});
        f.hideDefaults();
        await(f.organisation.saveLiveChannelOrder(QStringLiteral("__all__"), {"110", "gone", "102"}));
        // The hub counts as loading even before start() is called, so its empty library is not
        // mistaken for a finished load.
        QVERIFY(f.hub.loading());
        // Attached before start() so that the whole load is observed. One signal is expected for
        // the three lists together, not one for each.
        QSignalSpy library(&f.hub, &HubScreenState::libraryChanged);
        f.hub.start();
        QTRY_VERIFY(!f.hub.loading());
        QCOMPARE(f.hub.error(), QString());
        QVERIFY(f.hub.libraryLoaded());
        QCOMPARE(library.size(), 1);
        // Hidden category 2 (every fourth channel) and channel 103 left out; 110 and 102 first.
        QCOMPARE(idsOf(f.hub.library().channels()),
                 ids(100, {10, 2, 1, 5, 6, 7, 9, 11, 13, 14, 15, 17, 18, 19}));
        QCOMPARE(idsOf(f.hub.library().movies()), ids(200, {1, 2, 3, 4, 6, 7, 8, 9, 11, 12}));
        QCOMPARE(idsOf(f.hub.library().series()), ids(300, {1, 2, 4, 5}));
        // Lookup tables hold the shown items only.
        QCOMPARE(f.hub.library().channelsById.value(QStringLiteral("102"), -1), 1);
        // The provider does send 104, but it is in the hidden category, so the lookup falls back
        // to the -1 passed as default.
        QCOMPARE(f.hub.library().channelsById.value(QStringLiteral("104"), -1), -1);
        QCOMPARE(f.hub.library().moviesById.value(QStringLiteral("205"), -1), -1);
        // The table holds positions in the shown list. Series 301, 302, 304 and 305 remain, so 304
        // is at index 2 and not at 3.
        QCOMPARE(f.hub.library().seriesById.value(QStringLiteral("304"), -1), 2);
        // 101, 102 and 105 have catch-up; 104 does too but is in a hidden category.
        QCOMPARE(f.hub.catchupCount(), 3);
        QCOMPARE(f.hub.liveSubtitle(), QStringLiteral("14 channels"));
        QCOMPARE(f.hub.moviesSubtitle(), QStringLiteral("10 titles"));
        QCOMPARE(f.hub.seriesSubtitle(), QStringLiteral("4 shows"));
        QCOMPARE(f.hub.replaySubtitle(), QStringLiteral("3 catch-up channels"));
        // The three lists were asked for once each, and the categories prewarmed.
        QCOMPARE(f.server.countFor(QStringLiteral("get_live_streams")), 1);
        QCOMPARE(f.server.countFor(QStringLiteral("get_vod_streams")), 1);
        QCOMPARE(f.server.countFor(QStringLiteral("get_series")), 1);
        // Polled, unlike the three counts above, because the category request may still be under
        // way when loading() turns false.
        QTRY_COMPARE(f.server.countFor(QStringLiteral("get_live_categories")), 1);
    }

    // A count of zero gives the fixed text, whether no channel has an archive or those that do are
    // hidden. In the last row 101 is shown and 104 is not, so the count is 1, and the text has the
    // same plural wording as for three.
    void replayTileWithoutCatchUp_data()
    {
        QTest::addColumn<QStringList>("withArchive");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("none") << QStringList{} << QStringLiteral("Provider catch-up");
        QTest::newRow("only in a hidden category") << QStringList{"104", "108"} << QStringLiteral("Provider catch-up");
        QTest::newRow("only hidden channels") << QStringList{"103"} << QStringLiteral("Provider catch-up");
        QTest::newRow("one") << QStringList{"101", "104"} << QStringLiteral("1 catch-up channels");
    }

    void replayTileWithoutCatchUp()
    {
        QFETCH(QStringList, withArchive);
        QFETCH(QString, subtitle);
        Fixture f(withArchive);
        f.hideDefaults();
        f.load();
        QCOMPARE(f.hub.replaySubtitle(), subtitle);
    }

    // Each row breaks another list with another status. The list served afterwards is shorter than
    // the first one (3 for 20, 2 for 12, 1 for 6), so the final count tells a newly loaded list
    // from one that was merely kept.
    void aFailedListKeepsTheOldLists_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("fixed");
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("channels") << QStringLiteral("get_live_streams") << 500
                                  << QStringLiteral("Could not load this playlist: Xtream server returned HTTP 500.")
                                  << channelsJson(3) << QByteArray("channelCount");
        QTest::newRow("movies") << QStringLiteral("get_vod_streams") << 503
                                << QStringLiteral("Could not load this playlist: Xtream server returned HTTP 503.")
                                << moviesJson(2) << QByteArray("movieCount");
        QTest::newRow("series") << QStringLiteral("get_series") << 404
                                << QStringLiteral("Could not load this playlist: Xtream server returned HTTP 404.")
                                << seriesJson(1) << QByteArray("seriesCount");
    }

    // A refresh in which one list fails must change nothing that is shown: counts and loaded flag
    // stay, and libraryChanged is not sent. Taking over the two lists that did arrive would mix
    // old and new content.
    void aFailedListKeepsTheOldLists()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QByteArray, fixed);
        QFETCH(QByteArray, count);
        Fixture f;
        f.load();
        QCOMPARE(f.hub.channelCount(), 20);
        f.server.setAnswer(action, FakeProvider::Answer{status, "text/plain", "down", 0});
        QSignalSpy library(&f.hub, &HubScreenState::libraryChanged);
        f.hub.refresh();
        // The flag is already up when refresh() returns, before the event loop has run. Without
        // that the polling below could pass at once on the state from before the call.
        QVERIFY(f.hub.loading());
        QTRY_VERIFY(!f.hub.loading());
        QCOMPARE(f.hub.error(), message);
        QCOMPARE(library.size(), 0);
        QCOMPARE(f.hub.channelCount(), 20);
        QCOMPARE(f.hub.movieCount(), 12);
        QCOMPARE(f.hub.seriesCount(), 6);
        QVERIFY(f.hub.libraryLoaded());

        // "Retry" loads again (the failed list only; the others are cached); success clears the error.
        f.server.setAnswer(action, FakeProvider::json(fixed));
        f.hub.retry();
        QVERIFY(f.hub.loading());
        // The old message is cleared when the retry begins, not when it succeeds, so it is not
        // shown next to the loading state.
        QCOMPARE(f.hub.error(), QString());
        QTRY_VERIFY(!f.hub.loading());
        QCOMPARE(f.hub.error(), QString());
        // The spy has been watching since before the failed refresh, so a total of 1 means that
        // the failure sent nothing and the retry sent one signal.
        QCOMPARE(library.size(), 1);
        // Read by property name because the row decides which count to look at. The expected value
        // is the length of the list just served.
        QCOMPARE(f.hub.property(count.constData()).toInt(), QJsonDocument::fromJson(fixed).array().size());
    }

    // There is no earlier library to keep here, and the lists that did arrive are not shown on
    // their own: channelCount() is 0 although the channel list was available.
    void aFirstLoadThatFailsLeavesNothingLoaded()
    {
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_vod_streams"), FakeProvider::Answer{500, "text/plain", "down", 0});
        f.load();
        QVERIFY(!f.hub.loading());
        QVERIFY(!f.hub.libraryLoaded());
        QCOMPARE(f.hub.channelCount(), 0);
        QCOMPARE(f.hub.error(), QStringLiteral("Could not load this playlist: Xtream server returned HTTP 500."));
    }

    // Network setup comes before the library, and its failure ends the start: no list is asked for
    // and the saved startup section is not opened. A failed library load is different, as
    // startupSectionOnce shows, since the section still opens then.
    void networkSetupFailureStopsBeforeTheLibrary()
    {
        Fixture f;
        // Proxy mode without a saved proxy cannot be set up.
        f.saveSettings({.networkPrivacyMode = QStringLiteral("proxy"), .startupSection = QStringLiteral("live")});
        QSignalSpy startup(&f.hub, &HubScreenState::startupSectionRequested);
        f.hub.start();
        QTRY_VERIFY(!f.hub.loading());
        QVERIFY2(f.hub.error().startsWith(QStringLiteral("Network setup failed: ")), qPrintable(f.hub.error()));
        // Some reason has to follow the prefix; its wording is left open.
        QVERIFY(f.hub.error().size() > QStringLiteral("Network setup failed: ").size());
        QCOMPARE(f.server.countFor(QStringLiteral("get_live_streams")), 0);
        QVERIFY(!f.hub.libraryLoaded());
        QCOMPARE(startup.size(), 0);
    }

    void refreshAsksTheProviderAgain()
    {
        Fixture f;
        f.load();
        // A second load without a refresh is served from the provider's cache.
        await(f.hub._loadLibrary());
        QCOMPARE(f.server.countFor(QStringLiteral("get_live_streams")), 1);
        await(f.hub._refreshLibrary());
        QCOMPARE(f.server.countFor(QStringLiteral("get_live_streams")), 2);
        QCOMPARE(f.server.countFor(QStringLiteral("get_vod_streams")), 2);
        QCOMPARE(f.server.countFor(QStringLiteral("get_series")), 2);
    }

    // With "home" the user is already in the right place, so no section is requested. The failing
    // row shows that a library error does not hold the section back.
    void startupSectionOnce_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("requested");
        QTest::newRow("movies after a load") << QStringLiteral("movies") << false << QStringList{"movies"};
        QTest::newRow("live after a failed load") << QStringLiteral("live") << true << QStringList{"live"};
        QTest::newRow("home opens nothing") << QStringLiteral("home") << false << QStringList{};
    }

    // Two refreshes follow the start. In the failing row both fail; in the other rows the first
    // succeeds and the second fails. The spy is read once at the end, so a second request from
    // either refresh would appear in the list.
    void startupSectionOnce()
    {
        QFETCH(QString, section);
        QFETCH(bool, fails);
        QFETCH(QStringList, requested);
        Fixture f;
        f.saveSettings({.startupSection = section});
        if (fails)
            f.server.setAnswer(QStringLiteral("get_series"), FakeProvider::Answer{500, "text/plain", "down", 0});
        QSignalSpy startup(&f.hub, &HubScreenState::startupSectionRequested);
        f.hub.start();
        QTRY_VERIFY(!f.hub.loading());
        QCOMPARE(f.hub.error().isEmpty(), !fails);
        // This holds for "home" too, where nothing was opened: what counts is that the decision
        // has been taken.
        QVERIFY(f.hub.startupHandled());
        // Later loads, failed or not, never open it again.
        await(f.hub._refreshLibrary());
        f.server.setAnswer(QStringLiteral("get_series"), FakeProvider::Answer{500, "text/plain", "down", 0});
        await(f.hub._refreshLibrary());
        QStringList seen;
        for (const QList<QVariant> &call : startup)
            seen.append(call.at(0).toString());
        QCOMPARE(seen, requested);
    }

    // Six saved lists go in and one rail, named by its property, is compared. In the first row
    // 104, "gone", 103 and 108 are skipped, so the tenth shown channel is 114 and the limit cuts
    // off 115. Had the limit been applied before skipping, the rail would have ended at 109 with
    // six channels.
    void rails_data()
    {
        QTest::addColumn<QStringList>("liveFavourites");
        QTest::addColumn<QStringList>("movieFavourites");
        QTest::addColumn<QStringList>("seriesFavourites");
        QTest::addColumn<QStringList>("liveRecents");
        QTest::addColumn<QStringList>("movieRecents");
        QTest::addColumn<QStringList>("seriesRecents");
        QTest::addColumn<QString>("rail");
        QTest::addColumn<QStringList>("expected");

        const QStringList none;
        // 103 is hidden, 104, 108, 112 and 116 are in the hidden category, "gone" has no channel.
        QTest::newRow("favourite channels: hidden ones absent, the limit counts shown ones")
            << (QStringList{"104", "gone"} + ids(100, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}))
            << none << none << none << none << none << QStringLiteral("favouriteChannels")
            << named(QStringLiteral("Channel"), {1, 2, 5, 6, 7, 9, 10, 11, 13, 14});
        QTest::newRow("favourite channels in the order marked")
            << ids(100, {14, 2, 9}) << none << none << none << none << none << QStringLiteral("favouriteChannels")
            << named(QStringLiteral("Channel"), {14, 2, 9});
        QTest::newRow("my library: ten movies, then the series")
            << none << ids(200, {12, 5, 1, 2, 3, 4, 6, 7, 8, 9, 11, 10}) << ids(300, {4, 3, 1}) << none << none << none
            << QStringLiteral("libraryItems")
            << (named(QStringLiteral("Movie"), {12, 1, 2, 3, 4, 6, 7, 8, 9, 11}) + named(QStringLiteral("Series"), {4, 1}));
        QTest::newRow("recent channels, most recent first")
            << none << none << none << ids(100, {3, 7, 1, 8}) << none << none << QStringLiteral("recentChannels")
            << named(QStringLiteral("Channel"), {7, 1});
        QTest::newRow("recent posters: movies then series")
            << none << none << none << none << ids(200, {5, 2}) << ids(300, {2}) << QStringLiteral("recentPosters")
            << QStringList{QStringLiteral("Movie 2"), QStringLiteral("Series 2")};
        QTest::newRow("only recent movies: the poster rail alone")
            << none << none << none << none << ids(200, {1}) << none << QStringLiteral("recentChannels") << QStringList{};
    }

    // Everything is saved before load(), so the first reading of the local state already has it.
    // Besides the rail of the row, the three visibility flags are compared with their lists.
    // showRecents() covers two lists and is true as soon as either has items.
    void rails()
    {
        QFETCH(QStringList, liveFavourites);
        QFETCH(QStringList, movieFavourites);
        QFETCH(QStringList, seriesFavourites);
        QFETCH(QStringList, liveRecents);
        QFETCH(QStringList, movieRecents);
        QFETCH(QStringList, seriesRecents);
        QFETCH(QString, rail);
        QFETCH(QStringList, expected);
        Fixture f;
        f.hideDefaults();
        await(f.live.saveFavourites(OrderedIdSet(liveFavourites)));
        await(f.movies.saveFavourites(OrderedIdSet(movieFavourites)));
        await(f.series.saveFavourites(OrderedIdSet(seriesFavourites)));
        await(f.live.saveRecents(liveRecents));
        await(f.movies.saveRecents(movieRecents));
        await(f.series.saveRecents(seriesRecents));
        f.load();
        QCOMPARE(namesOf(f.hub.property(rail.toLatin1()).toList()), expected);
        QCOMPARE(f.hub.showFavouriteChannels(), !f.hub.favouriteChannels().isEmpty());
        QCOMPARE(f.hub.showLibrary(), !f.hub.libraryItems().isEmpty());
        QCOMPARE(f.hub.showRecents(), !(f.hub.recentChannels().isEmpty() && f.hub.recentPosters().isEmpty()));
        // The rail compared above is empty in this row, which would also hold if nothing had been
        // loaded. The posters prove that the section is there because of the movie alone.
        if (QByteArray(QTest::currentDataTag()).startsWith("only recent movies")) {
            QVERIFY(f.hub.showRecents());
            QCOMPARE(namesOf(f.hub.recentPosters()), QStringList{QStringLiteral("Movie 1")});
        }
    }

    // Eight movies are expected, then the series. Movie 5 is skipped as hidden, ten shown ones
    // remain, and the limit of eight drops 11 and 12, the last two inserted. Among the series
    // entries e1 and e3 both belong to 302 and give one tile, e2 gives 301, and e4 belongs to the
    // hidden 303.
    void continueWatching()
    {
        Fixture f;
        f.hideDefaults();
        MovieProgress movieProgress;
        // 205 is in a hidden category; ten shown ones beyond it, of which eight show.
        for (const int n : {5, 9, 1, 2, 3, 4, 6, 7, 8, 11, 12})
            movieProgress.insert(QString::number(200 + n), 60 * n);
        await(f.movies.saveProgressSeconds(movieProgress));
        SeriesProgress seriesProgress;
        seriesProgress.insert(QStringLiteral("e1"), {QStringLiteral("302"), 5});
        seriesProgress.insert(QStringLiteral("e2"), {QStringLiteral("301"), 90});
        seriesProgress.insert(QStringLiteral("e3"), {QStringLiteral("302"), 400});
        seriesProgress.insert(QStringLiteral("e4"), {QStringLiteral("303"), 10});
        await(f.series.saveProgress(seriesProgress));
        f.load();
        QVERIFY(f.hub.showContinue());
        const QVariantList items = f.hub.continueItems();
        QCOMPARE(namesOf(items), named(QStringLiteral("Movie"), {9, 1, 2, 3, 4, 6, 7, 8})
                                     + named(QStringLiteral("Series"), {2, 1}));
        // Series by the first entry of each in stored order; stored positions are at least 1 s.
        QCOMPARE(items.at(8).toMap().value(QStringLiteral("started")).toBool(), true);
        QCOMPARE(items.at(9).toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("Series"));
        QCOMPARE(items.at(0).toMap().value(QStringLiteral("started")).toBool(), true);
        QCOMPARE(items.at(0).toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("Movie"));
        QCOMPARE(items.at(0).toMap().value(QStringLiteral("image")).toString(), QStringLiteral("http://127.0.0.1:1/poster/9.png"));
    }

    // Favourites, recents and progress are all stored before the settings switch the rails off, so
    // the hidden rails are the doing of the settings and not of missing data.
    void railsFollowTheHomeSettings()
    {
        Fixture f;
        await(f.live.saveFavourites(OrderedIdSet(ids(100, {1}))));
        await(f.movies.saveFavourites(OrderedIdSet(ids(200, {1}))));
        await(f.live.saveRecents(ids(100, {2})));
        MovieProgress progress;
        progress.insert(QStringLiteral("201"), 30);
        await(f.movies.saveProgressSeconds(progress));
        f.saveSettings({.homeShowContinueWatching = false, .homeShowFavourites = false, .homeShowRecents = false});
        f.load();
        QVERIFY(!f.hub.showContinue());
        QVERIFY(!f.hub.showFavouriteChannels());
        QVERIFY(!f.hub.showLibrary());
        QVERIFY(!f.hub.showRecents());
        QVERIFY(!f.hub.compactHomeRows());
        QVERIFY(!f.hub.reduceMotion());

        // Back from a section with the settings on again: the rails follow, and so
        // do the density of the rails and the window's motion.
        f.saveSettings({.homeShowContinueWatching = true, .homeShowFavourites = true, .homeShowRecents = true,
                        .compactHomeRows = true, .reduceMotion = true});
        await(f.live.saveRecents(ids(100, {5, 2})));
        // Attached after the first load, so the spies count what a single reloadLocalState()
        // sends: one railsChanged although several settings and the recents have changed.
        QSignalSpy rails(&f.hub, &HubScreenState::railsChanged);
        QSignalSpy display(&f.hub, &HubScreenState::settingsChanged);
        f.hub.reloadLocalState();
        QCOMPARE(rails.size(), 1);
        QVERIFY(display.size() >= 1);
        QVERIFY(f.hub.compactHomeRows());
        QVERIFY(f.hub.reduceMotion());
        QCOMPARE(namesOf(f.hub.favouriteChannels()), named(QStringLiteral("Channel"), {1}));
        QCOMPARE(namesOf(f.hub.libraryItems()), named(QStringLiteral("Movie"), {1}));
        QCOMPARE(namesOf(f.hub.recentChannels()), named(QStringLiteral("Channel"), {5, 2}));
        QCOMPARE(namesOf(f.hub.continueItems()), named(QStringLiteral("Movie"), {1}));
        // Logo addresses are trimmed.
        QCOMPARE(f.hub.favouriteChannels().at(0).toMap().value(QStringLiteral("image")).toString(),
                 QStringLiteral("http://127.0.0.1:1/logo/1.png"));
    }

    // Case does not matter and the text may start inside a name: "ries 4" finds Series 4. The
    // numbers are chosen so that no second name in the library contains the text.
    void searchOpensTheSectionWithTheName_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::newRow("channel") << QStringLiteral("channel 17") << QStringLiteral("live") << QStringLiteral("live")
                                 << QStringLiteral("Channel 17");
        QTest::newRow("movie") << QStringLiteral("MOVIE 11") << QStringLiteral("movies") << QStringLiteral("movies")
                               << QStringLiteral("Movie 11");
        QTest::newRow("series") << QStringLiteral("ries 4") << QStringLiteral("series") << QStringLiteral("series")
                                << QStringLiteral("Series 4");
    }

    // The text typed and the text handed over differ: the section is requested with the full name
    // of the chosen item, so "ries 4" leads to "Series 4".
    void searchOpensTheSectionWithTheName()
    {
        QFETCH(QString, query);
        QFETCH(QString, kind);
        QFETCH(QString, section);
        QFETCH(QString, name);
        Fixture f;
        f.hideDefaults();
        f.load();
        QSignalSpy searches(&f.hub, &HubScreenState::searchRequested);
        GlobalSearchState *search = f.hub._openSearch();
        QCOMPARE(searches.size(), 1);
        search->setQuery(query);
        QCOMPARE(search->resultCount(), 1);
        QSignalSpy closing(search, &GlobalSearchState::closeRequested);
        QSignalSpy opened(&f.hub, &HubScreenState::sectionRequested);
        // The index counts within the results of one kind. There is a single result altogether, so
        // 0 is right for whichever kind the row names.
        if (kind == QLatin1String("live"))
            search->openChannel(0);
        else if (kind == QLatin1String("movies"))
            search->openMovie(0);
        else
            search->openSeries(0);
        // The page closes first; the section opens a turn of the event loop later.
        QCOMPARE(closing.size(), 1);
        QCOMPARE(opened.size(), 0);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), section);
        QCOMPARE(opened.at(0).at(1).toString(), name);
    }

    // "Channel 4" can match one channel at most, since "Channel 14" does not contain it. Zero
    // results therefore means that the hidden channel was left out, and "Movie 5" works in the
    // same way.
    void searchSeesOnlyTheVisibleLibrary()
    {
        Fixture f;
        f.hideDefaults();
        f.load();
        GlobalSearchState *search = f.hub._openSearch();
        search->setQuery(QStringLiteral("Channel 4"));  // in the hidden category
        QCOMPARE(search->resultCount(), 0);
        search->setQuery(QStringLiteral("Movie 5"));    // in the hidden category
        QCOMPARE(search->resultCount(), 0);
        search->setQuery(QStringLiteral("Channel 1"));  // 1, 10 … 19 minus hidden 12 and 16
        QCOMPARE(namesOf(search->channelResults()),
                 named(QStringLiteral("Channel"), {1, 10, 11, 13, 14, 15, 17, 18, 19}));
    }

    // Hidden from a settings page opened above a section: when the section closes,
    // the tiles, the lookup tables and the search leave them out.
    void organisationChangedAboveASectionReachesTheLibrary()
    {
        Fixture f;
        f.load();
        QCOMPARE(f.hub.channelCount(), 20);
        QSignalSpy library(&f.hub, &HubScreenState::libraryChanged);
        // A section closing with nothing changed keeps the library as built.
        f.hub.reloadLocalState();
        QVERIFY(!f.hub.loading());
        QCOMPARE(library.size(), 0);

        // Saved straight to the store without telling the hub. It is reloadLocalState() that has
        // to notice the difference, whereas the call above found none and sent nothing.
        f.hideDefaults();
        f.hub.reloadLocalState();
        // The rebuild may finish after reloadLocalState() has returned, so its signal is waited
        // for.
        QTRY_COMPARE(library.size(), 1);
        QVERIFY(!f.hub.loading());
        QCOMPARE(f.hub.liveSubtitle(), QStringLiteral("14 channels"));
        QCOMPARE(f.hub.moviesSubtitle(), QStringLiteral("10 titles"));
        QCOMPARE(f.hub.seriesSubtitle(), QStringLiteral("4 shows"));
        QCOMPARE(f.hub.library().channelsById.value(QStringLiteral("104"), -1), -1);
        GlobalSearchState *search = f.hub._openSearch();
        search->setQuery(QStringLiteral("Channel 4"));
        QCOMPARE(search->resultCount(), 0);
    }

    // The pairs 1160/1159 and 650/649 fix both limits to the pixel: four columns from 1160 up, two
    // from 650 up, one below that. The step from four goes straight to two.
    void tileColumns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1440") << 1440.0 << 4;
        QTest::newRow("1160") << 1160.0 << 4;
        QTest::newRow("1159") << 1159.0 << 2;
        QTest::newRow("1000") << 1000.0 << 2;
        QTest::newRow("650") << 650.0 << 2;
        QTest::newRow("649") << 649.0 << 1;
    }

    void tileColumns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(HubScreenState::tileColumns(width), columns);
    }
};

// Runs on a QCoreApplication, so the tests need no display. The generated moc file is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestHubScreen)
#include "tst_hub_screen.moc"
