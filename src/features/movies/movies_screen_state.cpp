/*
 * Runs the movies page: choosing a movie, loading its details, playing it and recording how far it
 * was watched. A selection fills _selected at once and _details when the provider answers, and
 * detailVariant merges the two for the view. Playing sets _current, which is separate from
 * _selected and decides whose position is recorded. Positions live in _progress, which feeds the
 * grid's marks, the continue view and the resume offer, and is written back through _preferences.
 * Coroutines check after each wait that the page still exists and is started before they touch its
 * state.
 */
#include "features/movies/movies_screen_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "features/movies/progress_recording_rule.h"
#include "providers/playlist_provider.h"

#include <QCoroFuture>

#include <stdexcept>

namespace velora {

namespace {

constexpr QLatin1String kCouldNotLoadDetails("Could not load movie information: ");

MediaCard cardOf(const Movie &movie)
{
    return MediaCard{movie.id, movie.name, movie.posterUrl, movie.rating};
}

} // namespace

MoviesScreenState::MoviesScreenState(QObject *parent)
    : MediaScreenState(parent)
{
    // Uses _provider unchecked: _loadLibraryView tests it before it calls fetch, directly or
    // through _ensureAll.
    _library.fetch = [this](QString categoryId) { return _provider->getMovies(std::move(categoryId)); };
    // The three callbacks read the members on every call, so after a change the grid only needs
    // its marks refreshed, not new callbacks. A movie without a saved position reports 0 seconds.
    _grid->setFlags([this](const QString &id) { return _favourites.contains(id); },
                    [this](const QString &id) { return _selected && _selected->id == id; },
                    [this](const QString &id) {
                        const qint64 *seconds = _progress.find(id);
                        return seconds ? *seconds : 0;
                    });
}

MoviesScreenState::~MoviesScreenState()
{
    // What plays is recorded as the page closes; the player itself is the live TV screen's.
    const bool open = _started;
    // Cleared before the capture, so _captureProgress saves and then returns without refreshing
    // the grid of a closing page. The capture has to run here, while _progress and _preferences
    // still exist. A page that never started records nothing.
    _started = false;
    if (open)
        _captureProgress(true);
}

void MoviesScreenState::_loadPreferences()
{
    // Built first because the three loads below read from it, under the profile's name.
    _preferences.emplace(_profile.name, _storage);
    _favourites = _preferences->loadFavourites();
    _recents = _preferences->loadRecents();
    _progress = _preferences->loadProgressSeconds();
}

QCoro::Task<SharedList<ContentCategory>> MoviesScreenState::_fetchCategories()
{
    return _provider->getMovieCategories();
}

void MoviesScreenState::_clearSelection()
{
    _selected.reset();
    _details.reset();
    _detailsError.reset();
    _loadingDetails = false;
    emit selectionChanged();
}

QStringList MoviesScreenState::_progressIds() const
{
    QStringList ids;
    ids.reserve(_progress.size());
    for (const auto &[id, seconds] : _progress)
        ids.append(id);
    return ids;
}

IndexList MoviesScreenState::_visibleMovies() const
{
    return _movies.visible(_movies.viewList(_viewKind(), _favourites, _recents, _progressIds()), _query);
}

// Counts the whole view without the search text, unlike _visibleMovies, so typing a query doesn't
// change this number.
int MoviesScreenState::_viewMovieCount() const
{
    return _movies.count(_viewKind(), _favourites, _recents, _progressIds());
}

void MoviesScreenState::_refreshVisible()
{
    const SharedList<Movie> source = _movies.source();
    // The card callback holds its own reference to the list, so the positions it is given keep
    // pointing into the list they were computed from, even after the library moves on to another.
    _grid->reset(source, [source](int position) { return cardOf(source->at(position)); }, _visibleMovies());
    emit viewChanged();
}

qint64 MoviesScreenState::selectedSavedSeconds() const
{
    const qint64 *seconds = _selected ? _progress.find(_selected->id) : nullptr;
    return seconds ? *seconds : 0;
}

// Merges the list entry with the details, which may still be loading or have failed: title,
// rating, poster and container fall back to the list entry, while the other values stay out or
// empty.
QVariantMap MoviesScreenState::detailVariant() const
{
    if (!_selected)
        return {};
    const Movie &movie = *_selected;
    const MovieDetails *details = _details ? &*_details : nullptr;
    // Only known parts are joined. Year 1999, no runtime, rating 7.84 and container "mkv" give
    // "1999  ·  ★ 7.8  ·  MKV"; with nothing known the text is "Movie".
    QStringList parts;
    if (details && !textOr(details->year).isEmpty())
        parts.append(textOr(details->year));
    if (details && details->runtime)
        parts.append(_formatRuntime(details->runtime->count()));
    const std::optional<double> rating = details && details->rating ? details->rating : movie.rating;
    if (rating)
        parts.append(QStringLiteral("★ ") + QString::number(*rating, 'f', 1));
    const QString extension = textOr(details && details->containerExtension ? details->containerExtension : movie.containerExtension);
    if (!extension.isEmpty())
        parts.append(extension.toUpper());
    QVariantList lines;
    const auto line = [&lines](const QString &label, const std::optional<QString> &value) {
        if (!textOr(value).isEmpty())
            lines.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), textOr(value)}});
    };
    if (details) {
        line(QStringLiteral("Genre"), details->genre);
        line(QStringLiteral("Director"), details->director);
        line(QStringLiteral("Cast"), details->cast);
        line(QStringLiteral("Release"), details->releaseDate);
    }
    const std::optional<QString> poster = details && details->posterUrl ? details->posterUrl : movie.posterUrl;
    const QString name = details && !details->name.trimmed().isEmpty() ? details->name : movie.name;
    return {
        {QStringLiteral("title"), name},
        {QStringLiteral("hero"), MediaGridModel::imageSource(details ? details->backdropUrl : std::nullopt)},
        {QStringLiteral("heroFallback"), MediaGridModel::imageSource(poster)},
        {QStringLiteral("metadata"), parts.isEmpty() ? QStringLiteral("Movie") : parts.join(QStringLiteral("  ·  "))},
        {QStringLiteral("plot"), details ? textOr(details->plot) : QString()},
        {QStringLiteral("lines"), lines},
    };
}

QCoro::Task<void> MoviesScreenState::_selectMovie(Movie movie)
{
    QPointer<MoviesScreenState> self(this);
    // Another movie that is playing is stopped before the selection moves. Selecting the one
    // already playing leaves it running.
    if (_current && _current->id != movie.id) {
        QCoro::Task<void> stopping = _stopPlayback();
        co_await std::move(stopping);
        if (!self || !_mounted())
            co_return;
    }
    // Numbers this request so that a late answer can't overwrite a newer selection. If A takes 1
    // and B then takes 2, A's answer finds 1 != 2 and is dropped, and so is A's error.
    const int generation = ++_detailsRequest;
    _selected = movie;
    _details.reset();
    _loadingDetails = true;
    _detailsError.reset();
    _playbackError.reset();
    _grid->refreshMarks();
    emit selectionChanged();
    emit playbackChanged();
    try {
        if (!_provider)
            throw std::runtime_error("no playlist is open.");
        QCoro::Task<MovieDetails> request = _provider->getMovieDetails(movie);
        MovieDetails details = co_await std::move(request);
        // self must be tested first, since the other two conditions read members of the page.
        if (!self || !_mounted() || generation != _detailsRequest)
            co_return;
        _details = std::move(details);
        _loadingDetails = false;
        emit selectionChanged();
    } catch (const std::exception &error) {
        if (!self || !_mounted() || generation != _detailsRequest)
            co_return;
        _detailsError = userMessage(error, kCouldNotLoadDetails);
        _loadingDetails = false;
        emit selectionChanged();
    }
}

QCoro::Task<void> MoviesScreenState::_playSelected(bool resume)
{
    QPointer<MoviesScreenState> self(this);
    if (!_selected)
        co_return;
    // A copy, because the selection can change while the address is being resolved.
    const Movie movie = *_selected;
    _playbackError.reset();
    _setStarting(true);
    try {
        if (!_provider)
            throw std::runtime_error("no playlist is open.");
        // _details may still be empty here; playing doesn't wait for them.
        QCoro::Task<QUrl> resolving = _provider->resolveMovieStream(movie, _details);
        const QUrl address = co_await std::move(resolving);
        if (!self || !_mounted())
            co_return;
        // Done only once the address is resolved, so a movie that fails before that doesn't enter
        // the recents.
        _rememberRecent(movie);
        const qint64 *saved = _progress.find(movie.id);
        QCoro::Task<void> playing = _playAddress(
            address, resume, saved ? *saved : 0,
            [this, movie](bool embedded) {
                // Only the embedded player makes the movie current. With an external player
                // _current is empty, so _captureProgress has nothing to record.
                if (embedded)
                    _current = movie;
                else
                    _current.reset();
            },
            [self, this, id = movie.id] { return self && _current && _current->id == id; });
        co_await std::move(playing);
    } catch (const std::exception &error) {
        if (self && _mounted())
            _setPlaybackError(prefixedMessage(error, QStringLiteral("Could not play ") + movie.name + QStringLiteral(": ")));
    }
    if (self && _mounted())
        _setStarting(false);
}

void MoviesScreenState::_captureProgress(bool force)
{
    if (!_current)
        return;
    // Noted before the rule runs, as the rule may add or remove the entry. Comparing afterwards
    // shows whether the continue view gained or lost a movie; a mere change of seconds needs only
    // new marks.
    const bool listed = _progress.contains(_current->id);
    const bool save = ProgressRecordingRule::capture(
        _progress, _current->id, [](qint64 seconds) { return seconds; }, _position, _duration, _lastSavedSecond, force);
    if (!save)
        return;
    // Saving comes before the _mounted check because the destructor relies on it: there the page
    // already counts as closed, but the last position must still be written.
    if (_preferences)
        _saveLater(_preferences->saveProgressSeconds(_progress));
    if (!_mounted())
        return;
    // An entry added or removed changes what the continue view holds.
    if (listed != _progress.contains(_current->id) && _viewKind() == MediaViewKind::Continue)
        _refreshVisible();
    _changedMarks();
}

void MoviesScreenState::_markCurrentMovieCompleted()
{
    if (!_current)
        return;
    // Written only when the rule reports a change, whereas the view and marks below are refreshed
    // either way.
    if (ProgressRecordingRule::complete(_progress, _current->id) && _preferences)
        _saveLater(_preferences->saveProgressSeconds(_progress));
    if (!_mounted())
        return;
    if (_viewKind() == MediaViewKind::Continue)
        _refreshVisible();
    _changedMarks();
}

// The view's actions.

void MoviesScreenState::selectAt(int row)
{
    // Translates the visible row into a position in the full list. With a search active, row 0 may
    // be position 7, so the row itself must not index _movies. A negative result means the row has
    // no movie.
    const int position = _grid->positionAt(row);
    if (position < 0)
        return;
    startTask(_selectMovie(_movies.at(position)), this, [](const std::exception &) {});
}

void MoviesScreenState::toggleFavouriteAt(int row)
{
    const int position = _grid->positionAt(row);
    if (position >= 0)
        _toggleFavourite(_movies.at(position));
}

void MoviesScreenState::toggleSelectedFavourite()
{
    if (_selected)
        _toggleFavourite(*_selected);
}

void MoviesScreenState::playSelected(bool resume)
{
    startTask(_playSelected(resume), this, [](const std::exception &) {});
}

} // namespace velora
