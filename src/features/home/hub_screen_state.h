#pragma once

#include "core/storage/credential_vault.h"
#include "features/home/hub_library.h"
#include "features/live/live_tv_preferences.h"
#include "features/movies/movie_preferences.h"
#include "features/series/series_preferences.h"
#include "features/settings/app_settings.h"
#include "features/settings/content_organisation_preferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velora {

class AppStorage;
class GlobalSearchState;
class PlaylistProvider;

// The home hub of the active playlist: prepares the provider's network, loads the
// whole library once (channels, movies, series) with the user's hidden items left
// out, and computes the section tiles and the rails of continuing, favourite and
// recent items. Opening a section is the view's: the state asks for it with
// sectionRequested and is told with reloadLocalState() when the section closes.
class HubScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("core/storage/app_storage.h")
    Q_MOC_INCLUDE("providers/playlist_provider.h")
    Q_MOC_INCLUDE("features/search/global_search_state.h")
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    Q_PROPERTY(velora::PlaylistProvider *provider READ provider WRITE setProvider NOTIFY dependenciesChanged)
    Q_PROPERTY(QString playlistName READ playlistName WRITE setPlaylistName NOTIFY dependenciesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool libraryLoaded READ libraryLoaded NOTIFY stateChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY libraryChanged)
    Q_PROPERTY(int movieCount READ movieCount NOTIFY libraryChanged)
    Q_PROPERTY(int seriesCount READ seriesCount NOTIFY libraryChanged)
    Q_PROPERTY(int catchupCount READ catchupCount NOTIFY libraryChanged)
    Q_PROPERTY(QString liveSubtitle READ liveSubtitle NOTIFY libraryChanged)
    Q_PROPERTY(QString moviesSubtitle READ moviesSubtitle NOTIFY libraryChanged)
    Q_PROPERTY(QString seriesSubtitle READ seriesSubtitle NOTIFY libraryChanged)
    Q_PROPERTY(QString replaySubtitle READ replaySubtitle NOTIFY libraryChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY settingsChanged)
    Q_PROPERTY(bool compactHomeRows READ compactHomeRows NOTIFY settingsChanged)
    Q_PROPERTY(bool showContinue READ showContinue NOTIFY railsChanged)
    Q_PROPERTY(QVariantList continueItems READ continueItems NOTIFY railsChanged)
    Q_PROPERTY(bool showFavouriteChannels READ showFavouriteChannels NOTIFY railsChanged)
    Q_PROPERTY(QVariantList favouriteChannels READ favouriteChannels NOTIFY railsChanged)
    Q_PROPERTY(bool showLibrary READ showLibrary NOTIFY railsChanged)
    Q_PROPERTY(QVariantList libraryItems READ libraryItems NOTIFY railsChanged)
    Q_PROPERTY(bool showRecents READ showRecents NOTIFY railsChanged)
    Q_PROPERTY(QVariantList recentChannels READ recentChannels NOTIFY railsChanged)
    Q_PROPERTY(QVariantList recentPosters READ recentPosters NOTIFY railsChanged)

public:
    static constexpr int kContinueLimit = 8;
    static constexpr int kRailLimit = 10;

    explicit HubScreenState(QObject *parent = nullptr);
    ~HubScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    PlaylistProvider *provider() const { return _provider; }
    void setProvider(PlaylistProvider *provider);
    QString playlistName() const { return _playlistName; }
    void setPlaylistName(const QString &name);
    // The secure store the network preparation reads the proxy from; the platform's by default.
    void setVault(CredentialVault vault) { _vault = std::move(vault); }

    bool loading() const { return _loading; }
    QString error() const { return _error.value_or(QString()); }
    const std::optional<QString> &errorValue() const { return _error; }
    // A load has succeeded: the lists are the library's, not the empty start.
    bool libraryLoaded() const { return _libraryLoaded; }
    const HubLibrary &library() const { return *_library; }
    std::shared_ptr<const HubLibrary> sharedLibrary() const { return _library; }
    const VeloraSettings &settings() const { return _settings; }
    bool startupHandled() const { return _startupHandled; }

    int channelCount() const { return int(_library->channels().size()); }
    int movieCount() const { return int(_library->movies().size()); }
    int seriesCount() const { return int(_library->series().size()); }
    int catchupCount() const { return _library->catchupCount; }
    QString liveSubtitle() const;
    QString moviesSubtitle() const;
    QString seriesSubtitle() const;
    QString replaySubtitle() const;

    // The display settings as last read: the view turns animations off and packs the rails.
    bool reduceMotion() const { return _settings.reduceMotion; }
    bool compactHomeRows() const { return _settings.compactHomeRows; }

    bool showContinue() const { return _showContinue; }
    QVariantList continueItems() const { return _continueItems; }
    bool showFavouriteChannels() const { return !_favouriteChannels.isEmpty(); }
    QVariantList favouriteChannels() const { return _favouriteChannels; }
    bool showLibrary() const { return !_libraryItems.isEmpty(); }
    QVariantList libraryItems() const { return _libraryItems; }
    bool showRecents() const { return !_recentChannels.isEmpty() || !_recentPosters.isEmpty(); }
    QVariantList recentChannels() const { return _recentChannels; }
    QVariantList recentPosters() const { return _recentPosters; }

    // Columns of the section tile grid for the width available: 4 from 1160, 2 from 650, else 1.
    Q_INVOKABLE static int tileColumns(qreal width);

    // The first load: network preparation, then the library. The view calls it once.
    Q_INVOKABLE void start();
    // "Retry": the library again, without the network preparation.
    Q_INVOKABLE void retry();
    // The refresh button and pull to refresh: the provider's cache dropped, then the library.
    Q_INVOKABLE void refresh();
    // After a section or page opened from the hub closes: the rails show what was
    // watched, and the library is built again when its organisation changed.
    Q_INVOKABLE void reloadLocalState();
    // The "Search" button: a search page on the loaded library (searchRequested).
    Q_INVOKABLE void openSearch() { _openSearch(); }

    void _wireLocalState();
    void _reloadLocalState();
    QCoro::Task<void> _prepareAndLoad();
    QCoro::Task<void> _loadLibrary();
    QCoro::Task<void> _refreshLibrary();
    void _handleStartupSection();
    void _openSection(const QString &section, const QString &initialSearchQuery = QString());
    GlobalSearchState *_openSearch();

    // Ids mapped through the lookup tables in the order given; ids without an item are
    // dropped, and at most limit items are kept when limit is not negative.
    QList<Channel> _orderedChannels(const QStringList &ids, qsizetype limit = -1) const;
    QList<Movie> _orderedMovies(const QStringList &ids, qsizetype limit = -1) const;
    QList<Series> _orderedSeries(const QStringList &ids, qsizetype limit = -1) const;

signals:
    void dependenciesChanged();
    void stateChanged();
    void libraryChanged();
    void railsChanged();
    void settingsChanged();
    // The view opens section ("live", "movies" or "series") with query in its search field.
    void sectionRequested(const QString &section, const QString &query);
    // The startup section: the view opens it after its next frame.
    void startupSectionRequested(const QString &section);
    // The view pushes a search page for this state and calls its pageClosed() when it goes.
    void searchRequested(velora::GlobalSearchState *search);

private:
    void _startLoad(QCoro::Task<void> load);
    void _showFailure(QString message);
    void _computeRails();
    void _setLibrary(HubLibrary library);

    QPointer<AppStorage> _storage;
    QPointer<PlaylistProvider> _provider;
    QString _playlistName;
    CredentialVault _vault;

    std::optional<LiveTvPreferences> _livePreferences;
    std::optional<MoviePreferences> _moviePreferences;
    std::optional<SeriesPreferences> _seriesPreferences;
    std::optional<ContentOrganisationPreferences> _organisation;
    VeloraSettings _settings;

    std::shared_ptr<const HubLibrary> _library;
    // The organisation the shown library was built with.
    std::optional<ContentOrganisationPreferences::StoredLibraryChoices> _builtChoices;
    OrderedIdSet _liveFavourites;
    OrderedIdSet _movieFavourites;
    OrderedIdSet _seriesFavourites;
    QStringList _liveRecents;
    QStringList _movieRecents;
    QStringList _seriesRecents;
    MovieProgress _movieProgress;
    SeriesProgress _seriesProgress;

    bool _loading = true;
    std::optional<QString> _error;
    bool _libraryLoaded = false;
    bool _startupHandled = false;

    bool _showContinue = false;
    QVariantList _continueItems;
    QVariantList _favouriteChannels;
    QVariantList _libraryItems;
    QVariantList _recentChannels;
    QVariantList _recentPosters;
};

} // namespace velora
