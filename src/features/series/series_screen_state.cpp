/*
 * Drives the series page: it lists series, loads the details of the selected one, and plays its
 * episodes while recording where each was left. What the page shows (_selected, _season, _episode)
 * is kept apart from what plays embedded (_currentSeries, _currentEpisode), and the two may
 * differ. Loading and playing are coroutines that check after a wait whether this object still
 * exists and is mounted. Playback positions pass through ProgressRecordingRule into _progress,
 * which is saved through _preferences and read again for the resume marks and the continue view.
 */
#include "features/series/series_screen_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "features/movies/progress_recording_rule.h"
#include "providers/playlist_provider.h"

#include <stdexcept>

namespace velora {

namespace {

constexpr QLatin1String kCouldNotLoadDetails("Could not load series information: ");

MediaCard cardOf(const Series &series)
{
    return MediaCard{series.id, series.name, series.coverUrl, series.rating};
}

} // namespace

SeriesScreenState::SeriesScreenState(QObject *parent)
    : MediaScreenState(parent)
    , _episodes(new MediaEpisodeModel(this))
{
    _library.fetch = [this](QString categoryId) { return _provider->getSeries(std::move(categoryId)); };
    _grid->setFlags([this](const QString &id) { return _favourites.contains(id); },
                    [this](const QString &id) { return _selected && _selected->id == id; },
                    [this](const QString &id) {
                        // The first matching entry decides; nothing is summed. With 300 seconds
                        // saved for one episode and 900 for a later entry of the same series, the
                        // card gets 300.
                        for (const auto &[episodeId, entry] : _progress) {
                            if (entry.seriesId == id)
                                return entry.seconds;
                        }
                        return qint64(0);
                    });
}

SeriesScreenState::~SeriesScreenState()
{
    // What plays is recorded as the page closes; the player itself is the live TV screen's.
    const bool open = _started;
    // The flag is read before it is cleared, so the last capture runs only for a page that had
    // been started.
    _started = false;
    if (open)
        _captureProgress(true);
}

void SeriesScreenState::_loadPreferences()
{
    // Replaces any earlier preferences, so the loads below and all later saves use the playlist
    // now in _profile.
    _preferences.emplace(_profile.name, _storage);
    _favourites = _preferences->loadFavourites();
    _recents = _preferences->loadRecents();
    _progress = _preferences->loadProgress();
}

QCoro::Task<SharedList<ContentCategory>> SeriesScreenState::_fetchCategories()
{
    return _provider->getSeriesCategories();
}

// Several episodes may belong to one series, which is listed once: entries for series 5, 8 and 5
// give two ids. _captureProgress compares the size of this list to see whether a series joined or
// left it.
QStringList SeriesScreenState::_continueSeriesIds() const
{
    OrderedIdSet ids;
    for (const auto &[episodeId, entry] : _progress) {
        const QString id = entry.seriesId.trimmed();
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids.values();
}

// Follows the same first-entry rule as the progress function given to the grid in the constructor;
// change both together.
qint64 SeriesScreenState::_progressForSeries(const Series &series) const
{
    for (const auto &[episodeId, entry] : _progress) {
        if (entry.seriesId == series.id)
            return entry.seconds;
    }
    return 0;
}

// Empties only what the page shows. _currentSeries and _currentEpisode stay, so an episode that is
// playing goes on being recorded.
void SeriesScreenState::_clearSelection()
{
    _selected.reset();
    _details.reset();
    _season.reset();
    _episode.reset();
    _detailsError.reset();
    _loadingDetails = false;
    emit selectionChanged();
    _refreshEpisodes();
}

// The counterpart for playback: the selection stays, and the refreshed rows lose their playing
// mark.
void SeriesScreenState::_clearCurrent()
{
    _currentSeries.reset();
    _currentEpisode.reset();
    _refreshEpisodes();
}

IndexList SeriesScreenState::_visibleSeries() const
{
    return _series.visible(_series.viewList(_viewKind(), _favourites, _recents, _continueSeriesIds()), _query);
}

int SeriesScreenState::_viewSeriesCount() const
{
    return _series.count(_viewKind(), _favourites, _recents, _continueSeriesIds());
}

void SeriesScreenState::_refreshVisible()
{
    // The card function holds this list by value, so its cards come from the list that was current
    // when the positions were worked out.
    const SharedList<Series> source = _series.source();
    _grid->reset(source, [source](int position) { return cardOf(source->at(position)); }, _visibleSeries());
    emit viewChanged();
}

qint64 SeriesScreenState::_savedSeconds(const QString &episodeId) const
{
    const EpisodeProgress *entry = _progress.find(episodeId);
    return entry ? entry->seconds : 0;
}

// Absent parts are skipped, and a saved position below kResumeFloorSeconds is not offered for
// resuming. An episode numbered 3 without duration, rating or such a position reads "Episode 3".
QString SeriesScreenState::_episodeSubtitle(const SeriesEpisode &episode, qint64 saved)
{
    QStringList parts;
    if (episode.duration)
        parts.append(_formatDuration(episode.duration->count()));
    if (episode.rating)
        parts.append(QStringLiteral("★ ") + QString::number(*episode.rating, 'f', 1));
    if (saved >= kResumeFloorSeconds)
        parts.append(QStringLiteral("Resume ") + _formatDuration(saved));
    if (parts.isEmpty())
        return QStringLiteral("Episode %1").arg(episode.episodeNumber);
    return parts.join(QStringLiteral(" · "));
}

// Gives the season the picker should mark. When _season is unset or not in the list, the first
// season stands in: with seasons 1 and 2 and _season at 5, the result is 1. Without seasons it is
// -1.
int SeriesScreenState::shownSeason() const
{
    if (!_details || _details->seasons.isEmpty())
        return -1;
    for (const SeriesSeason &season : _details->seasons) {
        if (_season && season.number == *_season)
            return season.number;
    }
    return _details->seasons.first().number;
}

// The view's episode indexes count in this list, so selectEpisodeAt and playEpisodeAt build it
// again and check the index against it.
QList<SeriesEpisode> SeriesScreenState::_shownEpisodes() const
{
    if (!_details || !_season)
        return {};
    return _details->episodesForSeason(*_season);
}

QVariantList SeriesScreenState::seasonsVariant() const
{
    QVariantList list;
    if (!_details)
        return list;
    for (const SeriesSeason &season : _details->seasons)
        list.append(QVariantMap{{QStringLiteral("number"), season.number}, {QStringLiteral("name"), season.name}});
    return list;
}

QVariantList SeriesScreenState::episodesVariant() const
{
    QVariantList list;
    for (const QVariantMap &row : _episodeRows())
        list.append(row);
    return list;
}

// The model holds a snapshot of the rows, so this must follow each change to _details, _season,
// _episode, _currentEpisode or _progress; otherwise the marks and resume texts go stale.
void SeriesScreenState::_refreshEpisodes()
{
    _episodes->update(_episodeRows());
}

QList<QVariantMap> SeriesScreenState::_episodeRows() const
{
    QList<QVariantMap> list;
    for (const SeriesEpisode &episode : _shownEpisodes()) {
        // The saved position feeds both the subtitle and the row's own field. Highlighted and
        // playing are separate marks and can sit on different rows, as another episode may be
        // picked while one plays.
        const qint64 saved = _savedSeconds(episode.id);
        list.append(QVariantMap{
            {QStringLiteral("id"), episode.id},
            {QStringLiteral("title"), QStringLiteral("E%1 · %2").arg(episode.episodeNumber).arg(episode.title)},
            {QStringLiteral("subtitle"), _episodeSubtitle(episode, saved)},
            {QStringLiteral("image"), MediaGridModel::imageSource(episode.imageUrl)},
            {QStringLiteral("savedSeconds"), saved},
            {QStringLiteral("highlighted"), _episode && _episode->id == episode.id},
            {QStringLiteral("playing"), _currentEpisode && _currentEpisode->id == episode.id},
        });
    }
    return list;
}

QVariantMap SeriesScreenState::detailVariant() const
{
    if (!_selected)
        return {};
    const Series &series = *_selected;
    const SeriesDetails *details = _details ? &*_details : nullptr;
    // Until the details arrive the panel shows the list's own values; afterwards a rating from the
    // details wins if there is one. A list rating of 7.4 gives way to 8.1, but stays when the
    // details have none.
    const std::optional<double> rating = details && details->rating ? details->rating : series.rating;
    QVariantList lines;
    // Adds a line only for a value with text, so no label stands alone.
    const auto line = [&lines](const QString &label, const std::optional<QString> &value) {
        if (!textOr(value).isEmpty())
            lines.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), textOr(value)}});
    };
    if (details) {
        line(QStringLiteral("Genre"), details->genre);
        line(QStringLiteral("Cast"), details->cast);
        line(QStringLiteral("Director"), details->director);
        line(QStringLiteral("Release"), details->releaseDate);
        line(QStringLiteral("Status"), details->status);
    }
    const std::optional<QString> cover = details && details->coverUrl ? details->coverUrl : series.coverUrl;
    // A blank name in the details does not hide the name known from the list.
    const QString name = details && !details->name.trimmed().isEmpty() ? details->name : series.name;
    const QString plot = details ? textOr(details->plot) : QString();
    return {
        {QStringLiteral("title"), name},
        {QStringLiteral("hero"), MediaGridModel::imageSource(details ? details->backdropUrl : std::nullopt)},
        {QStringLiteral("heroFallback"), MediaGridModel::imageSource(cover)},
        {QStringLiteral("rating"), rating ? QString::number(*rating, 'f', 1) : QString()},
        {QStringLiteral("release"), details ? textOr(details->releaseDate) : textOr(series.releaseDate)},
        {QStringLiteral("seasonCount"), details ? int(details->seasons.size()) : 0},
        {QStringLiteral("plot"), plot},
        {QStringLiteral("lines"), lines},
    };
}

// Takes the series by value, because the coroutine goes on after the caller's copy may be gone.
QCoro::Task<void> SeriesScreenState::_selectSeries(Series series)
{
    QPointer<SeriesScreenState> self(this);
    // Choosing another series stops playback before the selection changes; choosing the one that
    // plays lets it run on.
    if (_currentSeries && _currentSeries->id != series.id) {
        QCoro::Task<void> stopping = _stopPlayback();
        co_await std::move(stopping);
        if (!self || !_mounted())
            co_return;
    }
    // Marks this request as the newest. If request 4 is waiting when another series is chosen, the
    // counter becomes 5, and the late answer to 4 no longer matches and is dropped.
    const int generation = ++_detailsRequest;
    _selected = series;
    _details.reset();
    _season.reset();
    _episode.reset();
    _loadingDetails = true;
    _detailsError.reset();
    _playbackError.reset();
    _grid->refreshMarks();
    emit selectionChanged();
    _refreshEpisodes();
    emit playbackChanged();
    try {
        // Thrown inside the try, so a missing playlist is reported through _detailsError like a
        // failed request.
        if (!_provider)
            throw std::runtime_error("no playlist is open.");
        QCoro::Task<SeriesDetails> request = _provider->getSeriesDetails(series);
        SeriesDetails details = co_await std::move(request);
        if (!self || !_mounted() || generation != _detailsRequest)
            co_return;
        // The highlight goes to the first episode, in the order of allEpisodes(), with progress
        // saved under this series. With progress on the second and third episodes it is the
        // second; with none it is the first episode.
        const QList<SeriesEpisode> all = details.allEpisodes();
        std::optional<SeriesEpisode> highlight;
        for (const SeriesEpisode &episode : all) {
            const EpisodeProgress *entry = _progress.find(episode.id);
            if (entry && entry->seriesId == series.id) {
                highlight = episode;
                break;
            }
        }
        if (!highlight && !all.isEmpty())
            highlight = all.first();
        // The season follows the highlighted episode, so that its row is among those shown. A
        // series without episodes falls back to its first listed season.
        if (highlight)
            _season = highlight->season;
        else if (!details.seasons.isEmpty())
            _season = details.seasons.first().number;
        _episode = highlight;
        _details = std::move(details);
        _loadingDetails = false;
        emit selectionChanged();
        _refreshEpisodes();
        emit playbackChanged();
    } catch (const std::exception &error) {
        // An overtaken request must not report its failure either, or it would end the loading
        // state of the newer selection.
        if (!self || !_mounted() || generation != _detailsRequest)
            co_return;
        _detailsError = userMessage(error, kCouldNotLoadDetails);
        _loadingDetails = false;
        emit selectionChanged();
    }
}

void SeriesScreenState::_selectSeason(int number)
{
    if (!_details)
        return;
    // The season is taken even when it has no episodes; the highlight is then empty.
    _season = number;
    const QList<SeriesEpisode> episodes = _details->episodesForSeason(number);
    _episode = episodes.isEmpty() ? std::nullopt : std::optional<SeriesEpisode>(episodes.first());
    emit selectionChanged();
    _refreshEpisodes();
    emit playbackChanged();
}

// Only moves the highlight and clears an old playback error; playback starts through _playEpisode.
void SeriesScreenState::_selectEpisode(const SeriesEpisode &episode)
{
    _season = episode.season;
    _episode = episode;
    _playbackError.reset();
    emit selectionChanged();
    _refreshEpisodes();
    emit playbackChanged();
}

QCoro::Task<void> SeriesScreenState::_playEpisode(SeriesEpisode episode, bool resume)
{
    QPointer<SeriesScreenState> self(this);
    if (!_selected)
        co_return;
    // Copied because the selection may change while the address is being resolved, and the
    // playback must still be recorded under the series it was started from.
    const Series series = *_selected;
    // The episode that plays now keeps where it was, however little time passed.
    _captureProgress(true);
    _episode = episode;
    _season = episode.season;
    _playbackError.reset();
    emit selectionChanged();
    _refreshEpisodes();
    _setStarting(true);
    try {
        if (!_provider)
            throw std::runtime_error("no playlist is open.");
        QCoro::Task<QUrl> resolving = _provider->resolveSeriesEpisodeStream(episode);
        const QUrl address = co_await std::move(resolving);
        if (!self || !_mounted())
            co_return;
        // Reached only once the address is resolved, so an episode whose address cannot be had
        // does not put its series among the recents.
        _rememberRecentId(series.id);
        // The saved position is read after the capture above, so starting the playing episode
        // again resumes from where it has just been. The last function passed tells whether this
        // episode is still the current one, and tests self before touching a member.
        QCoro::Task<void> playing = _playAddress(
            address, resume, _savedSeconds(episode.id),
            [this, series, episode](bool embedded) {
                // Only embedded playback sets the current episode. Otherwise both are cleared, and
                // _captureProgress then finds nothing to record.
                if (embedded) {
                    _currentSeries = series;
                    _currentEpisode = episode;
                } else {
                    _currentSeries.reset();
                    _currentEpisode.reset();
                }
                _refreshEpisodes();
            },
            [self, this, id = episode.id] { return self && _currentEpisode && _currentEpisode->id == id; });
        co_await std::move(playing);
    } catch (const std::exception &error) {
        if (self && _mounted())
            _setPlaybackError(prefixedMessage(error, QStringLiteral("Could not play ") + episode.title + QStringLiteral(": ")));
    }
    // Runs after success and after a caught failure alike, so the starting state set before the
    // try does not linger.
    if (self && _mounted())
        _setStarting(false);
}

void SeriesScreenState::_captureProgress(bool force)
{
    if (!_currentSeries || !_currentEpisode)
        return;
    const QString seriesId = _currentSeries->id;
    // Counted before the capture changes _progress, so that 3 before and 4 after shows that a
    // series has joined.
    const qsizetype continuing = _continueSeriesIds().size();
    // The rule updates _progress and _lastSavedSecond is handed to it along with the position; its
    // result decides whether anything is saved or redrawn.
    const bool save = ProgressRecordingRule::capture(
        _progress, _currentEpisode->id, [&seriesId](qint64 seconds) { return EpisodeProgress{seriesId, seconds}; }, _position,
        _duration, _lastSavedSecond, force);
    if (!save)
        return;
    if (_preferences)
        _saveLater(_preferences->saveProgress(_progress));
    if (_mounted()) {
        // A series that starts or stops having progress changes the continue view.
        if (continuing != _continueSeriesIds().size() && _viewKind() == MediaViewKind::Continue)
            _refreshVisible();
        // Nothing of the selection depends on a saved position: the season
        // picker and the detail panel are left as they are.
        _changedProgress();
        _refreshEpisodes();
    }
}

void SeriesScreenState::_markCurrentEpisodeCompleted()
{
    if (!_currentEpisode)
        return;
    // Storage is written only if complete() reports true, while the rows below are refreshed in
    // either case.
    if (ProgressRecordingRule::complete(_progress, _currentEpisode->id) && _preferences)
        _saveLater(_preferences->saveProgress(_progress));
    if (!_mounted())
        return;
    if (_viewKind() == MediaViewKind::Continue)
        _refreshVisible();
    _changedProgress();
    _refreshEpisodes();
}

// The view's actions.

void SeriesScreenState::selectAt(int row)
{
    // A row counts in the filtered grid, while _series.at() needs the position in the full list. A
    // negative position means there is no such row.
    const int position = _grid->positionAt(row);
    if (position < 0)
        return;
    // _selectSeries shows a failed load through _detailsError itself, so the handler here has
    // nothing to add.
    startTask(_selectSeries(_series.at(position)), this, [](const std::exception &) {});
}

void SeriesScreenState::toggleFavouriteAt(int row)
{
    const int position = _grid->positionAt(row);
    if (position >= 0)
        _toggleFavouriteId(_series.at(position).id);
}

void SeriesScreenState::toggleSelectedFavourite()
{
    if (_selected)
        _toggleFavouriteId(_selected->id);
}

void SeriesScreenState::selectSeason(int number)
{
    _selectSeason(number);
}

void SeriesScreenState::selectEpisodeAt(int index)
{
    const QList<SeriesEpisode> episodes = _shownEpisodes();
    if (index >= 0 && index < episodes.size())
        _selectEpisode(episodes[index]);
}

void SeriesScreenState::playEpisodeAt(int index, bool resume)
{
    const QList<SeriesEpisode> episodes = _shownEpisodes();
    // _playEpisode takes its own copy of the episode, as this list is gone when the method
    // returns.
    if (index >= 0 && index < episodes.size())
        startTask(_playEpisode(episodes[index], resume), this, [](const std::exception &) {});
}

} // namespace velora
