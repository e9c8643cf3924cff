/*
 * Holds two scenarios for playlists that are given by address. The first adds one on the form and
 * follows it through search, live TV, the way home and replay, each stage leaving the window where
 * the next begins. The second serves a list so slowly that connecting stays pending, which leaves
 * time to cancel it; the application is then started again on the same store with saved records,
 * to skip the wait and remove a record. Some steps are real clicks and others call the state
 * objects directly, while the results are read from the states, the visible items, mpv's path and
 * the stored secrets.
 */
#include "window_fixture.h"

#include "demo_guide.h"
#include "features/replay/replay_screen_state.h"
#include "support/media_server.h"

// An M3U playlist with its XMLTV guide, added on the form and used through the
// same screens as an Xtream account, against the demo provider's get.php and xmltv.php.
class TestWindowM3u : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void m3uPlaylistBehindTheSameScreens()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 700, true); };

        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        window->resize(1440, 900);
        auto *connect = form->property("screen").value<AddXtreamState *>();
        QVERIFY(connect->offersM3u());

        // "M3U playlist" on the form swaps the login fields for the addresses.
        QQuickItem *kind = findItem(form, QStringLiteral("kindM3u"));
        QVERIFY(kind);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(kind));
        // The click has to change the state before the fields are looked at, since the form's
        // layout follows the chosen kind.
        QTRY_COMPARE(connect->kind(), QStringLiteral("m3u"));
        QTRY_VERIFY(findItem(form, QStringLiteral("playlistAddressField"))->isVisible());
        QVERIFY(findItem(form, QStringLiteral("guideAddressesField"))->isVisible());
        QVERIFY(!findItem(form, QStringLiteral("usernameField"))->isVisible());
        QVERIFY(!findItem(form, QStringLiteral("passwordField"))->isVisible());
        const QString login = QStringLiteral("username=%1&password=%2").arg(QLatin1String(demo::DemoServer::kUsername),
                                                                             QLatin1String(demo::DemoServer::kPassword));
        // The fields are filled through the state object without typing. The names must match its
        // declared properties, because setProperty() with an unknown name just adds a dynamic
        // property and the form would stay empty.
        connect->setProperty("name", QStringLiteral("Demo M3U"));
        connect->setProperty("playlistAddress", provider.address() + QStringLiteral("/get.php?") + login + QStringLiteral("&type=m3u_plus&output=ts"));
        connect->setProperty("guideAddresses", provider.address() + QStringLiteral("/xmltv.php?") + login);
        connect->setProperty("remember", false);
        shot(window, "add-m3u-1440x900.png");
        test::await(connect->_connect());

        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
        auto *hubState = hub->findChild<HubScreenState *>();
        // QTRY_VERIFY gives up after five seconds by default; the first load of the library is
        // given twenty.
        QTRY_VERIFY_WITH_TIMEOUT(hubState->libraryLoaded() && !hubState->loading(), 20000);
        QCOMPARE(hubState->error(), QString());
        auto *root = window->findChild<RootScreenState *>();
        PlaylistProvider *m3u = root->activeProvider();
        QCOMPARE(m3u->kind(), PlaylistProvider::Kind::M3u);
        const auto channels = test::await(m3u->getLiveChannels());
        QCOMPARE(channels->size(), 12);
        // The demo channels are numbered from 1001, so index 4 is 1005. The id "ch1005.demo"
        // contains that number, and the number alone comes back below in the stream's file name
        // and in the guide titles.
        const Channel wanted = channels->at(4);
        QCOMPARE(wanted.id, QStringLiteral("ch1005.demo"));

        // The hub's search finds the channel; choosing it opens live TV on it.
        auto *searchButton = hub->findChild<QQuickItem *>(QStringLiteral("searchButton"));
        QVERIFY(searchButton && searchButton->isEnabled());
        // Emits the button's signal without a mouse, so the enabled state, which a real click
        // would respect, is checked separately just before.
        QMetaObject::invokeMethod(searchButton, "clicked");
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = window->findChild<QQuickItem *>(QStringLiteral("globalSearchScreen"))));
        auto *search = page->property("search").value<GlobalSearchState *>();
        QVERIFY(search);
        search->setQuery(wanted.name);
        bool listed = false;
        // The lambda runs again on each poll and looks the result items up anew, since they can be
        // replaced while the search is being worked out. Once a match has been seen, "listed"
        // stays true.
        QTRY_VERIFY(([&] {
            for (auto *item : findItems(page, QStringLiteral("channelResult")))
                listed = listed || (item->isVisible() && item->property("modelData").toMap().value("name").toString() == wanted.name);
            return listed;
        }()));
        shot(window, "search-m3u-channel.png");
        search->openChannel(0);
        QQuickItem *live = nullptr;
        QTRY_VERIFY((live = window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen"))));
        auto *state = live->findChild<LiveTvScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(!state->loadingCategories() && !state->loadingChannels());
        QCOMPARE(state->channelError(), QString());
        QVERIFY(state->channels()->count() >= 1);
        // The search opened its result 0, and this check shows that it was the wanted channel;
        // openChannelAt(0) below relies on that.
        QCOMPARE(state->channels()->channelAt(0).id, wanted.id);

        // The channel plays from its M3U address, with NOW and NEXT from the XMLTV guide.
        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QTRY_VERIFY(!navigation->property("busy").toBool());
        // The row's item is waited for as well, because the state can hold the channels before the
        // list has created anything to show them.
        QTRY_VERIFY(findItem(findItem(live, QStringLiteral("channelList")), QStringLiteral("channel-") + wanted.id));
        state->openChannelAt(0);
        QTRY_COMPARE(state->selectedId(), wanted.id);
        PlayerService *player = state->player();
        QVERIFY(player);
        // This is the address written in the playlist, which ends in the stream's number, unlike
        // the channel's id.
        QTRY_VERIFY_WITH_TIMEOUT(player->readMpvProperty(QStringLiteral("path")).contains(QStringLiteral("/live/demo/demo/1005.ts")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500000, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loadingEpg(), 20000);
        QCOMPARE(state->epgError(), QString());
        QQuickItem *nowRow = findItem(live, QStringLiteral("nowRow"));
        QQuickItem *nextRow = findItem(live, QStringLiteral("nextRow"));
        QTRY_VERIFY(nowRow->isVisible() && nextRow->isVisible());
        const QDateTime slot = demo::slotStart(QDateTime::currentDateTime());
        // The title may have been set just before a slot ended and the clock read just after. With
        // slots at 19:30 and 20:00, a clock reading 20:00 gives the later slot, and going back
        // 1800 seconds gives 19:30, the one still on screen.
        const QString nowTitle = findItem(nowRow, QStringLiteral("programmeTitle"))->property("text").toString();
        // The guide's own title for this slot (a slot may turn over while the test runs).
        QVERIFY2(nowTitle == demo::programmeTitle(1005, slot) || nowTitle == demo::programmeTitle(1005, slot.addSecs(-1800)),
                 qPrintable(nowTitle));
        QVERIFY(!findItem(nextRow, QStringLiteral("programmeTitle"))->property("text").toString().isEmpty());
        shot(window, "live-tv-m3u-1440x900.png");
        state->returnHome();
        // Waits until the live TV page has been destroyed and not merely hidden, so that replay
        // starts from the hub alone.
        QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen")));

        // Replay: a catch-up channel's past programme plays through its catch-up template ("xc").
        QQuickItem *replayTile = findItem(hub, QStringLiteral("replayTile"));
        QVERIFY(replayTile);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(replayTile));
        QQuickItem *replay = nullptr;
        QTRY_VERIFY((replay = window->findChild<QQuickItem *>(QStringLiteral("replayScreen"))));
        QTRY_VERIFY(!navigation->property("busy").toBool());
        auto *replayState = replay->findChild<ReplayScreenState *>();
        QVERIFY(replayState);
        QTRY_VERIFY(!replayState->loadingCategories() && !replayState->loadingChannels());
        QCOMPARE(replayState->message(), QString());
        const Channel archived = channels->at(0); // every fourth demo channel has catch-up, the first among them
        QVERIFY(archived.tvArchive);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          centreOf(findItem(replay, QStringLiteral("replayCategory-") + archived.categoryId)));
        // As with live TV, the new category has to be in place and its loading over; either
        // condition alone could hold while the old tiles are still there.
        QTRY_VERIFY(replayState->categoryIdText() == archived.categoryId && !replayState->loadingChannels());
        QQuickItem *channelTile = nullptr;
        QTRY_VERIFY((channelTile = findItem(replay, QStringLiteral("replayChannel-") + archived.id)));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(channelTile));
        QTRY_COMPARE(replayState->selectedId(), archived.id);
        QTRY_VERIFY_WITH_TIMEOUT(!replayState->loadingGuide(), 20000);
        QCOMPARE(replayState->message(), QString());
        QVERIFY(replayState->programmes()->count() > 0);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findItem(replay, QStringLiteral("replayProgramme-0"))));
        // A single click on the row both selects the programme and starts it: no other input comes
        // before the playback checks.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY(replayState->hasSelectedProgramme());
        PlayerService *replayPlayer = replayState->player();
        QVERIFY(replayPlayer);
        QTRY_VERIFY_WITH_TIMEOUT(replayPlayer->readMpvProperty(QStringLiteral("path")).contains(QStringLiteral("/timeshift/demo/demo/30/")),
                                 10000);
        // Index 0 is stream 1001. Together with the "/timeshift/" part this ties the playback to
        // the archive of the channel that was clicked.
        QVERIFY(replayPlayer->readMpvProperty(QStringLiteral("path")).endsWith(QStringLiteral("/1001.ts")));
        QTRY_VERIFY_WITH_TIMEOUT(replayPlayer->position() > 500000, 30000);
        shot(window, "replay-m3u-1440x900.png");
    }

    // An address that never finishes: the form's "Cancel" frees it while connecting;
    // a saved playlist like it is named at start-up with "Skip", and a saved record
    // this version cannot read is listed on the form with "Remove".
    void slowPlaylistsCanBeCancelledAndSkipped()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        QTemporaryDir folder;
        QFile list(folder.filePath(QStringLiteral("slow.m3u")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // At 40 bytes a second the 200000 filler bytes take 5000 seconds, well over an hour, so
        // the download outlasts every wait in this test. The entry with the channel comes after
        // the filler and is not reached.
        list.write("#EXTM3U\n" + QByteArray(200000, '#') + "\n#EXTINF:-1,A One\nhttp://127.0.0.1:9/a.ts\n");
        // Closing the file writes out what is still buffered, so the server finds the list at its
        // full length.
        list.close();
        test::MediaServer trickling(folder.path());
        trickling.setBytesPerSecond(40);
        const QString slowAddress = trickling.url(QStringLiteral("slow.m3u")).toString();
        test::TempStore store;
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 500, true); };

        {
            // The braces act as a restart: window, engine and storage are gone before the next
            // block opens the same store again. The engine is declared after the storage and so is
            // destroyed first, while the storage its objects were given still exists.
            auto storage = store.open();
            QQmlApplicationEngine engine;
            QQuickWindow *window = nullptr;
            QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
            QVERIFY(form);
            window->resize(1440, 900);
            auto *connect = form->property("screen").value<AddXtreamState *>();
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(form, QStringLiteral("kindM3u"))));
            QTRY_COMPARE(connect->kind(), QStringLiteral("m3u"));
            connect->setProperty("name", QStringLiteral("Slow"));
            connect->setProperty("playlistAddress", slowAddress);
            QQuickItem *cancel = findItem(form, QStringLiteral("cancelButton"));
            QVERIFY(cancel);
            QVERIFY(!cancel->isVisible()); // the first-playlist form has nothing to cancel
            // The button is clicked here, where the other test awaits _connect(). Awaiting would
            // hold the test until the slow list had arrived, and "Cancel" could not be pressed.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(form, QStringLiteral("connectButton"))));
            QTRY_VERIFY(connect->connecting());
            QTRY_VERIFY(cancel->isVisible() && cancel->isEnabled());
            shot(window, "add-m3u-connecting-1440x900.png");
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(cancel));
            QTRY_VERIFY(!connect->connecting());
            QTRY_VERIFY(!cancel->isVisible());
            QVERIFY(findItem(form, QStringLiteral("connectButton"))->isEnabled());
            // Cancelling is not treated as a failure: the form is ready for another attempt and
            // shows no error.
            QCOMPARE(connect->errorMessage(), QString());
        }

        // Saved: the slow playlist, and a record this version cannot read.
        {
            auto storage = store.open();
            XtreamProfile slow;
            slow.id = QStringLiteral("1");
            slow.name = QStringLiteral("Slow");
            slow.kind = QStringLiteral("m3u");
            slow.serverUri = XtreamProfile::m3uDisplayAddress(slowAddress);
            slow.createdAt = QDateTime::currentDateTime();
            // The second record is a copy of the first with the id, name and server_uri replaced,
            // so the two differ in nothing else.
            ValueMap broken = slow.toJson();
            broken.insert(QStringLiteral("id"), Value(QStringLiteral("2")));
            broken.insert(QStringLiteral("name"), Value(QStringLiteral("Old Share")));
            broken.insert(QStringLiteral("server_uri"), Value(QString()));
            // Both records go into one list under a single key, and this has to be written before
            // the application starts, as saved playlists are restored at start-up.
            test::await(storage->write(QLatin1String(keys::kSavedProfiles), Value(ValueList{Value(slow.toJson()), Value(broken)})));
            // The record itself just carries a form of the address meant for display. The full
            // address of an M3U playlist is kept among the secrets, in the place of the user name,
            // with the password left empty.
            test::await(secrets->write(keys::profileUsername(QStringLiteral("1")), slowAddress));
            test::await(secrets->write(keys::profilePassword(QStringLiteral("1")), QString()));
            test::await(secrets->write(keys::profileUsername(QStringLiteral("2")), QStringLiteral("//nas/old.m3u")));
            test::await(secrets->write(keys::profilePassword(QStringLiteral("2")), QString()));

            QQmlApplicationEngine engine;
            // The VeloraApp object is a temporary and is gone when this statement ends. The window
            // lives on in the engine, so the engine is what has to stay in scope.
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            QVERIFY(window && QTest::qWaitForWindowExposed(window));
            window->resize(1440, 900);
            QQuickItem *skip = nullptr;
            // The button is searched for again on each poll, as it is not there from the start: it
            // appears once the restore has been waiting for a while, hence the longer timeout.
            QTRY_VERIFY_WITH_TIMEOUT((skip = findItem(window->contentItem(), QStringLiteral("skipRestoreButton"))) && skip->isVisible(), 10000);
            QCOMPARE(findItem(window->contentItem(), QStringLiteral("restoreWaitingLabel"))->property("text").toString(),
                     QStringLiteral("Still waiting for Slow…"));
            shot(window, "restore-waiting-1440x900.png");
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(skip));
            QQuickItem *form = nullptr;
            QTRY_VERIFY((form = window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))));
            auto *connect = form->property("screen").value<AddXtreamState *>();
            // Skipping leads to the form with the same kind of message as a failed reconnection,
            // naming the playlist that was left out.
            QCOMPARE(connect->restoreMessage(), QStringLiteral("Could not reconnect Slow. Check that the provider is online, then retry."));
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = findItem(form, QStringLiteral("unreadableSaved"))) && row->isVisible());
            shot(window, "restore-skipped-unreadable-1440x900.png");
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(row, QStringLiteral("removeUnreadableButton"))));
            QTRY_VERIFY(connect->unreadableSaved().isEmpty());
            // The application writes to the same backend object that the test holds, so its
            // entries can be looked at directly. Removing record 2 also deletes its secret, while
            // the skipped playlist 1 keeps its own and can be retried.
            QVERIFY(!secrets->entries().contains(keys::profileUsername(QStringLiteral("2"))));
            QVERIFY(secrets->entries().contains(keys::profileUsername(QStringLiteral("1"))));
        }
    }
};

QTEST_MAIN(TestWindowM3u)
#include "tst_window_m3u.moc"
