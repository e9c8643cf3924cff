/*
 * Runs the settings screen in the real window and checks its effects where they count: in storage,
 * in the hub and in a second start of the app. Choices go into a draft held by the screen's state,
 * and storage is compared after the save. The helpers at the top find items in the page or the
 * overlay, scroll them into view and click them with the real mouse. Two further tests move a
 * playlist to the address found in a provider list, once from the settings and once from the first
 * form. Each test has its own provider, storage and credentials.
 */
#include "window_fixture.h"

#include "features/home/hub_screen_state.h"
#include "features/root/root_screen_state.h"
#include "features/settings/settings_screen_state.h"
#include "support/catalog_server.h"
#include "support/secure_dns_fixture.h"

namespace {

// Opens the settings screen from the hub's "Settings" button; the page, or null.
QQuickItem *openSettingsFromHub(QQuickWindow *window)
{
    // A missing hub leaves the button null as well, so both cases end in the same early return
    // without a click.
    QQuickItem *hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"));
    QQuickItem *button = hub ? findItem(hub, QStringLiteral("settingsButton")) : nullptr;
    if (!button)
        return nullptr;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(button));
    // If the page does not appear within the default wait, the pointer is still null and the
    // caller's check reports it.
    QQuickItem *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = window->findChild<QQuickItem *>(QStringLiteral("settingsScreen"))) != nullptr; });
    return page;
}

// Clicks an item of the page in the middle, after scrolling the section so it is in view.
bool clickItem(QQuickWindow *window, QQuickItem *page, const QString &name)
{
    // A hidden or disabled item counts as a failure, because a click on it would change nothing
    // and the test would fail later in a less obvious place.
    QQuickItem *item = findItem(page, name);
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    auto *content = findItem(page, QStringLiteral("settingsContent"));
    if (content) {
        // Measured against the moving content item and not the viewport, so the result does not
        // depend on how far the section is scrolled now.
        const QRectF inContent = item->mapRectToItem(content->property("contentItem").value<QQuickItem *>(),
                                                     QRectF(0, 0, item->width(), item->height()));
        const qreal room = content->height() - item->height();
        // Centres the item and keeps the scroll within its limits. With a view of 600, content of
        // 1500 and an item 40 high at 900, room is 560 and the top becomes 620, leaving 280 above
        // the item. At 100 the result would be negative and becomes 0. Content shorter than the
        // view also gives 0.
        const qreal top = qMax(0.0, qMin(inContent.y() - room / 2, content->property("contentHeight").toReal() - content->height()));
        content->setProperty("contentY", top);
        // The scene needs a moment to take up the new scroll position before the item's centre is
        // worked out.
        QTest::qWait(50);
    }
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
    return true;
}

// An item of the window's scene, the overlay's dialogs and notices included.
QQuickItem *sceneItem(QQuickWindow *window, const QString &name)
{
    // The search starts one level above the content item where there is such a level, so that
    // popups and notices outside the page's own tree are reached.
    QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    // An empty name asks for the root itself, which is how a search by text over the whole scene
    // is started.
    return name.isEmpty() ? root : findItem(root, name);
}

// A visible item showing text, outside except (a drop-down's own label).
QQuickItem *itemWithText(QQuickItem *root, const QString &text, QQuickItem *except)
{
    // A hidden item ends the search for its whole subtree, and so does the excluded one. Closed
    // lists and the drop-down's own label therefore cannot match.
    if (!root || !root->isVisible() || root == except)
        return nullptr;
    // The class is tested by its name because it is not part of Qt's public headers. A text item
    // inside a button often has the same text; asking for a button returns the control that takes
    // the click.
    if (root->property("text").toString() == text && root->inherits("QQuickAbstractButton"))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    // Depth first, in child order, so the first match wins.
    for (QQuickItem *child : children) {
        if (QQuickItem *found = itemWithText(child, text, except))
            return found;
    }
    return nullptr;
}

// The visible back button of a page pushed above the settings.
QQuickItem *backButtonOf(QQuickItem *root)
{
    if (!root || !root->isVisible())
        return nullptr;
    // The button is known by its "tip" text. An item without that property gives an empty string
    // here and is passed over.
    if (root->property("tip").toString() == QLatin1String("Back"))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = backButtonOf(child))
            return found;
    }
    return nullptr;
}

// The notice's text while it shows, else empty.
QString shownNotice(QQuickWindow *window)
{
    QQuickItem *notice = sceneItem(window, QStringLiteral("settingsNotice"));
    // The children are checked before the first one is read, and a hidden notice gives an empty
    // text. A message left from an earlier notice can therefore not satisfy a comparison.
    if (!notice || !notice->isVisible() || notice->childItems().isEmpty())
        return {};
    return notice->childItems().constFirst()->property("text").toString();
}

} // namespace

// The secure DNS fixture is the one thing the tests share. It is started once, before the first of
// them, and lives as long as the test object.
class TestWindowSettings : public QObject
{
    Q_OBJECT

    test::SecureDnsFixture _doh;

private slots:
    // A failed check in this function makes Qt Test skip the test functions, so none of them runs
    // without the local DNS answers.
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Diagnostics ask the default secure DNS service; here it answers on 127.0.0.1.
        QVERIFY(_doh.start(QStringLiteral("cloudflare")));
        _doh->setAddresses(QStringLiteral("127.0.0.1"), {QStringLiteral("127.0.0.1")});
    }

    // Settings against the demo provider with the real mouse and keyboard:
    // the startup section and the guide zone are saved and start the next
    // run; diagnostics run on the draft; favourites are cleared after a yes.
    void settingsAgainstTheDemoProvider()
    {
        // Declared outside the two inner blocks: the second run has to find the login that the
        // first one stored.
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 500, true); };
        const QString playlist = QStringLiteral("Demo");

        {
            // The first run has a block of its own, so its engine and window are gone before the
            // second run starts on the same storage.
            QQmlApplicationEngine engine;
            QQuickWindow *window = nullptr;
            QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
            QVERIFY(form);
            window->resize(1440, 900);
            auto *adding = form->property("screen").value<AddXtreamState *>();
            // The last argument is true because the second run has to open this playlist without
            // anybody filling in the form.
            adding->setFields(playlist, provider.address(), QLatin1String(demo::DemoServer::kUsername),
                              QLatin1String(demo::DemoServer::kPassword), true);
            test::await(adding->_connect());
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));
            // Known entries are written straight to storage: a live favourite, a movie favourite
            // and one recent channel. The confirmations further down are judged by which of them
            // remain.
            test::await(LiveTvPreferences(playlist, storage.get()).saveFavourites(OrderedIdSet(QStringList{QStringLiteral("1")})));
            test::await(MoviePreferences(playlist, storage.get()).saveFavourites(OrderedIdSet(QStringList{QStringLiteral("2")})));
            test::await(LiveTvPreferences(playlist, storage.get()).saveRecents({QStringLiteral("1")}));

            auto *hubState = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))->findChild<HubScreenState *>();
            QVERIFY(hubState);
            QTRY_VERIFY(hubState->libraryLoaded() && !hubState->loading());
            QQuickItem *page = openSettingsFromHub(window);
            QVERIFY(page);
            QCOMPARE(page->objectName(), QStringLiteral("settingsScreen"));
            auto *state = page->findChild<SettingsScreenState *>();
            QVERIFY(state);
            // The proxy details arrive separately from the page, so the screen is not complete
            // until this flag drops.
            QTRY_VERIFY(!state->proxyLoading());
            QCOMPARE(state->profileName(), playlist);
            QCOMPARE(findItem(page, QStringLiteral("playlistName"))->property("text").toString(), playlist);
            QVERIFY(findItem(page, QStringLiteral("guideSection")));
            shot(window, "settings-guide-1440x900.png");

            // The guide zone from its drop-down, with the mouse.
            QQuickItem *zones = findItem(page, QStringLiteral("timeZoneDropdown"));
            QVERIFY(zones);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(zones));
            QQuickItem *london = nullptr;
            // The list opens in the overlay, outside the page, so the search covers the whole
            // scene. The drop-down itself is left out because its label may show the same text.
            QTRY_VERIFY((london = itemWithText(sceneItem(window, QString()), QStringLiteral("United Kingdom · London"), zones)));
            QTest::qWait(300); // the list finishes opening
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(london));
            // At this point the choice is in the draft; storage is compared after the save further
            // down.
            QTRY_COMPARE(state->draft().epgTimeZoneId, QStringLiteral("Europe/London"));
            QVERIFY(findItem(page, QStringLiteral("timeZonePreview"))->property("text").toString()
                        .startsWith(QStringLiteral("United Kingdom · London · guide preview ")));
            QVERIFY(!findItem(page, QStringLiteral("resetShiftButton"))->isEnabled());

            // Every section from the rail.
            const char *sections[] = {"guide", "playback", "content", "experience", "network", "privacy", "about"};
            // Starts at 1 because section 0 is already open. The array follows the numbers of the
            // rail: index 4 clicks "railItem4" and expects "networkSection".
            for (int index = 1; index < 7; ++index) {
                QVERIFY(clickItem(window, page, QStringLiteral("railItem%1").arg(index)));
                QTRY_COMPARE(state->section(), index);
                QTRY_VERIFY(findItem(page, QLatin1String(sections[index]) + QStringLiteral("Section")));
                shot(window, qPrintable(QStringLiteral("settings-%1-1440x900.png").arg(QLatin1String(sections[index]))));
            }
            // Valid here because the loop ended on the last section, which is the one with these
            // rows.
            QCOMPARE(findItems(page, QStringLiteral("aboutRow")).size(), 6);

            // The pages the settings open, and back to the same draft.
            const struct { int section; const char *button; const char *pageName; } opened[] = {
                {2, "openOrganiserButton", "contentOrganisationScreen"}, {6, "openDiagnosticsButton", "directStreamTestScreen"}};
            for (const auto &open : opened) {
                // The section is opened anew on each round, since its buttons exist while it is
                // the one shown.
                QVERIFY(clickItem(window, page, QStringLiteral("railItem%1").arg(open.section)));
                QTRY_COMPARE(state->section(), open.section);
                QTRY_VERIFY(findItem(page, QLatin1String(open.button)));
                QVERIFY(clickItem(window, page, QLatin1String(open.button)));
                QQuickItem *above = nullptr;
                // The lookup comes first and the visibility test second, so a page not yet created
                // is never dereferenced.
                QTRY_VERIFY((above = window->findChild<QQuickItem *>(QLatin1String(open.pageName))) && above->isVisible());
                QTest::qWait(300);
                QQuickItem *back = nullptr;
                QTRY_VERIFY((back = backButtonOf(above)));
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(back));
                // The opened page must be destroyed and not just hidden, and the settings page
                // below it must show again before the next round clicks on it.
                QTRY_VERIFY(!window->findChild<QQuickItem *>(QLatin1String(open.pageName)));
                QTRY_VERIFY(page->isVisible());
            }
            // The zone was chosen before two other pages were opened and closed, so this shows
            // that the draft outlives them.
            QCOMPARE(state->draft().epgTimeZoneId, QStringLiteral("Europe/London"));

            // The startup section: "Live TV", then save.
            QVERIFY(clickItem(window, page, QStringLiteral("railItem3")));
            QTRY_VERIFY(findItem(page, QStringLiteral("experienceSection")));
            QVERIFY(clickItem(window, page, QStringLiteral("segment-live")));
            QTRY_COMPARE(state->draft().startupSection, QStringLiteral("live"));
            QVERIFY(clickItem(window, page, QStringLiteral("saveButton")));
            // Waiting for the stored change comes first: "not saving" alone could also be true
            // before the save has begun.
            QTRY_VERIFY(state->storedChanges());
            QTRY_VERIFY(!state->saving());
            QCOMPARE(state->networkError(), QString());
            QTRY_COMPARE(shownNotice(window), QStringLiteral("Settings saved."));
            // Loaded afresh from storage, so both values were really written: the zone chosen at
            // the beginning and the section chosen just now.
            const VeloraSettings stored = VeloraSettings::load(*storage);
            QCOMPARE(stored.startupSection, QStringLiteral("live"));
            QCOMPARE(stored.epgTimeZoneId, QStringLiteral("Europe/London"));
            shot(window, "settings-saved.png");

            // Diagnostics of the draft against the demo provider.
            QVERIFY(clickItem(window, page, QStringLiteral("railItem4")));
            QTRY_VERIFY(findItem(page, QStringLiteral("networkSection")));
            QVERIFY(clickItem(window, page, QStringLiteral("runDiagnosticsButton")));
            // The checks use the network, so they get 30 seconds instead of the default wait.
            QTRY_VERIFY_WITH_TIMEOUT(state->hasDiagnostics(), 30000);
            QCOMPARE(state->networkError(), QString());
            QTRY_COMPARE(findItems(page, QStringLiteral("diagnosticsRow")).size(), 5);
            // Rows count from zero, so this is the fourth of the five. Its tone is "good" when the
            // demo provider answered.
            const QVariantMap api = state->diagnosticsRows().at(3).toMap();
            QCOMPARE(api.value(QStringLiteral("tone")).toString(), QStringLiteral("good"));
            QVERIFY(findItem(page, QStringLiteral("diagnosticsResult"))->isVisible());
            QQuickItem *content = findItem(page, QStringLiteral("settingsContent"));
            // The largest scroll position is the content height less the visible height: 1500 in a
            // view of 600 gives 900. It brings the results at the bottom into the picture.
            content->setProperty("contentY", content->property("contentHeight").toReal() - content->height());
            shot(window, "settings-network-diagnostics-1440x900.png");
            // The proxy card, shown while the draft's mode is the custom proxy; not saved.
            QVERIFY(clickItem(window, page, QStringLiteral("segment-proxy")));
            QTRY_VERIFY(findItem(page, QStringLiteral("proxyCard"))->isVisible());
            // Changing the connection mode drops the earlier results, as they were measured with
            // another mode.
            QVERIFY(!state->hasDiagnostics());
            shot(window, "settings-network-proxy-1440x900.png");
            QVERIFY(clickItem(window, page, QStringLiteral("runDiagnosticsButton")));
            // No proxy has been entered, so the run stops with this message before any check is
            // made.
            QTRY_COMPARE(state->networkError(), QStringLiteral("Enter a valid HTTP proxy before running proxy diagnostics."));
            QVERIFY(findItem(page, QStringLiteral("networkError"))->isVisible());
            // A notice at the same time leaves the error line in sight above it.
            emit state->noticeRequested(QStringLiteral("Settings saved."));
            QTRY_COMPARE(shownNotice(window), QStringLiteral("Settings saved."));
            {
                QQuickItem *line = findItem(page, QStringLiteral("networkError"));
                QQuickItem *notice = sceneItem(window, QStringLiteral("settingsNotice"));
                // Scene coordinates grow downwards, so the line's lower edge must be at or above
                // the notice's upper edge: 700 against 720 passes. Both are polled because the
                // section may still be scrolling.
                QTRY_VERIFY2(line->mapToScene(QPointF(0, line->height())).y() <= notice->mapToScene(QPointF(0, 0)).y(),
                             qPrintable(QStringLiteral("error line ends at %1, the notice starts at %2")
                                            .arg(line->mapToScene(QPointF(0, line->height())).y())
                                            .arg(notice->mapToScene(QPointF(0, 0)).y())));
                // The other side of the same rule: the line must not have been scrolled out past
                // the top of the section to make room.
                QVERIFY(line->mapToScene(QPointF(0, 0)).y() >= content->mapToScene(QPointF(0, 0)).y());
            }
            shot(window, "settings-network-proxy-error.png");
            // Puts the draft back on a direct connection, so the proxy mode is not carried into
            // the steps below.
            QVERIFY(clickItem(window, page, QStringLiteral("segment-direct")));

            // The three confirmations; history is dismissed with Escape, reset with Cancel's no.
            QVERIFY(clickItem(window, page, QStringLiteral("railItem5")));
            QTRY_VERIFY(findItem(page, QStringLiteral("privacySection")));
            // One dialog serves all three questions, so its title is compared each time to be sure
            // which one is being answered.
            auto *confirm = page->findChild<QObject *>(QStringLiteral("settingsConfirmDialog"));
            QVERIFY(confirm);
            QVERIFY(clickItem(window, page, QStringLiteral("clearHistoryButton")));
            QTRY_VERIFY(confirm->property("opened").toBool());
            QCOMPARE(confirm->property("title").toString(), QStringLiteral("Clear viewing history?"));
            shot(window, "settings-confirm-history.png");
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!confirm->property("visible").toBool());
            // A clearing started by mistake would reach storage a little later. The pause gives it
            // time to do so, or the check below could pass too early.
            QTest::qWait(100);
            QCOMPARE(LiveTvPreferences(playlist, storage.get()).loadRecents(), QStringList{QStringLiteral("1")});

            QVERIFY(clickItem(window, page, QStringLiteral("resetSettingsButton")));
            QTRY_VERIFY(confirm->property("opened").toBool());
            QCOMPARE(confirm->property("title").toString(), QStringLiteral("Reset settings?"));
            shot(window, "settings-confirm-reset.png");
            // The footer holds the dialog's buttons, and this one is found by its text. With no
            // item to leave out, the last argument is null.
            QQuickItem *cancel = itemWithText(confirm->property("footer").value<QQuickItem *>(), QStringLiteral("Cancel"), nullptr);
            QVERIFY(cancel);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(cancel));
            QTRY_VERIFY(!confirm->property("visible").toBool());
            QTest::qWait(100);
            // The saved startup section would be back at its default if the refused reset had run.
            QCOMPARE(VeloraSettings::load(*storage).startupSection, QStringLiteral("live"));

            QVERIFY(clickItem(window, page, QStringLiteral("clearFavouritesButton")));
            QTRY_VERIFY(confirm->property("opened").toBool());
            QCOMPARE(confirm->property("title").toString(), QStringLiteral("Clear all favourites?"));
            shot(window, "settings-confirm-favourites.png");
            QQuickItem *yes = nullptr;
            // The button belongs to a popup in the overlay, so it is searched from the scene root
            // and must be visible before its centre is used.
            QTRY_VERIFY((yes = sceneItem(window, QStringLiteral("confirmButton"))) && yes->isVisible());
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(yes));
            QTRY_VERIFY(LiveTvPreferences(playlist, storage.get()).loadFavourites().isEmpty());
            // Live and movie favourites are stored apart, and one answer has to empty both.
            QTRY_VERIFY(MoviePreferences(playlist, storage.get()).loadFavourites().isEmpty());
            // The recent channel written at the start is still there: clearing favourites leaves
            // the history alone.
            QCOMPARE(LiveTvPreferences(playlist, storage.get()).loadRecents(), QStringList{QStringLiteral("1")});
            QTRY_COMPARE(shownNotice(window), QStringLiteral("Favourites cleared."));
            shot(window, "settings-favourites-cleared.png");

            // The narrow window.
            QVERIFY(clickItem(window, page, QStringLiteral("railItem0")));
            QTRY_VERIFY(findItem(page, QStringLiteral("guideSection")));
            window->resize(1000, 800);
            // The window system may apply the new size later, so the width is waited for before
            // the layout is measured.
            QTRY_COMPARE(window->width(), 1000);
            shot(window, "settings-guide-1000x800.png");
            // At this width the section must be narrower than 852 for the check to pass.
            QVERIFY(findItem(page, QStringLiteral("settingsContent"))->width() < 1000 - 148);

            // Back leaves the page; the hub of the open playlist reloads its library
            // and reads the cleared favourites again.
            QSignalSpy hubStates(hubState, &HubScreenState::stateChanged);
            QVERIFY(clickItem(window, page, QStringLiteral("backButton")));
            QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("settingsScreen")));
            QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));
            // The hub was already loaded before the settings opened, so its flags alone could pass
            // on the old state. Asking for at least two changes waits until a reload has been
            // through its steps.
            QTRY_VERIFY(hubStates.size() >= 2 && hubState->libraryLoaded() && !hubState->loading());
            QVERIFY(hubState->favouriteChannels().isEmpty());
        }

        // The next run starts in the saved startup section.
        {
            QQmlApplicationEngine engine;
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            QVERIFY(window && QTest::qWaitForWindowExposed(window));
            // No form is filled in this time: the live page appears if the stored playlist and the
            // startup section saved above are both taken up.
            QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen")), 20000);
        }
        CredentialVault::setDefaultBackend(nullptr);
    }

    // "Update provider DNS" in the network section against a provider list on
    // 127.0.0.1: a playlist set up by hand is linked to the tier with its own
    // address, then moved when that tier's address changes.
    void providerServerUpdatedFromSettings()
    {
        // The vault used by the app and the ones made in the checks below share this backend, so
        // the checks see the logins that the app stored.
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        test::CatalogServer catalog;
        // The silver entry has the address the playlist is set up with, and the gold one a
        // different address. Picking silver therefore links the playlist without moving it.
        catalog.setEntries({{QStringLiteral("gold"), QStringLiteral("Gold tier"), QStringLiteral("http://127.0.0.1:9")},
                            {QStringLiteral("silver"), QStringLiteral("Silver tier"), provider.address()}});
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 500, true); };

        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        window->resize(1440, 900);
        auto *root = window->findChild<RootScreenState *>();
        QVERIFY(root);
        // Set before the playlist is added, so the app asks the local list from the start.
        root->setCatalogClient(catalog.client());
        auto *adding = form->property("screen").value<AddXtreamState *>();
        adding->setFields(QStringLiteral("Demo"), provider.address(), QLatin1String(demo::DemoServer::kUsername),
                          QLatin1String(demo::DemoServer::kPassword), true);
        test::await(adding->_connect());
        QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

        // Used twice, because the settings page closes after each update and has to be opened
        // again. It returns null if the page or the rail item cannot be reached. A section that
        // never shows is left for the caller's next check to find.
        const auto openNetwork = [&]() -> QQuickItem * {
            QQuickItem *page = openSettingsFromHub(window);
            QTest::qWait(400); // the page's entrance ends
            if (!page || !clickItem(window, page, QStringLiteral("railItem4")))
                return nullptr;
            (void)QTest::qWaitFor([&] { return findItem(page, QStringLiteral("networkSection")) != nullptr; });
            return page;
        };
        QQuickItem *page = openNetwork();
        QVERIFY(page);
        QVERIFY(findItem(page, QStringLiteral("providerDnsCard"))->isVisible());
        shot(window, "settings-network-provider-dns-1440x900.png");
        QVERIFY(clickItem(window, page, QStringLiteral("updateProviderDnsButton")));
        QQuickItem *rows = nullptr;
        QTRY_VERIFY((rows = sceneItem(window, QStringLiteral("providerDnsRows"))) && rows->isVisible());
        // Both entries must be in the list before the keys are sent, or Down would have no second
        // row to go to.
        QTRY_COMPARE(rows->property("count").toInt(), 2);
        auto *chooser = window->findChild<QObject *>(QStringLiteral("providerDnsDialog"));
        QVERIFY(chooser);
        QCOMPARE(chooser->property("title").toString(), QStringLiteral("Choose provider server"));
        shot(window, "provider-server-dialog.png");
        // The second row, from the keyboard.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        // The page closing by itself is the sign that the link was made.
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QQuickItem *>(QStringLiteral("settingsScreen")), 10000);
        QQuickItem *notice = sceneItem(window, QStringLiteral("rootNotice"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->childItems().constFirst()->property("text").toString(), QStringLiteral("Silver tier linked for future DNS updates."));
        shot(window, "provider-server-linked.png");
        // The link is checked in two places: the open session here, and the stored playlist below,
        // which is what the next start reads.
        QCOMPARE(root->sessions().first().profile.remoteProviderId, std::optional<QString>(QStringLiteral("silver")));
        QCOMPARE(SavedPlaylists(storage.get(), CredentialVault(secrets)).read().first().remoteProviderId,
                 std::optional<QString>(QStringLiteral("silver")));

        // The tier moves to another address of the same server: asked, tested, moved.
        const QString moved = provider.address().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        // The new list replaces the old one under the same id, "silver", and that id is what ties
        // the playlist to its new address.
        catalog.setEntries({{QStringLiteral("silver"), QStringLiteral("Silver tier"), moved}});
        page = openNetwork();
        QVERIFY(page);
        QVERIFY(clickItem(window, page, QStringLiteral("updateProviderDnsButton")));
        auto *confirm = page->findChild<QObject *>(QStringLiteral("settingsConfirmDialog"));
        QVERIFY(confirm);
        // The playlist is linked now, so the chooser is not needed and the question comes at once.
        QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), 10000);
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Use updated server?"));
        shot(window, "provider-server-confirm.png");
        QQuickItem *yes = findItem(confirm->property("footer").value<QQuickItem *>(), QStringLiteral("confirmButton"));
        QVERIFY(yes);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(yes));
        // The wait covers the login test at the new address, which comes before the switch.
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QQuickItem *>(QStringLiteral("settingsScreen")), 15000);
        // The notice item found during the first update is used again with its new text.
        QCOMPARE(notice->childItems().constFirst()->property("text").toString(), QStringLiteral("Server details updated."));
        // The session in use and the stored playlist must agree, or the next start would go back
        // to the earlier address.
        QCOMPARE(root->sessions().first().profile.serverUri, QUrl(moved));
        QCOMPARE(SavedPlaylists(storage.get(), CredentialVault(secrets)).read().first().serverUri, QUrl(moved));
        QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));
        CredentialVault::setDefaultBackend(nullptr);
    }

    // "Update provider DNS" on the first-playlist form after the saved playlist's
    // server went away: asked, tested with the saved login, stored and restored.
    void savedPlaylistMovedFromTheFirstForm()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        // A playlist as an earlier run would have left it: its server does not answer, and its
        // remote id matches the entry that lists the demo provider's address.
        XtreamProfile saved;
        saved.id = QStringLiteral("p1");
        saved.name = QStringLiteral("Demo");
        saved.serverUri = QUrl(QStringLiteral("http://127.0.0.1:9"));
        saved.createdAt = QDateTime::currentDateTime();
        saved.rememberCredentials = true;
        saved.remoteProviderId = QStringLiteral("gold");
        // The login is stored with the profile, since the new server is tested with the saved one
        // and nothing is typed in this test.
        test::await(SavedPlaylists(storage.get(), CredentialVault(secrets))
                        .remember(saved, XtreamCredentials{QLatin1String(demo::DemoServer::kUsername), QLatin1String(demo::DemoServer::kPassword)}));
        test::CatalogServer catalog;
        catalog.setEntries({{QStringLiteral("gold"), QStringLiteral("Gold tier"), provider.address()}});
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 500, true); };

        QQmlApplicationEngine engine;
        // Storage is filled before the app is started, so the start finds a saved playlist and
        // tries to restore it.
        VeloraApp app(storage.get());
        // The provider list is set before the restore ends and the form is made.
        QVERIFY(app.start(engine));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        window->resize(1440, 900);
        auto *root = window->findChild<RootScreenState *>();
        QVERIFY(root);
        root->setCatalogClient(catalog.client());
        // Retry once with the list set, so the form is made with the button.
        QQuickItem *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))) != nullptr, 20000);
        form->property("screen").value<AddXtreamState *>()->retrySaved();
        QQuickItem *button = nullptr;
        // The retry replaces the form, so a pointer found before it may be stale. The form is
        // therefore looked up again on each poll, and the button is searched within that same
        // form.
        QTRY_VERIFY_WITH_TIMEOUT((form = window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen")))
                                     && (button = findItem(form, QStringLiteral("updateProviderDnsButton"))) && button->isVisible(),
                                 20000);
        // The restore failed because the saved address is still the old one. That failure is what
        // brings up the form with the button.
        QCOMPARE(root->restoreMessage(), QStringLiteral("Could not reconnect Demo. Check that the provider is online, then retry."));
        shot(window, "first-form-update-provider-dns.png");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(button));
        // The question belongs to the root here, so it is looked up from the window: no settings
        // page is open.
        auto *confirm = window->findChild<QObject *>(QStringLiteral("rootConfirmDialog"));
        QVERIFY(confirm);
        QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), 10000);
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Use updated server?"));
        // The text names both addresses, the old one from the saved profile and the new one from
        // the list, so the user can compare them before agreeing.
        QCOMPARE(confirm->property("text").toString(),
                 QStringLiteral("The server for Demo changed from http://127.0.0.1:9 to %1. Velora will test your saved login with the new "
                                "server before switching.")
                     .arg(provider.address()));
        shot(window, "first-form-use-updated-server.png");
        QQuickItem *yes = findItem(confirm->property("footer").value<QQuickItem *>(), QStringLiteral("confirmButton"));
        QVERIFY(yes);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(yes));
        // Reaching the hub covers the whole chain: the login was tested at the new address and the
        // playlist opened with it.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")), 20000);
        // Read back through a new object, to show that the new address was stored and not just
        // used for this run.
        QCOMPARE(SavedPlaylists(storage.get(), CredentialVault(secrets)).read().first().serverUri, QUrl(provider.address()));
        CredentialVault::setDefaultBackend(nullptr);
    }
};

QTEST_MAIN(TestWindowSettings)
#include "tst_window_settings.moc"
