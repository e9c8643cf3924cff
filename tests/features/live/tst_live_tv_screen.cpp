/*
 * Drives the live TV screen's state object with a fake Xtream server or an M3U playlist, a fresh
 * store and a fixed clock. Fixture::open() builds the screen, hands it its inputs, starts it and
 * waits for the first view; tests then choose views, search, zap, play or load the guide and
 * compare ids, texts and signals. Other pages are simulated: the screen signals that it wants one
 * opened, the test changes the store, then reports the page as closed. Several tests overlap two
 * requests to check that the later one wins, so their short waits and order of calls matter.
 */
#include "core/player/external_player_service.h"
#include "features/guide/guide_row_cache.h"
#include "features/live/live_tv_screen_state.h"
#include "features/playlists/open_playlists.h"
#include "features/settings/epg_clock.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/fake_vlc.h"
#include "support/temp_store.h"

#include <QFile>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::TempStore;

namespace {

// The root screen's open playlists as the live TV screen sees them: one active
// playlist, whose removal is recorded (or fails when asked to).
class OnePlaylist : public OpenPlaylists
{
public:
    // The test fills this in before handing the object to a screen. _activeSession() returns a
    // pointer to it, so this object has to outlive the screen that uses it.
    PlaylistSession session;
    // Goes up only when a removal succeeds; a failing one throws before reaching the counter.
    int removals = 0;
    bool failRemoval = false;

    // Built from the session on each call, so the list, the active id and the session cannot
    // disagree.
    QList<XtreamProfile> openProfiles() const override { return {session.profile}; }
    QString activeProfileId() const override { return session.profile.id; }
    // Switching, adding and remote updates do nothing: the tests in this file need only the active
    // session and its removal.
    void _switchPlaylist(const QString &) override {}
    QCoro::Task<bool> _addPlaylist() override { co_return false; }
    QCoro::Task<void> _removePlaylistById(QString) override { co_return; }
    const PlaylistSession *_activeSession() const override { return &session; }
    RemoteProviderCatalogClient catalogClient() const override { return RemoteProviderCatalogClient(std::nullopt, {}); }
    QCoro::Task<void> _onRemoteProviderUpdated(XtreamProfile, std::shared_ptr<XtreamProvider>, XtreamAccount) override { co_return; }
    QCoro::Task<void> _removeActivePlaylist() override
    {
        // Thrown inside a coroutine, so the exception reaches whoever awaits the task. Its text is
        // what the "removal fails" row expects at the end of the notice.
        if (failRemoval)
            throw std::runtime_error("the secure store is locked");
        ++removals;
        co_return;
    }
};

constexpr QLatin1String kPlaylist("Living Room");

// Category 3 has no channel in the list below. It shows that an empty category is still listed,
// and gives the ordering tests a third entry to move.
constexpr char kCategories[] = R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Sports"},)"
                               R"({"category_id":"3","category_name":"Empty"}])";
// The first digit of an id is its category. "ABC News" and "Abc Sport" share a search text in
// different case and different categories, so a search for "abc" tells a view of all channels from
// a view of one category.
constexpr char kChannels[] = R"([{"stream_id":11,"name":"ABC News","category_id":"1"},{"stream_id":12,"name":"BBC One","category_id":"1"},)"
                             R"({"stream_id":13,"name":"CNN","category_id":"1"},{"stream_id":21,"name":"Sky Sports","category_id":"2"},)"
                             R"({"stream_id":22,"name":"Abc Sport","category_id":"2"}])";

// Sets id and name only; category, archive and the rest keep their defaults. That is enough where
// the screen recognises a channel by its id, and tests that look at error texts pass the name as
// well.
Channel channelWith(const QString &id, const QString &name = QStringLiteral("Channel"))
{
    Channel channel;
    channel.id = id;
    channel.name = name;
    return channel;
}

// ABC News with an archive of three days.
Channel archivedChannel()
{
    Channel channel = channelWith(QStringLiteral("11"), QStringLiteral("ABC News"));
    channel.tvArchive = true;
    channel.tvArchiveDuration = 3;
    return channel;
}

// "Earlier": an hour that ended an hour before now.
EpgProgramme earlierProgramme(const QDateTime &now)
{
    // With the fixture's clock at 12:00 this runs from 10:00 to 11:00, well inside the three
    // archive days of archivedChannel(). Its length of 60 minutes shows up again in the address
    // that aRefusedArchiveIsRetriedByReconnect looks for.
    EpgProgramme programme;
    programme.title = QStringLiteral("Earlier");
    programme.start = now.addSecs(-2 * 3600);
    programme.end = now.addSecs(-3600);
    return programme;
}

// Each playback error the screen shows, once, in the order shown.
struct ErrorLog
{
    explicit ErrorLog(LiveTvScreenState *screen)
    {
        // playbackChanged may be sent for other reasons than a new error, so an empty text is
        // skipped and a repeat of the last one is not logged twice. The same error coming back
        // after a different one would be logged again.
        QObject::connect(screen, &LiveTvScreenState::playbackChanged, &context, [this, screen] {
            const QString error = screen->playbackError();
            if (!error.isEmpty() && (errors.isEmpty() || errors.last() != error))
                errors.append(error);
        });
    }
    // Declared before the context object and so destroyed after it: the connection is gone by the
    // time the list it writes to goes away.
    QStringList errors;
    QObject context; // ends the connection with the log
};

// A guide entry of the short guide, times as Unix seconds.
QByteArray programme(const QString &title, std::optional<QDateTime> start, std::optional<QDateTime> end, bool nowPlaying = false)
{
    // Titles are sent in Base64, as Xtream servers do in their guide. The id is the plain title
    // put between quotes without escaping, so a title must not contain quotes or backslashes.
    QByteArray entry = "{\"id\":\"" + title.toUtf8() + "\",\"title\":\"" + title.toUtf8().toBase64() + "\"";
    // A missing start or end leaves the field out altogether instead of sending an empty or zero
    // value, which is how the "no start never next" row gets a programme without a start.
    if (start)
        entry += ",\"start_timestamp\":\"" + QByteArray::number(start->toSecsSinceEpoch()) + "\"";
    if (end)
        entry += ",\"stop_timestamp\":\"" + QByteArray::number(end->toSecsSinceEpoch()) + "\"";
    if (nowPlaying)
        entry += ",\"now_playing\":1";
    return entry + "}";
}

// Wraps finished entries into the body of a guide answer. The comma goes before each entry except
// the first, so an empty list gives a valid empty array, which is the fixture's default short
// guide.
QByteArray guide(const QList<QByteArray> &entries)
{
    QByteArray body = "{\"epg_listings\":[";
    for (qsizetype i = 0; i < entries.size(); ++i)
        body += (i ? "," : "") + entries[i];
    return body + "]}";
}

// The channels above as an M3U playlist: group-title for the category, tvg-id for the id.
constexpr char kPlaylistM3u[] = "#EXTM3U\n"
                                "#EXTINF:-1 tvg-id=\"11\" group-title=\"News\",ABC News\nhttp://127.0.0.1:9/live/11.ts\n"
                                "#EXTINF:-1 tvg-id=\"12\" group-title=\"News\",BBC One\nhttp://127.0.0.1:9/live/12.ts\n"
                                "#EXTINF:-1 tvg-id=\"13\" group-title=\"News\",CNN\nhttp://127.0.0.1:9/live/13.ts\n"
                                "#EXTINF:-1 tvg-id=\"21\" group-title=\"Sports\",Sky Sports\nhttp://127.0.0.1:9/live/21.ts\n"
                                "#EXTINF:-1 tvg-id=\"22\" group-title=\"Sports\",Abc Sport\nhttp://127.0.0.1:9/live/22.ts\n";

QByteArray xmltvTime(const QDateTime &at)
{
    // The fixture's clock is in local time, so the value is converted to UTC before the fixed
    // offset is appended. Without the conversion the guide would be shifted wherever local time is
    // not UTC.
    return at.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8() + " +0000";
}

// A live TV screen on a fake provider and a fresh store.
struct Fixture
{
    // The provider needs the server's address and the preferences are given a pointer to the
    // storage, so server, store and storage are declared, and thereby built, ahead of them.
    FakeProvider server;
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    // The user name and password appear in stream addresses, which is why tests look for paths
    // such as "/live/u/p/12.ts".
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl()};
    LiveTvPreferences preferences{kPlaylist, storage.get()};
    XtreamProfile profile;
    XtreamAccount account;
    // A fixed moment, so programmes can be placed relative to it and no result depends on the day
    // of the run. The clocks given to screen and M3U provider read this member on each call.
    QDateTime now{QDate(2026, 3, 1), QTime(12, 0)};
    std::unique_ptr<LiveTvScreenState> screen;
    // Set by useM3u: the screen then shows the same channels read from an M3U playlist.
    std::unique_ptr<M3uProvider> m3u;

    // A movies or series page a test left open closes, as the window closes it,
    // so the opening it waits in finishes.
    ~Fixture()
    {
        // Does nothing in the usual case of no open page. Otherwise the wait lets the event loop
        // finish the pending coroutine while the screen and the storage still exist. It gives up
        // after two seconds, and the result is ignored because a destructor has no way to fail the
        // test.
        if (screen && screen->contentOpen()) {
            screen->contentScreenDone();
            (void)QTest::qWaitFor([this] { return !screen->contentOpen(); }, 2000);
        }
    }

    Fixture()
    {
        // The short guide is empty by default, so playing or selecting a channel gets a valid
        // answer in tests that are not about the guide.
        server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(kCategories));
        server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::json(kChannels));
        server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(guide({})));
        profile.id = QStringLiteral("p1");
        profile.name = kPlaylist;
        account.status = QStringLiteral("Active");
    }

    // Opens the screen and waits for its first view; false when it never came.
    bool open(const QString &section = QStringLiteral("live"), const QString &query = {})
    {
        // Each call builds a new screen, which is how guideRowsStayWithThePlaylist reopens live TV
        // on the same provider. All inputs are set before start(), since the first view depends on
        // the section, the search text and the stored recents.
        screen = std::make_unique<LiveTvScreenState>();
        screen->setStorage(storage.get());
        // The cast gives both branches of the conditional a common pointer type. An M3U provider
        // made by useM3u() takes precedence, so that has to be called before open().
        screen->setSession(profile, account, m3u ? static_cast<PlaylistProvider *>(m3u.get()) : &provider);
        screen->setInitialSection(section);
        screen->setInitialSearchQuery(query);
        screen->setClock([this] { return now; });
        screen->start();
        // Waits for both flags because categories and channels are loaded in separate steps. A
        // load that fails lowers them too, so true means settled and not successful;
        // channelError() tells the two apart.
        return QTest::qWaitFor([this] { return !screen->loadingCategories() && !screen->loadingChannels(); });
    }

    // The playlist above and a guide of (title, start, end) for channel 11.
    void useM3u(const QList<std::tuple<QString, QDateTime, QDateTime>> &programmes)
    {
        // The channel id in the guide equals the tvg-id in the playlist, which is what ties the
        // programmes to ABC News. Titles are inserted unescaped, so they must not contain XML
        // special characters.
        QByteArray xml = "<?xml version=\"1.0\"?>\n<tv><channel id=\"11\"><display-name>ABC News</display-name></channel>\n";
        for (const auto &[title, start, end] : programmes)
            xml += "<programme channel=\"11\" start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(end) + "\"><title>" + title.toUtf8()
                   + "</title></programme>\n";
        xml += "</tv>\n";
        server.setPathAnswer(QStringLiteral("/list.m3u"), FakeProvider::Answer{200, "audio/x-mpegurl", kPlaylistM3u, 0});
        server.setPathAnswer(QStringLiteral("/guide.xml"), FakeProvider::Answer{200, "application/xml", xml, 0});
        // The guide address is passed in explicitly. Nothing is fetched here: the provider is
        // merely created, and the next open() picks it up instead of the Xtream one.
        m3u = std::make_unique<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"),
                                            QStringList{server.baseUrl() + QStringLiteral("/guide.xml")});
        m3u->setClock([this] { return now; });
    }

    QStringList visibleIds() const
    {
        // Reads the model row by row, so the result reflects the search filter and the order on
        // screen, not the complete list of the view.
        QStringList ids;
        for (int row = 0; row < screen->channels()->count(); ++row)
            ids.append(screen->channels()->channelAt(row).id);
        return ids;
    }

    void show(const QString &view)
    {
        // The empty string stands for the view of all channels, which the screen expects as no
        // value at all. This matches viewKeyText(), which is empty for that view, so a test row
        // can use one notation for both.
        await(screen->_loadChannels(view.isEmpty() ? std::nullopt : std::optional<QString>(view)));
    }
};

} // namespace

class TestLiveTvScreen : public QObject
{
    Q_OBJECT

private slots:
    // An empty candidate list keeps an external player installed on the machine from being found
    // in its usual places, while a lookup on the search path still happens. The cleanup passes no
    // value, which ends the override.
    void initTestCase() { ExternalPlayerService::setCandidatesForTesting(QStringList{}); }
    void cleanupTestCase() { ExternalPlayerService::setCandidatesForTesting(std::nullopt); }

    // An opening search outranks the recents, and recents outrank the first category. Stored
    // recents count even when no channel matches them: that row stays on the recent view with an
    // empty list instead of falling back to a category.
    void firstViewFollowsRecentsCategoriesAndTheSearch_data()
    {
        QTest::addColumn<QStringList>("recents");
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("hint");
        QTest::newRow("first category") << QStringList{} << QByteArray(kCategories) << "live" << "" << "1" << "" << QStringList{"11", "12", "13"} << 3;
        QTest::newRow("recents first") << QStringList{"21", "gone", "11"} << QByteArray(kCategories) << "live" << "" << "__recent__" << ""
                                       << QStringList{"21", "11"} << 2;
        QTest::newRow("recents that no channel has") << QStringList{"gone"} << QByteArray(kCategories) << "live" << "" << "__recent__" << ""
                                                     << QStringList{} << 0;
        QTest::newRow("no categories, no recents") << QStringList{} << QByteArray("[]") << "live" << "" << "" << ""
                                                   << QStringList{"11", "12", "13", "21", "22"} << 5;
        QTest::newRow("search from the hub") << QStringList{"21"} << QByteArray(kCategories) << "live" << "  abc " << "" << "abc"
                                             << QStringList{"11", "22"} << 5;
        QTest::newRow("blank search") << QStringList{} << QByteArray(kCategories) << "live" << "   " << "1" << ""
                                      << QStringList{"11", "12", "13"} << 3;
        // The search text belongs to the section it was sent to. With the section "movies" the
        // live view must stay unfiltered, so all three channels of category 1 are visible.
        QTest::newRow("search for another section") << QStringList{} << QByteArray(kCategories) << "movies" << "abc" << "1" << ""
                                                    << QStringList{"11", "12", "13"} << 3;
    }

    // Recents and categories are put in place before open(), as the first view is chosen during
    // the start. The hint is compared apart from the visible ids because it counts the view before
    // the search is applied.
    void firstViewFollowsRecentsCategoriesAndTheSearch()
    {
        QFETCH(QStringList, recents);
        QFETCH(QByteArray, categories);
        QFETCH(QString, section);
        QFETCH(QString, query);
        QFETCH(QString, view);
        QFETCH(QString, typed);
        QFETCH(QStringList, visible);
        QFETCH(int, hint);
        Fixture f;
        await(f.preferences.saveRecents(recents));
        f.server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(categories));
        QVERIFY(f.open(section, query));
        QCOMPARE(f.screen->viewKeyText(), view);
        QCOMPARE(f.screen->query(), typed);
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->viewChannelCount(), hint);
        QCOMPARE(f.screen->channelError(), QString());
    }

    // "movies" and "series" open their screen once, at once and without transition,
    // with the hub's search text; live TV settles again when that screen closes.
    void anotherSectionOpensItsScreenAtOnce_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("query");
        QTest::newRow("live") << "live" << "";
        QTest::newRow("movies") << "movies" << "";
        QTest::newRow("series with a search") << "series" << "Lost";
    }

    // Builds the screen by hand instead of through open(), because the spies have to be connected
    // before start() to catch a request made during it. The three signal arguments compared are
    // the section, the search text and whether to skip the transition.
    void anotherSectionOpensItsScreenAtOnce()
    {
        QFETCH(QString, section);
        QFETCH(QString, query);
        Fixture f;
        f.screen = std::make_unique<LiveTvScreenState>();
        QSignalSpy notices(f.screen.get(), &LiveTvScreenState::noticeRequested);
        QSignalSpy opened(f.screen.get(), &LiveTvScreenState::contentScreenRequested);
        f.screen->setStorage(f.storage.get());
        f.screen->setSession(f.profile, f.account, &f.provider);
        f.screen->setInitialSection(section);
        f.screen->setInitialSearchQuery(query);
        f.screen->start();
        QTRY_VERIFY(!f.screen->loadingChannels());
        // Gives a surplus second request or a late notice time to arrive; without the wait the
        // exact counts below could pass too early.
        QTest::qWait(50);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(opened.size(), section == QLatin1String("live") ? 0 : 1);
        if (opened.isEmpty())
            return;
        QCOMPARE(opened.first().at(0).toString(), section);
        QCOMPARE(opened.first().at(1).toString(), query);
        QCOMPARE(opened.first().at(2).toBool(), true);
        // What the screen above saved is read when it closes.
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{QStringLiteral("12")})));
        // The store already holds the favourite, but the screen keeps its old count until it is
        // told that the page above has closed.
        QCOMPARE(f.screen->favouriteCount(), 0);
        f.screen->contentScreenDone();
        QTRY_COMPARE(f.screen->favouriteCount(), 1);
        // The menu opens the other section with a transition.
        f.screen->openMovies();
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.last().at(0).toString(), QStringLiteral("movies"));
        QCOMPARE(opened.last().at(2).toBool(), false);
        // That page closes too, so nothing is left waiting for it.
        f.screen->contentScreenDone();
        QTRY_VERIFY(!f.screen->contentOpen());
    }

    // The hint is the size of the view and does not change with the search. Favourites follow the
    // order of the full list although they were saved as 22, 11, whereas recents keep their saved
    // order 22, 12. The stored id "gone" belongs to no channel and counts in neither view.
    void searchFiltersTheViewAndTheHintCountsTheView_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("hint");
        QTest::newRow("all, mixed case") << "" << "ABC" << QStringList{"11", "22"} << 5;
        QTest::newRow("all, inner text") << "" << "ort" << QStringList{"21", "22"} << 5;
        QTest::newRow("all, nothing matches") << "" << "zzz" << QStringList{} << 5;
        // All three names contain an "n" in some case: ABC News, BBC One and CNN. The row thus
        // shows that the category limits the result, since nothing is filtered out within it.
        QTest::newRow("category") << "1" << "n" << QStringList{"11", "12", "13"} << 3;
        QTest::newRow("category, other category's match") << "1" << "sport" << QStringList{} << 3;
        QTest::newRow("favourites in the full list's order") << "__favourites__" << "" << QStringList{"11", "22"} << 2;
        QTest::newRow("favourites searched") << "__favourites__" << "sport" << QStringList{"22"} << 2;
        QTest::newRow("recents in their order") << "__recent__" << "" << QStringList{"22", "12"} << 2;
        QTest::newRow("recents searched") << "__recent__" << "bbc" << QStringList{"12"} << 2;
    }

    // The order is view first, then search, since choosing a view clears the search text. The last
    // three checks rely on the same rule: going to all channels brings back all five although the
    // query was set before.
    void searchFiltersTheViewAndTheHintCountsTheView()
    {
        QFETCH(QString, view);
        QFETCH(QString, query);
        QFETCH(QStringList, visible);
        QFETCH(int, hint);
        Fixture f;
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{"22", "gone", "11"})));
        await(f.preferences.saveRecents({"22", "gone", "12"}));
        QVERIFY(f.open());
        f.show(view);
        f.screen->setQuery(query);
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->viewChannelCount(), hint);
        // Switching view clears the search.
        f.show(QString());
        QCOMPARE(f.screen->query(), QString());
        QCOMPARE(f.screen->channels()->count(), 5);
    }

    void reloadedViewingDataShowsInTheOpenView_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("favourites") << "__favourites__" << QStringList{"12"};
        QTest::newRow("recent") << "__recent__" << QStringList{"13", "11"};
    }

    // Coming back from a screen that changed favourites or recents (movies, series,
    // settings clearing them) reloads them; the open view follows at once.
    void reloadedViewingDataShowsInTheOpenView()
    {
        // The open view is compared immediately after the reload, without waiting or choosing the
        // view again. Both stored lists are replaced by different ids, so a view that kept its old
        // content would fail in either row.
        QFETCH(QString, view);
        QFETCH(QStringList, visible);
        Fixture f;
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{"22", "11"})));
        await(f.preferences.saveRecents({"22"}));
        QVERIFY(f.open());
        f.show(view);
        await(f.preferences.saveFavourites(OrderedIdSet(QStringList{"12"})));
        await(f.preferences.saveRecents({"13", "11"}));
        f.screen->_reloadSettingsAndPreferences();
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->viewChannelCount(), int(visible.size()));
    }

    // After the settings page closes, settings and viewing data are read again and
    // the first view is chosen anew (the settings screen may have cleared history).
    void closingSettingsChoosesTheFirstViewAgain()
    {
        // A view and a search other than the opening ones are set up first, so the test can tell a
        // fresh choice of view from one left alone. Without recents the screen opens on category
        // 1; with the recents saved meanwhile it must end on the recent view.
        Fixture f;
        QVERIFY(f.open());
        QCOMPARE(f.screen->viewKeyText(), QStringLiteral("1"));
        f.show(QStringLiteral("2"));
        f.screen->setQuery(QStringLiteral("bbc"));
        QSignalSpy requested(f.screen.get(), &LiveTvScreenState::settingsScreenRequested);
        // The coroutine runs up to the point where it waits for the settings page, so the request
        // has been sent when this call returns. The task is kept and awaited after
        // settingsScreenDone(), which lets it finish.
        QCoro::Task<void> settings = f.screen->_openSettings();
        QCOMPARE(requested.size(), 1);
        await(f.preferences.saveRecents({"21", "11"}));
        QTest::qWait(20);
        // Nothing changes while the page is open.
        QCOMPARE(f.screen->viewKeyText(), QStringLiteral("2"));
        f.screen->settingsScreenDone();
        await(std::move(settings));
        QCOMPARE(f.screen->viewKeyText(), QStringLiteral("__recent__"));
        QCOMPARE(f.screen->query(), QString());
        QCOMPARE(f.visibleIds(), (QStringList{"21", "11"}));
    }

    // Settings opened from the movies or series screen changed the organisation:
    // when that screen closes, the categories and the open view follow it.
    void organisationChangedAboveTheContentScreenIsApplied_data()
    {
        // The columns are the open view, the change made behind the page, then the categories, the
        // view and the channels expected afterwards. Hiding the open category moves the screen to
        // the first one left, category 2. A saved order may be partial: {"3", "1"} gives 3, 1, 2,
        // and {"13", "11"} gives 13, 11, 12, with unnamed entries following.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("viewAfter");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("open category hidden") << "1" << "hide category 1" << QStringList{"2", "3"} << "2" << QStringList{"21", "22"};
        QTest::newRow("other category hidden") << "2" << "hide category 1" << QStringList{"2", "3"} << "2" << QStringList{"21", "22"};
        QTest::newRow("categories ordered") << "1" << "order categories" << QStringList{"3", "1", "2"} << "1" << QStringList{"11", "12", "13"};
        QTest::newRow("channel hidden") << "1" << "hide channel 12" << QStringList{"1", "2", "3"} << "1" << QStringList{"11", "13"};
        QTest::newRow("channels ordered") << "1" << "order channels" << QStringList{"1", "2", "3"} << "1" << QStringList{"13", "11", "12"};
        QTest::newRow("all channels, category hidden") << "" << "hide category 1" << QStringList{"2", "3"} << "" << QStringList{"21", "22"};
    }

    // The change is written while the movies page is open and must take effect once that page
    // reports itself closed. A separate preferences object on the same storage and playlist name
    // stands in for the settings page.
    void organisationChangedAboveTheContentScreenIsApplied()
    {
        QFETCH(QString, view);
        QFETCH(QString, change);
        QFETCH(QStringList, categories);
        QFETCH(QString, viewAfter);
        QFETCH(QStringList, visible);
        Fixture f;
        QVERIFY(f.open());
        f.show(view);
        f.screen->openMovies();
        QTRY_VERIFY(f.screen->contentOpen());
        const ContentOrganisationPreferences organisation(kPlaylist, f.storage.get());
        if (change == QLatin1String("hide category 1"))
            await(organisation.saveHiddenCategories(QStringLiteral("live"), {"1"}));
        else if (change == QLatin1String("order categories"))
            await(organisation.saveCategoryOrder(QStringLiteral("live"), {"3", "1"}));
        else if (change == QLatin1String("hide channel 12"))
            await(organisation.saveHiddenLiveChannels({"12"}));
        else
            await(organisation.saveLiveChannelOrder(QStringLiteral("1"), {"13", "11"}));
        f.screen->contentScreenDone();
        QTRY_VERIFY(!f.screen->contentOpen());
        const auto shown = [&f] {
            QStringList ids;
            for (const QVariant &category : f.screen->categoriesVariant())
                ids.append(category.toMap().value(QStringLiteral("id")).toString());
            return ids;
        };
        // Categories are waited for first. In rows where the visible channels do not change, such
        // as "other category hidden", they are what shows that the reload has happened.
        QTRY_COMPARE(shown(), categories);
        QTRY_COMPARE(f.visibleIds(), visible);
        QTRY_VERIFY(!f.screen->loadingChannels());
        // Checked a second time after loading has ended, so that a list which was right for a
        // moment and then replaced by a late answer does not pass.
        QCOMPARE(f.visibleIds(), visible);
        QCOMPARE(f.screen->viewKeyText(), viewAfter);
    }

    // The list walked is the visible one, after the search, and it wraps at both ends. A selected
    // channel that the search has filtered out counts like no selection: next starts at the first
    // visible channel, previous at the last. With one visible channel the zap plays that channel
    // again.
    void zapWrapsAndWalksTheVisibleList_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("played");
        QTest::newRow("next") << "" << "12" << 1 << "13";
        QTest::newRow("previous") << "" << "12" << -1 << "11";
        QTest::newRow("next on the last") << "" << "22" << 1 << "11";
        QTest::newRow("previous on the first") << "" << "11" << -1 << "22";
        QTest::newRow("nothing selected, next") << "" << "" << 1 << "11";
        QTest::newRow("nothing selected, previous") << "" << "" << -1 << "22";
        QTest::newRow("filtered next") << "abc" << "11" << 1 << "22";
        QTest::newRow("filtered next on the last") << "abc" << "22" << 1 << "11";
        QTest::newRow("filtered previous on the first") << "abc" << "11" << -1 << "22";
        QTest::newRow("selected not visible, next") << "abc" << "12" << 1 << "11";
        QTest::newRow("selected not visible, previous") << "abc" << "12" << -1 << "22";
        QTest::newRow("one channel") << "cnn" << "13" << 1 << "13";
    }

    // Zapping has to select the channel, put it at the front of the recents and hand its address
    // to the player. The address check also accepts a playback error, because the server has no
    // real stream and the path may be gone before it is read.
    void zapWrapsAndWalksTheVisibleList()
    {
        QFETCH(QString, query);
        QFETCH(QString, selected);
        QFETCH(int, direction);
        QFETCH(QString, played);
        Fixture f;
        QVERIFY(f.open());
        f.show(QString());
        f.screen->setQuery(query);
        if (!selected.isEmpty())
            f.screen->_setSelected(channelWith(selected));
        await(f.screen->_zap(direction));
        QCOMPARE(f.screen->selectedId(), played);
        QCOMPARE(f.screen->recents().value(0), played);
        // The player was given the channel's live address.
        QTRY_VERIFY(f.screen->player()->readMpvProperty(QStringLiteral("path")).endsWith(QStringLiteral("/live/u/p/") + played + QStringLiteral(".ts"))
                    || f.screen->playbackError().startsWith(QStringLiteral("Could not play")));
    }

    // Zapping in the recent view walks the list as it stood when zapping began;
    // the view takes the new order when it is chosen again.
    void zapInRecentWalksTheShownOrder()
    {
        // Each play moves its channel to the front of the recents. If the open view followed at
        // once, the second zap would start from 12 at the top and go back to 11; keeping the shown
        // order lets two zaps lead from 11 through 12 to 13.
        Fixture f;
        await(f.preferences.saveRecents({"11", "12", "13"}));
        QVERIFY(f.open());
        QCOMPARE(f.screen->viewKeyText(), QStringLiteral("__recent__"));
        await(f.screen->_openChannel(channelWith(QStringLiteral("11"))));
        await(f.screen->_zap(1));
        await(f.screen->_zap(1));
        QCOMPARE(f.screen->selectedId(), QStringLiteral("13"));
        QCOMPARE(f.visibleIds(), (QStringList{"11", "12", "13"}));
        QCOMPARE(f.screen->recents(), (QStringList{"13", "12", "11"}));
        // The view has to be left and chosen again to pick up the new order, so all channels are
        // shown in between.
        f.show(QString());
        f.show(QStringLiteral("__recent__"));
        QCOMPARE(f.visibleIds(), (QStringList{"13", "12", "11"}));
    }

    void aProviderErrorShowsItsMessageAlone()
    {
        // The id consists of spaces, which the provider refuses before any stream is opened. The
        // text shown is the screen's own prefix with the channel name, followed by the provider's
        // message without further decoration.
        Fixture f;
        QVERIFY(f.open());
        await(f.screen->_openChannel(channelWith(QStringLiteral("  "), QStringLiteral("Broken"))));
        QCOMPARE(f.screen->playbackError(),
                 QStringLiteral("Could not play Broken: This channel does not have a valid stream ID."));
    }

    void zapWithNoVisibleChannelDoesNothing()
    {
        // A search without matches leaves nothing to walk. The zap must then neither select a
        // channel nor write to the recents, and it has to return normally, since the list has no
        // first or last entry to take.
        Fixture f;
        QVERIFY(f.open());
        f.screen->setQuery(QStringLiteral("zzz"));
        await(f.screen->_zap(1));
        QVERIFY(!f.screen->hasSelected());
        QVERIFY(f.screen->recents().isEmpty());
    }

    void recentsKeepTheLatestTwenty()
    {
        // Channels 101 to 121 are remembered in turn, one more than the limit, so 101, the oldest,
        // falls out and 102 is last. Remembering 110 again moves the existing entry instead of
        // adding one, which keeps the size at 20 and pushes nobody out.
        Fixture f;
        QVERIFY(f.open());
        for (int i = 1; i <= 21; ++i)
            f.screen->_rememberRecent(channelWith(QString::number(100 + i)));
        QCOMPARE(f.screen->recents().size(), 20);
        QCOMPARE(f.screen->recents().first(), QStringLiteral("121"));
        QCOMPARE(f.screen->recents().last(), QStringLiteral("102"));
        // Playing a channel again moves it to the front.
        f.screen->_rememberRecent(channelWith(QStringLiteral("110")));
        QCOMPARE(f.screen->recents().first(), QStringLiteral("110"));
        QCOMPARE(f.screen->recents().size(), 20);
        QCOMPARE(f.screen->recentCount(), 20);
        // Saved without waiting: the store already holds it.
        QCOMPARE(f.preferences.loadRecents(), f.screen->recents());
    }

    void favouritesToggleInTheOrderMarked()
    {
        // Two orders are at play: favourites() and the store keep the order in which channels were
        // marked, while the favourites view follows the full channel list. The view is open during
        // the toggles, so it must also follow each change at once.
        Fixture f;
        QVERIFY(f.open());
        f.show(QStringLiteral("__favourites__"));
        QSignalSpy changed(f.screen.get(), &LiveTvScreenState::favouritesChanged);
        f.screen->_toggleFavourite(channelWith(QStringLiteral("22")));
        f.screen->_toggleFavourite(channelWith(QStringLiteral("11")));
        QCOMPARE(f.screen->favourites().values(), (QStringList{"22", "11"}));
        QCOMPARE(f.visibleIds(), (QStringList{"11", "22"})); // the full list's order
        f.screen->_toggleFavourite(channelWith(QStringLiteral("22")));
        QCOMPARE(f.visibleIds(), QStringList{"11"});
        f.screen->_toggleFavourite(channelWith(QStringLiteral("22")));
        // Removed and added again: the same set, that channel now last.
        QCOMPARE(f.screen->favourites().values(), (QStringList{"11", "22"}));
        QCOMPARE(f.preferences.loadFavourites().values(), (QStringList{"11", "22"}));
        QCOMPARE(f.screen->favouriteCount(), 2);
        // One signal for each of the four toggles, whether it added or removed the channel.
        QCOMPARE(changed.size(), 4);
    }

    // Events as "ms:0|1" after the start; the warning checked at checkAt ms.
    void bufferingWarningWaitsForTheConfiguredTime_data()
    {
        // The warning time is set to one second. A second "true" starts it again: with events at 0
        // and 700 ms the warning is due at 1700, so there is none at 1300 and there is one at
        // 2000. A "false" at 500 cancels it, and without a selected channel no warning appears.
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("checkAt");
        QTest::addColumn<bool>("warned");
        QTest::newRow("keeps buffering") << "0:1" << true << 1400 << true;
        QTest::newRow("not yet") << "0:1" << true << 700 << false;
        QTest::newRow("ends within the time") << "0:1,500:0" << true << 1600 << false;
        QTest::newRow("second true restarts") << "0:1,700:1" << true << 1300 << false;
        QTest::newRow("second true then the time") << "0:1,700:1" << true << 2000 << true;
        QTest::newRow("nothing selected") << "0:1" << false << 1400 << false;
    }

    // Plays a small script of buffering events through _handleBuffering() and then looks once at
    // the error text. The check times stay some hundred milliseconds away from the moment the
    // warning is due, to allow for slow timers.
    void bufferingWarningWaitsForTheConfiguredTime()
    {
        QFETCH(QString, events);
        QFETCH(bool, selected);
        QFETCH(int, checkAt);
        QFETCH(bool, warned);
        Fixture f;
        QVERIFY(f.open());
        // Detached from the real player: only these events count.
        disconnect(f.screen->player(), &PlayerService::bufferingChanged, f.screen.get(), nullptr);
        f.screen->_setSettings(f.screen->settings().copyWith({.bufferingWarningSeconds = 1}));
        if (selected)
            f.screen->_setSelected(channelWith(QStringLiteral("11"), QStringLiteral("ABC News")));
        QElapsedTimer clock;
        clock.start();
        for (const QString &event : events.split(QLatin1Char(','))) {
            const int at = event.section(QLatin1Char(':'), 0, 0).toInt();
            // Waits until a point on the common clock instead of for a fixed span, so delays from
            // earlier events do not add up. If the point has already passed, the wait is zero and
            // not negative.
            QTest::qWait(int(std::max<qint64>(0, at - clock.elapsed())));
            f.screen->_handleBuffering(event.section(QLatin1Char(':'), 1, 1) == QLatin1String("1"));
        }
        QTest::qWait(int(std::max<qint64>(0, checkAt - clock.elapsed())));
        QCOMPARE(f.screen->playbackError(), warned ? QString::fromLatin1(LiveTvScreenState::kSlowStreamWarning) : QString());
    }

    // A slow answer for a view left before it came is dropped.
    void anOlderChannelLoadIsDropped()
    {
        Fixture f;
        QVERIFY(f.open());
        // The cache is emptied so that the load really goes to the server, whose answer is held
        // back by 400 ms.
        f.provider.invalidateLibraryCache();
        f.server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::Answer{200, "application/json", kChannels, 400});
        QCoro::Task<void> older = f.screen->_loadChannels(QStringLiteral("1"));
        // Lets the first request reach the server before the answer is swapped; otherwise it too
        // could get the fast one and there would be no late answer to drop. The cache is emptied
        // again so that the second load makes a request of its own.
        QTest::qWait(50);
        f.provider.invalidateLibraryCache();
        f.server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::json(kChannels));
        await(f.screen->_loadChannels(QStringLiteral("2")));
        QCOMPARE(f.visibleIds(), (QStringList{"21", "22"}));
        // The older load is allowed to finish, because it could do harm only at that point. View,
        // channels and loading flag must still be those of the newer load for category 2.
        await(std::move(older));
        QCOMPARE(f.screen->viewKeyText(), QStringLiteral("2"));
        QCOMPARE(f.visibleIds(), (QStringList{"21", "22"}));
        QVERIFY(!f.screen->loadingChannels());
    }

    // An answer has to be dropped for either of two reasons: its channel is no longer selected, or
    // a newer request has been made. The last row covers the first reason by itself, since there
    // no second request exists to replace the late one.
    void aLateGuideIsDropped_data()
    {
        QTest::addColumn<bool>("sameChannel");
        QTest::addColumn<bool>("newRequest");
        QTest::newRow("another channel selected since") << false << true;
        QTest::newRow("a newer request for the same channel") << true << true;
        QTest::newRow("another channel selected, its guide not asked for yet") << false << false;
    }

    // Starts a slow guide request, changes the situation as the row says, then lets the slow
    // answer arrive. The programmes are named "Old" and "New" so that the titles tell which answer
    // the screen has kept.
    void aLateGuideIsDropped()
    {
        QFETCH(bool, sameChannel);
        QFETCH(bool, newRequest);
        Fixture f;
        QVERIFY(f.open());
        // The programme began ten minutes ago and lasts an hour, so it counts as the current one
        // and _nowAndNext() has a value to compare.
        const QDateTime start = f.now.addSecs(-600);
        f.server.setAnswer(QStringLiteral("get_short_epg"),
                           FakeProvider::Answer{200, "application/json", guide({programme("Old", start, start.addSecs(3600))}), 400});
        const Channel first = channelWith(QStringLiteral("11"), QStringLiteral("ABC News"));
        f.screen->_setSelected(first);
        QCoro::Task<void> older = f.screen->_loadEpg(first);
        // The slow request must be on its way before the server's answer is replaced, or it would
        // receive the new guide.
        QTest::qWait(50);
        f.server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(guide({programme("New", start, start.addSecs(3600))})));
        const Channel second = sameChannel ? first : channelWith(QStringLiteral("12"), QStringLiteral("BBC One"));
        f.screen->_setSelected(second);
        if (newRequest) {
            await(f.screen->_loadEpg(second));
            QCOMPARE(f.screen->_nowAndNext().now->title, QStringLiteral("New"));
        }
        await(std::move(older));
        // The first channel's programmes never show under the second.
        const QStringList expected = newRequest ? QStringList{QStringLiteral("New")} : QStringList{};
        QStringList titles;
        for (const EpgProgramme &programme : f.screen->programmes())
            titles.append(programme.title);
        QCOMPARE(titles, expected);
        QVERIFY(!newRequest || !f.screen->loadingEpg());
    }

    void guideErrorsAreShownInThePanel_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("provider error") << 500 << QByteArray("{}") << "Xtream server returned HTTP 500.";
    }

    // A failed guide request must end the loading state and leave the provider's message in
    // epgError(), with no prefix added.
    void guideErrorsAreShownInThePanel()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Fixture f;
        QVERIFY(f.open());
        f.server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(body, status));
        const Channel channel = channelWith(QStringLiteral("11"));
        f.screen->_setSelected(channel);
        await(f.screen->_loadEpg(channel));
        QCOMPARE(f.screen->epgError(), error);
        QVERIFY(!f.screen->loadingEpg());
    }

    // Programmes as minutes from now: "title:start:end[:flag]", an empty start or end for none.
    // The screen does not know which kind of playlist it shows.
    void bothKindsBehindTheSameScreen_data()
    {
        // The one flag decides whether useM3u() is called; the steps and the expected values that
        // follow are the same for both kinds apart from the number of stream list requests.
        QTest::addColumn<bool>("m3u");
        QTest::newRow("Xtream account") << false;
        QTest::newRow("M3U playlist") << true;
    }

    // Programme B spans the fixed time, from 30 minutes before to 30 minutes after, and C follows
    // it, so B is current and C next from either source. A exists in the M3U guide alone and is
    // over, so it must not affect the result.
    void bothKindsBehindTheSameScreen()
    {
        QFETCH(bool, m3u);
        Fixture f;
        const QDateTime bStart = f.now.addSecs(-1800), bEnd = f.now.addSecs(1800), cEnd = f.now.addSecs(3600);
        f.server.setAnswer(QStringLiteral("get_short_epg"),
                           FakeProvider::json(guide({programme(QStringLiteral("B"), bStart, bEnd), programme(QStringLiteral("C"), bEnd, cEnd)})));
        if (m3u)
            f.useM3u({{QStringLiteral("A"), f.now.addSecs(-3600), bStart}, {QStringLiteral("B"), bStart, bEnd}, {QStringLiteral("C"), bEnd, cEnd}});
        QVERIFY(f.open());
        QStringList categories;
        for (const QVariant &category : f.screen->categoriesVariant())
            categories << category.toMap().value(QStringLiteral("name")).toString();
        // Only the first two names are compared because the Xtream list also has the category
        // "Empty". An M3U playlist gets its categories from the channels' groups and so has no
        // empty one here.
        QCOMPARE(categories.mid(0, 2), QStringList({"News", "Sports"}));
        QCOMPARE(f.visibleIds(), QStringList({"11", "12", "13"}));

        f.show(QString());
        f.screen->setQuery(QStringLiteral("ABC"));
        QCOMPARE(f.visibleIds(), QStringList({"11", "22"}));

        const Channel channel = f.screen->channels()->channelAt(0);
        f.screen->_setSelected(channel);
        await(f.screen->_loadEpg(channel));
        QCOMPARE(f.screen->epgError(), QString());
        const LiveTvScreenState::NowAndNext guideNow = f.screen->_nowAndNext();
        QCOMPARE(guideNow.now ? guideNow.now->title : QString(), QStringLiteral("B"));
        QCOMPARE(guideNow.next ? guideNow.next->title : QString(), QStringLiteral("C"));
        // Confirms that the row really used its own provider: the M3U screen asks for no Xtream
        // stream list, and the Xtream screen asks once although two views and a search were shown.
        QCOMPARE(f.server.countFor(QStringLiteral("get_live_streams")), m3u ? 0 : 1);
    }

    // Times are minutes from now, and the shift is added to both ends. With a shift of 60,
    // A:-90:-60 becomes -30 to 0, B becomes 0 to 30 and C 30 to 60. B is then current, so a
    // programme includes its start and excludes its end.
    void nowAndNextFollowTheShiftedGuide_data()
    {
        QTest::addColumn<QStringList>("programmes");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        QTest::newRow("live by its times") << QStringList{"A:-60:-30", "B:-30:30", "C:30:60"} << 0 << "B" << "C";
        QTest::newRow("live is the last") << QStringList{"A:-60:-30", "B:-30:30"} << 0 << "B" << "";
        // The provider's now-playing flag is a fallback for the case that no programme covers the
        // present. It is ignored once the guide is shifted, as the next row shows: nothing is
        // current there, nothing lies ahead, and the first programme is offered as next.
        QTest::newRow("flag when none is live") << QStringList{"A:-120:-90", "B:-90:-60:1", "C:-60:-30"} << 0 << "B" << "C";
        QTest::newRow("flag ignored when shifted") << QStringList{"A:-300:-270", "B:-270:-240:1", "C:-240:-210"} << 60 << ""
                                                   << "A";
        QTest::newRow("shift makes one live") << QStringList{"A:-90:-60", "B:-60:-30", "C:-30:0"} << 60 << "B" << "C";
        QTest::newRow("next is the first to start") << QStringList{"A:-60:-30", "B:30:60", "C:60:90"} << 0 << "" << "B";
        QTest::newRow("nothing later: the first") << QStringList{"A:-90:-60", "B:-60:-30"} << 0 << "" << "A";
        // The entry has two colons in a row, so its start is empty. A programme without a start
        // cannot be next even though it comes first in the list.
        QTest::newRow("no start never next") << QStringList{"A::-30", "B:30:60"} << 0 << "" << "B";
        QTest::newRow("empty guide") << QStringList{} << 0 << "" << "";
    }

    // Turns the row into a server answer, loads it through the normal path and compares both forms
    // of the result: the structure and the map made for the view. A missing programme is written
    // as an empty title in either.
    void nowAndNextFollowTheShiftedGuide()
    {
        QFETCH(QStringList, programmes);
        QFETCH(int, shift);
        QFETCH(QString, now);
        QFETCH(QString, next);
        Fixture f;
        QVERIFY(f.open());
        QList<QByteArray> entries;
        for (const QString &entry : programmes) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            // An empty field gives no time at all instead of zero, which would mean "now".
            const auto at = [&](const QString &minutes) -> std::optional<QDateTime> {
                if (minutes.isEmpty())
                    return std::nullopt;
                return f.now.addSecs(minutes.toInt() * 60);
            };
            // A fourth field marks the programme as now playing; its value is not looked at.
            entries.append(programme(parts[0], at(parts[1]), at(parts[2]), parts.size() > 3));
        }
        f.server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(guide(entries)));
        f.screen->_setSettings(f.screen->settings().copyWith({.epgShiftMinutes = shift}));
        const Channel channel = channelWith(QStringLiteral("11"));
        f.screen->_setSelected(channel);
        await(f.screen->_loadEpg(channel));
        // Programmes that are over or have no start are still kept in the list; they merely do not
        // become current or next.
        QCOMPARE(f.screen->programmes().size(), programmes.size());
        const LiveTvScreenState::NowAndNext guideNow = f.screen->_nowAndNext();
        QCOMPARE(guideNow.now ? guideNow.now->title : QString(), now);
        QCOMPARE(guideNow.next ? guideNow.next->title : QString(), next);
        const QVariantMap shown = f.screen->nowAndNextVariant();
        QCOMPARE(shown.value(QStringLiteral("now")).toMap().value(QStringLiteral("title")).toString(), now);
        QCOMPARE(shown.value(QStringLiteral("next")).toMap().value(QStringLiteral("title")).toString(), next);
    }

    void vlcPlaysTheChannelAndStopsThePlayer_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("VLC installed") << true;
        QTest::newRow("VLC missing") << false;
    }

    // After the engine is switched to VLC the window's player has to stop whether or not VLC is
    // found, because the earlier channel would otherwise keep playing beside VLC or under the
    // error message. The selection moves to the new channel in both rows.
    void vlcPlaysTheChannelAndStopsThePlayer()
    {
        QFETCH(bool, installed);
        // The candidate list is empty for the whole class, so the search path is the remaining
        // place where a real VLC could turn up and spoil the "missing" row.
        if (!installed && !QStandardPaths::findExecutable(QStringLiteral("vlc")).isEmpty())
            QSKIP("a VLC on the search path would answer");
        Fixture f;
        test::FakeVlc vlc(installed);
        QVERIFY(vlc.ready());
        QVERIFY(f.open());
        // A channel first plays in the window; choosing VLC afterwards must stop it.
        await(f.screen->_openChannel(channelWith(QStringLiteral("12"), QStringLiteral("Sport"))));
        QTRY_VERIFY(f.screen->player()->readMpvProperty(QStringLiteral("path")).endsWith(QStringLiteral("/live/u/p/12.ts")));
        // Written to the store without reloading the screen's settings. The next play is expected
        // to use VLC all the same, so the engine in the store is what decides when a channel is
        // opened.
        await(VeloraSettings{}.copyWith({.playbackEngine = QStringLiteral("vlc")}).save(*f.storage));
        const Channel channel = channelWith(QStringLiteral("11"), QStringLiteral("ABC News"));
        await(f.screen->_openChannel(channel));
        // An empty path means that mpv has nothing loaded any more, which is stronger than being
        // paused.
        QTRY_VERIFY(f.screen->player()->readMpvProperty(QStringLiteral("path")).isEmpty());
        QVERIFY(!f.screen->player()->playing());
        QCOMPARE(f.screen->selectedId(), QStringLiteral("11"));
        if (installed) {
            QVERIFY(f.screen->playingExternally());
            QCOMPARE(f.screen->playbackError(), QString());
            QTRY_VERIFY(vlc.ran());
            // The external player gets the same kind of live address as the window's player, here
            // for channel 11.
            QVERIFY(vlc.arguments().contains(f.server.baseUrl().toUtf8() + "/live/u/p/11.ts"));
        } else {
            QVERIFY(!f.screen->playingExternally());
            QVERIFY2(f.screen->playbackError().startsWith(QStringLiteral("Could not play ABC News: VLC could not be found.")),
                     qPrintable(f.screen->playbackError()));
        }
    }

    // Two plays asked for in turn, each waiting for its hand-off (here VLC, looked for
    // on the search path): the newer one wins. An older play from the guide, or an
    // older zap from the list behind an archived programme from the grid, neither
    // plays nor shows its error, and the screen says the newer one is playing.
    void theNewerPlayWins_data()
    {
        // The error column is the one message that may appear, namely that of the later play. The
        // selected column is that play's channel: 12 for Sport, 11 for the archived programme on
        // ABC News.
        QTest::addColumn<bool>("archiveFirst");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("selected");
        QTest::newRow("an archived programme, then a channel from the guide")
            << true << QStringLiteral("Could not play Sport: VLC could not be found.") << QStringLiteral("12");
        QTest::newRow("a channel from the list, then an archived programme")
            << false << QStringLiteral("Could not play catch-up programme: ") << QStringLiteral("11");
    }
    // VLC is set as engine but cannot be found, so each play would end in an error of its own.
    // That makes the messages a record of which play was carried through: two messages, or the
    // wrong one, would mean that the older play had not given way.
    void theNewerPlayWins()
    {
        QFETCH(bool, archiveFirst);
        QFETCH(QString, error);
        QFETCH(QString, selected);
        if (!QStandardPaths::findExecutable(QStringLiteral("vlc")).isEmpty())
            QSKIP("a VLC on the search path would answer");
        Fixture f;
        test::FakeVlc vlc(false);
        QVERIFY(vlc.ready());
        QVERIFY(f.open());
        await(VeloraSettings{}.copyWith({.playbackEngine = QStringLiteral("vlc")}).save(*f.storage));
        const ErrorLog log(f.screen.get());
        const QStringList &errors = log.errors;

        const Channel archived = archivedChannel();
        const EpgProgramme earlier = earlierProgramme(f.now);
        const Channel sport = channelWith(QStringLiteral("12"), QStringLiteral("Sport"));
        if (archiveFirst) {
            emit f.screen->guide()->playArchiveRequested(archived, earlier);
            emit f.screen->guide()->playChannelRequested(sport);
        } else {
            // Started but not awaited, so the archive request arrives while this play may still be
            // under way. It is awaited after that, to let it finish and show whether it reports an
            // error it should keep to itself.
            QCoro::Task<void> zap = f.screen->_openChannel(sport);
            emit f.screen->guide()->playArchiveRequested(archived, earlier);
            await(std::move(zap));
        }
        QTRY_VERIFY(!errors.isEmpty());
        // Leaves time for a late error from the older play, which would raise the count to two.
        QTest::qWait(300);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
        QCOMPARE(f.screen->selectedId(), selected);
        // The screen holds an archived programme exactly when the archive was the later play.
        QCOMPARE(bool(f.screen->playingArchive()), !archiveFirst);
        if (!archiveFirst)
            QCOMPARE(f.screen->playingArchive()->title, QStringLiteral("Earlier"));
    }

    // The guide grid's rows belong to the open playlist: live TV closed and opened
    // again asks for none of them; another playlist asks for its own; a playlist
    // read again loads them anew.
    void guideRowsStayWithThePlaylist()
    {
        // Counts requests for the full guide table, one per channel of the News category. The
        // expected totals are 3 after the first display, still 3 after reopening, 6 once another
        // playlist has loaded its own rows, and 9 after the first playlist's rows were cleared.
        Fixture f;
        const QByteArray full = guide({programme(QStringLiteral("Earlier"), f.now.addSecs(-3600), f.now.addSecs(-600)),
                                       programme(QStringLiteral("Now"), f.now.addSecs(-600), f.now.addSecs(1200))});
        f.server.setAnswer(QStringLiteral("get_simple_data_table"), FakeProvider::json(full));
        const QStringList news{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")};
        // Rows are requested for a visible grid with a size, so it needs a view with channels, the
        // shown flag and a viewport. The size is large enough for all three rows, as the request
        // counts confirm.
        const auto showGrid = [&](LiveTvScreenState &screen) {
            await(screen._loadChannels(QStringLiteral("1")));
            screen.guide()->setShown(true);
            screen.guide()->setViewport(0, 0, 1000, 600);
        };
        // Cached rows alone are not enough: a request still running could raise the server's count
        // after the comparison.
        const auto allLoaded = [&](LiveTvScreenState &screen) {
            for (const QString &id : news) {
                if (!screen.guide()->isCached(id))
                    return false;
            }
            return screen.guide()->requestsInFlight() == 0;
        };
        QVERIFY(f.open());
        showGrid(*f.screen);
        QTRY_VERIFY(allLoaded(*f.screen));
        QCOMPARE(f.server.countFor(QStringLiteral("get_simple_data_table")), 3);

        // Closed (back to the hub) and opened again on the same playlist.
        f.screen.reset();
        QVERIFY(f.open());
        showGrid(*f.screen);
        // Checked without waiting, since the rows must already be there when the grid is shown.
        // The pause below then gives an unwanted request time to reach the server.
        QVERIFY(allLoaded(*f.screen));
        QCOMPARE(f.screen->guide()->details().value(QStringLiteral("title")).toString(), QStringLiteral("Now"));
        QTest::qWait(200);
        QCOMPARE(f.server.countFor(QStringLiteral("get_simple_data_table")), 3);

        // Another playlist (its own provider, the same server) has none of them.
        XtreamProvider other{{QStringLiteral("u"), QStringLiteral("p")}, f.server.baseUrl()};
        // Same account data and same server, but another provider object and profile id. If rows
        // were shared by address or channel id alone, the second screen would find those of the
        // first.
        XtreamProfile otherProfile = f.profile;
        otherProfile.id = QStringLiteral("p2");
        otherProfile.name = QStringLiteral("Kitchen");
        LiveTvScreenState elsewhere;
        elsewhere.setStorage(f.storage.get());
        elsewhere.setSession(otherProfile, f.account, &other);
        elsewhere.setClock([&] { return f.now; });
        elsewhere.start();
        QVERIFY(QTest::qWaitFor([&] { return !elsewhere.loadingCategories() && !elsewhere.loadingChannels(); }));
        showGrid(elsewhere);
        QVERIFY(!elsewhere.guide()->isCached(QStringLiteral("11")));
        QTRY_VERIFY(allLoaded(elsewhere));
        QCOMPARE(f.server.countFor(QStringLiteral("get_simple_data_table")), 6);

        // The first playlist read again (the hub's refresh): its rows load anew.
        GuideRowCache::clearFor(&f.provider);
        // The screen is not told anything here: clearing the provider's rows is enough to make its
        // open grid ask for them again. The rows of the other playlist are not requested anew, as
        // the total rises by three and not by six.
        QTRY_VERIFY(allLoaded(*f.screen));
        QCOMPARE(f.server.countFor(QStringLiteral("get_simple_data_table")), 9);
    }

    // "Refresh guide" over the grid asks the grid's rows again, also those that
    // came back empty, not only the short guide the grid hides.
    void refreshGuideOverTheGridReloadsItsRows()
    {
        // An empty answer is cached like any other, so the grid shows its message and would not
        // ask again by itself. The count must go from 3 to 6 on refreshGuide(), which shows that
        // all three empty rows were requested a second time.
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_simple_data_table"), FakeProvider::json(guide({})));
        QVERIFY(f.open());
        await(f.screen->_loadChannels(QStringLiteral("1")));
        f.screen->guide()->setShown(true);
        f.screen->guide()->setViewport(0, 0, 1000, 600);
        const auto loaded = [&] {
            for (const QString id : {"11", "12", "13"}) {
                if (!f.screen->guide()->isCached(id))
                    return false;
            }
            return f.screen->guide()->requestsInFlight() == 0;
        };
        QTRY_VERIFY(loaded());
        QCOMPARE(f.server.countFor(QStringLiteral("get_simple_data_table")), 3);
        QCOMPARE(f.screen->guide()->emptyMessage(), QStringLiteral("No guide data for this view"));

        f.server.setAnswer(QStringLiteral("get_simple_data_table"),
                           FakeProvider::json(guide({programme(QStringLiteral("Now"), f.now.addSecs(-600), f.now.addSecs(1200))})));
        f.screen->refreshGuide();
        // Both conditions are polled together, because before the new requests start the old rows
        // may still count as loaded and would satisfy the second one at once.
        QTRY_VERIFY(f.server.countFor(QStringLiteral("get_simple_data_table")) == 6 && loaded());
        QTRY_COMPARE(f.screen->guide()->details().value(QStringLiteral("title")).toString(), QStringLiteral("Now"));
        QCOMPARE(f.screen->guide()->emptyMessage(), QString());
    }

    // An archived programme played from the guide is shown as what it is: its own
    // title and times, not the channel's live NOW and NEXT; a live play shows those again.
    void anArchivedPlayShowsItsProgramme()
    {
        // The channel's short guide has a programme running now, "Live B", so there is something
        // wrong the screen could show during the archived play. The title "Earlier" must win until
        // the channel is opened live.
        Fixture f;
        const QDateTime bStart = f.now.addSecs(-1800), bEnd = f.now.addSecs(1800);
        f.server.setAnswer(QStringLiteral("get_short_epg"), FakeProvider::json(guide({programme(QStringLiteral("Live B"), bStart, bEnd)})));
        QVERIFY(f.open());
        const Channel archived = archivedChannel();
        const EpgProgramme earlier = earlierProgramme(f.now);
        emit f.screen->guide()->playArchiveRequested(archived, earlier);
        QTRY_VERIFY(!f.screen->loadingEpg());
        QVERIFY(f.screen->archivePlaying());
        // The map is filled only while an archived programme is playing; after the live play below
        // it is empty. The expected times are formatted with the screen's own settings, so the
        // test does not depend on one clock format.
        const QVariantMap shown = f.screen->archiveProgrammeVariant();
        QCOMPARE(shown.value(QStringLiteral("title")).toString(), QStringLiteral("Earlier"));
        QCOMPARE(shown.value(QStringLiteral("timeRange")).toString(),
                 EpgClock::formatTime(earlier.start, f.screen->settings()) + QStringLiteral(" \u2013 ")
                     + EpgClock::formatTime(earlier.end, f.screen->settings()));
        QVERIFY(shown.contains(QStringLiteral("progress")));

        await(f.screen->_openChannel(archived));
        QVERIFY(!f.screen->archivePlaying());
        QVERIFY(f.screen->archiveProgrammeVariant().isEmpty());
        QTRY_COMPARE(f.screen->nowAndNextVariant().value(QStringLiteral("now")).toMap().value(QStringLiteral("title")).toString(),
                     QStringLiteral("Live B"));
    }

    // The bar under an archived programme is the player's position within it.
    void archiveProgressIsThePlayersPositionInTheProgramme_data()
    {
        // The programme lasts 3600 seconds, so 900 seconds give 0.25. A position of 4000 would
        // give more than one and is capped at 1.0. Without an end there is no length to divide by,
        // and the result is 0.
        QTest::addColumn<bool>("hasEnd");
        QTest::addColumn<qint64>("positionSeconds");
        QTest::addColumn<double>("progress");
        QTest::newRow("at its start") << true << qint64(0) << 0.0;
        QTest::newRow("a quarter in") << true << qint64(900) << 0.25;
        QTest::newRow("past its end") << true << qint64(4000) << 1.0;
        QTest::newRow("no end") << false << qint64(900) << 0.0;
    }
    // Calls the static function directly, so neither screen nor player is needed. The position is
    // passed in microseconds, hence the factor of a million on the seconds of the row.
    void archiveProgressIsThePlayersPositionInTheProgramme()
    {
        QFETCH(bool, hasEnd);
        QFETCH(qint64, positionSeconds);
        QFETCH(double, progress);
        EpgProgramme programme = earlierProgramme(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        if (!hasEnd)
            programme.end.reset();
        QCOMPARE(LiveTvScreenState::archiveProgress(programme, positionSeconds * 1000000), progress);
    }

    // An archived programme the server refuses says so, not that the channel
    // failed; Reconnect asks for that programme again, not the live channel.
    void aRefusedArchiveIsRetriedByReconnect()
    {
        // The fake server has no streams, so both the archived and the live play fail. Requests
        // are counted by path to see which of the two was asked for, and the error prefix shows
        // what the screen believed it was playing.
        Fixture f;
        QVERIFY(f.open());
        const Channel archived = archivedChannel();
        const EpgProgramme earlier = earlierProgramme(f.now);
        // Part of the archive path is the length in minutes, 60 for the hour of
        // earlierProgramme(). The start time comes after that and is left out of the comparison.
        const auto archiveRequests = [&] {
            int count = 0;
            for (const FakeProvider::Request &request : f.server.requests())
                count += request.path.contains(QStringLiteral("/timeshift/u/p/60/")) ? 1 : 0;
            return count;
        };
        const auto liveRequests = [&] {
            int count = 0;
            for (const FakeProvider::Request &request : f.server.requests())
                count += request.path.startsWith(QStringLiteral("/live/")) ? 1 : 0;
            return count;
        };
        emit f.screen->guide()->playArchiveRequested(archived, earlier);
        // (The server's log, not the player's path: the path is gone again as soon as
        // the 404 ends the load, which a slow poll can miss.)
        QTRY_VERIFY_WITH_TIMEOUT(archiveRequests() >= 1, 10000);
        QVERIFY(f.screen->playingArchive());
        // The server has no such recording (404): the player gives up.
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->playbackError().isEmpty(), 10000);
        QVERIFY2(f.screen->playbackError().startsWith(QStringLiteral("Could not play catch-up programme: ")),
                 qPrintable(f.screen->playbackError()));
        // Taken after the error has appeared, as the player may ask more than once for one play.
        // Later checks therefore look for an increase and not for a fixed number.
        const int asked = archiveRequests();
        QVERIFY(asked >= 1);

        f.screen->reconnectSelected();
        QTRY_VERIFY_WITH_TIMEOUT(archiveRequests() > asked, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->playbackError().startsWith(QStringLiteral("Could not play catch-up programme: ")), 10000);
        // Zero live requests up to here: neither the failure nor Reconnect has fallen back to the
        // live channel.
        QCOMPARE(liveRequests(), 0);
        QCOMPARE(f.screen->selectedId(), QStringLiteral("11"));
        QCOMPARE(f.screen->playingArchive()->title, QStringLiteral("Earlier"));

        // Choosing the channel plays it live; a failure then is the channel's, and Reconnect plays it live.
        await(f.screen->_openChannel(archived));
        QVERIFY(!f.screen->playingArchive());
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->playbackError().startsWith(QStringLiteral("Could not play ABC News: ")), 10000);
        // From here on the roles are reversed. Reconnect must raise the live count, and the short
        // wait at the end shows that the archive count stays where it was.
        const int live = liveRequests();
        QVERIFY(live >= 1);
        f.screen->reconnectSelected();
        QTRY_VERIFY_WITH_TIMEOUT(liveRequests() > live, 10000);
        const int archivedAfter = archiveRequests();
        QTest::qWait(200);
        QCOMPARE(archiveRequests(), archivedAfter);
    }

    // The active playlist's profile, account and provider come from the open playlists;
    // "Remove playlist" asks first and removes only on "Remove".
    void removingThePlaylistAsksFirst_data()
    {
        // The counts are those after the answer. A failed removal leaves the pages open and shows
        // one notice that ends with the text of the exception; cancelling does none of this.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("removals");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("cancel") << false << false << 0 << 0 << "";
        QTest::newRow("remove") << true << false << 1 << 1 << "";
        QTest::newRow("removal fails") << true << true << 0 << 0
                                       << "Could not disconnect the playlist: the secure store is locked";
    }

    void removingThePlaylistAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(bool, fails);
        QFETCH(int, removals);
        QFETCH(int, closed);
        QFETCH(QString, notice);
        Fixture f;
        OnePlaylist playlists;
        // The deleter does nothing because the provider is a member of the fixture. An ordinary
        // shared pointer would try to delete an object that was not allocated with new.
        playlists.session = PlaylistSession{f.profile, f.account, std::shared_ptr<XtreamProvider>(&f.provider, [](XtreamProvider *) {})};
        playlists.failRemoval = fails;
        LiveTvScreenState screen;
        screen.setStorage(f.storage.get());
        // This takes the place of setSession() in the other tests: profile, account and provider
        // all come from the active session, which the next checks and the channel count confirm.
        screen.setPlaylists(&playlists);
        QCOMPARE(screen.profileName(), kPlaylist);
        QCOMPARE(screen.accountStatus(), QStringLiteral("Active"));
        screen.start();
        QTRY_VERIFY(!screen.loadingChannels());
        QCOMPARE(screen.channels()->count(), 3); // the provider of the active playlist
        QSignalSpy asked(&screen, &LiveTvScreenState::removePlaylistConfirmationRequested);
        QSignalSpy closing(&screen, &LiveTvScreenState::closeAllRequested);
        QSignalSpy notices(&screen, &LiveTvScreenState::noticeRequested);
        screen.confirmRemovePlaylist();
        QCOMPARE(asked.size(), 1);
        // Asking alone must not remove anything; the answer below is what starts the removal.
        QCOMPARE(playlists.removals, 0);
        screen.answerRemovePlaylist(answer);
        QTRY_COMPARE(closing.size(), closed);
        // Where no closing is expected the poll above succeeds at once. The short wait lets an
        // unwanted removal, closing or notice happen before the counts are compared.
        QTest::qWait(20);
        QCOMPARE(playlists.removals, removals);
        QCOMPARE(closing.size(), closed);
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.first().first().toString(), notice);
    }

    // The date is written as day, month and year, padded to two digits: 5 March 2027 gives
    // 05/03/2027. An invalid date in the row stands for an account without an expiry.
    void expiryTextFollowsTheAccount_data()
    {
        QTest::addColumn<QDateTime>("expiry");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QDateTime() << "Expiry not supplied";
        QTest::newRow("two-digit day and month") << QDateTime(QDate(2027, 3, 5), QTime(23, 0)) << "Expires 05/03/2027";
        QTest::newRow("late in the year") << QDateTime(QDate(2031, 12, 31), QTime(0, 0)) << "Expires 31/12/2031";
    }

    // The text depends on the account alone, so the screen is given its session but is not
    // started. The expiry is left unset in the first row instead of being assigned an invalid
    // date.
    void expiryTextFollowsTheAccount()
    {
        QFETCH(QDateTime, expiry);
        QFETCH(QString, text);
        Fixture f;
        if (expiry.isValid())
            f.account.expDate = expiry;
        LiveTvScreenState screen;
        screen.setSession(f.profile, f.account, &f.provider);
        QCOMPARE(screen.expiryText(), text);
    }

    void channelLoadErrorsAreShownWithTheirText_data()
    {
        // Each row fails one of the two requests needed for the first view. Both end with the same
        // message and, after a retry, with the channels of category 1.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("retried"); // the view Retry shows
        // No view was chosen before the categories failed: Retry chooses the first view
        // as opening does (no recents here: the first category).
        QTest::newRow("categories") << "get_live_categories" << "Xtream server returned HTTP 500." << QStringList{"11", "12", "13"};
        QTest::newRow("channels") << "get_live_streams" << "Xtream server returned HTTP 500." << QStringList{"11", "12", "13"};
    }

    // open() succeeds in spite of the failure, because it waits for loading to end and not for a
    // good result. The answer is then repaired and a single retryChannels() has to bring back
    // categories and channels, whichever of them was missing.
    void channelLoadErrorsAreShownWithTheirText()
    {
        QFETCH(QString, failing);
        QFETCH(QString, error);
        QFETCH(QStringList, retried);
        Fixture f;
        f.server.setAnswer(failing, FakeProvider::json("{}", 500));
        QVERIFY(f.open());
        QCOMPARE(f.screen->channelError(), error);
        // Retry loads the same view again once the provider answers, and the
        // categories with it when they could not be loaded.
        f.server.setAnswer(failing, FakeProvider::json(failing == QLatin1String("get_live_streams") ? kChannels : kCategories));
        f.screen->retryChannels();
        QTRY_VERIFY(!f.screen->loadingChannels() && !f.screen->loadingCategories());
        QCOMPARE(f.screen->channelError(), QString());
        QCOMPARE(f.visibleIds(), retried);
        // All three categories are there, the empty one included, also in the row where the
        // channels were what failed.
        QCOMPARE(f.screen->categories().size(), 3);
    }
};

// Needs a GUI application object, unlike a test with a guiless main. The moc output is included
// below because the test class is declared in this source file.
QTEST_MAIN(TestLiveTvScreen)
#include "tst_live_tv_screen.moc"
