/*
 * Supplies the movie side of MediaScreenState: the overrides answer its virtual calls from movie
 * data, and loading hands the library held here to the inherited _loadLibraryView() and
 * _ensureAll(). The library, the resume map, the selected movie and the playing movie are separate
 * members, so the title on show can differ from the one being played. Favourites and recents are
 * passed on by movie id alone.
 */
#pragma once

#include "features/media/media_library_view.h"
#include "features/media/media_screen_state.h"
#include "features/movies/movie_preferences.h"
#include "models/details.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velora {

// The movies screen of the active playlist: movies by category and in three
// personal views, the chosen movie's details, and playback in the live TV
// screen's player or in VLC with resume.
class MoviesScreenState : public MediaScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // The selected movie's saved seconds, for the resume and play buttons.
    Q_PROPERTY(qint64 selectedSavedSeconds READ selectedSavedSeconds NOTIFY selectionChanged)

public:
    // The three view keys are turned into QString with fromLatin1() below, which reads one byte
    // per character, so they must stay within Latin-1.
    static constexpr const char *kContinueView = "__movie_continue__";
    static constexpr const char *kFavouritesView = "__movie_favourites__";
    static constexpr const char *kRecentView = "__movie_recent__";

    explicit MoviesScreenState(QObject *parent = nullptr);
    ~MoviesScreenState() override;

    QString continueKey() const override { return QString::fromLatin1(kContinueView); }
    QString favouritesKey() const override { return QString::fromLatin1(kFavouritesView); }
    QString recentKey() const override { return QString::fromLatin1(kRecentView); }
    int viewCount() const override { return _viewMovieCount(); }
    // Counts the same map that _hasContinue() tests, so the number and the presence of the
    // continue view agree.
    int continueCount() const override { return int(_progress.size()); }
    bool hasSelection() const override { return _selected.has_value(); }
    bool selectedFavourite() const override { return _selected && _favourites.contains(_selected->id); }
    QVariantMap detailVariant() const override;
    // Compares ids, since _selected and _current are separate copies: with "7" selected and "7"
    // playing it is true, and with either one empty it is false.
    bool selectionPlaying() const override { return _selected && _current && _selected->id == _current->id; }
    qint64 selectedSavedSeconds() const;

    const MovieProgress &progress() const { return _progress; }
    const std::optional<Movie> &selected() const { return _selected; }
    const std::optional<MovieDetails> &details() const { return _details; }
    const std::optional<Movie> &current() const { return _current; }
    const MediaLibraryView<Movie> &movies() const { return _library.view; }

    Q_INVOKABLE void selectAt(int row) override;
    Q_INVOKABLE void toggleFavouriteAt(int row) override;
    Q_INVOKABLE void toggleSelectedFavourite() override;
    Q_INVOKABLE void playSelected(bool resume);

    QCoro::Task<void> _loadView(std::optional<QString> viewKey) override { return _loadMovies(std::move(viewKey)); }
    QCoro::Task<void> _loadMovies(std::optional<QString> viewKey) { return _loadLibraryView(_library, std::move(viewKey)); }
    QCoro::Task<SharedList<Movie>> _ensureAllMovies() { return _ensureAll(_library); }
    IndexList _visibleMovies() const;
    int _viewMovieCount() const;
    // The movies with a resume position, in the progress map's order.
    QStringList _progressIds() const;
    // Taken by value so that the coroutine owns its movie, even if the list it came from is
    // replaced while it waits.
    QCoro::Task<void> _selectMovie(Movie movie);
    QCoro::Task<void> _playSelected(bool resume);
    void _captureProgress(bool force) override;
    void _markCurrentMovieCompleted();
    void _toggleFavourite(const Movie &movie) { _toggleFavouriteId(movie.id); }
    void _rememberRecent(const Movie &movie) { _rememberRecentId(movie.id); }

protected:
    QString _section() const override { return QStringLiteral("movies"); }
    QString _loadFailedPrefix() const override { return QStringLiteral("Could not load movies: "); }
    void _loadPreferences() override;
    void _dropAll() override
    {
        // The full list and its source are dropped together, so neither is left describing the
        // other; the view on show is not touched here.
        _library.all.reset();
        _library.allSource.reset();
    }
    QCoro::Task<SharedList<ContentCategory>> _fetchCategories() override;
    bool _hasContinue() const override { return !_progress.isEmpty(); }
    // Leaves _selected alone: the details can stay open while selectionPlaying() turns false.
    void _clearCurrent() override { _current.reset(); }
    void _markCurrentCompleted() override { _markCurrentMovieCompleted(); }
    void _refreshVisible() override;
    // Null until _preferences holds a value; the pointer leads into that optional and must not be
    // kept past a reset.
    ViewingPreferences *_viewing() override { return _preferences ? &*_preferences : nullptr; }

    void _clearSelection() override;

private:

    std::optional<MoviePreferences> _preferences;
    Library<Movie> _library;
    // An alias of the library's view, so it follows every change and needs no update; it is
    // declared after _library, which it refers to.
    const MediaLibraryView<Movie> &_movies = _library.view;
    MovieProgress _progress;
    std::optional<Movie> _selected;
    std::optional<MovieDetails> _details;
    std::optional<Movie> _current;
};

} // namespace velora
