/*
 * Drives the category organising screen and its channel order dialog against a fake HTTP server
 * and a temporary store, checking list contents, emitted signals and saved keys. Each test builds
 * its own Fixture, usually seeds preferences, then awaits a load coroutine directly or calls the
 * plain method and lets the event loop turn until loading ends. Data goes from canned JSON through
 * XtreamProvider into an OrganisedListModel, where the saved order and hidden set are applied.
 * Changes made on the model are then read back from storage under the same playlist scope. The
 * last tests cover lifetimes: dialogs closed, or destroyed together with their screen, while a
 * coroutine still waits on them.
 */
#include "core/storage/storage_keys.h"
#include "features/settings/content_organisation_screen_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/temp_store.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::TempStore;
using velora::test::await;

namespace {

// Preferences built with this name and the screen's own preferences share their keys, so a test
// can seed through one and check through the other.
constexpr QLatin1String kPlaylist("Living Room");

// Category 2 carries a numeric id while the others are strings. The tests expect "2" like the
// rest, so both JSON forms have to end up as the same kind of id.
constexpr char kLiveCategories[] = R"([{"category_id":"1","category_name":"News"},{"category_id":2,"category_name":"Sports"},)"
                                   R"({"category_id":"3","category_name":"Kids"},{"category_id":"4","category_name":"Music"}])";
constexpr char kMovieCategories[] = R"([{"category_id":"101","category_name":"Action"},{"category_id":"102","category_name":"Drama"}])";
constexpr char kSeriesCategories[] = R"([{"category_id":"201","category_name":"Crime"}])";
// Three channels belong to category 1 and one to category 2, so a dialog for "1" lists three rows
// while the list of all channels has four.
constexpr char kChannels[] = R"([{"stream_id":11,"name":"One","category_id":"1"},{"stream_id":12,"name":"Two","category_id":"1"},)"
                             R"({"stream_id":13,"name":"Three","category_id":"1"},{"stream_id":21,"name":"Match","category_id":"2"}])";

// Reads through data() and index() as a view would, so the result is the order on display and not
// the one in storage.
QStringList rowsOf(const OrganisedListModel *model, int role = OrganisedListModel::IdRole)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->data(model->index(row), role).toString());
    return rows;
}

// The result follows row order, not the order of hiding: after hiding "3" and then "1" this gives
// {"1", "3"}, while storage holds {"3", "1"}.
QStringList hiddenRowsOf(const OrganisedListModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row), OrganisedListModel::HiddenRole).toBool())
            rows.append(model->idAt(row));
    }
    return rows;
}

// Sets the flag only once the managed task has run to its end. A QCoro task starts running when
// called, so the dialog request has already been emitted when this returns. The screen is used
// only before the wait and may be deleted during it; the flag must outlive the task.
QCoro::Task<void> manageAndMark(ContentOrganisationScreenState *screen, ContentCategory category, bool *finished)
{
    QCoro::Task<void> managed = screen->_manageChannels(std::move(category));
    co_await std::move(managed);
    *finished = true;
}

// A screen on a fake provider and a fresh store.
struct Fixture
{
    // Declaration order matters here. The provider needs the server's address, and the screen is
    // handed plain pointers to the storage and the provider, so those come first and, with members
    // destroyed in reverse, go last.
    FakeProvider server;
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl()};
    ContentOrganisationScreenState screen;
    ContentOrganisationPreferences preferences{kPlaylist, storage.get()};

    Fixture()
    {
        // Answers are keyed by API action. A test that needs a failure or a delay replaces just
        // that one before the load starts.
        server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(kLiveCategories));
        server.setAnswer(QStringLiteral("get_vod_categories"), FakeProvider::json(kMovieCategories));
        server.setAnswer(QStringLiteral("get_series_categories"), FakeProvider::json(kSeriesCategories));
        server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::json(kChannels));
        screen.setStorage(storage.get());
        screen.setProvider(&provider);
        // The name as a differently written playlist name: same scope.
        screen.setPlaylistName(QStringLiteral("  living room "));
    }

    // A missing key reads as an empty list here, so tests that must tell "never written" from
    // "empty" ask contains() instead.
    QStringList stored(const QString &key) const { return storage->readStringList(key).value_or(QStringList{}); }
};

} // namespace

class TestContentOrganisationScreen : public QObject
{
    Q_OBJECT

private slots:
    // The saved order {"3", "gone", "1"} names an id the server no longer has and omits two it
    // does. The unknown id drops out and the unlisted ones follow in server order, giving 3, 1, 2,
    // 4. Hidden "2" keeps its row and is only flagged, as it could not be shown again otherwise.
    void startsOnLiveInTheSavedOrderWithHiddenOnesListed()
    {
        Fixture f;
        await(f.preferences.saveCategoryOrder(QStringLiteral("live"), {"3", "gone", "1"}));
        await(f.preferences.saveHiddenCategories(QStringLiteral("live"), {"2"}));
        QCOMPARE(f.screen.section(), QStringLiteral("live"));
        // The screen counts as loading before its first load has begun, so an empty list is not
        // mistaken for a finished result.
        QVERIFY(f.screen.loading());
        QSignalSpy changed(&f.screen, &ContentOrganisationScreenState::stateChanged);
        await(f.screen._loadCategories());
        QVERIFY(!f.screen.loading());
        QCOMPARE(f.screen.error(), QString());
        QCOMPARE(rowsOf(f.screen.categories()), (QStringList{"3", "1", "2", "4"}));
        QCOMPARE(rowsOf(f.screen.categories(), OrganisedListModel::NameRole), (QStringList{"Kids", "News", "Sports", "Music"}));
        // The section is part of the key, which keeps rows of different sections apart even if
        // their ids coincide.
        QCOMPARE(rowsOf(f.screen.categories(), OrganisedListModel::KeyRole), (QStringList{"live-3", "live-1", "live-2", "live-4"}));
        QCOMPARE(hiddenRowsOf(f.screen.categories()), QStringList{"2"});
        // Loading on, then the list, the hidden set and loading off together.
        QCOMPARE(changed.size(), 2);
    }

    void sectionsLoadTheirOwnCategories()
    {
        Fixture f;
        await(f.screen._loadCategories());
        await(f.preferences.saveHiddenCategories(QStringLiteral("movies"), {"102"}));
        QSignalSpy sectionChanged(&f.screen, &ContentOrganisationScreenState::sectionChanged);
        f.screen.selectSection(QStringLiteral("movies"));
        QCOMPARE(f.screen.section(), QStringLiteral("movies"));
        QVERIFY(f.screen.loading());
        QTRY_VERIFY(!f.screen.loading());
        QCOMPARE(rowsOf(f.screen.categories()), (QStringList{"101", "102"}));
        QCOMPARE(rowsOf(f.screen.categories(), OrganisedListModel::KeyRole), (QStringList{"movies-101", "movies-102"}));
        QCOMPARE(hiddenRowsOf(f.screen.categories()), QStringList{"102"});

        // The section shown and an empty choice change nothing.
        f.server.clearRequests();
        f.screen.selectSection(QStringLiteral("movies"));
        f.screen.selectSection(QString());
        QVERIFY(!f.screen.loading());
        // Only the switch to movies counts; the spy was set up after the initial live load, and
        // the two ignored choices emit nothing.
        QCOMPARE(sectionChanged.size(), 1);

        f.screen.selectSection(QStringLiteral("series"));
        QTRY_VERIFY(!f.screen.loading());
        QCOMPARE(rowsOf(f.screen.categories()), QStringList{"201"});
        QCOMPARE(f.server.countFor(QStringLiteral("get_series_categories")), 1);
        // The requests were cleared after the movie load, so a count of 0 proves that choosing the
        // shown section again fetched nothing.
        QCOMPARE(f.server.countFor(QStringLiteral("get_vod_categories")), 0);
    }

    void onlyTheNewestLoadApplies()
    {
        Fixture f;
        // The live answer is held back 300 ms, so the series load starts later but finishes first.
        // Without a check for the newest load, the late live list would replace the series rows.
        f.server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::Answer{200, "application/json", kLiveCategories, 300});
        f.screen.start();
        f.screen.selectSection(QStringLiteral("series"));
        QTRY_VERIFY(!f.screen.loading());
        QTest::qWait(400); // the live answer arrives after the series one
        QCOMPARE(f.screen.section(), QStringLiteral("series"));
        QCOMPARE(rowsOf(f.screen.categories()), QStringList{"201"});
    }

    void aFailedLoadShowsItsMessageAndRetries()
    {
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::Answer{500, "text/plain", "down", 0});
        await(f.screen._loadCategories());
        QVERIFY(!f.screen.loading());
        QCOMPARE(f.screen.error(), QStringLiteral("Could not load categories: Xtream server returned HTTP 500."));

        f.server.setAnswer(QStringLiteral("get_live_categories"), FakeProvider::json(kLiveCategories));
        f.screen.reload();
        // Reloading switches loading on and clears the old message at once, before any answer has
        // come, so no stale error shows during the retry.
        QVERIFY(f.screen.loading());
        QCOMPARE(f.screen.error(), QString());
        QTRY_VERIFY(!f.screen.loading());
        QCOMPARE(f.screen.categories()->count(), 4);
    }

    void movingSavesTheWholeOrderAndTheHiddenSet()
    {
        Fixture f;
        await(f.preferences.saveHiddenCategories(QStringLiteral("live"), {"2"}));
        await(f.screen._loadCategories());
        QSignalSpy moved(f.screen.categories(), &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(f.screen.categories(), &QAbstractItemModel::modelReset);
        // The second argument is the index the row has after the move. From {1, 2, 3, 4}, 3 to 0
        // gives {4, 1, 2, 3}, then 0 to 2 gives {1, 2, 4, 3}. Qt's beginMoveRows counts a downward
        // destination before removal, so 2 here is 3 there.
        f.screen.moveCategory(3, 0); // Music to the top
        QCOMPARE(rowsOf(f.screen.categories()), (QStringList{"4", "1", "2", "3"}));
        f.screen.moveCategory(0, 2); // and down again, to the final index 2
        QCOMPARE(rowsOf(f.screen.categories()), (QStringList{"1", "2", "4", "3"}));
        QCOMPARE(moved.size(), 2);
        // Real row moves instead of a reset let an attached view keep its scroll position and
        // selection.
        QCOMPARE(reset.size(), 0);
        // Out of range or in place: nothing moves, nothing is written.
        f.screen.moveCategory(0, 4);
        f.screen.moveCategory(-1, 0);
        f.screen.moveCategory(1, 1);
        QCOMPARE(moved.size(), 2);
        const QString scope = f.preferences.scope();
        // The saved values are read straight after the calls without waiting, so a change must be
        // visible to readers of the storage at once.
        QCOMPARE(f.stored(keys::categoryOrder(QStringLiteral("live"), scope)), (QStringList{"1", "2", "4", "3"}));
        QCOMPARE(f.stored(keys::hiddenCategories(QStringLiteral("live"), scope)), QStringList{"2"});
        // Applied where the library is shown: hidden dropped, the rest in the new order.
        const auto categories = await(f.provider.getLiveCategories());
        // The result holds indexes into the provider's list {1, 2, 3, 4}. The order 1, 2, 4, 3
        // without hidden 2 leaves 4 at index 3 before 3 at index 2, hence {0, 3, 2}.
        QCOMPARE(ContentOrganisationPreferences(kPlaylist, f.storage.get()).organiseCategories(QStringLiteral("live"), *categories),
                 (IndexList{0, 3, 2}));
    }

    void togglingHidesAndShows()
    {
        Fixture f;
        await(f.screen._loadCategories());
        QSignalSpy changed(f.screen.categories(), &QAbstractItemModel::dataChanged);
        await(f.screen._toggleCategory(QStringLiteral("3")));
        await(f.screen._toggleCategory(QStringLiteral("1")));
        QCOMPARE(hiddenRowsOf(f.screen.categories()), (QStringList{"1", "3"}));
        const QString key = keys::hiddenCategories(QStringLiteral("live"), f.preferences.scope());
        QCOMPARE(f.stored(key), (QStringList{"3", "1"}));
        await(f.screen._toggleCategory(QStringLiteral("3")));
        QCOMPARE(f.stored(key), QStringList{"1"});
        QCOMPARE(hiddenRowsOf(f.screen.categories()), QStringList{"1"});
        // One dataChanged for each of the three toggles: the rows stay in place and only their
        // hidden flag changes.
        QCOMPARE(changed.size(), 3);
        // Hiding changes no order, and writes none.
        QCOMPARE(rowsOf(f.screen.categories()), (QStringList{"1", "2", "3", "4"}));
        QVERIFY(!f.storage->contains(keys::categoryOrder(QStringLiteral("live"), f.preferences.scope())));
    }

    void changesStartedWithoutWaitingEndInTheLastState()
    {
        Fixture f;
        await(f.screen._loadCategories());
        // Five moves of the first row to the end of four rows equal one move, ending in {2, 3, 4,
        // 1}. The toggles hit 1, 2, 3, 4 and 1 again, so 1 is shown and the others stay hidden.
        for (int i = 0; i < 5; ++i) {
            f.screen.moveCategory(0, 3);
            f.screen.toggleCategory(QString::number(1 + i % 4));
        }
        const QStringList shown = rowsOf(f.screen.categories());
        const QStringList hidden = f.screen.hidden().values();
        const QString scope = f.preferences.scope();
        QCOMPARE(f.stored(keys::categoryOrder(QStringLiteral("live"), scope)), shown);
        // Pending writes finish first, and the event loop gets 50 ms for coroutines that resume
        // after them, because the storage they use is destroyed next. Reopening the store then
        // shows what was really persisted.
        f.storage->waitForPendingWritesForTesting();
        QTest::qWait(50);
        f.storage.reset();
        const auto reopened = f.store.open();
        QCOMPARE(reopened->readStringList(keys::categoryOrder(QStringLiteral("live"), scope)), shown);
        QCOMPARE(reopened->readStringList(keys::hiddenCategories(QStringLiteral("live"), scope)), hidden);
    }

    void channelDialogOfALiveCategory()
    {
        Fixture f;
        await(f.preferences.saveLiveChannelOrder(QStringLiteral("1"), {"13"}));
        await(f.preferences.saveHiddenLiveChannels({"12", "99"}));
        await(f.screen._loadCategories());
        QSignalSpy requested(&f.screen, &ContentOrganisationScreenState::channelDialogRequested);
        // The call takes a row, not an id, and emits the request before it returns, so the spy can
        // be checked without waiting.
        f.screen.manageChannels(f.screen.categories()->rowOf(QStringLiteral("1")));
        QCOMPARE(requested.size(), 1);
        auto *dialog = requested.first().first().value<ChannelOrderDialogState *>();
        QVERIFY(dialog);
        // The pointer turns null when the dialog is deleted, which lets the end be observed
        // without touching a dead object.
        QPointer<ChannelOrderDialogState> guard(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("News · channel order"));
        QTRY_VERIFY(!dialog->loading());
        QCOMPARE(dialog->error(), QString());
        // Only "13" has a saved place, so it leads and 11 and 12 follow in server order.
        QCOMPARE(rowsOf(dialog->channels()), (QStringList{"13", "11", "12"}));
        QCOMPARE(rowsOf(dialog->channels(), OrganisedListModel::KeyRole), (QStringList{"13", "11", "12"}));
        QCOMPARE(hiddenRowsOf(dialog->channels()), QStringList{"12"});

        // Row 2 is "12", and moving it to the top gives {12, 13, 11}.
        dialog->moveChannel(2, 0);
        dialog->toggleChannel(QStringLiteral("11"));
        dialog->toggleChannel(QStringLiteral("12"));
        const QString scope = f.preferences.scope();
        QCOMPARE(f.stored(keys::channelOrder(QStringLiteral("1"), scope)), (QStringList{"12", "13", "11"}));
        // The hidden channel key takes no category, so one set serves them all. Toggling 11 on and
        // 12 off turns {12, 99} into {99, 11}; "99" is not in this dialog and must survive its
        // saves.
        QCOMPARE(f.stored(keys::hiddenChannels(scope)), (QStringList{"99", "11"}));
        QCOMPARE(hiddenRowsOf(dialog->channels()), QStringList{"11"});

        // "Done" closes; the dialog goes afterwards.
        dialog->close();
        QVERIFY(!dialog->shown());
        QTRY_VERIFY(guard.isNull());
        // Hidden everywhere: the list of all channels drops it as well.
        const auto channels = await(f.provider.getLiveChannels());
        // Channel 11 at index 0 is now hidden, while 12 at index 1 is back.
        QCOMPARE(ContentOrganisationPreferences(kPlaylist, f.storage.get()).organiseLiveChannels(QStringLiteral("__all__"), *channels),
                 (IndexList{1, 2, 3}));
    }

    void manageChannelsWaitsForTheDialogToClose()
    {
        Fixture f;
        await(f.screen._loadCategories());
        QPointer<ChannelOrderDialogState> dialog;
        connect(&f.screen, &ContentOrganisationScreenState::channelDialogRequested, this,
                [&](ChannelOrderDialogState *opened) {
                    dialog = opened;
                    QTimer::singleShot(100, opened, &ChannelOrderDialogState::close);
                });
        QElapsedTimer timer;
        timer.start();
        await(f.screen._manageChannels(ContentCategory{QStringLiteral("2"), QStringLiteral("Sports")}));
        // The bound sits just under the 100 ms delay to leave room for timer precision. A task
        // that ended without waiting would take far less.
        QVERIFY(timer.elapsed() >= 90);
        // The dialog still exists when the task ends, so its state can be read here.
        QVERIFY(dialog);
        QVERIFY(!dialog->shown());
    }

    void noChannelsForMoviesOrSeries()
    {
        Fixture f;
        f.screen.selectSection(QStringLiteral("movies"));
        QTRY_VERIFY(!f.screen.loading());
        QSignalSpy requested(&f.screen, &ContentOrganisationScreenState::channelDialogRequested);
        // Both ways in are tried, by row and by the coroutine itself, since each has to refuse
        // outside the live section.
        f.screen.manageChannels(0);
        await(f.screen._manageChannels(ContentCategory{QStringLiteral("101"), QStringLiteral("Action")}));
        QCOMPARE(requested.size(), 0);
    }

    void channelDialogErrors()
    {
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::Answer{500, "text/plain", "down", 0});
        ChannelOrderDialogState dialog(ContentCategory{QStringLiteral("1"), QStringLiteral("News")}, &f.provider, f.preferences);
        await(dialog._load());
        QVERIFY(!dialog.loading());
        QCOMPARE(dialog.error(), QStringLiteral("Could not load channels: Xtream server returned HTTP 500."));
        // Nothing to change while there is no list.
        dialog.toggleChannel(QStringLiteral("11"));
        // The key must be absent, not merely empty, to show that the toggle wrote nothing.
        QVERIFY(!f.storage->contains(keys::hiddenChannels(f.preferences.scope())));
    }

    void aDialogClosedWhileLoadingStaysAsItWas()
    {
        Fixture f;
        f.server.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::Answer{200, "application/json", kChannels, 150});
        ChannelOrderDialogState dialog(ContentCategory{QStringLiteral("1"), QStringLiteral("News")}, &f.provider, f.preferences);
        // The task runs up to its first wait before close() is called, so the request is already
        // under way. Its answer arrives 150 ms later at a closed dialog and must leave loading on
        // and the list empty.
        auto load = dialog._load();
        dialog.close();
        // Waiting for the load also keeps the dialog on the stack alive until the coroutine has
        // finished with it.
        await(std::move(load));
        QVERIFY(dialog.loading());
        QCOMPARE(dialog.channels()->count(), 0);
    }

    void aDialogDestroyedWhileOpenCountsAsClosed()
    {
        Fixture f;
        await(f.screen._loadCategories());
        QPointer<ChannelOrderDialogState> dialog;
        connect(&f.screen, &ContentOrganisationScreenState::channelDialogRequested, this,
                [&](ChannelOrderDialogState *opened) { dialog = opened; });
        bool finished = false;
        auto manage = manageAndMark(&f.screen, ContentCategory{QStringLiteral("1"), QStringLiteral("News")}, &finished);
        QVERIFY(dialog);
        // No close() comes first, so destruction alone has to wake the waiting task, which would
        // otherwise never finish.
        delete dialog.data();
        QTRY_VERIFY(finished);
    }

    void aScreenClosedWithItsDialogOpenEndsQuietly()
    {
        Fixture f;
        // Created apart from the fixture's screen, so that it can be deleted in the middle of the
        // test.
        auto *screen = new ContentOrganisationScreenState;
        screen->setStorage(f.storage.get());
        screen->setProvider(&f.provider);
        screen->setPlaylistName(kPlaylist);
        await(screen->_loadCategories());
        QPointer<ChannelOrderDialogState> dialog;
        // The screen is on the heap: this scope ends the connection before `dialog` goes.
        QObject scope;
        connect(screen, &ContentOrganisationScreenState::channelDialogRequested, &scope,
                [seen = &dialog](ChannelOrderDialogState *opened) { *seen = opened; });
        bool finished = false;
        auto manage = manageAndMark(screen, ContentCategory{QStringLiteral("1"), QStringLiteral("News")}, &finished);
        QVERIFY(dialog);
        // Deleting the screen takes the open dialog with it at once. The task still waiting on
        // that dialog must then end without using either of them.
        delete screen;
        QVERIFY(dialog.isNull());
        QTRY_VERIFY(finished);
    }
};

// Network answers, timers and deferred deletion need an event loop, which a core application
// provides without a display.
QTEST_GUILESS_MAIN(TestContentOrganisationScreen)
#include "tst_content_organisation_screen.moc"
