// Figures of the movies screen on "All movies" of the benchmark catalogue
// (100,000 movies by default, --movies N):
//  - the screen opened on "All movies" from a provider over loopback, and a view
//    change to it again from the cached list: the longest stall of the UI
//    thread's event loop meanwhile (the provider's parsing and the folding of
//    the names run on the thread pool);
//  - a filter: a view of favourites picked out of all movies;
//  - scrolling end to end as the grid does it: each step asks the model for the
//    cards of the next rows (7 columns, 4 rows), the longest step counted;
//  - one keystroke of the grid search, as the UI thread runs it;
//  - one keystroke in "Continue watching" and "Favourites" of the same movies
//    under text ids (as an M3U playlist has them), the title count read as the
//    view reads it after every change.
// Prints the figures and exits non-zero over budget (16 ms stall, 5 ms keystroke,
// 2 ms keystroke in a personal view).
#include "bench_support.h"
#include "core/storage/app_storage.h"
#include "demo_catalogue.h"
#include "features/movies/movies_screen_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr double kStallBudgetMs = 16.0;
constexpr double kKeystrokeBudgetMs = 5.0;
constexpr double kPersonalKeystrokeBudgetMs = 2.0;
constexpr int kOpenRuns = 5;

QString textId(const QJsonValue &streamId)
{
    const QString number = streamId.isString() ? streamId.toString() : QString::number(streamId.toInteger());
    return QStringLiteral("http://iptv.invalid/movie/u/p/%1.mkv").arg(number);
}

// Runs work in the event loop until done() and returns the longest gap between two
// turns of the loop, in milliseconds.
double longestStallMs(const std::function<void()> &work, const std::function<bool()> &done)
{
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    sinceTick.start();
    tick.start();
    work();
    longest = std::max(longest, sinceTick.nsecsElapsed());
    sinceTick.restart();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    return longest / 1e6;
}

// The movie list with every stream id turned into a text id of the kind an M3U
// playlist gives (its entry's address): hashing those costs more than numbers.
QByteArray withTextIds(const QByteArray &movies, QStringList &ids)
{
    QJsonArray list = QJsonDocument::fromJson(movies).array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject movie = list[i].toObject();
        const QString id = textId(movie.value(QStringLiteral("stream_id")));
        movie.insert(QStringLiteral("stream_id"), id);
        ids.append(id);
        list[i] = movie;
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    demo::CatalogueSize size = catalogueSizeFrom(app.arguments());
    size.channels = 0;
    size.series = 0;
    const demo::Catalogue catalogue = demo::generateCatalogue(size, QStringLiteral("http://127.0.0.1:1"));
    // The provider in its own process, as a real one is: serving 100,000 movies from
    // this process would put the server's own work into the UI thread's stalls.
    QProcess demoServer;
    const QString server = startDemoProvider(demoServer, QStringLiteral(VELORA_DEMO_PROVIDER), size);

    QTemporaryDir folder;
    AppStorage storage(folder.path());
    test::await(storage.initialize());
    XtreamProfile profile;
    profile.name = QStringLiteral("Benchmark");
    // Every tenth movie a favourite: the favourites view picks them out of all movies.
    {
        const MoviePreferences preferences(QStringLiteral("Benchmark"), &storage);
        QStringList favourites;
        for (int i = 0; i < size.movies; i += 10)
            favourites.append(QString::number(20001 + i));
        test::await(preferences.saveFavourites(OrderedIdSet(favourites)));
    }
    // Opening is timed on a new provider and screen each run (nothing cached), the
    // median of several runs; the last screen stays for the figures after it.
    std::unique_ptr<XtreamProvider> provider;
    std::unique_ptr<MoviesScreenState> opened;
    std::vector<double> openStalls;
    std::vector<double> openTimes;
    for (int run = 0; run < kOpenRuns; ++run) {
        opened.reset();
        provider = std::make_unique<XtreamProvider>(XtreamCredentials{QStringLiteral("demo"), QStringLiteral("demo")}, server);
        opened = std::make_unique<MoviesScreenState>();
        MoviesScreenState &screen = *opened;
        screen.setStorage(&storage);
        screen.setSession(profile, XtreamAccount{}, provider.get());
        // "All movies" first, as a search from the hub opens it.
        screen.setInitialSearchQuery(QStringLiteral("zzzz"));
        QElapsedTimer opening;
        opening.start();
        openStalls.push_back(longestStallMs([&] { screen.start(); },
                                            [&] { return !screen.loadingCategories() && !screen.loadingItems(); }));
        openTimes.push_back(opening.nsecsElapsed() / 1e6);
        screen.setQuery(QString());
        if (screen.grid()->count() != size.movies)
            qFatal("run %d: expected %d movies, got %d", run + 1, size.movies, screen.grid()->count());
    }
    const double openStall = median(openStalls);
    const double openMs = median(openTimes);
    MoviesScreenState &screen = *opened;
    screen.setQuery(QString());
    const int total = screen.grid()->count();
    if (total != size.movies)
        qFatal("expected %d movies, got %d", size.movies, total);

    const double favouritesStall = longestStallMs([&] { screen.showView(screen.favouritesKey()); },
                                                  [&] { return !screen.loadingItems(); });
    const int favourites = screen.grid()->count();
    const double againStall = longestStallMs([&] { screen.showView(QString()); }, [&] { return !screen.loadingItems(); });

    // Scrolling: the cards of 4 rows of 7 at a time, end to end.
    MediaGridModel *grid = screen.grid();
    double longestStep = 0;
    qint64 names = 0;
    for (int first = 0; first < grid->count(); first += 28) {
        QElapsedTimer step;
        step.start();
        for (int row = first; row < std::min(grid->count(), first + 28); ++row) {
            const QModelIndex index = grid->index(row);
            for (const int role : {MediaGridModel::NameRole, MediaGridModel::PosterRole, MediaGridModel::RatingRole,
                                   MediaGridModel::FavouriteRole, MediaGridModel::SelectedRole, MediaGridModel::ResumeSecondsRole})
                names += grid->data(index, role).isValid() ? 1 : 0;
        }
        longestStep = std::max(longestStep, step.nsecsElapsed() / 1e6);
    }

    struct Keystroke
    {
        const char *what;
        QString before;
        QString after;
    };
    const QList<Keystroke> keystrokes{
        {"no match, first letter", QString(), QStringLiteral("q")},
        {"no match, fourth letter", QStringLiteral("zqx"), QStringLiteral("zqxj")},
        {"one letter, most movies match", QString(), QStringLiteral("e")},
        {"a title", QStringLiteral("the"), QStringLiteral("the ")},
    };
    bool withinBudget = openStall < kStallBudgetMs && favouritesStall < kStallBudgetMs && againStall < kStallBudgetMs
                        && longestStep < kStallBudgetMs;
    for (const Keystroke &key : keystrokes) {
        int shown = 0;
        const Figure figure = medianMs([&] { screen.setQuery(key.before); },
                                       [&] {
                                           screen.setQuery(key.after);
                                           shown = grid->count();
                                       });
        withinBudget = withinBudget && figure.cpuMs < kKeystrokeBudgetMs;
        tableRow(qPrintable(QStringLiteral("movies keystroke (%1)").arg(QLatin1String(key.what))), figure.cpuMs, "ms", kKeystrokeBudgetMs);
        std::printf("keystroke (%s): %d movies -> %d shown: median %.2f ms (thread CPU %.2f ms; budget %.0f ms)\n", key.what, total,
                    shown, figure.wallMs, figure.cpuMs, kKeystrokeBudgetMs);
    }

    // The personal views under text ids: every tenth movie a favourite, every
    // 250th with a resume position. The provider answers in this process: its
    // work does not count here, only the keystrokes after the load.
    {
        test::FakeProvider textServer;
        QStringList ids;
        textServer.setAnswer(QStringLiteral("get_vod_categories"), test::FakeProvider::json(catalogue.movieCategories));
        textServer.setAnswer(QStringLiteral("get_vod_streams"), test::FakeProvider::json(withTextIds(catalogue.movies, ids)));
        XtreamProfile textProfile;
        textProfile.name = QStringLiteral("Text ids");
        const MoviePreferences preferences(textProfile.name, &storage);
        QStringList favourites;
        MovieProgress progress;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (i % 10 == 0)
                favourites.append(ids[i]);
            if (i % 250 == 0)
                progress.insert(ids[i], 600);
        }
        test::await(preferences.saveFavourites(OrderedIdSet(favourites)));
        test::await(preferences.saveProgressSeconds(progress));
        XtreamProvider textProvider(XtreamCredentials{QStringLiteral("demo"), QStringLiteral("demo")}, textServer.baseUrl());
        MoviesScreenState personal;
        personal.setStorage(&storage);
        personal.setSession(textProfile, XtreamAccount{}, &textProvider);
        personal.start();
        while (personal.loadingCategories() || personal.loadingItems())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!personal.loadError().isEmpty())
            qFatal("text ids: %s", qPrintable(personal.loadError()));
        for (const QString &view : {personal.continueKey(), personal.favouritesKey()}) {
            test::await(personal._loadMovies(view));
            int shown = 0;
            int counted = 0;
            const Figure figure = medianMs([&] { personal.setQuery(QString()); },
                                           [&] {
                                               personal.setQuery(QStringLiteral("e"));
                                               shown = personal.grid()->count();
                                               counted = personal.viewCount();
                                           });
            const bool continuing = view == personal.continueKey();
            const int expected = continuing ? int(progress.size()) : int(favourites.size());
            if (counted != expected)
                qFatal("%s: counted %d titles, expected %d", qPrintable(view), counted, expected);
            withinBudget = withinBudget && figure.cpuMs < kPersonalKeystrokeBudgetMs;
            const char *label = continuing ? "\"Continue watching\"" : "\"Favourites\"";
            tableRow(qPrintable(QStringLiteral("movies keystroke in %1 of 100k, text ids").arg(QLatin1String(label))), figure.cpuMs, "ms",
                     kPersonalKeystrokeBudgetMs);
            std::printf("keystroke in %s (%d of %d movies, text ids): %d shown, count %d: median %.2f ms (thread CPU %.2f ms; budget %.0f ms)\n",
                        label, counted, total, shown, counted, figure.wallMs, figure.cpuMs, kPersonalKeystrokeBudgetMs);
        }
    }

    tableRow("opening \"All movies\" of 100k: longest UI stall (wall clock)", openStall, "ms", kStallBudgetMs);
    tableRow("opening \"All movies\" of 100k over loopback", openMs, "ms", 0);
    std::printf("opening \"All movies\" of %d over loopback: %.0f ms; longest UI-thread stall %.1f ms (budget %.0f ms)\n", total,
                openMs, openStall, kStallBudgetMs);
    std::printf("favourites view (%d of %d): longest stall %.1f ms; back to \"All movies\" (cached): longest stall %.1f ms\n",
                favourites, total, favouritesStall, againStall);
    std::printf("scrolling end to end, 28 cards a step (%lld values read): longest step %.2f ms\n", names, longestStep);
    std::printf("resident memory: %lld KiB (peak %lld KiB)\n", statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    demoServer.terminate();
    demoServer.waitForFinished();
    return withinBudget ? 0 : 1;
}
