// The six library lists: loaded whole, once, shared by concurrent callers,
// parsed and mapped off the UI thread.
#include "xtream_provider.h"

#include "providers/provider_exception.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velora {

// Maps a decoded response to records, in the order of the array. A root that is not an array
// throws, since there is no list to read, while a single odd element is only skipped: an array of
// an object, a null and another object gives two records. An empty array is a valid answer and
// gives an empty list.
template<typename T>
QList<T> mapProviderList(const json::JsonDocument &document)
{
    const json::JsonValue root = document.root();
    if (!root.isArray())
        throw ProviderException(QStringLiteral("The Xtream server returned an unexpected list response."));
    const json::JsonArray array = root.toArray();
    QList<T> records;
    // An upper bound: skipped elements leave the list shorter than what is reserved here.
    records.reserve(qsizetype(array.size()));
    array.forEach([&](const json::JsonValue &element) {
        if (element.isObject())
            records.append(T::fromJson(element.toObject()));
    });
    return records;
}

// The template's body lives in this source file, so other source files can link only against the
// types instantiated here. A new record type used elsewhere needs its own line.
template QList<ContentCategory> mapProviderList<ContentCategory>(const json::JsonDocument &);
template QList<Channel> mapProviderList<Channel>(const json::JsonDocument &);
template QList<Movie> mapProviderList<Movie>(const json::JsonDocument &);
template QList<Series> mapProviderList<Series>(const json::JsonDocument &);

// Fetches one list without looking at the cache; _runLoad is what stores the result. Each call
// sends a request of its own, so callers go through _loadList to share one.
template<typename T>
QCoro::Task<SharedList<T>> XtreamProvider::_requestList(QString action)
{
    // The request returns as soon as the bytes are in; decoding and mapping a
    // catalogue of 100,000 items happen on the thread pool.
    QCoro::Task<ApiResponse> send = _send(action, {});
    ApiResponse response = co_await std::move(send);

    // Carries a provider failure back from the pool as a plain value. Qt would wrap an exception
    // of a foreign type that escapes the job, and callers could then no longer catch it as a
    // ProviderException.
    struct Outcome
    {
        SharedList<T> list;
        std::optional<ProviderException> error;
    };
    // The lambda is mutable so that the response can be moved on into the decoder; a const capture
    // would be copied instead.
    QFuture<Outcome> job = QtConcurrent::run(providerWorkPool(), [response = std::move(response)]() mutable {
        try {
            const json::JsonDocument document = decodeProviderResponse(std::move(response));
            return Outcome{makeSharedList<T>(mapProviderList<T>(document)), std::nullopt};
        } catch (const ProviderException &e) {
            return Outcome{nullptr, e};
        }
    });
    Outcome outcome = co_await job;
    if (outcome.error)
        throw *outcome.error;
    co_return outcome.list;
}

// Answers from the slot's cache, joins the load already under way, or starts one. The slot is a
// pointer to member, so one body serves all six lists. A pendingId of 0 means that no load is
// running.
template<typename T>
QCoro::Task<SharedList<T>> XtreamProvider::_loadList(ListSlot<T> XtreamProvider::*slot, QString action)
{
    ListSlot<T> &s = this->*slot;
    if (s.cached) {
        // A copy: g++ 12 moves from a member named in co_return.
        SharedList<T> cached = s.cached;
        co_return cached;
    }
    if (s.pendingId == 0) {
        auto promise = std::make_shared<QPromise<SharedList<T>>>();
        promise->start();
        s.pending = promise->future();
        // The id is set before the load starts because _runLoad compares it with the slot when it
        // ends, to tell whether the slot still belongs to it.
        s.pendingId = _nextLoadId++;
        // Runs on its own; every caller waits on the shared future.
        _runLoad<T>(slot, action, s.pendingId, _generation, promise);
    }
    QFuture<SharedList<T>> future = s.pending;
    SharedList<T> list = co_await future;
    co_return list;
}

// Performs one load and settles both the slot and the promise. A failure is handed to those
// waiting but never cached, so the next call asks the server again.
template<typename T>
QCoro::Task<void> XtreamProvider::_runLoad(ListSlot<T> XtreamProvider::*slot, QString action, quint64 id, int generation,
                                           std::shared_ptr<QPromise<SharedList<T>>> promise)
{
    // The provider may be destroyed while the request is out. Members are touched only if this
    // pointer still holds; the promise is settled either way, so nobody waits forever.
    QPointer<XtreamProvider> self(this);
    SharedList<T> list;
    std::exception_ptr error;
    try {
        QCoro::Task<SharedList<T>> request = _requestList<T>(action);
        list = co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        ListSlot<T> &s = this->*slot;
        // A list requested before invalidateLibraryCache must not fill the cache after it. Say
        // load 5 starts in generation 2 and the cache is then invalidated: generation is now 3,
        // and load 5 still answers its own waiters but is not stored.
        if (!error && generation == _generation)
            s.cached = list;
        // Clears only its own entry. If load 6 has meanwhile taken the slot, load 5 ending late
        // leaves that one pending, so later callers still join it.
        if (s.pendingId == id) {
            s.pendingId = 0;
            s.pending = {};
        }
    }
    if (error)
        promise->setException(error);
    else
        promise->addResult(list);
    // Comes after the slot is settled, so a waiter resumed by it that asks again finds the cache
    // filled, or after a failure a slot free for a new load.
    promise->finish();
}

QCoro::Task<SharedList<ContentCategory>> XtreamProvider::getLiveCategories()
{
    return _loadList<ContentCategory>(&XtreamProvider::_liveCategories, QStringLiteral("get_live_categories"));
}

QCoro::Task<SharedList<ContentCategory>> XtreamProvider::getMovieCategories()
{
    return _loadList<ContentCategory>(&XtreamProvider::_movieCategories, QStringLiteral("get_vod_categories"));
}

QCoro::Task<SharedList<ContentCategory>> XtreamProvider::getSeriesCategories()
{
    return _loadList<ContentCategory>(&XtreamProvider::_seriesCategories, QStringLiteral("get_series_categories"));
}

// Loads the full list and narrows it here, so changing category sends no new request once the list
// is cached.
QCoro::Task<SharedList<Channel>> XtreamProvider::getLiveChannels(QString categoryId)
{
    QCoro::Task<SharedList<Channel>> load = _loadList<Channel>(&XtreamProvider::_liveChannels, QStringLiteral("get_live_streams"));
    const SharedList<Channel> list = co_await std::move(load);
    co_return inCategory<Channel>(list, categoryId.trimmed());
}

QCoro::Task<SharedList<Movie>> XtreamProvider::getMovies(QString categoryId)
{
    QCoro::Task<SharedList<Movie>> load = _loadList<Movie>(&XtreamProvider::_movies, QStringLiteral("get_vod_streams"));
    const SharedList<Movie> list = co_await std::move(load);
    co_return inCategory<Movie>(list, categoryId.trimmed());
}

QCoro::Task<SharedList<Series>> XtreamProvider::getSeries(QString categoryId)
{
    QCoro::Task<SharedList<Series>> load = _loadList<Series>(&XtreamProvider::_series, QStringLiteral("get_series"));
    const SharedList<Series> list = co_await std::move(load);
    co_return inCategory<Series>(list, categoryId.trimmed());
}

// Forgets the lists without cancelling requests already sent. Their waiters hold the old future
// and still get an answer.
void XtreamProvider::invalidateLibraryCache()
{
    // Both _runLoad and _runPanelGuideLoad compare this number with the one they started with
    // before they store anything.
    ++_generation;
    auto reset = [](auto &slot) {
        slot.cached.reset();
        slot.pending = {};
        slot.pendingId = 0;
    };
    reset(_liveCategories);
    reset(_movieCategories);
    reset(_seriesCategories);
    reset(_liveChannels);
    reset(_movies);
    reset(_series);
    // A refresh reads the panel's guide again too.
    _panelGuide.reset();
    _panelGuidePending = {};
    _panelGuideLoading = false;
}

namespace {

// Lets a caller await a load only for its side effect of filling the cache. Without it, the first
// failure would leave prewarmNavigationMetadata before the other tasks were awaited.
template<typename T>
QCoro::Task<void> ignoreFailure(QCoro::Task<T> operation)
{
    try {
        co_await std::move(operation);
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> XtreamProvider::prewarmNavigationMetadata()
{
    // All three start at once (tasks run eagerly), then each is awaited.
    QCoro::Task<void> live = ignoreFailure(getLiveCategories());
    QCoro::Task<void> movies = ignoreFailure(getMovieCategories());
    QCoro::Task<void> series = ignoreFailure(getSeriesCategories());
    co_await std::move(live);
    co_await std::move(movies);
    co_await std::move(series);
}

} // namespace velora
