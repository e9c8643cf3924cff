#include "app/velora_app.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "support/temp_store.h"
#include "demo_server.h"
#include "core/storage/memory_credential_backend.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/root/root_screen_state.h"
#include "features/setup/add_xtream_state.h"
#include "features/home/direct_stream_test_state.h"
#include "core/player/player_service.h"
#include "core/network/network_privacy.h"
#include "features/settings/network_setup_state.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)
Q_IMPORT_QML_PLUGIN(Velora_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Velora_ScreensPlugin)

using namespace velora;

namespace {

// A home folder for the real executable: its Documents folder holds the store.
struct FakeHome
{
    QTemporaryDir dir;
    QString documents() const { return dir.filePath(QStringLiteral("Documents")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    }
};

// The demo provider on a free port, its media cached for this test only.
struct DemoProvider
{
    QTemporaryDir mediaCache;
    demo::DemoServer server{demo::CatalogueSize{12, 21, 8, 3}, mediaCache.path()};
    quint16 port = server.start(0);
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

// TextInput.Normal and TextInput.Password (the enum is not public C++ API).
constexpr int kEchoNormal = 0;
constexpr int kEchoPassword = 2;

// Secure-store writes wait while held, so a save can be caught while it runs.
class HeldCredentialBackend : public MemoryCredentialBackend
{
public:
    HeldCredentialBackend() { _release.setSingleShot(true); }
    void hold() { _held = true; }
    void release() { _held = false; _release.start(0); }

    QCoro::Task<void> write(QString key, QString value) override
    {
        if (_held)
            co_await qCoro(&_release, &QTimer::timeout);
        QCoro::Task<void> stored = MemoryCredentialBackend::write(std::move(key), std::move(value));
        co_await std::move(stored);
    }

private:
    bool _held = false;
    QTimer _release;
};

// Starts the real window on storage and waits for the first-playlist form;
// the form, or null when it did not come.
QQuickItem *startAtFirstForm(QQmlApplicationEngine &engine, AppStorage *storage, QQuickWindow **window)
{
    if (!VeloraApp(storage).start(engine) || engine.rootObjects().isEmpty())
        return nullptr;
    *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!*window || !QTest::qWaitForWindowExposed(*window))
        return nullptr;
    QQuickItem *form = nullptr;
    QTest::qWaitFor([&] { return (form = (*window)->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))) != nullptr; });
    return form;
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void windowShowsTheRootScreenInTheDarkTheme()
    {
        test::TempStore store;
        auto storage = store.open();
        QQmlApplicationEngine engine;
        const VeloraApp app(storage.get());
        QVERIFY(app.start(engine));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Velora Player"));

        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QVERIFY(navigation);
        QCOMPARE(navigation->property("depth").toInt(), 1);
        auto *current = navigation->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        QCOMPARE(current->objectName(), QStringLiteral("rootScreen"));

        QTest::qWait(200);
        const QImage shot = window->grabWindow();
        QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
        shot.save(QStringLiteral(VELORA_SCREENSHOT_DIR "/window.png"));
        QCOMPARE(window->color(), QColor(QStringLiteral("#07080B")));
        // The setup background's gradient starts from the window colour at the lower left.
        const QColor corner = shot.pixelColor(2, shot.height() - 3);
        QVERIFY2(corner.red() < 20 && corner.green() < 25 && corner.blue() < 30, qPrintable(corner.name()));
    }

    // The whole playlist journey against the demo provider, as a user would go through it.
    void playlistsFromFirstFormToHubAndBack()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        const QString address = provider.address();
        const QString user = QLatin1String(demo::DemoServer::kUsername);
        const QString password = QLatin1String(demo::DemoServer::kPassword);
        test::TempStore store;
        auto storage = store.open();
        QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
        const auto shot = [](QQuickWindow *window, const char *name) {
            QTest::qWait(250);
            window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/") + QLatin1String(name));
        };
        const auto click = [](QObject *button) {
            QVERIFY(button);
            QVERIFY(button->property("enabled").toBool());
            QMetaObject::invokeMethod(button, "clicked");
        };

        {
            QQmlApplicationEngine engine;
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QQuickItem *form = nullptr;
            QTRY_VERIFY((form = window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))));
            // The first-playlist form has no way back.
            auto *cancel = form->findChild<QQuickItem *>(QStringLiteral("cancelButton"));
            QVERIFY(cancel);
            QVERIFY(!cancel->isVisible());
            shot(window, "first-playlist-wide.png");
            window->resize(900, 1000);
            shot(window, "first-playlist-narrow.png");
            window->resize(1440, 900);

            auto *options = window->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
            QVERIFY(options);
            QMetaObject::invokeMethod(options, "open");
            QTRY_VERIFY(options->property("opened").toBool());
            shot(window, "connection-options.png");
            QMetaObject::invokeMethod(options, "close");
            QTRY_VERIFY(!options->property("visible").toBool());

            auto *screen = form->property("screen").value<AddXtreamState *>();
            QVERIFY(screen);
            QCOMPARE(screen->property("name").toString(), QStringLiteral("My IPTV"));
            screen->setFields(QStringLiteral("My IPTV"), address, user, QStringLiteral("wrong"), true);
            test::await(screen->_connect());
            QCOMPARE(screen->errorMessage(), QStringLiteral("The server rejected this username or password."));
            shot(window, "first-playlist-error.png");

            screen->setFields(QStringLiteral("My IPTV"), address, user, password, true);
            test::await(screen->_connect());
            QQuickItem *hub = nullptr;
            QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
            auto *root = window->findChild<RootScreenState *>();
            QVERIFY(root);
            auto *playlists = hub->findChild<QQuickItem *>(QStringLiteral("playlistsButton"));
            QVERIFY(playlists);
            QCOMPARE(playlists->property("text").toString(), QStringLiteral("Playlists"));
            QCOMPARE(hub->findChild<QQuickItem *>(QStringLiteral("welcomeHeading"))->property("text").toString(),
                     QStringLiteral("Welcome to My IPTV"));
            QVERIFY(!hub->findChild<QQuickItem *>(QStringLiteral("refreshButton"))->isEnabled());
            QVERIFY(!hub->findChild<QQuickItem *>(QStringLiteral("searchButton"))->isEnabled());
            shot(window, "hub-frame.png");

            // Disconnecting and cancelling changes nothing.
            auto *disconnect = hub->findChild<QObject *>(QStringLiteral("disconnectDialog"));
            QVERIFY(disconnect);
            QMetaObject::invokeMethod(hub, "_confirmDisconnect");
            QTRY_VERIFY(disconnect->property("opened").toBool());
            QCOMPARE(disconnect->property("title").toString(), QStringLiteral("Disconnect playlist?"));
            QCOMPARE(disconnect->property("text").toString(),
                     QStringLiteral("Disconnect My IPTV? Your local favourites, ordering and resume positions will be kept."));
            shot(window, "hub-disconnect.png");
            QMetaObject::invokeMethod(disconnect, "reject");
            QTRY_VERIFY(!disconnect->property("visible").toBool());
            QCOMPARE(root->sessionCount(), 1);
            QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

            // A second, session-only playlist added from the playlist manager.
            QPointer<QQuickItem> firstHub = hub;
            auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
            click(playlists);
            QQuickItem *manager = nullptr;
            QTRY_VERIFY((manager = window->findChild<QQuickItem *>(QStringLiteral("playlistManager"))));
            QTRY_COMPARE(navigation->property("depth").toInt(), 2);
            QSignalSpy requested(root, &RootScreenState::addPageRequested);
            click(manager->findChild<QObject *>(QStringLiteral("addPlaylistButton")));
            QTRY_COMPARE(requested.size(), 1);
            auto *page = requested.first().first().value<AddXtreamState *>();
            QTRY_COMPARE(navigation->property("depth").toInt(), 3);
            QTRY_COMPARE(window->findChildren<QQuickItem *>(QStringLiteral("addXtreamScreen")).size(), 1);
            shot(window, "add-playlist-page.png");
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
            state->remove(root->sessions().first().profile.id);
            auto *banner = manager->findChild<QQuickItem *>(QStringLiteral("managerError"));
            QVERIFY(banner);
            QTRY_VERIFY(banner->isVisible());
            QCOMPARE(banner->property("text").toString(), QStringLiteral("Could not disconnect the playlist: The keyring is locked."));
            QCOMPARE(root->sessionCount(), 2);
            QCOMPARE(navigation->property("depth").toInt(), 2);
            shot(window, "playlist-manager-error.png");
            secrets->setFailure(QString());
            state->switchTo(root->sessions().first().profile.id);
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
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            auto *root = window->findChild<RootScreenState *>();
            QTRY_VERIFY(!root->restoring());
            QCOMPARE(root->sessionCount(), 1);
            QCOMPARE(root->activeProfileName(), QStringLiteral("My IPTV"));
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("hubFrame")));

            // With the secure store locked, disconnecting fails and says why; the hub stays.
            auto *hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"));
            auto *disconnect = hub->findChild<QObject *>(QStringLiteral("disconnectDialog"));
            secrets->setFailure(QStringLiteral("The keyring is locked."));
            QMetaObject::invokeMethod(hub, "_confirmDisconnect");
            QTRY_VERIFY(disconnect->property("opened").toBool());
            QMetaObject::invokeMethod(disconnect, "accept");
            auto *notice = hub->findChild<QQuickItem *>(QStringLiteral("hubNotice"));
            QVERIFY(notice);
            QTRY_VERIFY(notice->isVisible());
            QCOMPARE(root->error(), QStringLiteral("Could not disconnect the playlist: The keyring is locked."));
            QCOMPARE(root->sessionCount(), 1);
            shot(window, "hub-disconnect-failed.png");
            secrets->setFailure(QString());

            // Disconnecting it for real leaves the first-playlist form.
            QMetaObject::invokeMethod(hub, "_confirmDisconnect");
            QTRY_VERIFY(disconnect->property("opened").toBool());
            QMetaObject::invokeMethod(disconnect, "accept");
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen")));
            QCOMPARE(root->sessionCount(), 0);
        }
        CredentialVault::setDefaultBackend(nullptr);
    }

    // Every opening of the connection options dialog starts from the stored
    // record, and Escape leaves a running save alone.
    void connectionOptionsReopenFromTheStoredRecord()
    {
        auto secrets = std::make_shared<HeldCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        test::TempStore store;
        auto storage = store.open();
        const QString stored = QStringLiteral("http://proxy.example:3128");
        test::await(NetworkPrivacyService::saveProxy(CredentialVault(secrets), {stored, QStringLiteral("ann"), QStringLiteral("hunter2")}));
        VeloraSettings::Changes proxyMode;
        proxyMode.networkPrivacyMode = QStringLiteral("proxy");
        test::await(VeloraSettings::load(*storage).copyWith(proxyMode).save(*storage));

        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QVERIFY(startAtFirstForm(engine, storage.get(), &window));
        auto *dialog = window->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
        QVERIFY(dialog);
        auto *setup = dialog->findChild<NetworkSetupState *>();
        QVERIFY(setup);
        const auto input = [window](const char *name) {
            auto *field = window->findChild<QQuickItem *>(QLatin1String(name));
            return field ? field->property("input").value<QQuickItem *>() : nullptr;
        };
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
        for (const char key : QByteArrayLiteral("/typed"))
            QTest::keyClick(window, key);
        QTRY_COMPARE(setup->property("proxyAddress").toString(), stored + QStringLiteral("/typed"));
        QMetaObject::invokeMethod(window->findChild<QObject *>(QStringLiteral("proxyPasswordToggle")), "clicked");
        QTRY_COMPARE(input("proxyPasswordField")->property("echoMode").toInt(), kEchoNormal);
        setup->setProxyFields(QStringLiteral("not a proxy"), QStringLiteral("ann"), QStringLiteral("hunter2"));
        setup->save();
        QTRY_VERIFY(!setup->errorText().isEmpty());
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Reopened: the stored record, the password hidden, no error.
        openDialog();
        QCOMPARE(input("proxyAddressField")->property("text").toString(), stored);
        QCOMPARE(input("proxyUsernameField")->property("text").toString(), QStringLiteral("ann"));
        QCOMPARE(input("proxyPasswordField")->property("echoMode").toInt(), kEchoPassword);
        QCOMPARE(setup->errorText(), QString());
        QTest::qWait(250);
        QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
        window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/connection-options-reopened.png"));

        // Escape while the save runs keeps the dialog open; the save then closes it.
        secrets->hold();
        setup->save();
        QVERIFY(setup->saving());
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(dialog->property("opened").toBool());
        secrets->release();
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(dialog->property("savedResult").toBool());
        CredentialVault::setDefaultBackend(nullptr);
    }

    // Text given through the accessibility interface (screen readers, dictation)
    // reaches the state object as typed text does.
    void fieldsTakeTextSetThroughAccessibility_data()
    {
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
        QObject *state = form->property("screen").value<AddXtreamState *>();
        if (inDialog) {
            auto *dialog = window->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
            QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
            auto *setup = dialog->findChild<NetworkSetupState *>();
            QTRY_VERIFY(!setup->loading());
            setup->setMode(QStringLiteral("proxy"));
            state = setup;
        }
        QVERIFY(state);
        auto *input = window->findChild<QQuickItem *>(field)->property("input").value<QQuickItem *>();
        QVERIFY(input);
        QTRY_VERIFY(input->isVisible());

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(input);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        accessible->setText(QAccessible::Value, QStringLiteral("said aloud"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("said aloud"));
        QCOMPARE(state->property(qPrintable(property)).toString(), QStringLiteral("said aloud"));
        // The state's own writes still reach the field.
        state->setProperty(qPrintable(property), QStringLiteral("from the state"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("from the state"));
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
        const auto shot = [](QQuickWindow *window, const char *name) {
            QTest::qWait(300);
            window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/") + QLatin1String(name));
        };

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
        QTRY_VERIFY2(state->player(), qPrintable(state->error()));
        PlayerService *player = state->player();

        // A refused address changes nothing; a demo stream plays with video.
        test::await(state->_openTestStream(QStringLiteral("ftp://127.0.0.1/x.ts")));
        QCOMPARE(state->error(), QStringLiteral("Enter a valid http/https stream URL."));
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
        DirectStreamTestState reopened;
        reopened.setStorage(storage.get());
        QCOMPARE(reopened.initialUrl(), QStringLiteral("%1/live/demo/demo/1001.ts").arg(address));

        // The overlay shows while the mouse moves over the video.
        const QPoint centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint();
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
        QVERIFY(video->width() <= area.width() + 0.5 && video->height() <= area.height() + 0.5);
        QVERIFY(video->width() < area.width() - 0.5 || video->height() < area.height() - 0.5);
        test::await(player->options()->setFit(QStringLiteral("fill")));
        QTRY_VERIFY(video->width() >= area.width() - 0.5 && video->height() >= area.height() - 0.5);
        QVERIFY(video->width() > area.width() + 0.5 || video->height() > area.height() + 0.5);
        test::await(player->options()->setFit(QStringLiteral("stretch")));
        QTRY_COMPARE(video->size(), area);
        test::await(player->options()->setFit(QStringLiteral("fit")));

        // Keyboard: volume with the arrows, space pauses and plays.
        view->forceActiveFocus();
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

        // F toggles the window's full screen; Escape leaves it.
        view->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_F);
        QTRY_COMPARE(window->visibility(), QWindow::FullScreen);
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
        QTest::mouseMove(window, QPoint(window->width() / 2 + 8, window->height() / 2));
        shot(window, "direct-stream-fullscreen.png");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(window->visibility() != QWindow::FullScreen);

        CredentialVault::setDefaultBackend(nullptr);
    }

    void secondInstanceStopsWithOneLine()
    {
        FakeHome home;
        StoreFile held(home.documents(), QStringLiteral("velora-player"));
        held.open();

        QProcess player;
        player.setProcessEnvironment(home.environment());
        player.start(QStringLiteral(VELORA_EXECUTABLE), {});
        QVERIFY(player.waitForFinished(15000));
        QVERIFY(player.exitCode() != 0);
        const QList<QByteArray> lines = player.readAllStandardError().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Velora Player could not start: ") && lines.first().contains("already open"),
                 lines.first().constData());
    }

    void startupRepairsATornStoreAndKeepsRunning()
    {
        FakeHome home;
        QDir().mkpath(home.documents());
        const QByteArray good = codec::encodeFrame(QStringLiteral("settings.v1"), Value(ValueMap{}));
        const QByteArray torn = codec::encodeFrame(QStringLiteral("x"), Value(QStringLiteral("lost"))).left(9);
        QFile log(QDir(home.documents()).filePath(QStringLiteral("velora-player.vlog")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(good + torn);
        log.close();

        QProcess player;
        player.setProcessEnvironment(home.environment());
        player.start(QStringLiteral(VELORA_EXECUTABLE), {});
        QVERIFY(player.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), qint64(good.size()), 10000);
        QVERIFY(!player.waitForFinished(1500)); // still running: the window is up
        player.terminate();
        player.waitForFinished(5000);
        QVERIFY(player.readAllStandardError().contains("Recovering corrupted box."));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
