/*
 * Drives the hub page: it sets up the network, loads the playlist's channels, movies and series,
 * and derives the tiles, rails and search from them. start() comes after the store, provider and
 * playlist name are set; it reads the local settings first, because the network setup uses them.
 * Each load awaits the provider, builds a HubLibrary on a worker and swaps it in whole through
 * _setLibrary(). The rails combine that library with favourites, recents and progress, so they are
 * computed again whenever either side changes.
 */
#include "hub_screen_state.h"

#include "core/memory/freed_memory.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/network/network_privacy.h"
#include "core/storage/app_storage.h"
#include "features/guide/guide_row_cache.h"
#include "features/search/global_search_state.h"
#include "providers/playlist_provider.h"

#include <QSet>
#include <QThreadPool>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velora {

namespace {

constexpr QLatin1String kNetworkSetupFailed("Network setup failed: ");
constexpr QLatin1String kLoadFailed("Could not load this playlist: ");
constexpr char kNoProvider[] = "The playlist is no longer open.";

QString trimmedAddress(const std::optional<QString> &address)
{
    return address ? address->trimmed() : QString();
}

// Looks up ids in the order given, so the result follows the ids and not the library. Ids the
// library does not hold, such as hidden or removed items, are skipped and do not use up the limit:
// with limit 2 and ids a, x, b, c, where x is unknown, the result is a, b. A negative limit means
// no limit.
template<typename List, typename T = std::decay_t<decltype(std::declval<const List &>()[0])>>
QList<T> ordered(const List &items, const IdIndex &positions, const QStringList &ids, qsizetype limit)
{
    QList<T> found;
    for (const QString &id : ids) {
        if (limit >= 0 && found.size() >= limit)
            break;
        const int at = positions.value(id, -1);
        if (at >= 0)
            found.append(items[at]);
    }
    return found;
}

QVariantMap channelItem(const Channel &channel)
{
    return {{QStringLiteral("section"), QStringLiteral("live")},
            {QStringLiteral("name"), channel.name},
            {QStringLiteral("image"), trimmedAddress(channel.logoUrl)}};
}

QVariantMap movieItem(const Movie &movie)
{
    return {{QStringLiteral("section"), QStringLiteral("movies")},
            {QStringLiteral("kind"), QStringLiteral("Movie")},
            {QStringLiteral("name"), movie.name},
            {QStringLiteral("image"), trimmedAddress(movie.posterUrl)}};
}

QVariantMap seriesItem(const Series &series)
{
    return {{QStringLiteral("section"), QStringLiteral("series")},
            {QStringLiteral("kind"), QStringLiteral("Series")},
            {QStringLiteral("name"), series.name},
            {QStringLiteral("image"), trimmedAddress(series.coverUrl)}};
}

// The search's way back into the hub: open a section with the chosen name.
GlobalSearchState::OpenByName sectionOpener(QPointer<HubScreenState> hub, QString section)
{
    // The hub is held by a guarded pointer, so a choice made after it is gone does nothing. The
    // work is done at once; the task returned is already finished and only satisfies the
    // callback's type.
    return [hub, section](QString name) -> QCoro::Task<void> {
        if (hub)
            hub->_openSection(section, name);
        return []() -> QCoro::Task<void> { co_return; }();
    };
}

} // namespace

// Starts with an empty library rather than a null pointer, so the counts and rails can be read
// before the first load.
HubScreenState::HubScreenState(QObject *parent) : QObject(parent), _library(std::make_shared<const HubLibrary>()) {}

HubScreenState::~HubScreenState()
{
    // The last reference to a whole catalogue is let go on a worker: freeing 170,000
    // records is not the UI thread's work.
    QThreadPool::globalInstance()->start([library = std::move(_library)]() mutable { library.reset(); });
    returnFreedMemorySoon();
}

void HubScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    // Only kept here. The preference objects are tied to the store in _wireLocalState(), so
    // setting it loads nothing by itself.
    _storage = storage;
    emit dependenciesChanged();
}

void HubScreenState::setProvider(PlaylistProvider *provider)
{
    if (_provider == provider)
        return;
    _provider = provider;
    emit dependenciesChanged();
}

void HubScreenState::setPlaylistName(const QString &name)
{
    if (_playlistName == name)
        return;
    // The preferences take this name when they are created, so it has to be set before start().
    _playlistName = name;
    emit dependenciesChanged();
}

QString HubScreenState::liveSubtitle() const
{
    return QString::number(channelCount()) + QStringLiteral(" channels");
}

QString HubScreenState::moviesSubtitle() const
{
    return QString::number(movieCount()) + QStringLiteral(" titles");
}

QString HubScreenState::seriesSubtitle() const
{
    return QString::number(seriesCount()) + QStringLiteral(" shows");
}

QString HubScreenState::replaySubtitle() const
{
    return catchupCount() < 1 ? QStringLiteral("Provider catch-up")
                              : QString::number(catchupCount()) + QStringLiteral(" catch-up channels");
}

int HubScreenState::tileColumns(qreal width)
{
    // Steps from 1 to 2 to 4, without 3: 649 gives one column, 650 and 1159 give two, 1160 gives
    // four.
    return width >= 1160 ? 4 : width >= 650 ? 2 : 1;
}

void HubScreenState::start()
{
    // Must come first: _prepareAndLoad() begins running as soon as it is called and reads the
    // network choices from `_settings`.
    _wireLocalState();
    _startLoad(_prepareAndLoad());
}

void HubScreenState::retry()
{
    _startLoad(_loadLibrary());
}

void HubScreenState::refresh()
{
    _startLoad(_refreshLibrary());
}

void HubScreenState::_startLoad(QCoro::Task<void> load)
{
    // The loads catch their own failures; this is for anything that escapes them.
    startTask(std::move(load), this, [this](const std::exception &error) { _showFailure(prefixedMessage(error, kLoadFailed)); });
}

void HubScreenState::_showFailure(QString message)
{
    // The loading flag and the message are both set before the signal, so a listener does not see
    // an error while loading still seems to run. The library is left as it was.
    _loading = false;
    _error = std::move(message);
    emit stateChanged();
}

void HubScreenState::reloadLocalState()
{
    // Read before the rails are computed, as they are filled from these favourites, recents and
    // progress values.
    _reloadLocalState();
    _computeRails();
    // Categories or channels hidden or ordered from a settings page opened above a
    // section: the library was built with the old choices, so it is built again
    // (off the UI thread, as a load does) for the tiles, rails and search.
    if (_libraryLoaded && !_loading && _organisation && _organisation->storedLibraryChoices() != _builtChoices)
        _startLoad(_loadLibrary());
}

// Creates the four preference objects for the current playlist name and store, replacing any made
// before, and then reads them.
void HubScreenState::_wireLocalState()
{
    _livePreferences.emplace(_playlistName, _storage);
    _moviePreferences.emplace(_playlistName, _storage);
    _seriesPreferences.emplace(_playlistName, _storage);
    _organisation.emplace(_playlistName, _storage);
    _reloadLocalState();
}

void HubScreenState::_reloadLocalState()
{
    // This and _wireLocalState() call each other, but only once around: that method fills
    // `_livePreferences` before it calls back, so the test fails the second time.
    if (!_livePreferences)
        _wireLocalState();
    // Without a store the defaults apply, so the settings are usable in either case.
    _settings = _storage ? VeloraSettings::load(*_storage) : VeloraSettings();
    emit settingsChanged();
    _liveFavourites = _livePreferences->loadFavourites();
    _movieFavourites = _moviePreferences->loadFavourites();
    _seriesFavourites = _seriesPreferences->loadFavourites();
    _liveRecents = _livePreferences->loadRecents();
    _movieRecents = _moviePreferences->loadRecents();
    _seriesRecents = _seriesPreferences->loadRecents();
    _movieProgress = _moviePreferences->loadProgressSeconds();
    _seriesProgress = _seriesPreferences->loadProgress();
}

QCoro::Task<void> HubScreenState::_prepareAndLoad()
{
    // The hub can be deleted during any await below. Each one is followed by a check of this
    // pointer before members are used again.
    QPointer<HubScreenState> self(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<NetworkRuntimeConfig> load = loadNetworkRuntimeConfig(
            _settings.networkPrivacyMode, _settings.secureDnsProvider, _settings.preferHttps, _vault);
        const NetworkRuntimeConfig config = co_await std::move(load);
        if (!self)
            co_return;
        if (!_provider)
            throw std::runtime_error(kNoProvider);
        QCoro::Task<void> configure = _provider->configureNetwork(config);
        co_await std::move(configure);
    } catch (const std::exception &error) {
        // Only noted here and shown after the check below, because the exception may come from an
        // await that the hub did not survive.
        failure = prefixedMessage(error, kNetworkSetupFailed);
    }
    if (!self)
        co_return;
    // A failed setup ends the run before any list is asked for. The startup section is not marked
    // as handled, so a later load can still open it.
    if (failure) {
        _showFailure(*failure);
        co_return;
    }
    QCoro::Task<void> loaded = _loadLibrary();
    co_await std::move(loaded);
}

QCoro::Task<void> HubScreenState::_loadLibrary()
{
    QPointer<HubScreenState> self(this);
    // Loading is on and the old error is gone before the first await, so the page shows the new
    // state at once.
    _loading = true;
    _error.reset();
    emit stateChanged();
    std::optional<QString> failure;
    try {
        if (!_provider)
            throw std::runtime_error(kNoProvider);
        // All three requests go out before the first is awaited.
        QCoro::Task<SharedList<Channel>> channelsRequest = _provider->getLiveChannels();
        QCoro::Task<SharedList<Movie>> moviesRequest = _provider->getMovies();
        QCoro::Task<SharedList<Series>> seriesRequest = _provider->getSeries();
        // A QCoro task runs from the moment it is created, so awaiting in turn takes about as long
        // as the slowest request, not the sum of the three.
        const SharedList<Channel> channels = co_await std::move(channelsRequest);
        const SharedList<Movie> movies = co_await std::move(moviesRequest);
        const SharedList<Series> series = co_await std::move(seriesRequest);
        if (!self)
            co_return;
        // Read again after the wait: favourites, progress or hidden categories may have changed
        // while the requests ran.
        _reloadLocalState();
        // The choices are read here, where the store lives; organising them into the
        // lists, the lookup tables and the name indexes runs on a worker.
        const ContentOrganisationPreferences::StoredLibraryChoices choices = _organisation->storedLibraryChoices();
        // The lambda captures the lists and choices by value and not `this`, so the worker can
        // finish even if the hub is deleted meanwhile.
        QFuture<HubLibrary> building = QtConcurrent::run(providerWorkPool(), [channels, movies, series, choices] {
            return HubLibrary::build(channels, movies, series, choices);
        });
        HubLibrary built = co_await building;
        if (!self)
            co_return;
        // Remembers the choices this library was really built with; reloadLocalState() compares
        // them with the stored ones to decide whether to build again.
        _builtChoices = choices;
        _setLibrary(std::move(built));
    } catch (const std::exception &error) {
        failure = prefixedMessage(error, kLoadFailed);
    }
    if (!self)
        co_return;
    if (failure) {
        // The lists of an earlier load stay; the error view hides them until a load succeeds.
        _showFailure(*failure);
        // Also done after a failure, so the chosen startup section opens even when the lists could
        // not be loaded.
        _handleStartupSection();
        co_return;
    }
    // Started only once the library is in place and not awaited. The empty handler means a failure
    // here leaves the page as it is.
    if (_provider)
        startTask(_provider->prewarmNavigationMetadata(), this, [](const std::exception &) {});
    _handleStartupSection();
}

void HubScreenState::_setLibrary(HubLibrary library)
{
    // The new library is in place before the old one is let go, so `_library` is not null at any
    // point here.
    std::shared_ptr<const HubLibrary> old = std::exchange(_library, std::make_shared<const HubLibrary>(std::move(library)));
    // Let go of the previous lists on a worker (see the destructor).
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    // Reading the lists left their answers' buffers freed on the workers.
    returnFreedMemorySoon();
    // Flags and rails are settled before the signals below, so a listener that reads several
    // properties gets them all from the new library.
    _loading = false;
    _libraryLoaded = true;
    _computeRails();
    emit libraryChanged();
    emit stateChanged();
}

QCoro::Task<void> HubScreenState::_refreshLibrary()
{
    if (_provider) {
        // Cleared before _loadLibrary() is called, because that call sends its requests
        // immediately.
        _provider->invalidateLibraryCache();
        // The guide grid's rows were read from the old lists too.
        GuideRowCache::clearFor(_provider);
    }
    QCoro::Task<void> loaded = _loadLibrary();
    co_await std::move(loaded);
}

// Acts once in the hub's life, after the first load to finish either way. The flag is set before
// the signal and also when the section is "home", so that a later retry or refresh does not move
// the user to another section.
void HubScreenState::_handleStartupSection()
{
    if (_startupHandled)
        return;
    _startupHandled = true;
    if (_settings.startupSection != QLatin1String("home"))
        emit startupSectionRequested(_settings.startupSection);
}

void HubScreenState::_openSection(const QString &section, const QString &initialSearchQuery)
{
    emit sectionRequested(section, initialSearchQuery);
}

GlobalSearchState *HubScreenState::_openSearch()
{
    QPointer<HubScreenState> self(this);
    // A new search for each call, working on the catalogue of the library as it is now. The hub is
    // its parent and deletes it at the latest when the hub itself goes.
    auto *search = new GlobalSearchState(_library->catalogue, sectionOpener(self, QStringLiteral("live")),
                                         sectionOpener(self, QStringLiteral("movies")),
                                         sectionOpener(self, QStringLiteral("series")), this);
    emit searchRequested(search);
    return search;
}

QList<Channel> HubScreenState::_orderedChannels(const QStringList &ids, qsizetype limit) const
{
    return ordered(_library->channels(), _library->channelsById, ids, limit);
}

QList<Movie> HubScreenState::_orderedMovies(const QStringList &ids, qsizetype limit) const
{
    return ordered(_library->movies(), _library->moviesById, ids, limit);
}

QList<Series> HubScreenState::_orderedSeries(const QStringList &ids, qsizetype limit) const
{
    return ordered(_library->series(), _library->seriesById, ids, limit);
}

// Rebuilds the rails from nothing out of the current library, settings and local state, so it has
// to run after each of these changes. A rail switched off in the settings stays empty because it
// was cleared first.
void HubScreenState::_computeRails()
{
    _continueItems.clear();
    _favouriteChannels.clear();
    _libraryItems.clear();
    _recentChannels.clear();
    _recentPosters.clear();

    if (_settings.homeShowContinueWatching) {
        QStringList movieIds;
        for (const auto &[id, seconds] : _movieProgress)
            movieIds.append(id);
        QStringList seriesIds;
        QSet<QString> seen;
        // Progress is stored by episode, but the rail shows each series once. With episodes of
        // series A, B, A the ids become A, B, in the order of first appearance.
        for (const auto &[episode, progress] : _seriesProgress) {
            if (!seen.contains(progress.seriesId)) {
                seen.insert(progress.seriesId);
                seriesIds.append(progress.seriesId);
            }
        }
        // The limit applies to movies and series separately, so the rail can hold up to twice
        // kContinueLimit items, movies first.
        for (const Movie &movie : _orderedMovies(movieIds, kContinueLimit)) {
            QVariantMap item = movieItem(movie);
            // A pointer into the progress table, null when there is no entry; it is tested before
            // it is read. A saved position of 0 does not count as started.
            const qint64 *seconds = _movieProgress.find(movie.id);
            item.insert(QStringLiteral("started"), seconds && *seconds > 0);
            _continueItems.append(item);
        }
        for (const Series &series : _orderedSeries(seriesIds, kContinueLimit)) {
            QVariantMap item = seriesItem(series);
            qint64 seconds = 0;
            // Takes the first entry of this series and stops, the same entry that gave the series
            // its place in the list above. Later episodes have no say in "started".
            for (const auto &[episode, progress] : _seriesProgress) {
                if (progress.seriesId == series.id) {
                    seconds = progress.seconds;
                    break;
                }
            }
            item.insert(QStringLiteral("started"), seconds > 0);
            _continueItems.append(item);
        }
    }
    _showContinue = !_continueItems.isEmpty();

    if (_settings.homeShowFavourites) {
        for (const Channel &channel : _orderedChannels(_liveFavourites.values(), kRailLimit))
            _favouriteChannels.append(channelItem(channel));
        // Movies come before series in this shared rail, and each kind has its own limit, so many
        // movies cannot push the series out.
        for (const Movie &movie : _orderedMovies(_movieFavourites.values(), kRailLimit))
            _libraryItems.append(movieItem(movie));
        for (const Series &series : _orderedSeries(_seriesFavourites.values(), kRailLimit))
            _libraryItems.append(seriesItem(series));
    }

    if (_settings.homeShowRecents) {
        // The recents are passed on in their stored order, which `ordered` keeps.
        for (const Channel &channel : _orderedChannels(_liveRecents, kRailLimit))
            _recentChannels.append(channelItem(channel));
        for (const Movie &movie : _orderedMovies(_movieRecents, kRailLimit))
            _recentPosters.append(movieItem(movie));
        for (const Series &series : _orderedSeries(_seriesRecents, kRailLimit))
            _recentPosters.append(seriesItem(series));
    }
    // Sent once at the end, when all the rails are filled, so no listener is told of a half-built
    // set.
    emit railsChanged();
}

} // namespace velora
