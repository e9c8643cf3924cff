/*
 * Drives the application's window in process: the larger tests open a temporary store, install a
 * credential backend, start VeloraApp on a QML engine, then work the screens by object name, click
 * and key while checking the C++ state objects behind them. Since QML builds, animates and deletes
 * its items over several event loop turns, lookups and comparisons that depend on this are polled
 * with the QTRY macros. The credential backend is a static default, set before the application
 * starts and put back to null at a test's end. The last two tests start the built program as a
 * separate process with its own home directory.
 */
#include "window_fixture.h"


// Locals are declared in the order store, storage, engine, and C++ destroys them in reverse. The
// engine, with its window and state objects, therefore goes before the storage they hold as a bare
// pointer. Keep that order when adding a test. The QVERIFY and QCOMPARE macros leave a test by
// returning from the function they stand in, which matters wherever they are used inside a lambda.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The style has to be chosen before QML loads Qt
    // Quick Controls; a later call has no effect on controls already loaded.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    // Checks the first window on an empty store, from the navigation stack down to single pixels
    // of the background. The pixel checks read a grabbed picture, so they depend on the window
    // being exposed and drawn first.
    void windowShowsTheRootScreenInTheDarkTheme()
    {
        test::TempStore store;
        auto storage = store.open();
        QQmlApplicationEngine engine;
        // This test keeps the VeloraApp for its whole length; others start the window from a
        // temporary, so the window must not depend on this object staying alive.
        const VeloraApp app(storage.get());
        QVERIFY(app.start(engine));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        // Before the window system exposes the window there is nothing on screen to grab, so this
        // wait comes before the screenshots and pixel checks.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Velora Player"));

        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QVERIFY(navigation);
        // A depth of 1 means that the root screen is the sole page on the navigation stack. Later
        // tests read the same property to follow pages being pushed and closed.
        QCOMPARE(navigation->property("depth").toInt(), 1);
        auto *current = navigation->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        QCOMPARE(current->objectName(), QStringLiteral("rootScreen"));

        // A fixed pause instead of a polled condition: no property tells that the background has
        // been fully drawn.
        QTest::qWait(200);
        const QImage shot = window->grabWindow();
        // QImage::save does not create directories, so the target has to exist before the picture
        // is written.
        QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
        shot.save(QStringLiteral(VELORA_SCREENSHOT_DIR "/window.png"));
        QCOMPARE(window->color(), QColor(QStringLiteral("#07080B")));
        // The setup background's gradient starts from the window colour at the lower left.
        const QColor corner = shot.pixelColor(2, shot.height() - 3);
        // The window colour #07080B is 7, 8, 11 in red, green and blue. The limits of 20, 25 and
        // 30 leave room for the gradient to have moved on a little at this point, but fail on a
        // light or missing background.
        QVERIFY2(corner.red() < 20 && corner.green() < 25 && corner.blue() < 30, qPrintable(corner.name()));
        // It runs diagonally: the upper right and lower left corners, both halfway
        // along it, share its middle colour (away from the glows and the grid lines).
        const QColor upperRight = shot.pixelColor(shot.width() - 20, 20);
        // The two points mirror each other through the middle of the picture. In a picture of 1440
        // by 900 they are (1420, 20) and (20, 880).
        const QColor lowerLeft = shot.pixelColor(20, shot.height() - 20);
        // Each channel may differ by 2, which allows for rounding. The lower bound of 18 on blue
        // shows that the gradient has left the window colour, whose blue is 11; a flat background
        // would pass the comparison of the two corners but fail this part.
        QVERIFY2(qAbs(upperRight.red() - lowerLeft.red()) <= 2 && qAbs(upperRight.green() - lowerLeft.green()) <= 2
                     && qAbs(upperRight.blue() - lowerLeft.blue()) <= 2 && lowerLeft.blue() >= 18,
                 qPrintable(upperRight.name() + QLatin1Char(' ') + lowerLeft.name()));
    }

    // The whole playlist journey against the demo provider, as a user would go through it.
    void playlistsFromFirstFormToHubAndBack()
    {
        // The test keeps its own pointer to the backend it installs. Through it, setFailure can
        // make the store fail later while the application is already using the same object.
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        // A port of zero means the demo server is not listening. Every address used below is built
        // from it, so the test stops here and not at a confusing connection error later.
        QVERIFY(provider.port != 0);
        const QString address = provider.address();
        const QString user = QLatin1String(demo::DemoServer::kUsername);
        const QString password = QLatin1String(demo::DemoServer::kPassword);
        test::TempStore store;
        auto storage = store.open();
        // The window is a parameter and not a capture because this test has two of them, one for
        // each run of the application.
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 250); };
        // Invoking "clicked" emits the signal directly, so the handler would run even on a
        // disabled button that a user could not press. That is why enabled is checked by hand
        // first. A failed check returns from the lambda alone; the test records the failure and
        // carries on after the call.
        const auto click = [](QObject *button) {
            QVERIFY(button);
            QVERIFY(button->property("enabled").toBool());
            QMetaObject::invokeMethod(button, "clicked");
        };

        {
            // The engine lives in a block of its own. Leaving the block destroys the window and
            // its states while the storage and the credential backend stay, which is how the
            // second block can act as a restart of the application.
            QQmlApplicationEngine engine;
            // The VeloraApp is a temporary that is gone at the end of this statement. What the
            // following lines use belongs to the engine and its root objects.
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QQuickItem *form = nullptr;
            // The assignment stands inside the polled expression, so each try searches again and
            // the pointer left behind comes from the try that succeeded. The same pattern is used
            // for the other screens that appear some time after an action.
            QTRY_VERIFY((form = window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))));
            // The first-playlist form has no way back.
            auto *cancel = form->findChild<QQuickItem *>(QStringLiteral("cancelButton"));
            // findChild also returns hidden items, so finding the button proves nothing about what
            // the user sees; its visibility is checked separately.
            QVERIFY(cancel);
            QVERIFY(!cancel->isVisible());
            shot(window, "first-playlist-wide.png");
            window->resize(900, 1000);
            shot(window, "first-playlist-narrow.png");
            window->resize(1440, 900);

            // The dialogs are looked up as QObject because a Qt Quick popup is not an item in the
            // scene.
            auto *options = window->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
            QVERIFY(options);
            QMetaObject::invokeMethod(options, "open");
            // A popup's "opened" turns true once its enter transition has ended, and "visible"
            // turns false once its exit transition has ended. Waiting for them keeps a half-faded
            // dialog out of the screenshot and out of the next step.
            QTRY_VERIFY(options->property("opened").toBool());
            shot(window, "connection-options.png");
            QMetaObject::invokeMethod(options, "close");
            QTRY_VERIFY(!options->property("visible").toBool());

            auto *screen = form->property("screen").value<AddXtreamState *>();
            QVERIFY(screen);
            // The form offers this name before anything has been entered.
            QCOMPARE(screen->property("name").toString(), QStringLiteral("My IPTV"));
            // The address and user are right and the password alone is wrong, so the request
            // reaches the demo server and the message tested is the one for a refused login, not
            // for an unreachable server.
            screen->setFields(QStringLiteral("My IPTV"), address, user, QStringLiteral("wrong"), true);
            test::await(screen->_connect());
            QCOMPARE(screen->errorMessage(), QStringLiteral("The server rejected this username or password."));
            shot(window, "first-playlist-error.png");

            // The same form and state object are used again after the refusal, so an error must
            // leave the form ready for another try. The last argument, true here and false for
            // "Travel" below, decides which playlist comes back after the restart.
            screen->setFields(QStringLiteral("My IPTV"), address, user, password, true);
            test::await(screen->_connect());
            QQuickItem *hub = nullptr;
            QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
            // Looked up by its C++ type, with no object name needed. The pointer is kept for the
            // rest of the block, across hubs that come and go, and tells how many playlists are
            // open and which one is active.
            auto *root = window->findChild<RootScreenState *>();
            QVERIFY(root);
            auto *playlists = hub->findChild<QQuickItem *>(QStringLiteral("playlistsButton"));
            QVERIFY(playlists);
            // The label depends on the number of playlists: "Playlists" while there is one,
            // "Change playlist" once the second has been added below.
            QCOMPARE(playlists->property("text").toString(), QStringLiteral("Playlists"));
            QCOMPARE(hub->findChild<QQuickItem *>(QStringLiteral("welcomeHeading"))->property("text").toString(),
                     QStringLiteral("Welcome to My IPTV"));
            // Both wait for the library: enabled once it has loaded.
            auto *hubState = hub->findChild<HubScreenState *>();
            QVERIFY(hubState);
            // Both parts are needed: a library can be loaded and already loading again, and the
            // buttons checked next are expected to be enabled only in the settled state.
            QTRY_VERIFY(hubState->libraryLoaded() && !hubState->loading());
            QVERIFY(hub->findChild<QQuickItem *>(QStringLiteral("refreshButton"))->isEnabled());
            QVERIFY(hub->findChild<QQuickItem *>(QStringLiteral("searchButton"))->isEnabled());
            shot(window, "hub-frame.png");
            {
                // The mark sits on the top bar without a box: its corners show the bar.
                QQuickItem *mark = nullptr;
                // The mark is recognised by the file its source points to. An item without a
                // source property yields an empty URL whose path matches nothing, so the loop can
                // pass over items of any kind. If several matched, the last would be taken.
                for (auto *item : hub->findChildren<QQuickItem *>())
                    if (item->property("source").toUrl().path().endsWith(QLatin1String("velora_mark.png")))
                        mark = item;
                QVERIFY(mark);
                const QImage image = window->grabWindow();
                const QRectF box = sceneRect(mark);
                // The bar is sampled 3 pixels left of the mark's box and the corner 1 pixel inside
                // it, so the two points lie on either side of the box's edge and a visible box
                // would make them differ.
                const QColor bar = image.pixelColor(box.topLeft().toPoint() + QPoint(-3, 0));
                const QColor corner = image.pixelColor(box.topLeft().toPoint() + QPoint(1, 1));
                // A third of the height below the centre is five sixths of the way down: in a box
                // 30 high, 15 + 10 = 25 pixels from its top.
                const QColor middle = image.pixelColor(box.center().toPoint() + QPoint(0, int(box.height() / 3)));
                QCOMPARE(bar, QColor(QStringLiteral("#0F1116")));
                // The differences of the three channels are added up. Against the bar's 15, 17, 22
                // a corner of 17, 19, 24 gives 2 + 2 + 2 = 6 and still passes.
                QVERIFY2(qAbs(corner.red() - bar.red()) + qAbs(corner.green() - bar.green()) + qAbs(corner.blue() - bar.blue()) <= 6,
                         qPrintable(corner.name()));
                // Without this check a mark that failed to load would pass, since its corner would
                // show the bar as well. The bar's green is 17, far below the 180 asked for here.
                QVERIFY2(middle.green() > 180, qPrintable(middle.name()));
            }

            // Disconnecting and cancelling changes nothing.
            auto *disconnect = hub->findChild<QObject *>(QStringLiteral("disconnectDialog"));
            QVERIFY(disconnect);
            // Calls the hub's own QML function by name, so the dialog is filled and opened by the
            // hub, with the playlist's name in the question tested below.
            QMetaObject::invokeMethod(hub, "_confirmDisconnect");
            QTRY_VERIFY(disconnect->property("opened").toBool());
            QCOMPARE(disconnect->property("title").toString(), QStringLiteral("Disconnect playlist?"));
            QCOMPARE(disconnect->property("text").toString(),
                     QStringLiteral("Disconnect My IPTV? Your local favourites, ordering and resume positions will be kept."));
            shot(window, "hub-disconnect.png");
            QMetaObject::invokeMethod(disconnect, "reject");
            QTRY_VERIFY(!disconnect->property("visible").toBool());
            // The session count and the hub are both checked: the first shows that no playlist was
            // dropped, the second that the screen did not change either.
            QCOMPARE(root->sessionCount(), 1);
            QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

            // A second, session-only playlist added from the playlist manager.
            QPointer<QQuickItem> firstHub = hub;
            auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
            click(playlists);
            QQuickItem *manager = nullptr;
            QTRY_VERIFY((manager = window->findChild<QQuickItem *>(QStringLiteral("playlistManager"))));
            QTRY_COMPARE(navigation->property("depth").toInt(), 2);
            // The spy has to exist before the click, or the signal would be missed. Its argument
            // is also how the test gets hold of the new page's state object.
            QSignalSpy requested(root, &RootScreenState::addPageRequested);
            click(manager->findChild<QObject *>(QStringLiteral("addPlaylistButton")));
            QTRY_COMPARE(requested.size(), 1);
            auto *page = requested.first().constFirst().value<AddXtreamState *>();
            QTRY_COMPARE(navigation->property("depth").toInt(), 3);
            // One match, not two: the form from the first start must be gone by now, or a lookup
            // by this name could return the wrong one.
            QTRY_COMPARE(window->findChildren<QQuickItem *>(QStringLiteral("addXtreamScreen")).size(), 1);
            shot(window, "add-playlist-page.png");
            // The same account on the same server is added under another name, and it counts as a
            // second playlist. The false at the end keeps it to this session.
            page->setFields(QStringLiteral("Travel"), address, user, password, false);
            test::await(page->_connect());
            // The page and the manager close; the new playlist is active.
            QTRY_COMPARE(navigation->property("depth").toInt(), 1);
            QCOMPARE(root->sessionCount(), 2);
            QCOMPARE(root->activeProfileName(), QStringLiteral("Travel"));
            // The new active playlist gets a hub of its own, not the old one's.
            QTRY_VERIFY(!firstHub);
            QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
            QTRY_COMPARE(hub->findChild<QQuickItem *>(QStringLiteral("playlistsButton"))->property("text").toString(),
                         QStringLiteral("Change playlist"));
            shot(window, "hub-two-playlists.png");
            QPointer<QQuickItem> travelHub = hub;

            // Switch back and forth through the manager.
            click(hub->findChild<QQuickItem *>(QStringLiteral("playlistsButton")));
            QTRY_VERIFY((manager = window->findChild<QQuickItem *>(QStringLiteral("playlistManager"))));
            QTRY_COMPARE(navigation->property("depth").toInt(), 2);
            shot(window, "playlist-manager.png");
            auto *state = manager->findChild<PlaylistManagerState *>();
            QVERIFY(state);
            // A locked secure store: the removal fails, says why, and the page stays.
            secrets->setFailure(QStringLiteral("The keyring is locked."));
            // The first session is "My IPTV", the one added first, while "Travel" is active. The
            // removal therefore concerns a playlist in the background, and the hub behind the
            // manager has no reason to change.
            state->remove(root->sessions().constFirst().profile.id);
            auto *banner = manager->findChild<QQuickItem *>(QStringLiteral("managerError"));
            QVERIFY(banner);
            QTRY_VERIFY(banner->isVisible());
            QCOMPARE(banner->property("text").toString(), QStringLiteral("Could not disconnect the playlist: The keyring is locked."));
            // A failed removal must be complete in its failure: both playlists remain and the
            // manager is still the page on top.
            QCOMPARE(root->sessionCount(), 2);
            QCOMPARE(navigation->property("depth").toInt(), 2);
            shot(window, "playlist-manager-error.png");
            secrets->setFailure(QString());
            // Switching closes the manager by itself, so the depth falls to 1 without any further
            // click. This also shows that the failed removal left the first playlist usable.
            state->switchTo(root->sessions().constFirst().profile.id);
            QTRY_COMPARE(navigation->property("depth").toInt(), 1);
            QCOMPARE(root->activeProfileName(), QStringLiteral("My IPTV"));
            QTRY_VERIFY(!travelHub);
            QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
            QTRY_COMPARE(hub->findChild<QQuickItem *>(QStringLiteral("welcomeHeading"))->property("text").toString(),
                         QStringLiteral("Welcome to My IPTV"));
        }
        {
            // After a restart only the remembered playlist comes back, active.
            QQmlApplicationEngine engine;
            // The second run gets a new engine but the same storage and credential backend, so
            // whatever it knows about the playlists was saved by the first run.
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            auto *root = window->findChild<RootScreenState *>();
            // Playlists are restored after the window has started. Counting them while restoring
            // is still true could give a number that is too low.
            QTRY_VERIFY(!root->restoring());
            QCOMPARE(root->sessionCount(), 1);
            QCOMPARE(root->activeProfileName(), QStringLiteral("My IPTV"));
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

            // With the secure store locked, disconnecting fails and says why; the hub stays.
            auto *hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"));
            auto *disconnect = hub->findChild<QObject *>(QStringLiteral("disconnectDialog"));
            // Set after the playlist was restored, so the restoring itself still finds a working
            // store and the disconnect alone meets the locked one.
            secrets->setFailure(QStringLiteral("The keyring is locked."));
            QMetaObject::invokeMethod(hub, "_confirmDisconnect");
            QTRY_VERIFY(disconnect->property("opened").toBool());
            QMetaObject::invokeMethod(disconnect, "accept");
            auto *notice = hub->findChild<QQuickItem *>(QStringLiteral("hubNotice"));
            QVERIFY(notice);
            QTRY_VERIFY(notice->isVisible());
            // The message reaches the user through the hub's notice here and through the manager's
            // banner in the first run, with the same wording in both.
            QCOMPARE(root->error(), QStringLiteral("Could not disconnect the playlist: The keyring is locked."));
            QCOMPARE(root->sessionCount(), 1);
            shot(window, "hub-disconnect-failed.png");
            secrets->setFailure(QString());

            // Disconnecting it for real leaves the first-playlist form.
            QMetaObject::invokeMethod(hub, "_confirmDisconnect");
            QTRY_VERIFY(disconnect->property("opened").toBool());
            QMetaObject::invokeMethod(disconnect, "accept");
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen")));
            // With no playlist left, the root screen falls back to the form of a first start, as
            // the empty store did at the beginning.
            QCOMPARE(root->sessionCount(), 0);
        }
        CredentialVault::setDefaultBackend(nullptr);
    }

    // Every opening of the connection options dialog starts from the stored
    // record, and Escape leaves a running save alone.
    void connectionOptionsReopenFromTheStoredRecord()
    {
        // This backend can also be told to hold its work and release it later. That gives the test
        // a save that stays unfinished for as long as it needs.
        auto secrets = std::make_shared<HeldCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        test::TempStore store;
        auto storage = store.open();
        const QString stored = QStringLiteral("http://proxy.example:3128");
        // A proxy is stored in two halves: address and login go into the credential vault here,
        // the mode into the settings below. Both have to be in place before the application
        // starts, so that the dialog has a record to load.
        test::await(NetworkPrivacyService::saveProxy(CredentialVault(secrets), {stored, QStringLiteral("ann"), QStringLiteral("hunter2")}));
        VeloraSettings::Changes proxyMode;
        // The field set here is the one change asked of copyWith; the rest comes from the settings
        // just loaded.
        proxyMode.networkPrivacyMode = QStringLiteral("proxy");
        test::await(VeloraSettings::load(*storage).copyWith(proxyMode).save(*storage));

        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        // The helper returns the form's item, which serves as the check here, and hands the window
        // back through its last argument.
        QVERIFY(startAtFirstForm(engine, storage.get(), &window));
        auto *dialog = window->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
        QVERIFY(dialog);
        // The state object exists while the dialog is closed and is the same for each opening in
        // this test. Text, errors or a shown password could therefore survive a cancelled visit,
        // and this test checks that they do not.
        auto *setup = dialog->findChild<NetworkSetupState *>();
        QVERIFY(setup);
        // The named field is a composite item; the control that takes focus, text and echo mode is
        // the one in its "input" property. A field that is not found gives null.
        const auto input = [window](const char *name) {
            auto *field = window->findChild<QQuickItem *>(QLatin1String(name));
            return field ? field->property("input").value<QQuickItem *>() : nullptr;
        };
        // Waits for the record as well as for the transition. The fields read before loading has
        // ended could still show what the previous visit left.
        const auto openDialog = [&] {
            QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTRY_VERIFY(!setup->loading());
        };

        // A visit: more proxy text typed, the password shown, an error met, then Cancel.
        openDialog();
        QCOMPARE(input("proxyAddressField")->property("text").toString(), stored);
        input("proxyAddressField")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_End);
        // The view covers the six characters without the literal's closing zero, which a loop over
        // the plain array would send as a seventh key.
        for (const char key : QByteArrayView("/typed"))
            QTest::keyClick(window, key);
        QTRY_COMPARE(setup->property("proxyAddress").toString(), stored + QStringLiteral("/typed"));
        QMetaObject::invokeMethod(window->findChild<QObject *>(QStringLiteral("proxyPasswordToggle")), "clicked");
        QTRY_COMPARE(input("proxyPasswordField")->property("echoMode").toInt(), kEchoNormal);
        // The state is filled directly here, since the typing path has been shown above. The text
        // is no proxy address, so the save ends in an error and leaves one more thing for the
        // reopening to clear.
        setup->setProxyFields(QStringLiteral("not a proxy"), QStringLiteral("ann"), QStringLiteral("hunter2"));
        setup->save();
        QTRY_VERIFY(!setup->errorText().isEmpty());
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Reopened: the stored record, the password hidden, no error.
        openDialog();
        QCOMPARE(input("proxyAddressField")->property("text").toString(), stored);
        QCOMPARE(input("proxyUsernameField")->property("text").toString(), QStringLiteral("ann"));
        // The echo mode is the field's own setting and not part of the stored record, so it has to
        // be put back separately from the texts.
        QCOMPARE(input("proxyPasswordField")->property("echoMode").toInt(), kEchoPassword);
        QCOMPARE(setup->errorText(), QString());
        QTest::qWait(250);
        QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
        window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/connection-options-reopened.png"));

        // Escape while the save runs keeps the dialog open; the save then closes it.
        secrets->hold();
        setup->save();
        // Checked without waiting: saving is true as soon as save returns, so there is no gap in
        // which Escape could slip through.
        QVERIFY(setup->saving());
        QTest::keyClick(window, Qt::Key_Escape);
        // A dialog that did react to Escape would need a moment to start closing. The pause gives
        // it that time, so that an open dialog afterwards means something.
        QTest::qWait(100);
        QVERIFY(dialog->property("opened").toBool());
        secrets->release();
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // A dialog that closed after a save and one that was cancelled both end up hidden; this
        // property tells the two apart.
        QVERIFY(dialog->property("savedResult").toBool());
        CredentialVault::setDefaultBackend(nullptr);
    }

    // Text given through the accessibility interface (screen readers, dictation)
    // reaches the state object as typed text does.
    void fieldsTakeTextSetThroughAccessibility_data()
    {
        // Each row names the field's item, the property of the state object it should reach, and
        // whether the field is in the connection options dialog. Qt Test links this function to
        // the test by its name with "_data" added.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("inDialog");
        QTest::newRow("playlist name") << "nameField" << "name" << false;
        QTest::newRow("server") << "serverField" << "server" << false;
        QTest::newRow("username") << "usernameField" << "username" << false;
        QTest::newRow("password") << "passwordField" << "password" << false;
        QTest::newRow("proxy address") << "proxyAddressField" << "proxyAddress" << true;
        QTest::newRow("proxy username") << "proxyUsernameField" << "proxyUsername" << true;
        QTest::newRow("proxy password") << "proxyPasswordField" << "proxyPassword" << true;
    }

    // Runs once for each of the seven rows, each time with a new store, backend and window, so no
    // row sees text from another.
    void fieldsTakeTextSetThroughAccessibility()
    {
        QFETCH(QString, field);
        QFETCH(QString, property);
        QFETCH(bool, inDialog);
        CredentialVault::setDefaultBackend(std::make_shared<MemoryCredentialBackend>());
        test::TempStore store;
        auto storage = store.open();
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        // Held as a plain QObject because two different state classes take this place. The checks
        // below reach both through the property name from the row.
        QObject *state = form->property("screen").value<AddXtreamState *>();
        if (inDialog) {
            auto *dialog = window->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
            QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
            auto *setup = dialog->findChild<NetworkSetupState *>();
            QTRY_VERIFY(!setup->loading());
            // The proxy fields are tested in proxy mode, which is set after loading has ended so
            // that it is applied on top of the stored settings. The field's visibility is checked
            // further down before it is used.
            setup->setMode(QStringLiteral("proxy"));
            state = setup;
        }
        QVERIFY(state);
        auto *input = window->findChild<QQuickItem *>(field)->property("input").value<QQuickItem *>();
        QVERIFY(input);
        QTRY_VERIFY(input->isVisible());

        // Asks Qt for the interface a screen reader would be given, within the same process, so no
        // assistive program has to run.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(input);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        accessible->setText(QAccessible::Value, QStringLiteral("said aloud"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("said aloud"));
        // Compared without waiting, just after the field itself: the state has to follow in the
        // same call. A field that passed its text on only for key presses would fail here.
        QCOMPARE(state->property(qPrintable(property)).toString(), QStringLiteral("said aloud"));
        // The state's own writes still reach the field.
        state->setProperty(qPrintable(property), QStringLiteral("from the state"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("from the state"));
        CredentialVault::setDefaultBackend(nullptr);
    }

    // The hub against the demo provider: the four tiles with the catalogue's counts,
    // the rails from the viewing data, and the global search listing a channel.
    void hubShowsTheLibraryAndSearchesIt()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        // Held by a unique_ptr so that the last part of the test can shut the server down while
        // the application is still running.
        auto provider = std::make_unique<DemoProvider>();
        QVERIFY(provider->port != 0);
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 400); };

        // Live TV chosen as the startup section: asked for once, after the hub's first frame.
        test::await(VeloraSettings().copyWith({.startupSection = QStringLiteral("live")}).save(*storage));
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        window->resize(1440, 900);
        auto *screen = form->property("screen").value<AddXtreamState *>();
        screen->setFields(QStringLiteral("Demo"), provider->address(), QStringLiteral("demo"), QStringLiteral("demo"), false);
        test::await(screen->_connect());
        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
        auto *hubState = hub->findChild<HubScreenState *>();
        QVERIFY(hubState);
        QTRY_VERIFY(hubState->libraryLoaded() && !hubState->loading());
        QCOMPARE(hubState->error(), QString());
        QVERIFY(hubState->startupHandled());
        // The startup section opened live TV once; "Home" returns to the hub.
        QQuickItem *live = nullptr;
        QTRY_VERIFY((live = window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen"))));
        // Waits until channels are listed before going back, so live TV is left in a loaded state
        // and not in the middle of its start.
        QTRY_VERIFY(live->property("screenState").value<LiveTvScreenState *>()->channels()->rowCount() > 0);
        live->property("screenState").value<LiveTvScreenState *>()->returnHome();
        QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen")));

        // The demo catalogue's own counts, as the provider reads them.
        auto *root = window->findChild<RootScreenState *>();
        // The expected numbers come from the application's own active provider and not from
        // constants, so the test keeps working when the demo catalogue changes its contents.
        PlaylistProvider *demo = root->activeProvider();
        QVERIFY(demo);
        const auto channels = test::await(demo->getLiveChannels());
        const auto movies = test::await(demo->getMovies());
        const auto series = test::await(demo->getSeries());
        // The viewing data written further down takes three different channels, three movies and
        // two series, so smaller lists would make it meaningless.
        QVERIFY(channels->size() > 2 && movies->size() > 2 && series->size() > 1);
        int catchup = 0;
        for (const Channel &channel : *channels)
            catchup += channel.tvArchive ? 1 : 0;
        // The entries stand in the same order as the tile names below, because the loop compares
        // them by index. With no catch-up channel in the catalogue the replay tile shows a general
        // text and not a zero.
        const QStringList subtitles{QStringLiteral("%1 channels").arg(channels->size()),
                                    QStringLiteral("%1 titles").arg(movies->size()),
                                    QStringLiteral("%1 shows").arg(series->size()),
                                    catchup > 0 ? QStringLiteral("%1 catch-up channels").arg(catchup)
                                                : QStringLiteral("Provider catch-up")};
        const QStringList tiles{QStringLiteral("liveTile"), QStringLiteral("moviesTile"), QStringLiteral("seriesTile"),
                                QStringLiteral("replayTile")};
        QList<QQuickItem *> tileItems;
        for (int i = 0; i < tiles.size(); ++i) {
            auto *tile = findItem(hub, tiles[i]);
            QVERIFY2(tile && tile->isVisible(), qPrintable(tiles[i]));
            QCOMPARE(tile->property("subtitle").toString(), subtitles[i]);
            QCOMPARE(tile->height(), 200.0);
            tileItems.append(tile);
        }
        // 1440 wide: one row of four, 14 apart.
        QTRY_COMPARE(sceneRect(tileItems[3]).top(), sceneRect(tileItems[0]).top());
        QCOMPARE(sceneRect(tileItems[1]).left() - sceneRect(tileItems[0]).right(), 14.0);

        // Hovering a tile grows it a little. The X server's own pointer crossing (the
        // window was just resized under it) can clear the hover of a synthetic move, at
        // any moment of the growth, so the pointer keeps moving over the tile, as a hand
        // would, until the tile has grown.
        int nudge = 0;
        QTRY_VERIFY(([&] {
            QTest::mouseMove(window, centreOf(tileItems[1]) + QPoint(nudge++ % 2, 0));
            return tileItems[1]->property("hovered").toBool() && qFuzzyCompare(tileItems[1]->scale(), 1.015);
        }()));
        QCOMPARE(tileItems[0]->scale(), 1.0);
        // The lower left corner of the window is away from the tiles, so the hover ends and the
        // tile has to shrink back.
        QTest::mouseMove(window, QPoint(5, window->height() - 5));
        QTRY_COMPARE(tileItems[1]->scale(), 1.0);

        // Pulling the list down past its top refreshes the library.
        {
            auto *list = findItem(hub, QStringLiteral("hubBody"));
            QVERIFY(list);
            QSignalSpy loads(hubState, &HubScreenState::stateChanged);
            const QPoint from = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            // Twenty steps of 15 pixels make 300, the point where the button is released. The pull
            // is split up, with 10 ms between moves, so that it arrives as a drag and not as a
            // single jump.
            for (int step = 1; step <= 20; ++step) {
                QTest::mouseMove(window, from + QPoint(0, step * 15), 10);
            }
            QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, 300), 10);
            // Waiting for two state changes first makes sure that the refresh has begun. Asking
            // for loading to be false straight away could succeed before the pull has had any
            // effect.
            QTRY_VERIFY(loads.size() >= 2);
            QTRY_VERIFY(!hubState->loading());
            QCOMPARE(hubState->error(), QString());
        }

        // Viewing data for every rail, then back "from a section": the rails follow.
        const QString name = QStringLiteral("Demo");
        // These writes go to the store without the hub's knowledge, as a section would make them.
        // The hub shows them once it is told to reload its local state below.
        test::await(LiveTvPreferences(name, storage.get()).saveFavourites(OrderedIdSet({channels->at(0).id, channels->at(1).id})));
        test::await(LiveTvPreferences(name, storage.get()).saveRecents({channels->at(2).id, channels->at(0).id}));
        test::await(MoviePreferences(name, storage.get()).saveFavourites(OrderedIdSet({movies->at(0).id, movies->at(1).id})));
        test::await(MoviePreferences(name, storage.get()).saveRecents({movies->at(2).id}));
        test::await(SeriesPreferences(name, storage.get()).saveFavourites(OrderedIdSet({series->at(0).id})));
        test::await(SeriesPreferences(name, storage.get()).saveRecents({series->at(1).id}));
        MovieProgress progress;
        // The position is in seconds, 600 being ten minutes, and is filed by the movie's id.
        progress.insert(movies->at(1).id, 600);
        test::await(MoviePreferences(name, storage.get()).saveProgressSeconds(progress));
        SeriesProgress episodes;
        // Series progress is filed by episode id and carries the id of the series, which is how an
        // episode can be shown under its series, together with a position of 120 seconds.
        episodes.insert(QStringLiteral("9001"), {series->at(0).id, 120});
        test::await(SeriesPreferences(name, storage.get()).saveProgress(episodes));
        QMetaObject::invokeMethod(hubState, "reloadLocalState");
        for (const char *section : {"continueSection", "favouriteChannelsSection", "librarySection", "recentsSection"})
            QTRY_VERIFY2(findItem(hub, QLatin1String(section)) && findItem(hub, QLatin1String(section))->isVisible(), section);
        // The numbers follow from the data above. To continue: one movie and one series. Library:
        // two favourite movies and one favourite series, 3. Recent posters: one movie and one
        // series. Channels: two favourites and two recents.
        QCOMPARE(hubState->continueItems().size(), 2);
        QCOMPARE(hubState->favouriteChannels().size(), 2);
        QCOMPARE(hubState->libraryItems().size(), 3);
        QCOMPARE(hubState->recentChannels().size(), 2);
        QCOMPARE(hubState->recentPosters().size(), 2);
        shot(window, "hub-1440x900.png");
        auto *body = findItem(hub, QStringLiteral("hubBody"));
        QVERIFY(body);
        // The largest scroll offset is the content's height less the visible height: with 1500 of
        // content in a view of 800, 700 shows the last rail at the bottom edge.
        body->setProperty("contentY", body->property("contentHeight").toReal() - body->height());
        shot(window, "hub-1440x900-rails.png");
        body->setProperty("contentY", 0);

        // "Compact Home rows": smaller tiles and cards closer together, so the same
        // rails take much less height; back from a section with it off, as before.
        const qreal roomy = body->property("contentHeight").toReal();
        // Loads the stored settings first, so that saving the one change keeps the startup section
        // chosen earlier.
        test::await(VeloraSettings::load(*storage).copyWith({.compactHomeRows = true}).save(*storage));
        QMetaObject::invokeMethod(hubState, "reloadLocalState");
        // Asks for a gain of more than 150 pixels, so a difference of a few pixels from rounding
        // or from one label does not count as compact.
        QTRY_VERIFY2(body->property("contentHeight").toReal() < roomy - 150,
                     qPrintable(QStringLiteral("%1 against %2").arg(body->property("contentHeight").toReal()).arg(roomy)));
        shot(window, "hub-1440x900-compact.png");
        test::await(VeloraSettings::load(*storage).copyWith({.compactHomeRows = false}).save(*storage));
        QMetaObject::invokeMethod(hubState, "reloadLocalState");
        // The height must return to exactly the value noted before, which shows that switching the
        // setting leaves nothing behind in the layout.
        QTRY_COMPARE(body->property("contentHeight").toReal(), roomy);

        // 1000 wide: two columns.
        window->resize(1000, 800);
        // In two columns the third tile stands under the first, again with a gap of 14, and the
        // second stays beside the first.
        QTRY_COMPARE(sceneRect(tileItems[2]).top(), sceneRect(tileItems[0]).bottom() + 14);
        QCOMPARE(sceneRect(tileItems[1]).top(), sceneRect(tileItems[0]).top());
        shot(window, "hub-1000x800.png");
        body->setProperty("contentY", body->property("contentHeight").toReal() - body->height());
        shot(window, "hub-1000x800-rails.png");
        body->setProperty("contentY", 0);

        // A window 1160 wide still shows one row of four.
        window->resize(1160, 800);
        // The change from four columns to two therefore lies somewhere between a width of 1000 and
        // one of 1160.
        QTRY_COMPARE(sceneRect(tileItems[3]).top(), sceneRect(tileItems[0]).top());

        // "Search" opens the global search with its field focused; a channel is found by name.
        window->resize(1440, 900);
        auto *searchButton = hub->findChild<QQuickItem *>(QStringLiteral("searchButton"));
        QVERIFY(searchButton->isEnabled());
        QMetaObject::invokeMethod(searchButton, "clicked");
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = window->findChild<QQuickItem *>(QStringLiteral("globalSearchScreen"))));
        auto *field = findItem(page, QStringLiteral("globalSearchField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(findItem(page, QStringLiteral("searchPrompt"))->isVisible());
        shot(window, "search-prompt.png");
        const QString channelName = channels->at(3).name;
        // Six typed characters are enough to show the path from key to query; the whole name is
        // set directly afterwards. toLatin1 gives a key for characters of that set, which the
        // demo's channel name has to keep to.
        for (const QChar c : QStringView(channelName).left(6))
            QTest::keyClick(window, c.toLatin1());
        auto *search = page->property("search").value<GlobalSearchState *>();
        QVERIFY(search);
        QTRY_COMPARE(search->query(), channelName.left(6));
        QVERIFY(findItem(page, QStringLiteral("resultCount"))->isVisible());
        search->setQuery(channelName);
        bool listed = false;
        // The results may be rebuilt between two tries, so the items are looked up afresh each
        // time. Once seen, the channel counts as listed.
        QTRY_VERIFY(([&] {
            for (auto *item : findItems(page, QStringLiteral("channelResult")))
                listed = listed || (item->isVisible() && item->property("modelData").toMap().value("name").toString() == channelName);
            return listed;
        }()));
        shot(window, "search-channel.png");
        // A text that every section matches: the three headings in order.
        search->setQuery(QStringLiteral("e"));
        QTRY_VERIFY(search->movieResults().size() > 0 && search->seriesResults().size() > 0 && search->channelResults().size() > 0);
        QStringList headings;
        QTRY_VERIFY(([&] {
            // Cleared on each try. Otherwise the headings of several tries would add up and the
            // count of three could be reached or passed by repetition.
            headings.clear();
            for (auto *item : findItems(page, QStringLiteral("resultHeadingTitle")))
                headings.append(item->property("text").toString());
            return headings.size() == 3;
        }()));
        QCOMPARE(headings, (QStringList{QStringLiteral("Movies"), QStringLiteral("Series"), QStringLiteral("Live TV")}));
        auto cards = findItems(page, QStringLiteral("resultCard"));
        QVERIFY(!cards.isEmpty());
        QCOMPARE(cards.first()->size(), QSizeF(150, 225));
        shot(window, "search-results-1440x900.png");
        auto *results = findItem(page, QStringLiteral("searchResults"));
        QVERIFY(results);

        // From the keyboard: Down in the field goes to the results, which are one stop
        // with a current result; the arrows walk them, Home and End jump, and the ring
        // marks the current card.
        const auto current = [&] { return results->property("focusTarget").value<QQuickItem *>(); };
        const auto currentName = [&] {
            QQuickItem *card = current();
            return card ? card->property("modelData").toMap().value(QStringLiteral("name")).toString() : QString();
        };
        // Results are lists of maps, so a card's modelData and an entry of the state's list can be
        // compared by the same "name" entry.
        const auto resultName = [](const QVariantList &list, qsizetype at) {
            return list.at(at).toMap().value(QStringLiteral("name")).toString();
        };
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(results->hasActiveFocus());
        QTRY_VERIFY(current());
        QCOMPARE(current()->objectName(), QStringLiteral("resultCard"));
        // Entering the results from the field starts at the first movie, which is the first result
        // of the first section.
        QCOMPARE(currentName(), resultName(search->movieResults(), 0));
        QQuickItem *ring = window->findChild<QQuickItem *>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        // Around the card, cut to the list's edge.
        QTRY_VERIFY(sceneRect(ring).contains(sceneRect(current()).intersected(sceneRect(results))));
        QVERIFY(sceneRect(results).contains(sceneRect(ring)));
        // With a single movie, Right would leave the movies, so the step to the side is tried only
        // when there is a second one.
        if (search->movieResults().size() > 1) {
            QTest::keyClick(window, Qt::Key_Right);
            QCOMPARE(currentName(), resultName(search->movieResults(), 1));
            QTest::keyClick(window, Qt::Key_Left);
            QCOMPARE(currentName(), resultName(search->movieResults(), 0));
        }
        // Down goes a row further; the row after the movies' last is the first of the series.
        const int moviesPerRow = results->property("_cardsPerRow").toInt();
        // Rounds up to whole rows: 7 movies at 4 in a row give (7 + 4 - 1) / 4 = 2. Starting in
        // the first column, two presses of Down then go past both rows and land on the first
        // series.
        const qsizetype movieRows = (search->movieResults().size() + moviesPerRow - 1) / moviesPerRow;
        for (qsizetype row = 0; row < movieRows; ++row)
            QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(currentName(), resultName(search->seriesResults(), 0));
        QTest::keyClick(window, Qt::Key_End);
        QTRY_VERIFY(current() && current()->objectName() == QStringLiteral("channelResult"));
        // The card holds the focus itself, so a screen reader names it.
        QVERIFY(current()->hasActiveFocus());
        QCOMPARE(QAccessible::queryAccessibleInterface(window->activeFocusItem())->text(QAccessible::Name),
                 resultName(search->channelResults(), search->channelResults().size() - 1));
        QCOMPARE(currentName(), resultName(search->channelResults(), search->channelResults().size() - 1));
        QTRY_VERIFY(sceneRect(current()).intersects(sceneRect(results)));
        shot(window, "search-results-keyboard-end.png");
        // Left at the start of the channels goes back over the section's end to the
        // last series; Home goes to the first result, and Left there stays.
        for (qsizetype left = 1; left < search->channelResults().size(); ++left)
            QTest::keyClick(window, Qt::Key_Left);
        QTRY_COMPARE(currentName(), resultName(search->channelResults(), 0));
        QTest::keyClick(window, Qt::Key_Left);
        QTRY_COMPARE(currentName(), resultName(search->seriesResults(), search->seriesResults().size() - 1));
        QTest::keyClick(window, Qt::Key_Home);
        QTRY_COMPARE(currentName(), resultName(search->movieResults(), 0));
        // Left on the very first result must stay, in contrast to the start of a later section,
        // where it goes back into the section before.
        QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(currentName(), resultName(search->movieResults(), 0));
        // Page Down moves about a screen: further than one row, not past the results.
        QTest::keyClick(window, Qt::Key_PageDown);
        QTRY_VERIFY(currentName() != resultName(search->movieResults(), 0));
        QVERIFY(current() && sceneRect(current()).intersects(sceneRect(results)));
        QTest::keyClick(window, Qt::Key_Home);
        QTRY_COMPARE(currentName(), resultName(search->movieResults(), 0));
        // Scrolls the view for the picture without a key press, as the end of the list was already
        // reached by keyboard above.
        QMetaObject::invokeMethod(results, "positionViewAtEnd");
        shot(window, "search-results-1440x900-end.png");
        QMetaObject::invokeMethod(results, "positionViewAtBeginning");
        window->resize(1000, 800);
        shot(window, "search-results-1000x800.png");
        search->setQuery(QStringLiteral("no such name at all"));
        QTRY_VERIFY(findItem(page, QStringLiteral("noMatches"))->isVisible());
        shot(window, "search-no-matches.png");

        // Choosing a result (from the keyboard: walked to, then Enter) closes the page;
        // the hub opens live TV with the name typed into its search field and the
        // channel listed.
        search->setQuery(channelName);
        // Created before Enter is pressed, so that it records the request the hub sends when the
        // search page closes.
        QSignalSpy opened(hubState, &HubScreenState::sectionRequested);
        field->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(results->hasActiveFocus());
        // The channel may stand behind movies and series that match the same text. The walk ends
        // at the match or after as many steps as there are results, so a missing channel fails the
        // comparison below and cannot loop forever.
        for (int step = 0; step < search->resultCount() && currentName() != channelName; ++step)
            QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(currentName(), channelName);
        QCOMPARE(current()->objectName(), QStringLiteral("channelResult"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("globalSearchScreen")));
        // One request and no more: the section goes first, then the text for its search field.
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).toString(), QStringLiteral("live"));
        QCOMPARE(opened.first().at(1).toString(), channelName);
        QTRY_VERIFY((live = window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen"))));
        auto *liveState = live->property("screenState").value<LiveTvScreenState *>();
        QTRY_COMPARE(liveState->query(), channelName);
        // The search covers all categories, so live TV has to open on all channels; in a single
        // category the name might not be found.
        QVERIFY(liveState->allChannelsView());
        QTRY_VERIFY(liveState->channels()->rowCount() >= 1);
        bool opensListed = false;
        // Looks through all rows and not just the first, since a search by name may also list
        // channels whose names contain this one.
        for (int row = 0; row < liveState->channels()->rowCount(); ++row)
            opensListed = opensListed
                     || liveState->channels()->data(liveState->channels()->index(row), LiveChannelListModel::NameRole)
                                .toString() == channelName;
        QVERIFY(opensListed);
        shot(window, "live-tv-from-search.png");
        liveState->returnHome();
        QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen")));
        window->resize(1440, 900);

        // The provider gone: a refresh shows the error view with "Retry"; the lists stay.
        provider.reset();
        QMetaObject::invokeMethod(hub->findChild<QQuickItem *>(QStringLiteral("refreshButton")), "clicked");
        // The error was empty before the click, so this condition cannot be met by the old state;
        // it holds once the failed refresh has ended.
        QTRY_VERIFY(!hubState->loading() && !hubState->error().isEmpty());
        QVERIFY2(hubState->error().startsWith(QStringLiteral("Could not load this playlist: ")), qPrintable(hubState->error()));
        QCOMPARE(hubState->channelCount(), int(channels->size()));
        auto *errorView = findItem(hub, QStringLiteral("hubError"));
        QVERIFY(errorView && errorView->isVisible());
        QVERIFY(findItem(hub, QStringLiteral("retryButton"))->isVisible());
        // The counts are kept in the state, yet the body is hidden: the error view takes its place
        // and does not stand beside it.
        QVERIFY(!findItem(hub, QStringLiteral("hubBody"))->isVisible());
        shot(window, "hub-error.png");
        CredentialVault::setDefaultBackend(nullptr);
    }

    // Live TV against the demo provider: a channel plays with its guide, the
    // channel buttons and Page Up zap, favourites and recents count.
    void liveTvPlaysAChannelWithItsGuide()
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
        connect->setFields(QStringLiteral("Demo"), provider.address(), QLatin1String(demo::DemoServer::kUsername),
                           QLatin1String(demo::DemoServer::kPassword), false);
        test::await(connect->_connect());
        QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

        QQuickItem *page = openLiveTv(engine, window, storage.get());
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("liveTvScreen"));
        auto *state = page->findChild<LiveTvScreenState *>();
        QVERIFY(state);
        // Categories and channels are loaded separately, so both have to be finished before the
        // starting view can be judged.
        QTRY_VERIFY(!state->loadingCategories() && !state->loadingChannels());
        QCOMPARE(state->channelError(), QString());
        QCOMPARE(state->profileName(), QStringLiteral("Demo"));
        // No recents yet: the first category.
        QVERIFY(!state->categories().isEmpty());
        // An empty store has no recent channels to start with, which is the condition for this
        // view.
        QCOMPARE(state->viewKeyText(), state->categories().constFirst().id);
        shot(window, "live-tv-first-view.png");
        // "All channels" from its tile.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("allChannelsTile"))));
        QTRY_VERIFY(state->allChannelsView() && !state->loadingChannels());
        // With three or more channels the first, the second and the last are different ones. The
        // recents count of 3 further down rests on this.
        QVERIFY(state->channels()->count() > 2);
        // The guide belongs to a channel and none is chosen yet, so it cannot be refreshed.
        // Stepping to the next channel is possible as soon as there are channels.
        QCOMPARE(findItem(page, QStringLiteral("refreshGuideButton"))->isEnabled(), false);
        QCOMPARE(findItem(page, QStringLiteral("nextChannelButton"))->isEnabled(), true);
        shot(window, "live-tv-empty.png");

        // A click on the first channel plays it with video and shows its guide.
        QQuickItem *list = findItem(page, QStringLiteral("channelList"));
        const QString firstId = state->channels()->channelAt(0).id;
        QQuickItem *firstTile = nullptr;
        // Each tile carries the channel's id in its object name. The list creates its tiles after
        // the view has changed, so the first lookup may come too early.
        QTRY_VERIFY((firstTile = findItem(list, QStringLiteral("channel-") + firstId)));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(firstTile) - QPoint(60, 0));
        QTRY_COMPARE(state->selectedId(), firstId);
        PlayerService *player = state->player();
        QVERIFY(player);
        // Positions are in microseconds, so 500000 is half a second of playback. The long timeout
        // covers the start of the stream.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500000, 30000);
        auto *view = page->findChild<QQuickItem *>(QStringLiteral("playerView"));
        QVERIFY(view);
        // The position can advance with the sound alone. Counting drawn frames shows that there is
        // a picture too.
        QTRY_VERIFY(view->property("videoItem").value<QQuickItem *>()->property("framesRendered").toInt() > 5);
        QTRY_VERIFY(!state->loadingEpg());
        QCOMPARE(state->epgError(), QString());
        QQuickItem *nowRow = findItem(page, QStringLiteral("nowRow"));
        QQuickItem *nextRow = findItem(page, QStringLiteral("nextRow"));
        QVERIFY(nowRow && nextRow);
        QTRY_VERIFY(nowRow->isVisible());
        QVERIFY(nextRow->isVisible());
        QVERIFY(!findItem(nowRow, QStringLiteral("programmeTitle"))->property("text").toString().isEmpty());
        QVERIFY(findItem(page, QStringLiteral("liveBadge"))->isVisible());
        QVERIFY(findItem(firstTile, QStringLiteral("playingMark"))->isVisible());
        const QQuickItem *programmePanel = findItem(page, QStringLiteral("programmePanel"));
        // The panel's height may vary with the space it is given, within these limits; the three
        // sizes checked after it are fixed.
        QVERIFY(programmePanel->height() >= 126 && programmePanel->height() <= 176);
        QCOMPARE(findItem(page, QStringLiteral("liveTopBar"))->height(), 72.0);
        QCOMPARE(findItem(page, QStringLiteral("liveCategoryPanel"))->width(), 225.0);
        QCOMPARE(findItem(page, QStringLiteral("liveChannelPanel"))->width(), 370.0);
        shot(window, "live-tv-1440x900.png");

        // Next and previous channel, with the buttons and with Page Up on the picture.
        const QString secondId = state->channels()->channelAt(1).id;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("nextChannelButton"))));
        QTRY_COMPARE(state->selectedId(), secondId);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("previousChannelButton"))));
        QTRY_COMPARE(state->selectedId(), firstId);
        // Page Up and Page Down zap when the picture has the focus, which the clicks on the
        // buttons may have taken away.
        view->forceActiveFocus();
        // Page Up goes to the next channel in the list and Page Down to the previous one.
        QTest::keyClick(window, Qt::Key_PageUp);
        QTRY_COMPARE(state->selectedId(), secondId);
        QTest::keyClick(window, Qt::Key_PageDown);
        QTRY_COMPARE(state->selectedId(), firstId);
        // Previous on the first channel plays the last.
        QTest::keyClick(window, Qt::Key_PageDown);
        // The step wraps around: before row 0 comes row count - 1.
        QTRY_COMPARE(state->selectedId(), state->channels()->channelAt(state->channels()->count() - 1).id);

        // The favourite button marks the channel playing; the tiles count.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("summaryFavouriteButton"))));
        QTRY_COMPARE(state->favouriteCount(), 1);
        // Gives an empty text when the count is hidden, so a tile that holds the right number
        // without showing it fails the comparison.
        const auto countOn = [&](const char *tile) {
            QQuickItem *count = findItem(findItem(page, QLatin1String(tile)), QStringLiteral("tileCount"));
            return count && count->isVisible() ? count->property("text").toString() : QString();
        };
        QCOMPARE(countOn("favouritesTile"), QStringLiteral("1"));
        // Six plays so far went to three different channels: first, second, first, second, first,
        // last. A channel played again is not counted twice, so the tile shows 3.
        QCOMPARE(countOn("recentTile"), QStringLiteral("3"));
        // The newest channel stands at the front of the recents.
        QCOMPARE(state->recents().constFirst(), state->selectedId());

        // From the keyboard: Tab reaches the channel list as one stop, the arrows move
        // its current row under the focus ring, Enter plays it and F stars it.
        int presses = 0;
        // Tab is pressed until the list has the focus, at most 60 times. If the order of focus
        // changes, the loop still works; if the list cannot be reached, the check below says so.
        while (!list->hasActiveFocus() && presses++ < 60)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY2(list->hasActiveFocus(), "Tab never reached the channel list");
        // The current row depends on what was done before, so it is set to 0 to make two presses
        // of Down end on row 2.
        list->setProperty("currentIndex", 0);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        QQuickItem *ring = window->findChild<QQuickItem *>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        const QQuickItem *current = list->property("currentItem").value<QQuickItem *>();
        QTRY_VERIFY(sceneRect(ring).contains(sceneRect(current)));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(state->selectedId(), state->channels()->channelAt(2).id);
        // Compared with the count before the key and not with a fixed number, because another
        // channel has already been starred.
        const int favourites = state->favouriteCount();
        QTest::keyClick(window, Qt::Key_F);
        QTRY_COMPARE(state->favouriteCount(), favourites + 1);
        // Starring a channel must not move the focus, or the next arrow key would go elsewhere.
        QVERIFY(list->hasActiveFocus());
        // Enter presses a focused button as Space does.
        QQuickItem *next = findItem(page, QStringLiteral("nextChannelButton"));
        presses = 0;
        while (!next->hasActiveFocus() && presses++ < 60)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY2(next->hasActiveFocus(), "Tab never reached the next channel button");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(state->selectedId(), state->channels()->channelAt(3).id);
        // The Enter key of the number pad has its own key code, so it is tested apart from Return.
        // The channel advances from row 3 to row 4.
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(state->selectedId(), state->channels()->channelAt(4).id);
        // A click puts the ring away.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("liveTopBar"))));
        QTRY_VERIFY(!ring->isVisible());

        window->resize(1000, 800);
        QTRY_COMPARE(window->width(), 1000);
        // The channel zapped to is the one drawn.
        const QString stream = QLatin1Char('/') + state->selectedId() + QLatin1Char('.');
        QTRY_VERIFY_WITH_TIMEOUT(player->readMpvProperty(QStringLiteral("path")).contains(stream), 10000);
        // The path is checked first, because the position and the playing state could still belong
        // to the channel before.
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && player->position() > 500000, 30000);
        shot(window, "live-tv-1000x800.png");
        // The player's bar fits the narrow column: the time whole, full screen in reach.
        const QRectF picture = sceneRect(view);
        // The whole button has to lie within the picture; a part that sticks out of the narrow
        // column fails.
        QVERIFY(picture.contains(sceneRect(findItem(view, QStringLiteral("fullScreenButton")))));
        QQuickItem *position = findItem(view, QStringLiteral("positionLabel"));
        QVERIFY(!position->property("truncated").toBool());
        QVERIFY(picture.contains(sceneRect(position)));

        // The slow-stream warning in its banner, with "Reconnect" and "Dismiss".
        disconnect(player, &PlayerService::bufferingChanged, state, nullptr);
        // Shortens the delay to one second, so the warning appears within the time the next check
        // waits.
        state->_setSettings(state->settings().copyWith({.bufferingWarningSeconds = 1}));
        state->_handleBuffering(true);
        QQuickItem *banner = findItem(page, QStringLiteral("playbackErrorBanner"));
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(findItem(banner, QStringLiteral("playbackErrorText"))->property("text").toString(),
                 QString::fromLatin1(LiveTvScreenState::kSlowStreamWarning));
        QVERIFY(findItem(banner, QStringLiteral("bannerReconnectButton"))->isEnabled());
        shot(window, "live-tv-error-1000x800.png");
        window->resize(1440, 900);
        QTRY_COMPARE(window->width(), 1440);
        shot(window, "live-tv-error-1440x900.png");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(banner, QStringLiteral("dismissErrorButton"))));
        QTRY_VERIFY(!banner->isVisible());
        // Dismissing clears the message in the state as well, so the banner does not come back by
        // itself.
        QCOMPARE(state->playbackError(), QString());

        // "Home" stops the player and goes back to the hub.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("navHome"))));
        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QTRY_COMPARE(navigation->property("depth").toInt(), 1);
        CredentialVault::setDefaultBackend(nullptr);
    }

    // Diagnostics from the hub's profile menu plays a demo stream in the window.
    void directStreamTestPlaysADemoStream()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        const QString address = provider.address();
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 300); };

        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        auto *screen = form->property("screen").value<AddXtreamState *>();
        screen->setFields(QStringLiteral("Demo"), address, QStringLiteral("demo"), QStringLiteral("demo"), false);
        test::await(screen->_connect());
        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));

        QMetaObject::invokeMethod(hub, "_openDiagnostics");
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = window->findChild<QQuickItem *>(QStringLiteral("directStreamTestScreen"))));
        auto *state = page->findChild<DirectStreamTestState *>();
        QVERIFY(state);
        // The player may not exist at once. If it never does, the state's error text is printed
        // with the failure and tells why.
        QTRY_VERIFY2(state->player(), qPrintable(state->error()));
        PlayerService *player = state->player();

        // A refused address changes nothing; a demo stream plays with video.
        test::await(state->_openTestStream(QStringLiteral("ftp://127.0.0.1/x.ts")));
        QCOMPARE(state->error(), QStringLiteral("Enter a valid http/https stream URL."));
        // The spaces around the address are deliberate: it must be accepted as pasted, and the
        // remembered address compared further down is without them.
        test::await(state->_openTestStream(QStringLiteral("  %1/live/demo/demo/1001.ts ").arg(address)));
        QCOMPARE(state->error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500000, 30000);
        QVERIFY(player->playing());
        QVERIFY(player->videoAttached());
        auto *view = page->findChild<QQuickItem *>(QStringLiteral("playerView"));
        QVERIFY(view);
        QTRY_VERIFY(view->property("videoItem").value<QQuickItem *>()->property("framesRendered").toInt() > 5);
        // The demo stream's address carries the demo login: remembered for this run only.
        QVERIFY(!storage->readString(QStringLiteral("last-test-stream")));
        QCOMPARE(state->initialUrl(), QString());
        // A second state object stands for opening the page again. It knows the address although
        // the store does not, so the address is remembered outside the single page and for this
        // process alone.
        DirectStreamTestState reopened;
        reopened.setStorage(storage.get());
        QCOMPARE(reopened.initialUrl(), QStringLiteral("%1/live/demo/demo/1001.ts").arg(address));

        // The overlay shows while the mouse moves over the video.
        const QPoint centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint();
        // Two moves, because the overlay reacts to movement over the video and the first one may
        // do no more than bring the pointer there.
        QTest::mouseMove(window, centre);
        QTest::mouseMove(window, centre + QPoint(10, 5));
        QTRY_VERIFY(view->property("overlayShown").toBool());
        shot(window, "direct-stream-test.png");
        // A frame of the picture is not black: the demo clip is drawn.
        const QImage image = window->grabWindow();
        const QPointF inside = view->mapToScene(QPointF(view->width() / 2, view->height() / 3));
        const QColor pixel = image.pixelColor(inside.toPoint());
        QVERIFY2(pixel.red() + pixel.green() + pixel.blue() > 60, qPrintable(pixel.name()));

        // The remembered fit shapes the picture at once: contain, cover, fill.
        auto *video = view->property("videoItem").value<QQuickItem *>();
        const QSizeF area = view->size();
        QTRY_VERIFY(player->hasVideo());
        // Half a pixel of tolerance, because the fitted size is computed from the clip's
        // proportions and need not be whole.
        QVERIFY(video->width() <= area.width() + 0.5 && video->height() <= area.height() + 0.5);
        // In one direction the picture has to be clearly smaller than the area. This shows that
        // the clip and the area have different proportions; with equal ones, fit, fill and stretch
        // could not be told apart.
        QVERIFY(video->width() < area.width() - 0.5 || video->height() < area.height() - 0.5);
        test::await(player->options()->setFit(QStringLiteral("fill")));
        QTRY_VERIFY(video->width() >= area.width() - 0.5 && video->height() >= area.height() - 0.5);
        // Filling keeps the proportions, so the picture has to stick out in one direction, the
        // counterpart of the bars it had before.
        QVERIFY(video->width() > area.width() + 0.5 || video->height() > area.height() + 0.5);
        // The cropped picture reaches the edges but not the rounded corners: the
        // corner pixel is the page's background, the one beside the edge is the picture.
        shot(window, "direct-stream-fill.png");
        {
            const QImage filled = window->grabWindow();
            const QRectF box = sceneRect(view);
            // Both points lie 2 pixels in from the right edge. The first is 1 pixel below the top
            // and falls outside the rounded corner; the second is 30 below it, where the edge is
            // straight.
            const QColor corner = filled.pixelColor(int(box.right()) - 2, int(box.top()) + 1);
            const QColor edge = filled.pixelColor(int(box.right()) - 2, int(box.top()) + 30);
            QVERIFY2(corner.red() + corner.green() + corner.blue() < 40, qPrintable(corner.name()));
            QVERIFY2(edge.red() + edge.green() + edge.blue() > 200, qPrintable(edge.name()));
        }
        test::await(player->options()->setFit(QStringLiteral("stretch")));
        QTRY_COMPARE(video->size(), area);
        // Puts the ordinary fit back for the full screen checks that follow.
        test::await(player->options()->setFit(QStringLiteral("fit")));

        // Keyboard: volume with the arrows, space pauses and plays.
        view->forceActiveFocus();
        // One key press changes the volume by 5. Down gives 95, the first Up 100, and the second
        // Up meets the top of the range.
        QTRY_COMPARE(player->volume(), 100.0);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(player->volume(), 95.0);
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Up);
        QTRY_COMPARE(player->volume(), 100.0);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!player->playing());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(player->playing());

        auto *optionsButton = view->findChild<QQuickItem *>(QStringLiteral("playbackOptionsButton"));
        QVERIFY(optionsButton);
        QMetaObject::invokeMethod(optionsButton, "clicked");
        auto *dialog = window->findChild<QObject *>(QStringLiteral("playbackOptionsDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        shot(window, "playback-options.png");
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Full screen belongs to the player view: the picture alone fills the window,
        // the overlay over it, and leaving gives back the page and the window state.
        auto *surface = view->findChild<QQuickItem *>(QStringLiteral("videoSurface"));
        QVERIFY(surface);
        // The window is maximised first, so that leaving full screen can be seen to restore that
        // state and not simply a normal window.
        window->showMaximized();
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);
        QTest::qWait(100);
        const QRect geometryBefore = window->geometry();
        const QRectF boxBefore = sceneRect(surface);
        // Outside full screen the surface covers the player view exactly. This box is what it has
        // to return to.
        QCOMPARE(boxBefore, sceneRect(view));
        // Points of the page's own controls, which the picture must cover.
        QList<QPoint> pageControls;
        for (const char *name : {"testStreamField", "playTestStream", "foundationCard"}) {
            auto *control = page->findChild<QQuickItem *>(QLatin1String(name));
            QVERIFY2(control && control->isVisible(), name);
            pageControls.append(sceneRect(control).center().toPoint());
        }
        // One round trip into full screen and back, with the way in and the way out passed as
        // functions. With screenshot names it also runs the long checks of overlay, covering and
        // dialogs; with null it tests the switch alone. A failed check returns from this lambda
        // only, so the caller has to look at currentTestFailed after each call.
        const auto entersAndLeaves = [&](const std::function<void()> &enter, const std::function<void()> &leave,
                                         const char *overlayShot, const char *pictureShot) {
            // Without a window manager the window's state comes back from the X server
            // a moment later: let it settle before looking.
            enter();
            QTRY_COMPARE(window->visibility(), QWindow::FullScreen);
            QTest::qWait(150);
            QCOMPARE(window->visibility(), QWindow::FullScreen);
            QVERIFY(view->property("fullScreen").toBool());
            // In full screen the surface moves from the view to the window's content item. There
            // it is no longer bound to the view's place in the page and can cover everything.
            QCOMPARE(surface->parentItem(), window->contentItem());
            QTRY_COMPARE(sceneRect(surface), QRectF(QPointF(0, 0), QSizeF(window->size())));
            QVERIFY(view->hasActiveFocus());
            if (overlayShot) {
                const QPoint middle(window->width() / 2, window->height() / 2);
                QTest::mouseMove(window, middle);
                QTest::mouseMove(window, middle + QPoint(8, 0));
                QTRY_VERIFY(view->property("overlayShown").toBool());
                QCOMPARE(sceneRect(view->findChild<QQuickItem *>(QStringLiteral("playerOverlay"))), sceneRect(surface));
                shot(window, overlayShot);
                // The overlay hides on its own; the picture stays alone.
                QTRY_VERIFY_WITH_TIMEOUT(!view->property("overlayShown").toBool(), 6000);
                shot(window, pictureShot);

                // With the picture still, the window shows exactly what the surface draws,
                // also where the page's controls are.
                QTest::keyClick(window, Qt::Key_Space);
                QTRY_VERIFY(!player->playing());
                QTRY_VERIFY(!view->property("overlayShown").toBool());
                QTest::qWait(300);
                // One picture holds the surface by itself, the other what the window shows. A
                // control of the page drawn over the video would make them differ at that
                // control's centre.
                const QImage drawn = grabItem(surface);
                const QImage shown = window->grabWindow();
                // Equal sizes make sure that a point means the same place in both pictures.
                QCOMPARE(drawn.size(), shown.size());
                for (const QPoint &point : pageControls) {
                    const QColor a = drawn.pixelColor(point), b = shown.pixelColor(point);
                    QVERIFY2(qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24,
                             qPrintable(QStringLiteral("%1,%2: %3 under %4").arg(point.x()).arg(point.y()).arg(b.name(), a.name())));
                }
                // Dialogs still open over the picture.
                QMetaObject::invokeMethod(optionsButton, "clicked");
                QTRY_VERIFY(dialog->property("opened").toBool());
                shot(window, "direct-stream-fullscreen-options.png");
                auto *panel = dialog->property("contentItem").value<QQuickItem *>();
                QVERIFY(panel);
                const QPoint inDialog = sceneRect(panel).topLeft().toPoint() + QPoint(4, 4);
                // The same point is compared with the window picture taken before the dialog
                // opened. A change there shows that the dialog is drawn above the full screen
                // surface.
                QVERIFY(shown.pixelColor(inDialog) != window->grabWindow().pixelColor(inDialog));
                QMetaObject::invokeMethod(dialog, "close");
                QTRY_VERIFY(!dialog->property("visible").toBool());
                // The dialog had the focus while open, and the keys below are meant for the player
                // view.
                view->forceActiveFocus();

                QTest::keyClick(window, Qt::Key_Space);
                QTRY_VERIFY(player->playing());
                // Tab does not wander into the hidden page.
                QTest::keyClick(window, Qt::Key_Tab);
                QVERIFY(view->hasActiveFocus());
            }
            leave();
            QTRY_COMPARE(window->visibility(), QWindow::Maximized);
            QTest::qWait(150);
            QCOMPARE(window->visibility(), QWindow::Maximized);
            QVERIFY(!view->property("fullScreen").toBool());
            QCOMPARE(surface->parentItem(), view);
            QTRY_COMPARE(window->geometry(), geometryBefore);
            QTRY_COMPARE(sceneRect(surface), boxBefore);
        };
        view->forceActiveFocus();
        // The one call with screenshot names, so the long checks run here. F goes in and Escape
        // comes out.
        entersAndLeaves([&] { QTest::keyClick(window, Qt::Key_F); }, [&] { QTest::keyClick(window, Qt::Key_Escape); },
                        "direct-stream-fullscreen.png", "direct-stream-fullscreen-picture.png");
        QVERIFY(!QTest::currentTestFailed());
        auto *fullScreenButton = view->findChild<QQuickItem *>(QStringLiteral("fullScreenButton"));
        QVERIFY(fullScreenButton);
        const auto press = [&] { QMetaObject::invokeMethod(fullScreenButton, "clicked"); };
        entersAndLeaves(press, press, nullptr, nullptr);
        QVERIFY(!QTest::currentTestFailed());
        // The centre is worked out at each call, because the surface has a different place and
        // size in full screen than in the page.
        const auto doubleClick = [&] { QTest::mouseDClick(window, Qt::LeftButton, {}, sceneRect(surface).center().toPoint()); };
        entersAndLeaves(doubleClick, doubleClick, nullptr, nullptr);
        QVERIFY(!QTest::currentTestFailed());
        entersAndLeaves([&] { QTest::keyClick(window, Qt::Key_F); }, [&] { QTest::keyClick(window, Qt::Key_F); }, nullptr, nullptr);
        QVERIFY(!QTest::currentTestFailed());
        window->showNormal();
        QTRY_COMPARE(window->visibility(), QWindow::Windowed);
        // The same video item kept drawing throughout: its render context survived the moves.
        QCOMPARE(view->property("videoItem").value<QQuickItem *>(), video);
        QVERIFY(player->videoAttached());
        const int framesBefore = video->property("framesRendered").toInt();
        // Counts from the present number, so frames drawn before the window changed do not help.
        QTRY_VERIFY(video->property("framesRendered").toInt() > framesBefore + 5);

        // Seeking by ten seconds: J back, I and L forward, on a 30-second demo movie. The
        // demo provider makes the file first; the player gives up on a silent server sooner.
        const QString movie = QStringLiteral("%1/movie/demo/demo/20001.mp4").arg(address);
        {
            QNetworkAccessManager network;
            QNetworkRequest request{QUrl(movie)};
            // Asks for the first byte alone. That is enough to make the server prepare the file,
            // without transferring it.
            request.setRawHeader("Range", "bytes=0-0");
            // Declared after the network manager, so it is destroyed first. The manager is the
            // reply's parent and would otherwise delete it before the pointer does so a second
            // time.
            std::unique_ptr<QNetworkReply> made(network.get(request));
            QSignalSpy finished(made.get(), &QNetworkReply::finished);
            QVERIFY(finished.wait(120000));
            // 206 is the HTTP status for partial content, the proper answer to a request with a
            // range.
            QCOMPARE(made->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        }
        test::await(state->_openTestStream(movie));
        // More than 20 seconds of length leaves room for two jumps of ten seconds forward.
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 20'000'000 && player->position() > 300'000, 30000);
        // Space on the picture pauses a movie that plays (on a loaded machine the
        // player may still be reporting its start, or the focus be elsewhere).
        QTRY_VERIFY(player->playing());
        view->forceActiveFocus();
        QTRY_VERIFY(view->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!player->playing());
        // Starting near 0.3 seconds, the three keys lead to about 10.3, then 20.3, then back to
        // 10.3, all within the movie.
        const struct { Qt::Key key; double seconds; } seeks[] = {{Qt::Key_L, 10}, {Qt::Key_I, 10}, {Qt::Key_J, -10}};
        for (const auto &seek : seeks) {
            // Read again before each key, so a small error in one jump does not add to the next.
            // As the movie is paused, the position does not run on during the half second allowed.
            const double from = player->position() / 1e6;
            QTest::keyClick(window, seek.key);
            QTRY_VERIFY2(qAbs(player->position() / 1e6 - (from + seek.seconds)) < 0.5,
                         qPrintable(QStringLiteral("key %1 from %2 s: %3 s").arg(seek.key).arg(from).arg(player->position() / 1e6)));
        }

        CredentialVault::setDefaultBackend(nullptr);
    }

    // Hiding, ordering and the channel order against the demo provider, with
    // the real mouse and keyboard; the choices outlive a restart.
    void contentOrganisationAgainstTheDemoProvider()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        // During a drag the pointer has to stay where it is, so the picture taken then passes
        // false and uses the shorter wait.
        const auto shot = [](QQuickWindow *window, const char *name, bool pointerAside = true) {
            saveScreenshot(window, name, pointerAside ? 700 : 300, pointerAside);
        };
        const QString playlist = QStringLiteral("Demo");
        // Declared outside the first block because the ids are needed after the restart, to read
        // the stored keys and to check the second window.
        QString sportsId, kidsId, musicId, newsId, hiddenChannelId;

        {
            QQmlApplicationEngine engine;
            QQuickWindow *window = nullptr;
            QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
            QVERIFY(form);
            auto *screen = form->property("screen").value<AddXtreamState *>();
            screen->setFields(playlist, provider.address(), QLatin1String(demo::DemoServer::kUsername),
                              QLatin1String(demo::DemoServer::kPassword), true);
            test::await(screen->_connect());
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

            QQuickItem *page = openOrganisation(engine, window, storage.get());
            QVERIFY(page);
            QCOMPARE(page->objectName(), QStringLiteral("contentOrganisationScreen"));
            auto *state = page->findChild<ContentOrganisationScreenState *>();
            QVERIFY(state);
            QTRY_VERIFY(!state->loading());
            QCOMPARE(state->error(), QString());
            OrganisedListModel *categories = state->categories();
            // The same number is expected again in the saved order further down, which has to list
            // all categories.
            QCOMPARE(categories->count(), 8);
            // Found by name: the demo's category ids may change.
            sportsId = categories->idAt(rowNamed(categories, QStringLiteral("Sports")));
            kidsId = categories->idAt(rowNamed(categories, QStringLiteral("Kids")));
            musicId = categories->idAt(rowNamed(categories, QStringLiteral("Music")));
            newsId = categories->idAt(rowNamed(categories, QStringLiteral("News")));
            QVERIFY(!sportsId.isEmpty() && !kidsId.isEmpty() && !musicId.isEmpty() && !newsId.isEmpty());
            QQuickItem *list = findItem(page, QStringLiteral("categoryList"));
            QVERIFY(list);
            QVERIFY(findItem(page, QStringLiteral("reloadButton"))->isEnabled());
            shot(window, "organisation-live.png");

            // Hide "Sports" with its eye button.
            QQuickItem *sportsCard = nullptr;
            // A card's object name is the section and the category's id, so the same id in movies
            // gives another name.
            QTRY_VERIFY((sportsCard = findItem(list, QStringLiteral("live-") + sportsId)));
            QQuickItem *eye = findItem(sportsCard, QStringLiteral("visibilityButton"));
            QCOMPARE(eye->property("tip").toString(), QStringLiteral("Hide category"));
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(eye));
            QTRY_VERIFY(state->hidden().contains(sportsId));
            // The hidden category keeps its card and the button now offers the way back.
            QCOMPARE(eye->property("tip").toString(), QStringLiteral("Show category"));

            // Drag "Kids" by its handle to the top with the mouse.
            QQuickItem *kidsCard = findItem(list, QStringLiteral("live-") + kidsId);
            QVERIFY(kidsCard);
            const QPoint grip = centreOf(findItem(kidsCard, QStringLiteral("dragHandle")));
            const QPoint top = centreOf(findItem(list, QStringLiteral("live-") + categories->idAt(0)));
            // Makes sure "Kids" is not at the top already, in which case the drag would prove
            // nothing.
            QVERIFY(top.y() < grip.y());
            QTest::mouseMove(window, grip);
            QTest::qWait(500); // the eye button's tooltip fades
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
            for (int step = 1; step <= 12; ++step) {
                // Covers a twelfth of the way per step, on the vertical alone. With the grip at
                // 400 and the first card at 100 the way is 90 - 400 = -310, so step 6 is at 400 -
                // 155 = 245. The target lies 10 pixels above the first card's centre, so the card
                // is dropped before it.
                QTest::mouseMove(window, grip + (QPoint(0, top.y() - 10) - QPoint(0, grip.y())) * step / 12, 16);
                // A little past the middle of the way the drag is surely under way, so the ghost
                // has to be visible.
                if (step == 7) {
                    QVERIFY(findItem(list, QStringLiteral("dragGhost"))->isVisible());
                    shot(window, "organisation-dragging.png", false);
                }
            }
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), top.y() - 10));
            QTRY_COMPARE(categories->idAt(0), kidsId);
            QVERIFY(!findItem(list, QStringLiteral("dragGhost"))->isVisible());

            // Keyboard only: focus "Music", Ctrl+Up moves it up by one.
            const int musicRow = categories->rowOf(musicId);
            QQuickItem *musicCard = findItem(list, QStringLiteral("live-") + musicId);
            musicCard->forceActiveFocus();
            QTest::keyClick(window, Qt::Key_Up, Qt::ControlModifier);
            QTRY_COMPARE(categories->rowOf(musicId), musicRow - 1);
            QVERIFY(musicCard->hasActiveFocus());
            // Down and Up cancel each other out. The second key works on "Music" only if the focus
            // moves with the card, so the unchanged row shows that it did.
            QTest::keyClick(window, Qt::Key_Down, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Up, Qt::ControlModifier);
            QTRY_COMPARE(categories->rowOf(musicId), musicRow - 1);
            shot(window, "organisation-live-ordered.png");

            // The channel order of "News": hide its first channel.
            QQuickItem *newsCard = findItem(list, QStringLiteral("live-") + newsId);
            QQuickItem *channelsButton = findItem(newsCard, QStringLiteral("channelsButton"));
            QVERIFY(channelsButton->isVisible());
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(channelsButton));
            auto *dialog = window->findChild<QObject *>(QStringLiteral("channelOrderDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            QCOMPARE(dialog->property("title").toString(), QStringLiteral("News · channel order"));
            auto *dialogState = dialog->property("dialogState").value<ChannelOrderDialogState *>();
            QVERIFY(dialogState);
            QTRY_VERIFY(!dialogState->loading());
            QVERIFY(dialogState->channels()->count() >= 1);
            auto *content = qobject_cast<QQuickItem *>(dialog->property("contentItem").value<QObject *>());
            QVERIFY(content);
            // The dialog's panel keeps its own size and does not grow with the window.
            QCOMPARE(content->childItems().constFirst()->size(), QSizeF(720, 620));
            hiddenChannelId = dialogState->channels()->idAt(0);
            QQuickItem *channelList = findItem(content, QStringLiteral("channelList"));
            QQuickItem *firstRow = nullptr;
            QTRY_VERIFY((firstRow = findItem(channelList, hiddenChannelId)));
            QQuickItem *channelEye = findItem(firstRow, QStringLiteral("visibilityButton"));
            QCOMPARE(channelEye->property("tip").toString(), QStringLiteral("Hide channel"));
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(channelEye));
            QTRY_VERIFY(dialogState->hidden().contains(hiddenChannelId));
            QCOMPARE(channelEye->property("tip").toString(), QStringLiteral("Show channel"));
            shot(window, "channel-order-dialog.png");
            // The button is part of the dialog's footer, which is an item separate from the
            // content searched above.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(dialog->property("footer").value<QQuickItem *>(), QStringLiteral("doneButton"))));
            QTRY_VERIFY(!dialog->property("visible").toBool());

            // Movies: no "Channels" buttons.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("section-movies"))));
            QTRY_COMPARE(state->section(), QStringLiteral("movies"));
            QTRY_VERIFY(!state->loading());
            // The same model object as for live TV now holds the movie categories, so the pointer
            // taken earlier is still the right one.
            QVERIFY(categories->count() > 0);
            QQuickItem *movieCard = nullptr;
            QTRY_VERIFY((movieCard = findItem(list, QStringLiteral("movies-") + categories->idAt(0))));
            QVERIFY(!findItem(movieCard, QStringLiteral("channelsButton"))->isVisible());
            shot(window, "organisation-movies.png");
        }

        // The store after a restart holds the keys of every choice made.
        storage->waitForPendingWritesForTesting();
        QTest::qWait(100);
        // Closed before it is opened again. Assigning the new storage directly would run open
        // while the old one still holds the files, which stops a second opening.
        storage.reset();
        storage = store.open();
        // The keys contain the playlist's scope, so choices made for one playlist do not apply to
        // another.
        const QString scope = playlistScope(playlist);
        QVERIFY(storage->readStringList(keys::hiddenCategories(QStringLiteral("live"), scope))->contains(sportsId));
        const QStringList order = *storage->readStringList(keys::categoryOrder(QStringLiteral("live"), scope));
        QCOMPARE(order.size(), 8);
        QCOMPARE(order.first(), kidsId);
        QVERIFY(order.contains(sportsId)); // hidden ones keep their place in the order
        // Exactly the one channel hidden in the dialog. Hidden channels are kept for the playlist
        // as a whole, while the order below is kept per category.
        QCOMPARE(*storage->readStringList(keys::hiddenChannels(scope)), QStringList{hiddenChannelId});
        // No channel was moved, yet an order is stored for "News": hiding a channel in the dialog
        // saves the order along with it.
        QVERIFY(storage->readStringList(keys::channelOrder(newsId, scope))->contains(hiddenChannelId));
        {
            QQmlApplicationEngine engine;
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            auto *root = window->findChild<RootScreenState *>();
            QTRY_VERIFY(!root->restoring());
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));
            QQuickItem *page = openOrganisation(engine, window, storage.get());
            QVERIFY(page);
            auto *state = page->findChild<ContentOrganisationScreenState *>();
            QTRY_VERIFY(!state->loading());
            QCOMPARE(state->categories()->idAt(0), kidsId);
            QVERIFY(state->hidden().contains(sportsId));
            QQuickItem *sportsCard = nullptr;
            QTRY_VERIFY((sportsCard = findItem(page, QStringLiteral("live-") + sportsId)));
            // The button's text is read as well as the state, so the card itself must show the
            // restored choice.
            QVERIFY(findItem(sportsCard, QStringLiteral("visibilityButton"))->property("tip").toString() == QStringLiteral("Show category"));
        }
        CredentialVault::setDefaultBackend(nullptr);
    }

    // A category of 5,000 channels with a saved order: the dialog builds only
    // the rows in view, scrolls without long frames, and a move shifts one row.
    void channelDialogOfFiveThousandChannels()
    {
        // Large enough that building one item per channel would be plainly visible in the times
        // and counts measured below.
        constexpr int kChannels = 5000;
        QByteArray body = "[";
        // Builds the provider's answer by hand, with a comma before each entry but the first. The
        // ids run from 1001 to 6000 and the names from "Channel 1" to "Channel 5000", all in
        // category 1.
        for (int i = 0; i < kChannels; ++i)
            body += (i ? "," : "") + QByteArrayLiteral("{\"stream_id\":") + QByteArray::number(1001 + i)
                    + ",\"name\":\"Channel " + QByteArray::number(i + 1) + "\",\"category_id\":\"1\"}";
        body += "]";
        test::FakeProvider server;
        server.setAnswer(QStringLiteral("get_live_streams"), test::FakeProvider::json(body));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        test::TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(QStringLiteral("Big"), storage.get());
        QStringList saved;
        // The saved order is the exact reverse of the provider's. Its first id is 1001 + 4999 =
        // 6000, so the check of row 0 below cannot pass by accident with the provider's order.
        for (int i = kChannels - 1; i >= 0; --i)
            saved.append(QString::number(1001 + i));
        test::await(preferences.saveLiveChannelOrder(QStringLiteral("1"), saved));
        // The state keeps a pointer to the provider, and the dialog will hold one to the state.
        // Both are declared before the engine, so the window goes first at the end of the test.
        ChannelOrderDialogState state(ContentCategory{QStringLiteral("1"), QStringLiteral("Everything")}, &provider, preferences);
        test::await(state._load());
        QCOMPARE(state.channels()->count(), kChannels);
        QCOMPARE(state.channels()->idAt(0), QString::number(1001 + kChannels - 1));

        QQmlApplicationEngine engine;
        // Loads just the dialog in a plain window, without the application around it, so the
        // measured times belong to the dialog.
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport Velora\n"
                        "ApplicationWindow { width: 1440; height: 900; visible: true; ChannelOrderDialog { objectName: \"dialog\" } }",
                        // Beside the module's files, as the program's own views are.
                        QUrl(QStringLiteral("qrc:/Velora/ChannelOrderHost.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *dialog = window->findChild<QObject *>(QStringLiteral("dialog"));
        QVERIFY(dialog);

        // Frames while the dialog opens and scrolls: the longest gap between two.
        QElapsedTimer sinceFrame;
        qint64 longestGapMs = 0;
        // Declared after what the lambda captures, so the connection goes first.
        QObject frameWatch;
        // With the scene graph on a thread of its own, this signal comes from that thread. The
        // context object belongs to the test's thread, so the lambda runs there and shares its
        // variables with the test without a lock.
        connect(window, &QQuickWindow::frameSwapped, &frameWatch, [since = &sinceFrame, longest = &longestGapMs] {
            // The timer is not valid before the first frame, so that frame starts the measurement
            // and adds no gap.
            if (since->isValid())
                *longest = std::max(*longest, since->elapsed());
            since->restart();
        });
        QElapsedTimer opening;
        opening.start();
        // The state is already loaded when the dialog gets it, so the time measured is that of
        // building the dialog and not of fetching channels.
        dialog->setProperty("dialogState", QVariant::fromValue(&state));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        const qint64 openMs = opening.elapsed();
        auto *content = qobject_cast<QQuickItem *>(dialog->property("contentItem").value<QObject *>());
        auto *list = qobject_cast<QQuickItem *>(findItem(content, QStringLiteral("orderList")));
        QVERIFY(list);
        auto *rows = list->property("contentItem").value<QQuickItem *>();
        // The children of a list view's content item are the rows that exist at this moment. Fewer
        // than 40 for 5000 channels means that the rest is not built.
        const qsizetype built = rows->childItems().size();
        QVERIFY2(built < 40, qPrintable(QString::number(built)));
        QTest::qWait(100);
        // The longest gap is set aside and started from zero, so that opening and scrolling are
        // judged separately.
        const qint64 openGapMs = longestGapMs;
        longestGapMs = 0;
        for (int step = 0; step < 30; ++step) {
            // Thirty jumps of 900 pixels, 27,000 in all. Each one is taller than the dialog's
            // panel of 620, so the rows in view are replaced each time. The wait of 16 ms is about
            // one frame at 60 per second.
            list->setProperty("contentY", list->property("contentY").toReal() + 900);
            QTest::qWait(16);
        }
        QVERIFY(rows->childItems().size() < 40);
        const qint64 scrollGapMs = longestGapMs;
        qInfo("5,000-channel dialog: open %lld ms, %lld rows built, longest frame gap %lld ms opening, %lld ms scrolling",
              qlonglong(openMs), qlonglong(built), qlonglong(openGapMs), qlonglong(scrollGapMs));
        // Generous: the test machine is shared; a rebuild of every row takes seconds.
        QVERIFY(openMs < 1500);
        QVERIFY(scrollGapMs < 500);

        // A move in view: the same row items stay, one of them changes place.
        list->setProperty("contentY", 0);
        QTest::qWait(50);
        QQuickItem *tenth = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tenth), Q_ARG(int, 10));
        QVERIFY(tenth);
        const QString tenthId = tenth->objectName();
        // A model reset would make the list rebuild its rows. The two spies show that the move is
        // reported as one move of a row and not as a reset.
        QSignalSpy reset(state.channels(), &QAbstractItemModel::modelReset);
        QSignalSpy moved(state.channels(), &QAbstractItemModel::rowsMoved);
        state.moveChannel(10, 0);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(reset.size(), 0);
        QTest::qWait(50);
        QQuickItem *first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        // The item itself has moved from row 10 to row 0, with its id, instead of a new one being
        // created there.
        QCOMPARE(first, tenth);
        QCOMPARE(first->objectName(), tenthId);
        // The new order can be read from the storage at once, with no waiting for the dialog to
        // close.
        QCOMPARE(storage->readStringList(keys::channelOrder(QStringLiteral("1"), preferences.scope()))->first(), tenthId);
        window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/channel-order-5000.png"));
        QMetaObject::invokeMethod(dialog, "close");
        // Closing the dialog is passed on to the state, which is then no longer marked as shown.
        QTRY_VERIFY(!state.shown());
    }

    // Holds the store in this process and starts the built program on the same home directory. The
    // program has to stop with an error code and a single readable line.
    void secondInstanceStopsWithOneLine()
    {
        FakeHome home;
        StoreFile held(home.documents(), QStringLiteral("velora-player"));
        held.open();

        QProcess player;
        // The environment points the program at the temporary home, so it looks for its store in
        // the same documents directory that is held here.
        player.setProcessEnvironment(home.environment());
        player.start(QStringLiteral(VELORA_EXECUTABLE), {});
        // A program that opened its window in spite of the held store would keep running and fail
        // at this limit of 15 seconds.
        QVERIFY(player.waitForFinished(15000));
        QVERIFY(player.exitCode() != 0);
        // Trimmed before splitting, since the line break at the end would otherwise count as a
        // second, empty line.
        const QList<QByteArray> lines = player.readAllStandardError().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Velora Player could not start: ") && lines.first().contains("already open"),
                 lines.first().constData());
    }

    // Prepares a log as an interrupted write would leave it, one whole frame and the start of
    // another, and checks that the program cuts off the rest and goes on.
    void startupRepairsATornStoreAndKeepsRunning()
    {
        FakeHome home;
        QDir().mkpath(home.documents());
        const QByteArray good = codec::encodeFrame(QStringLiteral("settings.v1"), Value(ValueMap{}));
        // The first nine bytes of a valid frame, so the end of the log begins like a record but
        // breaks off.
        const QByteArray torn = codec::encodeFrame(QStringLiteral("x"), Value(QStringLiteral("lost"))).left(9);
        QFile log(QDir(home.documents()).filePath(QStringLiteral("velora-player.vlog")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(good + torn);
        log.close();

        QProcess player;
        player.setProcessEnvironment(home.environment());
        player.start(QStringLiteral(VELORA_EXECUTABLE), {});
        QVERIFY(player.waitForStarted());
        // The file object is closed by now, so its size is asked from the file system on each try.
        // It has to shrink to the length of the whole frame: the torn end is removed and the good
        // record before it stays.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), qint64(good.size()), 10000);
        QVERIFY(!player.waitForFinished(1500)); // still running: the window is up
        // The window would stay open for good, so the test asks the program to end before reading
        // what it has written.
        player.terminate();
        player.waitForFinished(5000);
        QVERIFY(player.readAllStandardError().contains("Recovering corrupted box."));
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so its moc output has to be included at
// the end of this same file, after the class is known.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
