#include "app/velora_app.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "support/temp_store.h"

#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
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
        QCOMPARE(shot.pixelColor(5, 5), QColor(QStringLiteral("#07080B")));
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
