// Resident memory of the real window on the benchmark catalogue (50,000 channels,
// 100,000 movies, 20,000 series by default), the demo provider in its own process:
//  - once the hub has loaded the library and drawn its tiles and rails;
//  - after live TV's "All channels" has been scrolled from its first channel to its
//    last and back, logos and all.
// Prints the figures and exits non-zero over the whole-app budget (400 MB).
// Needs a display (Xvfb).
#include "bench_support.h"
#include "window_fixture.h"

#include <QGuiApplication>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const demo::CatalogueSize size = catalogueSizeFrom(app.arguments());

    QProcess demoServer;
    const QString server = startDemoProvider(demoServer, QStringLiteral(VELORA_DEMO_PROVIDER), size);

    CredentialVault::setDefaultBackend(std::make_shared<MemoryCredentialBackend>());
    test::TempStore store;
    auto storage = store.open();
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QElapsedTimer starting;
    starting.start();
    QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
    if (!form)
        qFatal("the window did not show the first-playlist form");
    const double startMs = starting.nsecsElapsed() / 1e6;
    window->resize(1440, 900);
    std::printf("window shown, no playlist: %.0f ms after start, %.0f MB\n", startMs, residentMb());
    // The house budget: the window shown within a second of start.
    tableRow("window shown after start, no playlist", startMs, "ms", 1000);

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

    // Back to the hub, then "All movies".
    auto *navigation = window->findChild<QObject *>(QStringLiteral("navigation"));
    QMetaObject::invokeMethod(navigation, "pop", Q_ARG(QVariant, QVariant()));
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
    tableRow("resident memory: movies, \"All movies\" of 100k", moviesMb, "MB", kBudgetMb);

    // A second start restores the remembered playlist and shows its hub.
    engine.clearComponentCache();
    QQmlApplicationEngine again;
    QElapsedTimer restoring;
    restoring.start();
    if (!VeloraApp(storage.get()).start(again))
        qFatal("the second window did not start");
    QQuickWindow *second = qobject_cast<QQuickWindow *>(again.rootObjects().constFirst());
    if (!QTest::qWaitFor([&] { return second->findChild<QQuickItem *>(QStringLiteral("hubFrame")) != nullptr; }, 60000))
        qFatal("the saved playlist was not restored");
    const double restoreMs = restoring.nsecsElapsed() / 1e6;
    std::printf("window shown with the saved playlist restored (its hub): %.0f ms after start\n", restoreMs);
    tableRow("window shown after start, one saved playlist restored", restoreMs, "ms", 0);

    demoServer.terminate();
    demoServer.waitForFinished();
    const double worst = std::max({hubMb, liveMb, scrolledMb, moviesMb});
    return worst < kBudgetMb ? 0 : 1;
}
