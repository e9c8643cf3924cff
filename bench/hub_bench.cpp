// Figures of the home hub on the benchmark catalogue (50,000 channels, 100,000
// movies, 20,000 series by default):
//  - over loopback from the demo provider, in a fresh process each run: the
//    hub's whole load (network preparation, the three lists, hiding and ordering
//    with a saved order of every channel, 5,000 hidden channels and half of the
//    movie categories hidden, the lookup tables, the search indexes, the rails)
//    and the longest stall of the UI thread's event loop while it runs (wall time,
//    and the UI thread's own CPU time in the busiest stall, which is what the code
//    costs on a shared machine), with the resident memory once loaded;
//  - one keystroke of the global search for a text that matches nothing (the
//    slowest case: every name is scanned), as the UI thread runs it.
// Prints the figures and exits non-zero over budget (16 ms stall, 5 ms keystroke).
#include "bench_support.h"
#include "core/storage/app_storage.h"
#include "core/storage/memory_credential_backend.h"
#include "demo_catalogue.h"
#include "features/home/hub_screen_state.h"
#include "features/search/global_search_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr double kStallBudgetMs = 16.0;
constexpr double kKeystrokeBudgetMs = 5.0;
constexpr int kLoadRuns = 3;
constexpr int kKeystrokes = 41;

template<typename T>
QList<T> mapped(const QByteArray &bytes)
{
    return mapProviderList<T>(json::JsonDocument::parse(bytes));
}

// The user's choices a large library comes with: every channel in a saved order,
// every tenth channel hidden, every other movie category hidden.
void storeChoices(AppStorage &storage, const demo::Catalogue &catalogue)
{
    const QList<Channel> channels = mapped<Channel>(catalogue.liveStreams);
    const QList<ContentCategory> movieCategories = mapped<ContentCategory>(catalogue.movieCategories);
    const ContentOrganisationPreferences preferences(QStringLiteral("Benchmark"), &storage);
    QRandomGenerator random(11);
    QStringList order;
    for (const Channel &channel : channels)
        order.append(channel.id);
    std::shuffle(order.begin(), order.end(), random);
    QStringList hiddenChannels;
    for (qsizetype i = 0; i < channels.size(); i += 10)
        hiddenChannels.append(channels[i].id);
    QStringList hiddenCategories;
    for (qsizetype i = 0; i < movieCategories.size(); i += 2)
        hiddenCategories.append(movieCategories[i].id);
    test::await(preferences.saveLiveChannelOrder(QLatin1String(ContentOrganisationPreferences::kAllChannelsOrderKey), order));
    test::await(preferences.saveHiddenLiveChannels(hiddenChannels));
    test::await(preferences.saveHiddenCategories(QStringLiteral("movies"), hiddenCategories));
    // Favourites and recents for the rails.
    const LiveTvPreferences live(QStringLiteral("Benchmark"), &storage);
    test::await(live.saveFavourites(OrderedIdSet(order.mid(0, 40))));
    test::await(live.saveRecents(order.mid(100, 20)));
    storage.waitForPendingWritesForTesting();
}

// Child: one hub load over loopback while watching the event loop.
int loadPhase(const QString &server, const QString &storeFolder)
{
    AppStorage storage(storeFolder);
    test::await(storage.initialize());
    XtreamProvider provider({QStringLiteral("demo"), QStringLiteral("demo")}, server);
    // Between two ticks: the wall time, and the CPU time the UI thread spent in it. On a
    // shared machine a long gap can be the scheduler's; the CPU time is the code's.
    qint64 longestStallNs = 0;
    double busiestGapMs = 0;
    double cpuAtTick = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpuNow = threadCpuMs();
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
        busiestGapMs = std::max(busiestGapMs, cpuNow - cpuAtTick);
        cpuAtTick = cpuNow;
        sinceTick.restart();
    });
    HubScreenState hub;
    hub.setStorage(&storage);
    hub.setProvider(&provider);
    hub.setPlaylistName(QStringLiteral("Benchmark"));
    // No secure store here: the network preparation finds no saved proxy, as on a first run.
    hub.setVault(CredentialVault(std::make_shared<MemoryCredentialBackend>()));
    QObject::connect(&hub, &HubScreenState::stateChanged, [&] {
        if (!hub.loading())
            QTimer::singleShot(50, qApp, &QCoreApplication::quit); // a little more, to see the prewarm land
    });
    QElapsedTimer total;
    QTimer::singleShot(0, &hub, [&] {
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        tick.start();
        total.start();
        hub.start();
    });
    QCoreApplication::exec();
    const double loadMs = total.nsecsElapsed() / 1e6 - 50;
    if (!hub.error().isEmpty() || !hub.libraryLoaded())
        qFatal("the hub did not load: %s", qPrintable(hub.error()));
    std::printf("%lld %lld %lld %d\n", qlonglong(hub.channelCount()), qlonglong(hub.movieCount()), qlonglong(hub.seriesCount()),
                int(hub.favouriteChannels().size()));
    std::printf("%.1f %.2f %lld %lld %.2f\n", loadMs, longestStallNs / 1e6, statusKiB("VmRSS:"), statusKiB("VmHWM:"),
                busiestGapMs);
    return 0;
}

// One keystroke: the matching and the result lists the view reads.
struct Keystroke
{
    double wallMs;
    double cpuMs;
};

Keystroke keystroke(GlobalSearchState &search, const QString &text)
{
    QElapsedTimer timer;
    const double cpu = threadCpuMs();
    timer.start();
    search.setQuery(text);
    const QVariantList movies = search.movieResults();
    const QVariantList series = search.seriesResults();
    const QVariantList channels = search.channelResults();
    const Keystroke figure{timer.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
    if (!movies.isEmpty() || !series.isEmpty() || !channels.isEmpty())
        qFatal("the text was meant to match nothing");
    return figure;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--load"))
        return loadPhase(args[2], args[3]);

    const demo::CatalogueSize size = catalogueSizeFrom(args);

    bool withinBudget = true;
    QTemporaryDir storeFolder;
    {
        const demo::Catalogue catalogue = demo::generateCatalogue(size, QStringLiteral("http://127.0.0.1:1"));
        {
            AppStorage storage(storeFolder.path());
            test::await(storage.initialize());
            storeChoices(storage, catalogue);
        }

        // The search keystroke over the whole catalogue, indexes built once beforehand.
        QElapsedTimer building;
        building.start();
        auto searchable = SearchCatalogue::build(mapped<Channel>(catalogue.liveStreams), mapped<Movie>(catalogue.movies),
                                                 mapped<Series>(catalogue.series));
        std::printf("search catalogue (map + index) built in %.0f ms, off the UI thread\n", building.nsecsElapsed() / 1e6);
        GlobalSearchState search(searchable, {}, {}, {});
        // A text that matches nothing makes the scan read every name. Its first letter
        // decides how often the scan stops to compare: a rare one, and the commonest
        // pair of the names (a letter and a blank).
        for (const QString &stem : {QStringLiteral("qzxv"), QStringLiteral("e qzx")}) {
            std::vector<double> wall, cpu;
            for (int run = 0; run < kKeystrokes; ++run) {
                // Each keystroke changes the text, as typing does.
                const Keystroke figure = keystroke(search, stem + (run % 2 ? QStringLiteral("j") : QStringLiteral("jk")));
                wall.push_back(figure.wallMs);
                cpu.push_back(figure.cpuMs);
            }
            const double worstCpu = *std::max_element(cpu.begin(), cpu.end());
            std::printf("global search keystroke \"%s…\" matching nothing over %lld names: median %.2f ms (thread CPU median "
                        "%.2f ms, worst %.2f ms; budget %.0f ms)\n",
                        qPrintable(stem), qlonglong(searchable->channels.size() + searchable->movies.size() + searchable->series.size()),
                        median(wall), median(cpu), worstCpu, kKeystrokeBudgetMs);
            withinBudget = withinBudget && median(cpu) < kKeystrokeBudgetMs;
            tableRow(qPrintable(QStringLiteral("global search keystroke \"%1…\" (170k names)").arg(stem)), median(cpu), "ms", kKeystrokeBudgetMs);
        }
    }

    QProcess demoServer;
    const QString server = startDemoProvider(demoServer, QStringLiteral(VELORA_DEMO_PROVIDER), size);

    std::vector<double> stalls, loads, busy;
    qint64 rss = 0, peak = 0;
    for (int run = 0; run < kLoadRuns; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), server, storeFolder.path()});
        if (!child.waitForFinished(300000) || child.exitCode() != 0)
            qFatal("load phase failed: %s", child.readAllStandardError().constData());
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> parts = lines.last().split(' ');
        loads.push_back(parts[0].toDouble());
        stalls.push_back(parts[1].toDouble());
        rss = std::max(rss, parts[2].toLongLong());
        peak = std::max(peak, parts[3].toLongLong());
        busy.push_back(parts[4].toDouble());
        if (run == 0) {
            const QList<QByteArray> counts = lines.first().split(' ');
            std::printf("hub shows %s channels, %s movies, %s series, %s favourite channels\n", counts[0].constData(),
                        counts[1].constData(), counts[2].constData(), counts[3].constData());
        }
    }
    demoServer.terminate();
    demoServer.waitForFinished();
    const double worstStall = *std::max_element(stalls.begin(), stalls.end());
    const double worstBusy = *std::max_element(busy.begin(), busy.end());
    std::printf("hub load over loopback: median %.0f ms; longest UI-thread stall: median %.1f ms, worst %.1f ms of %d runs; "
                "most UI-thread CPU in one stall: worst %.1f ms (budget %.0f ms)\n",
                median(loads), median(stalls), worstStall, kLoadRuns, worstBusy, kStallBudgetMs);
    std::printf("resident memory with the library loaded: %.0f MB (peak %.0f MB)\n", rss / 1024.0, peak / 1024.0);
    // The machine is shared: the budget is held against the UI thread's own time.
    withinBudget = withinBudget && worstBusy < kStallBudgetMs && median(stalls) < kStallBudgetMs;
    tableRow("hub whole load over loopback", median(loads), "ms", 0);
    tableRow("hub load: worst UI-thread CPU in one stall", worstBusy, "ms", kStallBudgetMs);
    // What the user sees: the wall-clock gap, which also holds the time the thread
    // waited for a core; meaningful on a quiet machine.
    tableRow("hub load: longest UI stall, wall clock (median of runs)", median(stalls), "ms", kStallBudgetMs);
    return withinBudget ? 0 : 1;
}
