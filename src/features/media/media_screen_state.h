#pragma once

#include "core/player/player_service.h"
#include "core/error_message.h"
#include "core/storage/app_storage.h"
#include "features/live/id_collections.h"
#include "features/media/media_grid_model.h"
#include "features/media/media_library_view.h"
#include "features/live/viewing_preferences.h"
#include "features/playlists/open_playlists.h"
#include "features/settings/app_settings.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/xtream_account.h"
#include "models/xtream_profile.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroFuture>
#include <QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

namespace velora {

// A provider's optional text as the screens show it: trimmed, empty when missing.
inline QString textOr(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

class PlaylistProvider;

// What the movies and series screens share: the playlist and its account, the
// categories and the views with their search, the borrowed player with its
// events, stop, seek and volume, favourites and recents, and the navigation.
// Each screen adds its own items, details and way of playing.
class MediaScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The movies and series screens")
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY sessionChanged)
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists WRITE setPlaylists NOTIFY sessionChanged)
    Q_PROPERTY(velora::PlayerService *player READ player WRITE setPlayer NOTIFY sessionChanged)
    Q_PROPERTY(QString initialViewKey READ initialViewKeyText WRITE setInitialViewKey NOTIFY sessionChanged)
    Q_PROPERTY(QString initialSearchQuery READ initialSearchQuery WRITE setInitialSearchQuery NOTIFY sessionChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY sessionChanged)
    Q_PROPERTY(QString accountStatus READ accountStatus NOTIFY sessionChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY sessionChanged)
    Q_PROPERTY(QString continueKey READ continueKey CONSTANT)
    Q_PROPERTY(QString favouritesKey READ favouritesKey CONSTANT)
    Q_PROPERTY(QString recentKey READ recentKey CONSTANT)
    Q_PROPERTY(velora::MediaGridModel *grid READ grid CONSTANT)
    Q_PROPERTY(QVariantList categories READ categoriesVariant NOTIFY categoriesChanged)
    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString viewKey READ viewKeyText NOTIFY viewChanged)
    Q_PROPERTY(bool allView READ allView NOTIFY viewChanged)
    Q_PROPERTY(bool loadingItems READ loadingItems NOTIFY viewChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY viewChanged)
    Q_PROPERTY(QString sectionNote READ sectionNote NOTIFY viewChanged)
    Q_PROPERTY(int viewCount READ viewCount NOTIFY viewChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(int continueCount READ continueCount NOTIFY countsChanged)
    Q_PROPERTY(int favouriteCount READ favouriteCount NOTIFY countsChanged)
    Q_PROPERTY(int recentCount READ recentCount NOTIFY countsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedFavourite READ selectedFavourite NOTIFY selectionChanged)
    // title, hero, heroFallback, metadata, rating, release, seasonCount, plot and lines ({label, value}).
    Q_PROPERTY(QVariantMap detail READ detailVariant NOTIFY selectionChanged)
    Q_PROPERTY(bool loadingDetails READ loadingDetails NOTIFY selectionChanged)
    Q_PROPERTY(QString detailsError READ detailsError NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionPlaying READ selectionPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY playbackChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool playingExternally READ playingExternally NOTIFY playbackChanged)
    Q_PROPERTY(QString playbackError READ playbackError NOTIFY playbackChanged)
    Q_PROPERTY(double positionSeconds READ positionSeconds NOTIFY positionChanged)
    Q_PROPERTY(double durationSeconds READ durationSeconds NOTIFY positionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

public:
    // How long a resume waits for the player to know the duration, and for the first seek to land.
    static constexpr int kResumeDeadlineMs = 6000;
    static constexpr int kResumeSettleMs = 700;
    // Resume is offered, and performed, from this saved position on.
    static constexpr qint64 kResumeFloorSeconds = 30;

    ~MediaScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    OpenPlaylists *playlists() const { return _playlists; }
    // Takes the active playlist's profile, account and provider.
    void setPlaylists(OpenPlaylists *playlists);
    // The screen's parameters when no playlists object is given (tests).
    void setSession(const XtreamProfile &profile, const XtreamAccount &account, PlaylistProvider *provider);
    PlayerService *player() const { return _player; }
    // The live TV screen's player, borrowed: never disposed here.
    void setPlayer(PlayerService *player);
    QString initialViewKeyText() const { return _initialViewKey.value_or(QString()); }
    void setInitialViewKey(const QString &key);
    QString initialSearchQuery() const { return _initialSearchQuery.value_or(QString()); }
    void setInitialSearchQuery(const QString &query);

    QString profileName() const { return _profile.name; }
    QString accountStatus() const { return _account.status; }
    QString expiryText() const;
    virtual QString continueKey() const = 0;
    virtual QString favouritesKey() const = 0;
    virtual QString recentKey() const = 0;
    bool _isSpecialView(const std::optional<QString> &key) const;
    MediaGridModel *grid() const { return _grid; }
    const QList<ContentCategory> &categories() const { return _categories; }
    QVariantList categoriesVariant() const;
    bool loadingCategories() const { return _loadingCategories; }
    const std::optional<QString> &viewKey() const { return _viewKey; }
    QString viewKeyText() const { return _viewKey.value_or(QString()); }
    bool allView() const { return !_viewKey.has_value(); }
    bool loadingItems() const { return _loadingItems; }
    QString loadError() const { return _loadError.value_or(QString()); }
    // Why this playlist can have nothing in this section at all (a plain M3U list), else empty.
    QString sectionNote() const;
    virtual int viewCount() const = 0;
    QString query() const { return _query; }
    virtual int continueCount() const = 0;
    int favouriteCount() const { return int(_favourites.size()); }
    int recentCount() const { return int(_recents.size()); }
    const OrderedIdSet &favourites() const { return _favourites; }
    const QStringList &recents() const { return _recents; }
    virtual bool hasSelection() const = 0;
    virtual bool selectedFavourite() const = 0;
    virtual QVariantMap detailVariant() const = 0;
    bool loadingDetails() const { return _loadingDetails; }
    QString detailsError() const { return _detailsError.value_or(QString()); }
    virtual bool selectionPlaying() const = 0;
    bool starting() const { return _starting; }
    bool isPlaying() const { return _isPlaying; }
    bool playingExternally() const { return _playingExternally; }
    QString playbackError() const { return _playbackError.value_or(QString()); }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    double positionSeconds() const { return double(_position) / 1e6; }
    double durationSeconds() const { return double(_duration) / 1e6; }
    double volume() const { return _volume; }
    qint64 lastSavedSecond() const { return _lastSavedSecond; }
    const VeloraSettings &settings() const { return _settings; }

    // Reads the viewing data, subscribes to the player and starts loading; the view calls it once.
    Q_INVOKABLE void start();
    // The view's actions; each starts the operation below without waiting.
    Q_INVOKABLE void showView(const QString &viewKey);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE virtual void selectAt(int row) = 0;
    Q_INVOKABLE virtual void toggleFavouriteAt(int row) = 0;
    Q_INVOKABLE virtual void toggleSelectedFavourite() = 0;
    Q_INVOKABLE void stop();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void playOrPause();
    Q_INVOKABLE void openLiveTv();
    // Movies ↔ series: the live TV screen replaces this page.
    Q_INVOKABLE void switchSection();
    Q_INVOKABLE void returnHome();
    Q_INVOKABLE void openSettings();
    // The settings page opened on settingsScreenRequested has closed.
    Q_INVOKABLE void settingsScreenDone() { emit settingsScreenClosed(); }
    Q_INVOKABLE void confirmRemovePlaylist();
    // The answer of the remove-playlist dialog the view was asked to show.
    Q_INVOKABLE void answerRemovePlaylist(bool remove);

    // Duration text: m:ss below an hour, h:mm:ss from one on.
    static QString _formatDuration(qint64 seconds);
    // Runtime text: "95 min" style, "2 hr", "1 hr 35 min".
    static QString _formatRuntime(qint64 seconds);
    // The grid's column count for its width.
    static int _gridColumns(double width, double cellWidth, int maximum);
    Q_INVOKABLE QString formatDuration(double seconds) const { return _formatDuration(qint64(seconds)); }

    QCoro::Task<void> _loadInitial();
    // The retry of a failed load: the view that failed, with the categories when they are missing.
    QCoro::Task<void> _retryLoad();
    virtual QCoro::Task<void> _loadView(std::optional<QString> viewKey) = 0;
    void _handlePosition(qint64 position);
    virtual void _captureProgress(bool force) = 0;
    QCoro::Task<void> _stopPlayback();
    QCoro::Task<void> _seek(qint64 positionMicroseconds);
    QCoro::Task<void> _setVolume(double volume);
    QCoro::Task<void> _leave(bool toFirstPage);
    QCoro::Task<void> _switchSection();
    QCoro::Task<void> _openSettings();
    QCoro::Task<void> _confirmRemovePlaylist();

signals:
    void sessionChanged();
    void categoriesChanged();
    void viewChanged();
    void queryChanged();
    void countsChanged();
    void selectionChanged();
    void playbackChanged();
    void positionChanged();
    void volumeChanged();
    // A short message at the bottom of the window.
    void noticeRequested(const QString &message);
    // The view pushes the settings page and calls settingsScreenDone when it closes.
    void settingsScreenRequested();
    void settingsScreenClosed();
    // The view shows the remove-playlist dialog and answers with answerRemovePlaylist.
    void removePlaylistConfirmationRequested();
    void removePlaylistAnswered(bool remove);
    // The view closes this page (back to live TV), every page above the first,
    // or has the live TV screen replace this page with the other section.
    void closeRequested();
    void closeAllRequested();
    void switchRequested();

protected:
    explicit MediaScreenState(QObject *parent = nullptr);

    // What each screen adds to the shared steps.
    virtual QString _section() const = 0; // "movies" or "series": organisation and texts
    virtual QString _loadFailedPrefix() const = 0;
    virtual void _loadPreferences() = 0;
    // Forgets the list of all items, so organisation changed meanwhile applies.
    virtual void _dropAll() = 0;
    virtual QCoro::Task<SharedList<ContentCategory>> _fetchCategories() = 0;
    // The first view: continue watching when something can be resumed, else the
    // recents, else the first category, else all.
    std::optional<QString> _firstView() const;
    virtual bool _hasContinue() const = 0;
    virtual void _clearCurrent() = 0;
    virtual void _markCurrentCompleted() = 0;
    MediaViewKind _viewKind() const;
    // Shows the visible items again (view, favourites, recents, progress or search changed).
    virtual void _refreshVisible() = 0;
    // A view change clears the selection and its details.
    virtual void _clearSelection() = 0;

    bool _mounted() const { return _started; }
    // The first steps of every view load; returns the load's generation.
    int _beginViewLoad(const std::optional<QString> &viewKey);
    // Organises and shows the provider's categories.
    void _setCategories(const QList<ContentCategory> &categories);
    void _failViewLoad(const std::exception &error);
    // Starts a play after the address is known: VLC or the embedded player by
    // the settings. becomeCurrent marks the item as playing in the window;
    // stillCurrent tells the resume that the item still plays.
    QCoro::Task<void> _playAddress(QUrl address, bool resume, qint64 savedSeconds, std::function<void(bool embedded)> becomeCurrent,
                                   std::function<bool()> stillCurrent);
    QCoro::Task<void> _resumeWhenReady(std::function<bool()> stillCurrent, qint64 targetSeconds);
    void _setPlaybackError(std::optional<QString> error);
    void _setStarting(bool starting);
    void _setQueryText(const QString &text);
    // Favourites and recents of the screen's viewing data (ids of movies or series).
    void _rememberRecentId(const QString &id);
    void _toggleFavouriteId(const QString &id);
    virtual ViewingPreferences *_viewing() = 0;
    void _saveLater(QCoro::Task<void> save);

    // The catalogue of one screen: the view's list, the cache of all items
    // without hidden categories, and the provider's fetch by category.
    template<typename T>
    struct Library
    {
        MediaLibraryView<T> view;
        SharedList<T> allSource;
        std::optional<IndexList> all;
        std::function<QCoro::Task<SharedList<T>>(QString categoryId)> fetch;
    };

    // All items without hidden categories, loaded once.
    template<typename T>
    QCoro::Task<SharedList<T>> _ensureAll(Library<T> &library)
    {
        if (library.all && library.allSource) {
            SharedList<T> cached = library.allSource;
            co_return cached;
        }
        QPointer<MediaScreenState> self(this);
        QCoro::Task<SharedList<T>> request = library.fetch(QString());
        SharedList<T> all = co_await std::move(request);
        if (self) {
            library.all = MediaLibraryView<T>::kept(*all, _organisation->hiddenCategories(_section()));
            library.allSource = all;
        }
        co_return all;
    }

    // Loads a view into library: the special views from all items, the others
    // from the provider; only the newest load applies.
    template<typename T>
    QCoro::Task<void> _loadLibraryView(Library<T> &library, std::optional<QString> viewKey)
    {
        QPointer<MediaScreenState> self(this);
        const int generation = _beginViewLoad(viewKey);
        _clearSelection();
        const auto current = [&] { return self && _mounted() && generation == _loadRequest; };
        try {
            if (!_provider || !library.fetch)
                throw std::runtime_error("no playlist is open.");
            SharedList<T> source;
            IndexList items;
            if (_isSpecialView(viewKey)) {
                QCoro::Task<SharedList<T>> request = _ensureAll(library);
                source = co_await std::move(request);
                if (!current())
                    co_return;
                items = library.all.value_or(IndexList{});
            } else {
                QCoro::Task<SharedList<T>> request = library.fetch(viewKey.value_or(QString()));
                source = co_await std::move(request);
                if (!current())
                    co_return;
                items = MediaLibraryView<T>::kept(*source, _organisation->hiddenCategories(_section()));
            }
            if (!library.view.indexedFor(source)) {
                NameIndex names = co_await MediaLibraryView<T>::fold(source);
                if (!current())
                    co_return;
                library.view.setNames(std::move(names), source);
            }
            if (!viewKey) {
                library.allSource = source;
                library.all = items;
            }
            std::optional<typename MediaLibraryView<T>::IdLookup> lookup;
            if (_isSpecialView(viewKey) && !library.view.hasLookupFor(source, items)) {
                lookup = co_await MediaLibraryView<T>::buildLookup(source, items);
                if (!current())
                    co_return;
            }
            library.view.setItems(source, std::move(items));
            if (lookup)
                library.view.setLookup(std::move(*lookup));
            _loadingItems = false;
            _refreshVisible();
        } catch (const std::exception &error) {
            if (!current())
                co_return;
            _loadError = userMessage(error, _loadFailedPrefix());
            _loadingItems = false;
            emit viewChanged();
        }
    }
    void _changedMarks();
    // A resume position changed: the cards' marks and the counts.
    void _changedProgress();

    QPointer<AppStorage> _storage;
    QPointer<OpenPlaylists> _playlists;
    XtreamProfile _profile;
    XtreamAccount _account;
    QPointer<PlaylistProvider> _provider;
    QPointer<PlayerService> _player;
    std::optional<QString> _initialViewKey;
    std::optional<QString> _initialSearchQuery;
    bool _started = false;

    std::optional<ContentOrganisationPreferences> _organisation;
    VeloraSettings _settings;
    QList<QMetaObject::Connection> _subscriptions;

    QList<ContentCategory> _categories;
    OrderedIdSet _favourites;
    QStringList _recents;
    std::optional<QString> _viewKey;
    QString _query;
    std::optional<QString> _loadError;
    std::optional<QString> _detailsError;
    std::optional<QString> _playbackError;
    bool _loadingCategories = true;
    bool _loadingItems = true;
    bool _loadingDetails = false;
    bool _starting = false;
    bool _isPlaying = false;
    bool _playingExternally = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    double _volume = 100;
    int _loadRequest = 0;
    int _detailsRequest = 0;
    qint64 _lastSavedSecond = -1;
    // The embedded player was given a file it has not loaded yet: its position
    // and duration reports are still the previous file's and are not taken.
    bool _awaitingFile = false;
    MediaGridModel *_grid = nullptr;
};

} // namespace velora
