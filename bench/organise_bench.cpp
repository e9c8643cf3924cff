// Figures of organising the benchmark catalogue as a screen does when it opens
// a view (on the UI thread): organiseLiveChannels over 50,000 channels with a
// saved order of 50,000 ids and 5,000 hidden ids, and dropping the movies of
// 2,000 hidden categories from 100,000 movies. Each figure includes reading the
// choices from the store. Prints medians and exits non-zero over budget.
#include "bench_support.h"
#include "core/json/json_value.h"
#include "core/storage/app_storage.h"
#include "demo_catalogue.h"
#include "features/settings/content_organisation_preferences.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr int kHiddenChannels = 5000;
constexpr int kHiddenCategories = 2000;
constexpr double kBudgetMs = 16.0;

template<typename T>
QList<T> mapped(const QByteArray &bytes)
{
    return mapProviderList<T>(json::JsonDocument::parse(bytes));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const demo::CatalogueSize size{50000, 100000, 0, 7};
    const demo::Catalogue catalogue = demo::generateCatalogue(size, QStringLiteral("http://127.0.0.1:1"));
    const QList<Channel> channels = mapped<Channel>(catalogue.liveStreams);
    const QList<Movie> movies = mapped<Movie>(catalogue.movies);
    const QList<ContentCategory> movieCategories = mapped<ContentCategory>(catalogue.movieCategories);

    QTemporaryDir folder;
    AppStorage storage(folder.path());
    test::await(storage.initialize());
    const ContentOrganisationPreferences preferences(QStringLiteral("Benchmark"), &storage);

    // A saved order naming every channel, shuffled; every tenth channel hidden.
    QRandomGenerator random(11);
    QStringList order;
    order.reserve(channels.size());
    for (const Channel &channel : channels)
        order.append(channel.id);
    std::shuffle(order.begin(), order.end(), random);
    QStringList hiddenChannels;
    for (int i = 0; i < kHiddenChannels; ++i)
        hiddenChannels.append(channels[i * (channels.size() / kHiddenChannels)].id);
    test::await(preferences.saveLiveChannelOrder(QLatin1String(ContentOrganisationPreferences::kAllChannelsOrderKey), order));
    test::await(preferences.saveHiddenLiveChannels(hiddenChannels));

    // Half of the provider's movie categories hidden, the rest of the 2,000 ids
    // are categories the provider no longer lists.
    QStringList hiddenCategories;
    for (int i = 0; i < movieCategories.size(); i += 2)
        hiddenCategories.append(movieCategories[i].id);
    for (int i = 0; hiddenCategories.size() < kHiddenCategories; ++i)
        hiddenCategories.append(QStringLiteral("gone-%1").arg(i));
    test::await(preferences.saveHiddenCategories(QStringLiteral("movies"), hiddenCategories));
    storage.waitForPendingWritesForTesting();
    QCoreApplication::processEvents();

    qsizetype shownChannels = 0, shownMovies = 0;
    const Figure organise = medianMs([&] {
        shownChannels = preferences.organiseLiveChannels(QLatin1String(ContentOrganisationPreferences::kAllChannelsOrderKey),
                                                         channels).size();
    });
    const Figure drop = medianMs([&] {
        shownMovies = preferences.withoutHiddenCategories(QStringLiteral("movies"), movies).size();
    });

    std::printf("organiseLiveChannels: %lld channels, order of %lld ids, %d hidden -> %lld shown: median %.2f ms "
                "(thread CPU %.2f ms; budget %.0f ms)\n",
                qlonglong(channels.size()), qlonglong(order.size()), kHiddenChannels, qlonglong(shownChannels), organise.wallMs,
                organise.cpuMs, kBudgetMs);
    std::printf("hidden-category movies: %lld movies, %lld hidden category ids -> %lld shown: median %.2f ms "
                "(thread CPU %.2f ms; budget %.0f ms)\n",
                qlonglong(movies.size()), qlonglong(hiddenCategories.size()), qlonglong(shownMovies), drop.wallMs, drop.cpuMs,
                kBudgetMs);
    tableRow("organising 50k channels (order and hidden)", organise.cpuMs, "ms", kBudgetMs);
    tableRow("dropping hidden categories from 100k movies", drop.cpuMs, "ms", kBudgetMs);
    if (shownChannels != channels.size() - kHiddenChannels || shownMovies <= 0 || shownMovies >= movies.size())
        qFatal("unexpected organising result");
    return organise.cpuMs < kBudgetMs && drop.cpuMs < kBudgetMs ? 0 : 1;
}
