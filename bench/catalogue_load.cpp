// Figures of loading a whole benchmark catalogue (50,000 channels, 100,000
// movies, 20,000 series by default):
//  - per big list, the time to parse and map it beside a bare simdjson parse of
//    the same bytes (medians of several runs);
//  - over loopback from the demo provider, in a fresh process: the longest
//    stall of the UI thread's event loop while the provider loads all six
//    lists, the load time, and the resident memory with everything loaded.
#include "bench_support.h"
#include "demo_catalogue.h"
#include "providers/xtream/xtream_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velora;
using namespace velora::bench;

namespace {

// Hides the kRuns of 9 from velora::bench inside this unnamed namespace, so both parse timings
// below take the median of 5 runs.
constexpr int kRuns = 5;

// The baseline for the 3x budget: simdjson builds its DOM from the bytes and nothing is read out
// of it.
double bareParseMs(const QByteArray &bytes)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QByteArray copy = bytes;
        // Reserving detaches the copy from the shared bytes and gives it the spare room simdjson
        // may read past the end. It must stay ahead of the parse, whose last argument (false)
        // tells simdjson not to make a padded copy itself. Both steps come before the timer
        // starts, so the baseline holds no copying.
        copy.reserve(copy.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        QElapsedTimer timer;
        timer.start();
        // A new parser for each run, so the time includes allocating its buffers rather than
        // reusing those of an earlier run.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(copy.constData(), size_t(copy.size()), false).get(root) != simdjson::SUCCESS)
            qFatal("bare parse failed");
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// T picks the record type the list is mapped to. The response is built before the timer starts,
// and the clock is read before the records are counted or freed, so only decoding and mapping are
// timed.
template<typename T>
double parseAndMapMs(const QByteArray &bytes, qsizetype expected)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        ApiResponse response{200, "application/json", bytes, {}};
        QElapsedTimer timer;
        timer.start();
        const QList<T> records = mapProviderList<T>(decodeProviderResponse(response));
        times.push_back(timer.nsecsElapsed() / 1e6);
        // A mapping that dropped records would look faster than it is, so a wrong count ends the
        // benchmark.
        if (records.size() != expected)
            qFatal("mapped %lld records, expected %lld", qlonglong(records.size()), qlonglong(expected));
    }
    return median(times);
}

QCoro::Task<void> loadEverything(XtreamProvider *provider)
{
    // QCoro tasks start when called, so all six requests are under way before the first co_await.
    // Awaiting each call in turn would load the lists one after another and measure a different
    // load.
    auto liveCategories = provider->getLiveCategories();
    auto movieCategories = provider->getMovieCategories();
    auto seriesCategories = provider->getSeriesCategories();
    auto channels = provider->getLiveChannels();
    auto movies = provider->getMovies();
    auto series = provider->getSeries();
    co_await std::move(liveCategories);
    co_await std::move(movieCategories);
    co_await std::move(seriesCategories);
    const auto c = co_await std::move(channels);
    const auto m = co_await std::move(movies);
    const auto s = co_await std::move(series);
    std::printf("loaded %lld channels, %lld movies, %lld series\n", qlonglong(c->size()), qlonglong(m->size()), qlonglong(s->size()));
}

// Child: load over loopback while watching the event loop.
int loadPhase(const QString &server)
{
    XtreamProvider provider({QStringLiteral("demo"), QStringLiteral("demo")}, server);
    qint64 longestStallNs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    // The gap between two ticks is the stall, the 1 ms interval included: a tick that comes 12 ms
    // after the last one counts as 12 ms, and an idle loop shows about 1 ms.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    // Ticking starts before the load, so work done while the requests are being issued counts
    // towards the first gap.
    tick.start();
    QElapsedTimer total;
    total.start();
    bool done = false;
    auto task = [&]() -> QCoro::Task<void> {
        co_await loadEverything(&provider);
        done = true;
        QCoreApplication::quit();
    }();
    QCoreApplication::exec();
    if (!done)
        qFatal("the load did not finish");
    // The parent reads this line by position: load ms, longest stall ms, resident KiB, peak KiB.
    // It has to stay the last line printed, with single spaces between the fields.
    std::printf("%.1f %.1f %lld %lld\n", total.nsecsElapsed() / 1e6, longestStallNs / 1e6, statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--load"))
        return loadPhase(args[2]);

    const demo::CatalogueSize size = catalogueSizeFrom(args);

    bool withinBudget = true;
    {
        // The lists are only parsed from memory here, so nothing connects to this address.
        const demo::Catalogue catalogue = demo::generateCatalogue(size, QStringLiteral("http://127.0.0.1:1"));
        struct Row
        {
            const char *name;
            // Refers into catalogue, so the rows must not outlive it.
            const QByteArray &bytes;
            double bare;
            double full;
        };
        std::vector<Row> rows{
            {"channels", catalogue.liveStreams, bareParseMs(catalogue.liveStreams), parseAndMapMs<Channel>(catalogue.liveStreams, size.channels)},
            {"movies", catalogue.movies, bareParseMs(catalogue.movies), parseAndMapMs<Movie>(catalogue.movies, size.movies)},
            {"series", catalogue.series, bareParseMs(catalogue.series), parseAndMapMs<Series>(catalogue.series, size.series)},
        };
        double bareTotal = 0, fullTotal = 0;
        for (const Row &row : rows) {
            std::printf("%-8s %6.1f MB: bare simdjson %6.1f ms, parse + map %6.1f ms (%.2fx)\n", row.name, row.bytes.size() / 1e6,
                        row.bare, row.full, row.full / row.bare);
            bareTotal += row.bare;
            fullTotal += row.full;
        }
        std::printf("all three lists: bare %.1f ms, parse + map %.1f ms (%.2fx, budget 3x)\n", bareTotal, fullTotal, fullTotal / bareTotal);
        // The budget scales with the baseline measured on the same machine: with 100 ms of bare
        // parsing, 299 ms passes and 300 ms fails.
        withinBudget = withinBudget && fullTotal < 3 * bareTotal;
        tableRow("catalogue parse + map (50k channels, 100k movies, 20k series)", fullTotal, "ms", 3 * bareTotal, "bare simdjson parse", bareTotal);
    }

    QProcess demoServer;
    const QString server = startDemoProvider(demoServer, QStringLiteral(VELORA_DEMO_PROVIDER), size);

    std::vector<double> stalls, loads;
    qint64 rss = 0, peak = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), server});
        if (!child.waitForFinished(300000) || child.exitCode() != 0)
            qFatal("load phase failed: %s", child.readAllStandardError().constData());
        // Trimming removes the final newline; without it the last element would be empty instead
        // of the line of figures.
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> parts = lines.last().split(' ');
        loads.push_back(parts[0].toDouble());
        stalls.push_back(parts[1].toDouble());
        // Memory keeps the highest figure of the three children, while times are judged by their
        // median.
        rss = std::max(rss, parts[2].toLongLong());
        peak = std::max(peak, parts[3].toLongLong());
        if (run == 0)
            std::printf("%s\n", lines.first().constData());
    }
    demoServer.terminate();
    demoServer.waitForFinished();
    std::printf("load of all six lists over loopback: median %.0f ms\n", median(loads));
    std::printf("longest UI event-loop stall during the load: median %.1f ms, worst %.1f ms (budget 16 ms)\n", median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));
    std::printf("resident memory with everything loaded: %.0f MB (peak %.0f MB, budget 400 MB)\n", rss / 1024.0, peak / 1024.0);
    // Stalls of 9, 12 and 20 ms pass on their median of 12; the worst is only printed. The peak is
    // in KiB, so the limit is 409,600.
    withinBudget = withinBudget && median(stalls) < 16 && peak / 1024.0 < 400;
    tableRow("catalogue load over loopback: longest UI stall", median(stalls), "ms", 16);
    tableRow("catalogue loaded: peak resident memory (no window)", peak / 1024.0, "MB", 400);
    return withinBudget ? 0 : 1;
}
