#include "app/velora_app.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "support/temp_store.h"
#include "support/fake_provider.h"
#include "core/storage/memory_credential_backend.h"
#include "features/root/root_screen_state.h"
#include "features/setup/add_xtream_state.h"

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

Q_IMPORT_QML_PLUGIN(VeloraPlugin)
Q_IMPORT_QML_PLUGIN(Velora_CorePlugin)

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

    void playlistsFromFirstFormToHubAndBack()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        test::FakeProvider server;
        server.setAnswer(QString(), test::FakeProvider::activeAccount());
        test::TempStore store;
        auto storage = store.open();
        QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
        const auto shot = [](QQuickWindow *window, const char *name) {
            QTest::qWait(250);
            window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/") + QLatin1String(name));
        };

        {
            QQmlApplicationEngine engine;
            QVERIFY(VeloraApp(storage.get()).start(engine));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QQuickItem *form = nullptr;
            QTRY_VERIFY((form = window->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))));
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
            screen->setFields(QStringLiteral("My IPTV"), server.baseUrl(), QStringLiteral("u"), QStringLiteral("wrong"), true);
            server.setAnswer(QString(), test::FakeProvider::json("{\"user_info\":{\"auth\":0}}"));
            test::wait(screen->_connect());
            QCOMPARE(screen->errorMessage(), QStringLiteral("The server rejected this username or password."));
            shot(window, "first-playlist-error.png");

            server.setAnswer(QString(), test::FakeProvider::activeAccount());
            screen->setFields(QStringLiteral("My IPTV"), server.baseUrl(), QStringLiteral("u"), QStringLiteral("p"), true);
            test::wait(screen->_connect());
            QQuickItem *hub = nullptr;
            QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
            shot(window, "hub-frame.png");

            // A second, session-only playlist through the pushed page.
            auto *root = window->findChild<RootScreenState *>();
            QVERIFY(root);
            QSignalSpy requested(root, &RootScreenState::addPageRequested);
            root->addPlaylist();
            QCOMPARE(requested.size(), 1);
            auto *page = requested.first().first().value<AddXtreamState *>();
            QTRY_COMPARE(window->findChildren<QQuickItem *>(QStringLiteral("addXtreamScreen")).size(), 1);
            shot(window, "add-playlist-page.png");
            page->setFields(QStringLiteral("Travel"), server.baseUrl(), QStringLiteral("u"), QStringLiteral("p"), false);
            test::wait(page->_connect());
            QTRY_COMPARE(root->activeProfileName(), QStringLiteral("Travel"));
            auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
            QTRY_COMPARE(navigation->property("depth").toInt(), 1);
            QCOMPARE(root->sessionCount(), 2);

            // The playlist manager from the hub's "Playlists" button.
            auto *playlists = window->findChild<QQuickItem *>(QStringLiteral("playlistsButton"));
            QVERIFY(playlists);
            QMetaObject::invokeMethod(playlists, "clicked");
            QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("playlistManager")));
            QTRY_COMPARE(navigation->property("depth").toInt(), 2);
            shot(window, "playlist-manager.png");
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
        }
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
