/*
 * Holds the browsing and playback state of a screen on top of MediaScreenState, filling in that
 * class's virtual hooks with series data. Two groups of optionals matter: _selected, _details,
 * _season and _episode follow what the user is looking at, while _currentSeries and
 * _currentEpisode follow what is playing, so either group can change without the other. QML calls
 * come in through the invokable methods, which take row or index numbers, while the underscored
 * methods take the model values themselves. The lists shown come from _library.view, which _series
 * aliases.
 */
#pragma once

#include "features/media/media_episode_model.h"
#include "features/media/media_library_view.h"
#include "features/media/media_screen_state.h"
#include "features/series/series_preferences.h"
#include "models/details.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velora {

// The series screen of the active playlist: series by category and in three
// personal views, the chosen series' seasons and episodes, and playback of an
// episode in the live TV screen's player or in VLC with resume per episode.
class SeriesScreenState : public MediaScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // Seasons as {number, name}; the season shown; its episodes, each as
    // {id, title, subtitle, image, savedSeconds, highlighted, playing}.
    Q_PROPERTY(QVariantList seasons READ seasonsVariant NOTIFY selectionChanged)
    Q_PROPERTY(int season READ shownSeason NOTIFY selectionChanged)
    Q_PROPERTY(velora::MediaEpisodeModel *episodes READ episodes CONSTANT)

public:
    // These keys have the same type as the viewKey given to _loadView, so they must differ from
    // each other and from real category ids.
    static constexpr const char *kContinueView = "__series_continue__";
    static constexpr const char *kFavouritesView = "__series_favourites__";
    static constexpr const char *kRecentView = "__series_recent__";

    explicit SeriesScreenState(QObject *parent = nullptr);
    ~SeriesScreenState() override;

    QString continueKey() const override { return QString::fromLatin1(kContinueView); }
    QString favouritesKey() const override { return QString::fromLatin1(kFavouritesView); }
    QString recentKey() const override { return QString::fromLatin1(kRecentView); }
    int viewCount() const override { return _viewSeriesCount(); }
    // Rebuilds the id list on each call, so the count cannot drift from the saved progress. It
    // counts series, not episodes.
    int continueCount() const override { return int(_continueSeriesIds().size()); }
    bool hasSelection() const override { return _selected.has_value(); }
    // Testing _selected first guards the dereference; with nothing selected the answer is false.
    bool selectedFavourite() const override { return _selected && _favourites.contains(_selected->id); }
    QVariantMap detailVariant() const override;
    // Compares ids because the two episodes are separate copies. With episode "7" selected and "9"
    // playing this is false, as it is when either is unset.
    bool selectionPlaying() const override { return _episode && _currentEpisode && _episode->id == _currentEpisode->id; }
    QVariantList seasonsVariant() const;
    int shownSeason() const;
    QVariantList episodesVariant() const;
    MediaEpisodeModel *episodes() const { return _episodes; }

    const SeriesProgress &progress() const { return _progress; }
    // These accessors return references to live members, so a held reference shows the next
    // selection after a change. Copy a value that must outlast one.
    const std::optional<Series> &selected() const { return _selected; }
    const std::optional<SeriesDetails> &details() const { return _details; }
    const std::optional<int> &season() const { return _season; }
    const std::optional<SeriesEpisode> &episode() const { return _episode; }
    const std::optional<Series> &currentSeries() const { return _currentSeries; }
    const std::optional<SeriesEpisode> &currentEpisode() const { return _currentEpisode; }
    const MediaLibraryView<Series> &series() const { return _library.view; }

    Q_INVOKABLE void selectAt(int row) override;
    Q_INVOKABLE void toggleFavouriteAt(int row) override;
    Q_INVOKABLE void toggleSelectedFavourite() override;
    Q_INVOKABLE void selectSeason(int number);
    Q_INVOKABLE void selectEpisodeAt(int index);
    Q_INVOKABLE void playEpisodeAt(int index, bool resume);

    QCoro::Task<void> _loadView(std::optional<QString> viewKey) override { return _loadSeries(std::move(viewKey)); }
    QCoro::Task<void> _loadSeries(std::optional<QString> viewKey) { return _loadLibraryView(_library, std::move(viewKey)); }
    QCoro::Task<SharedList<Series>> _ensureAllSeries() { return _ensureAll(_library); }
    IndexList _visibleSeries() const;
    int _viewSeriesCount() const;
    // The series with a saved episode position, in the progress map's order.
    QStringList _continueSeriesIds() const;
    qint64 _progressForSeries(const Series &series) const;
    // Taken by value so that a coroutine keeps its own copy while suspended; a reference into a
    // list could dangle once that list is replaced.
    QCoro::Task<void> _selectSeries(Series series);
    void _selectSeason(int number);
    void _selectEpisode(const SeriesEpisode &episode);
    QCoro::Task<void> _playEpisode(SeriesEpisode episode, bool resume);
    void _captureProgress(bool force) override;
    void _markCurrentEpisodeCompleted();
    // The episode line under its title.
    static QString _episodeSubtitle(const SeriesEpisode &episode, qint64 saved);

protected:
    QString _section() const override { return QStringLiteral("series"); }
    QString _loadFailedPrefix() const override { return QStringLiteral("Could not load series: "); }
    void _loadPreferences() override;
    // Drops the full list and its companion allSource together, and leaves _library.view as it
    // was.
    void _dropAll() override
    {
        _library.all.reset();
        _library.allSource.reset();
    }
    QCoro::Task<SharedList<ContentCategory>> _fetchCategories() override;
    // Uses the same list as continueCount(), so this is true exactly when that count is above
    // zero.
    bool _hasContinue() const override { return !_continueSeriesIds().isEmpty(); }
    void _clearCurrent() override;
    void _markCurrentCompleted() override { _markCurrentEpisodeCompleted(); }
    void _refreshVisible() override;
    // Null while _preferences is empty, so callers must check. The pointer aims inside the
    // optional and dies with its value.
    ViewingPreferences *_viewing() override { return _preferences ? &*_preferences : nullptr; }

    void _clearSelection() override;

private:
    qint64 _savedSeconds(const QString &episodeId) const;
    QList<SeriesEpisode> _shownEpisodes() const;
    QList<QVariantMap> _episodeRows() const;
    // Brings the episode tiles up to date (see MediaEpisodeModel).
    void _refreshEpisodes();

    std::optional<SeriesPreferences> _preferences;
    Library<Series> _library;
    // An alias, not a copy, so a new view in _library shows here at once. It stays declared after
    // _library because members are initialised in declaration order.
    const MediaLibraryView<Series> &_series = _library.view;
    SeriesProgress _progress;
    std::optional<Series> _selected;
    std::optional<SeriesDetails> _details;
    std::optional<int> _season;
    std::optional<SeriesEpisode> _episode;
    std::optional<Series> _currentSeries;
    std::optional<SeriesEpisode> _currentEpisode;
    // Exposed through a CONSTANT property, so it must be set before QML first reads it and then
    // stay the same object.
    MediaEpisodeModel *_episodes = nullptr;
};

} // namespace velora
