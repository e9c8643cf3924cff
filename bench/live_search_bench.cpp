// One keystroke of the live TV search over "All channels" of the benchmark
// catalogue (50,000 channels), as the screen runs it on the UI thread: the
// search text set on the screen state, the visible list filtered and handed to
// its list model. Queries that match nothing are the slowest (the whole name
// buffer is scanned); a one-letter query that matches most channels builds the
// longest visible list. Also prints what switching to the view costs and what
// folding its names costs (work the screen sends to the thread pool). Prints medians and exits non-zero over budget.
#include "bench_support.h"
#include "core/storage/app_storage.h"
#include "demo_catalogue.h"
#include "features/live/live_tv_screen_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr double kBudgetMs = 5.0;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const demo::CatalogueSize size{50000, 0, 0, 7};
    const demo::Catalogue catalogue = demo::generateCatalogue(size, QStringLiteral("http://127.0.0.1:1"));
    test::FakeProvider server;
    server.setAnswer(QStringLiteral("get_live_categories"), test::FakeProvider::json(catalogue.liveCategories));
    server.setAnswer(QStringLiteral("get_live_streams"), test::FakeProvider::json(catalogue.liveStreams));

    QTemporaryDir folder;
    AppStorage storage(folder.path());
    test::await(storage.initialize());
    XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
    XtreamProfile profile;
    profile.name = QStringLiteral("Benchmark");
    LiveTvScreenState screen;
    screen.setStorage(&storage);
    screen.setSession(profile, XtreamAccount{}, &provider);
    screen.start();
    while (screen.loadingCategories() || screen.loadingChannels())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // The view of all channels, loaded again from the provider's cached list (organising), and
    // folding its names, which the screen does once when a list arrives.
    const Figure load = medianMs([&] { test::await(screen._loadChannels(std::nullopt)); });
    const qsizetype total = screen.channels()->count();
    const SharedList<Channel> source = screen.channels()->source();
    const Figure fold = medianMs([&] {
        const NameIndex names = NameIndex::of(*source, [](const Channel &channel) -> const QString & { return channel.name; });
        if (names.size() != source->size())
            qFatal("names missing");
    });
    if (total != size.channels)
        qFatal("expected %lld channels, got %lld", qlonglong(size.channels), qlonglong(total));

    struct Keystroke
    {
        const char *what;
        QString before;
        QString after;
    };
    const QList<Keystroke> keystrokes{
        {"no match, first letter", QString(), QStringLiteral("q")},
        {"no match, fourth letter", QStringLiteral("zqx"), QStringLiteral("zqxj")},
        {"no match, emoji and right-to-left", QStringLiteral("\U0001F4FA\u05D7"), QStringLiteral("\U0001F4FA\u05D7\u05D3")},
        {"one letter, most channels match", QString(), QStringLiteral("e")},
        {"a name", QStringLiteral("news"), QStringLiteral("news ")},
    };
    bool withinBudget = true;
    double worstCpu = 0;
    for (const Keystroke &key : keystrokes) {
        qsizetype shown = 0;
        const Figure figure = medianMs([&] { screen.setQuery(key.before); },
                                       [&] {
                                           screen.setQuery(key.after);
                                           shown = screen.channels()->count();
                                       });
        worstCpu = std::max(worstCpu, figure.cpuMs);
        withinBudget = withinBudget && figure.cpuMs < kBudgetMs;
        tableRow(qPrintable(QStringLiteral("live TV \"All channels\" keystroke (%1)").arg(QLatin1String(key.what))), figure.cpuMs, "ms", kBudgetMs);
        std::printf("keystroke (%s): %lld channels -> %lld shown: median %.2f ms (thread CPU %.2f ms; budget %.0f ms)\n",
                    key.what, qlonglong(total), qlonglong(shown), figure.wallMs, figure.cpuMs, kBudgetMs);
    }
    std::printf("switching to \"All channels\" (cached list, organised): median %.2f ms (thread CPU %.2f ms)\n", load.wallMs,
                load.cpuMs);
    std::printf("folding %lld names once per loaded list (on the thread pool, not the UI thread): median %.2f ms (thread CPU %.2f ms)\n", qlonglong(total), fold.wallMs,
                fold.cpuMs);
    std::printf("worst keystroke: thread CPU %.2f ms\n", worstCpu);
    return withinBudget ? 0 : 1;
}
