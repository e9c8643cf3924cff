// Resident memory of the real window on the benchmark catalogue (50,000 channels,
// 100,000 movies, 20,000 series by default), the demo provider in its own process:
//  - once the hub has loaded the library and drawn its tiles and rails;
//  - after live TV's "All channels" has been scrolled from its first channel to its
//    last and back, logos and all.
// and the time from start to the window shown, with no playlist and with one saved
// playlist restored, each the median of several starts of a fresh process.
// Prints the figures and exits non-zero over the whole-app budget (400 MB).
// Needs a display (Xvfb).
#include "bench_support.h"
#include "window_fixture.h"

#include "app/image_cache.h"
#include "core/player/player_library.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <cstring>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr double kBudgetMb = 400.0;

// Lets the window draw and the image loads land for a while.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QTest::qWait(20);
}

double residentMb()
{
    return statusKiB("VmRSS:") / 1024.0;
}

// Scrolls a list view through its whole content in window-sized steps, drawing each.
void scrollEndToEnd(QQuickItem *list)
{
    const double step = std::max(200.0, list->height());
    const auto contentHeight = [list] { return list->property("contentHeight").toDouble(); };
    double y = 0;
    while (y + list->height() < contentHeight()) {
        y += step;
        list->setProperty("contentY", y);
        QTest::qWait(5);
    }
    settle(500);
    for (; y > 0; y -= step * 8) {
        list->setProperty("contentY", y);
        QTest::qWait(5);
    }
    list->setProperty("contentY", 0.0);
}

constexpr int kStartRuns = 5;
constexpr const char *kStartOnce = "--start-once";

// A child run: the start-up of the program (the steps of its main: graphics API,
// picture cache, player library, time-zone check, store, window) on the store in
// STOREDIR with the secure store's entries from the environment (the bench's own
// made-up login). It prints one line once the first screen (the first-playlist form,
// or the hub of the restored playlist) is shown and a frame of it is on screen; the
// parent times from starting the process to that line, loading included.
int startOnce(const QString &storeDir, const QString &expect)
{
    ImageCache::instance().setLimits(ImageCache::kDefaultMaxImages, ImageCache::kDefaultMaxBytes);
    initializePlayerLibrary();
    if (QTimeZone::availableTimeZoneIds().isEmpty())
        return 4;
    auto secrets = std::make_shared<MemoryCredentialBackend>();
    const QJsonObject entries = QJsonDocument::fromJson(qgetenv("VELORA_BENCH_SECRETS")).object();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        test::await(secrets->write(it.key(), it.value().toString()));
    CredentialVault::setDefaultBackend(secrets);
    AppStorage storage(storeDir);
    test::await(storage.initialize());
    QQmlApplicationEngine engine;
    if (!VeloraApp(&storage).start(engine) || engine.rootObjects().isEmpty())
        return 2;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 3;
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        drawn = drawn || (window->isExposed() && window->findChild<QQuickItem *>(expect) != nullptr);
    });
    if (!QTest::qWaitFor([&] { return drawn; }, 60000))
        return 3;
    std::printf("STARTED\n");
    std::fflush(stdout);
    return 0;
}

// The median of several fresh starts on copies of a store folder; -1 when one failed.
double medianStart(const QString &storeDir, const QHash<QString, QString> &secrets, const QString &expect)
{
    QJsonObject entries;
    for (auto it = secrets.begin(); it != secrets.end(); ++it)
        entries.insert(it.key(), it.value());
    std::vector<double> runs;
    for (int run = 0; run < kStartRuns; ++run) {
        // The store takes a lock on its folder: each start gets its own copy.
        QTemporaryDir copy;
        for (const QFileInfo &file : QDir(storeDir).entryInfoList(QDir::Files))
            QFile::copy(file.filePath(), copy.filePath(file.fileName()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELORA_BENCH_SECRETS"), QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kStartOnce), copy.path(), expect});
        double shownMs = -1;
        while (shownMs < 0 && clock.elapsed() < 60000 && child.state() != QProcess::NotRunning) {
            if (child.waitForReadyRead(100) && child.readAllStandardOutput().contains("STARTED"))
                shownMs = clock.nsecsElapsed() / 1e6;
        }
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
        }
        if (shownMs < 0 || child.exitCode() != 0) {
            std::printf("a start of the program failed (exit %d)\n", child.exitCode());
            return -1;
        }
        runs.push_back(shownMs);
    }
    return median(runs);
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program itself: the video item draws with OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (argc == 4 && std::strcmp(argv[1], kStartOnce) == 0)
        return startOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const demo::CatalogueSize size = catalogueSizeFrom(app.arguments());

    QProcess demoServer;
    const QString server = startDemoProvider(demoServer, QStringLiteral(VELORA_DEMO_PROVIDER), size);

    auto secrets = std::make_shared<MemoryCredentialBackend>();
    CredentialVault::setDefaultBackend(secrets);
    test::TempStore store;
    {
        // Fresh starts on an empty store first.
        QTemporaryDir empty;
        const double startMs = medianStart(empty.path(), {}, QStringLiteral("addXtreamScreen"));
        std::printf("window shown, no playlist: %.0f ms after start (median of %d starts)\n", startMs, kStartRuns);
        // The house budget: the window shown within a second of start.
        tableRow("window shown after start, no playlist", startMs, "ms", 1000);
    }
    auto storage = store.open();
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
    if (!form)
        qFatal("the window did not show the first-playlist form");
    window->resize(1440, 900);

    auto *screen = form->property("screen").value<AddXtreamState *>();
    // Remembered, so that the second start below restores it.
    screen->setFields(QStringLiteral("Benchmark"), server, QStringLiteral("demo"), QStringLiteral("demo"), true);
    test::await(screen->_connect());
    QQuickItem *hub = nullptr;
    if (!QTest::qWaitFor([&] { return (hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))) != nullptr; }, 60000))
        qFatal("the hub did not open");
    auto *hubState = hub->findChild<HubScreenState *>();
    if (!QTest::qWaitFor([&] { return hubState->libraryLoaded() && !hubState->loading(); }, 300000) || !hubState->error().isEmpty())
        qFatal("the hub did not load: %s", qPrintable(hubState->error()));
    settle(3000);
    const double hubMb = residentMb();
    std::printf("hub shown with %lld channels, %lld movies, %lld series: %.0f MB (peak while loading %.0f MB)\n",
                qlonglong(hubState->channelCount()), qlonglong(hubState->movieCount()), qlonglong(hubState->seriesCount()), hubMb,
                statusKiB("VmHWM:") / 1024.0);

    QMetaObject::invokeMethod(hub, "openSection", Q_ARG(QVariant, QStringLiteral("live")), Q_ARG(QVariant, QString()));
    QQuickItem *live = nullptr;
    if (!QTest::qWaitFor([&] { return (live = window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen"))) != nullptr; }, 30000))
        qFatal("live TV did not open");
    auto *liveState = live->property("screenState").value<LiveTvScreenState *>();
    liveState->showAllChannels();
    if (!QTest::qWaitFor([&] { return !liveState->loadingChannels() && liveState->channels()->rowCount() > 0; }, 60000))
        qFatal("live TV listed no channels");
    QQuickItem *list = findItem(live, QStringLiteral("channelList"));
    if (!list)
        qFatal("no channel list");
    settle(1000);
    const double liveMb = residentMb();
    scrollEndToEnd(list);
    settle(2000);
    const double scrolledMb = residentMb();
    std::printf("live TV \"All channels\" (%d channels) shown: %.0f MB; after scrolling end to end and back: %.0f MB "
                "(budget %.0f MB)\n",
                liveState->channels()->rowCount(), liveMb, scrolledMb, kBudgetMb);

    // The guide grid over "All channels": the rows in view load their guides, and a
    // scroll through every channel leaves only the bounded cache of rows behind.
    GuideGridState *guide = liveState->guide();
    guide->setShown(true);
    QQuickItem *grid = nullptr;
    if (!QTest::qWaitFor([&] { return (grid = findItem(live, QStringLiteral("guideFlickable"))) != nullptr && grid->height() > 0; }, 30000))
        qFatal("the guide grid did not show");
    if (!QTest::qWaitFor([&] { return guide->rowCount() > 0 && guide->isCached(guide->channelIdAt(0)) && guide->requestsInFlight() == 0; }, 60000))
        qFatal("the guide grid loaded no rows");
    settle(1000);
    const double gridMb = residentMb();
    {
        const double step = 2 * grid->height();
        const double end = grid->property("contentHeight").toDouble() - grid->height();
        for (double y = 0; y < end; y += step) {
            grid->setProperty("contentY", y);
            QTest::qWait(10);
        }
        grid->setProperty("contentY", end);
        settle(3000);
    }
    const double gridScrolledMb = residentMb();
    std::printf("live TV guide grid of %d channels shown: %.0f MB; after scrolling through every channel: %.0f MB "
                "(%lld programmes cached; budget %.0f MB)\n",
                guide->rowCount(), gridMb, gridScrolledMb, qlonglong(guide->cachedProgrammes()), kBudgetMb);
    guide->setShown(false);

    // Back to the hub, then "All movies".
    liveState->returnHome();
    if (!QTest::qWaitFor([&] { return window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen")) == nullptr; }, 30000))
        qFatal("live TV did not close");
    QMetaObject::invokeMethod(hub, "openSection", Q_ARG(QVariant, QStringLiteral("movies")), Q_ARG(QVariant, QString()));
    if (!QTest::qWaitFor([&] { return window->findChild<QQuickItem *>(QStringLiteral("moviesScreen")) != nullptr; }, 60000))
        qFatal("movies did not open");
    settle(3000);
    const double moviesMb = residentMb();
    std::printf("movies \"All movies\" shown: %.0f MB\n", moviesMb);
    tableRow("resident memory: hub shown, library loaded", hubMb, "MB", kBudgetMb);
    tableRow("resident memory: live TV, 50k channels scrolled end to end", std::max(liveMb, scrolledMb), "MB", kBudgetMb);
    tableRow("resident memory: live TV guide grid of 50k channels, scrolled through", std::max(gridMb, gridScrolledMb), "MB", kBudgetMb);
    tableRow("resident memory: movies, \"All movies\" of 100k", moviesMb, "MB", kBudgetMb);

    // Fresh starts that restore the remembered playlist and show its hub.
    const double restoreMs = medianStart(store.path(), secrets->entries(), QStringLiteral("hubFrame"));
    std::printf("window shown with the saved playlist restored (its hub): %.0f ms after start (median of %d starts)\n",
                restoreMs, kStartRuns);
    tableRow("window shown after start, one saved playlist restored", restoreMs, "ms", 0);

    demoServer.terminate();
    demoServer.waitForFinished();
    const double worst = std::max({hubMb, liveMb, scrolledMb, gridMb, gridScrolledMb, moviesMb});
    return worst < kBudgetMb ? 0 : 1;
}
