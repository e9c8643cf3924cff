#pragma once

#include "core/player/player_service.h"
#include "core/storage/app_storage.h"
#include "features/guide/guide_grid_state.h"
#include "features/guide/play_order.h"
#include "features/live/id_collections.h"
#include "features/live/live_channel_list_model.h"
#include "features/live/live_tv_preferences.h"
#include "features/playlists/open_playlists.h"
#include "features/search/name_index.h"
#include "features/settings/app_settings.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/epg_programme.h"
#include "models/xtream_account.h"
#include "models/xtream_profile.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora {


class PlaylistProvider;

// The live TV screen of the active playlist: categories, the channels of one
// view, the screen's own player and the short guide of the channel playing.
// The view names the playlists; the screen takes the active one's profile,
// account and provider when it starts (tests give them directly).
class LiveTvScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY sessionChanged)
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists WRITE setPlaylists NOTIFY sessionChanged)
    Q_PROPERTY(QString initialSection READ initialSection WRITE setInitialSection NOTIFY sessionChanged)
    Q_PROPERTY(QString initialSearchQuery READ initialSearchQuery WRITE setInitialSearchQuery NOTIFY sessionChanged)
    Q_PROPERTY(velora::PlayerService *player READ player NOTIFY playerChanged)
    // The movies or series screen above has the player: its picture is drawn there only.
    Q_PROPERTY(bool contentOpen READ contentOpen NOTIFY playerChanged)
    Q_PROPERTY(velora::LiveChannelListModel *channels READ channels CONSTANT)
    // The programme guide grid over the channels of the current view.
    Q_PROPERTY(velora::GuideGridState *guide READ guide CONSTANT)
    Q_PROPERTY(QString profileName READ profileName NOTIFY sessionChanged)
    Q_PROPERTY(QString accountStatus READ accountStatus NOTIFY sessionChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY sessionChanged)
    Q_PROPERTY(QVariantList categories READ categoriesVariant NOTIFY categoriesChanged)
    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString viewKey READ viewKeyText NOTIFY viewChanged)
    Q_PROPERTY(bool allChannelsView READ allChannelsView NOTIFY viewChanged)
    Q_PROPERTY(bool loadingChannels READ loadingChannels NOTIFY viewChanged)
    Q_PROPERTY(QString channelError READ channelError NOTIFY viewChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(int viewChannelCount READ viewChannelCount NOTIFY viewChanged)
    Q_PROPERTY(int favouriteCount READ favouriteCount NOTIFY favouritesChanged)
    Q_PROPERTY(int recentCount READ recentCount NOTIFY recentsChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectedChanged)
    Q_PROPERTY(bool selectedFavourite READ selectedFavourite NOTIFY favouritesChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY playbackChanged)
    Q_PROPERTY(bool playingExternally READ playingExternally NOTIFY playbackChanged)
    Q_PROPERTY(QString playbackError READ playbackError NOTIFY playbackChanged)
    Q_PROPERTY(bool loadingEpg READ loadingEpg NOTIFY guideChanged)
    Q_PROPERTY(QString epgError READ epgError NOTIFY guideChanged)
    // "now" and "next": each none or a map of title, timeRange, description and (now only) progress.
    Q_PROPERTY(QVariantMap nowAndNext READ nowAndNextVariant NOTIFY guideChanged)
    Q_PROPERTY(QString timeZoneLabel READ timeZoneLabel NOTIFY guideChanged)
    // An archived programme plays rather than the channel live: the summary and the
    // guide panel show it (a map of title, timeRange, description and progress, the
    // position the player has reached within it) instead of the channel's NOW and NEXT.
    Q_PROPERTY(bool archivePlaying READ archivePlaying NOTIFY playbackChanged)
    Q_PROPERTY(QVariantMap archiveProgramme READ archiveProgrammeVariant NOTIFY archivePositionChanged)
    Q_PROPERTY(bool showEpgDescriptions READ showEpgDescriptions NOTIFY guideChanged)

public:
    static constexpr const char *kFavouritesView = "__favourites__";
    static constexpr const char *kRecentView = "__recent__";
    static constexpr const char *kSlowStreamWarning =
        "This stream is taking longer than expected. You can reconnect or try another channel.";
    // What the places that open screens still to come show for now.

    struct NowAndNext
    {
        std::optional<EpgProgramme> now;
        std::optional<EpgProgramme> next;
    };

    explicit LiveTvScreenState(QObject *parent = nullptr);
    ~LiveTvScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    OpenPlaylists *playlists() const { return _playlists; }
    // Takes the active playlist's profile, account and provider.
    void setPlaylists(OpenPlaylists *playlists);
    // The screen's parameters when no playlists object is given (tests).
    void setSession(const XtreamProfile &profile, const XtreamAccount &account, PlaylistProvider *provider);
    QString initialSection() const { return _initialSection; }
    void setInitialSection(const QString &section);
    QString initialSearchQuery() const { return _initialSearchQuery.value_or(QString()); }
    void setInitialSearchQuery(const QString &query);
    // The current local time; tests set their own.
    void setClock(std::function<QDateTime()> clock);

    PlayerService *player() const { return _player; }
    bool contentOpen() const { return _contentOpen; }
    LiveChannelListModel *channels() const { return _visible; }
    GuideGridState *guide() const { return _guide; }
    QString profileName() const { return _profile.name; }
    QString accountStatus() const { return _account.status; }
    QString expiryText() const;
    const QList<ContentCategory> &categories() const { return _categories; }
    QVariantList categoriesVariant() const;
    bool loadingCategories() const { return _loadingCategories; }
    const std::optional<QString> &viewKey() const { return _viewKey; }
    QString viewKeyText() const { return _viewKey.value_or(QString()); }
    bool allChannelsView() const { return !_viewKey.has_value(); }
    bool loadingChannels() const { return _loadingChannels; }
    QString channelError() const { return _channelError.value_or(QString()); }
    QString query() const { return _query; }
    int viewChannelCount() const { return _viewChannelCount(); }
    const OrderedIdSet &favourites() const { return _favourites; }
    const QStringList &recents() const { return _recents; }
    int favouriteCount() const { return int(_favourites.size()); }
    int recentCount() const { return int(_recents.size()); }
    const std::optional<Channel> &selected() const { return _selected; }
    bool hasSelected() const { return _selected.has_value(); }
    // The archived programme playing (from the guide); none while the channel plays live.
    const std::optional<EpgProgramme> &playingArchive() const { return _playingArchive; }
    QString selectedId() const { return _selected ? _selected->id : QString(); }
    QString selectedName() const { return _selected ? _selected->name : QString(); }
    bool selectedFavourite() const { return _selected && _favourites.contains(_selected->id); }
    bool buffering() const { return _buffering; }
    bool playingExternally() const { return _playingExternally; }
    QString playbackError() const { return _playbackError.value_or(QString()); }
    const QList<EpgProgramme> &programmes() const { return _programmes; }
    bool loadingEpg() const { return _loadingEpg; }
    QString epgError() const { return _epgError.value_or(QString()); }
    QVariantMap nowAndNextVariant() const;
    bool archivePlaying() const { return _playingArchive.has_value(); }
    QVariantMap archiveProgrammeVariant() const;
    // How far into an archived programme a player position (microseconds from the
    // start of its recording) is, from 0 to 1; 0 for a programme without both times.
    static double archiveProgress(const EpgProgramme &programme, qint64 positionMicroseconds);
    QString timeZoneLabel() const;
    bool showEpgDescriptions() const { return _settings.showEpgDescriptions; }
    const VeloraSettings &settings() const { return _settings; }

    // Creates the player, reads the preferences and starts loading; the view calls it once.
    Q_INVOKABLE void start();
    // The view's actions; each starts the operation below without waiting.
    Q_INVOKABLE void showView(const QString &viewKey);
    Q_INVOKABLE void showAllChannels();
    Q_INVOKABLE void retryChannels();
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void openChannelAt(int row);
    Q_INVOKABLE void toggleFavouriteAt(int row);
    Q_INVOKABLE void toggleSelectedFavourite();
    Q_INVOKABLE void zap(int direction);
    Q_INVOKABLE void reconnectSelected();
    Q_INVOKABLE void refreshGuide();
    Q_INVOKABLE void dismissPlaybackError();
    Q_INVOKABLE void openMovies();
    Q_INVOKABLE void openSeries();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void returnHome();
    Q_INVOKABLE void confirmRemovePlaylist();
    // The answer of the remove-playlist dialog the view was asked to show.
    Q_INVOKABLE void answerRemovePlaylist(bool remove);
    // The movies or series page opened on contentScreenRequested (or what replaced it) has closed.
    Q_INVOKABLE void contentScreenDone() { emit contentScreenClosed(); }
    // The settings page opened on settingsScreenRequested has closed.
    Q_INVOKABLE void settingsScreenDone() { emit settingsScreenClosed(); }
    // Redraws what depends on the clock (the guide's progress, now and next).
    Q_INVOKABLE void refreshClock() { emit guideChanged(); }

    QCoro::Task<void> _loadInitial();
    QCoro::Task<void> _loadChannels(std::optional<QString> viewKey);
    QCoro::Task<SharedList<Channel>> _ensureAllChannels();
    // The error panel's "Retry": the categories again when they could not be
    // loaded, then the current view.
    QCoro::Task<void> _retryChannels();
    // The visible list: positions into its source, in the order shown.
    IndexList _visibleChannels() const;
    int _viewChannelCount() const;
    NowAndNext _nowAndNext() const;
    QCoro::Task<void> _openChannel(Channel channel);
    // The guide's plays: only the newest play request may reach the player; an
    // answer that comes after another channel or programme was asked for is dropped.
    QCoro::Task<void> _openChannelFromGuide(Channel channel);
    QCoro::Task<void> _zap(int direction);
    // Plays a past (or the running) programme of a catch-up channel from the provider's archive.
    QCoro::Task<void> _openArchive(Channel channel, EpgProgramme programme);
    // Hands an address to the built-in player or VLC, as the settings choose.
    QCoro::Task<void> _handOff(QUrl address, bool live, std::function<bool()> current = {});
    QCoro::Task<void> _playChannel(Channel channel, bool newestOnly);
    void _rememberRecent(const Channel &channel);
    void _toggleFavourite(const Channel &channel);
    void _handleBuffering(bool isBuffering);
    QCoro::Task<void> _reconnectSelected();
    QCoro::Task<void> _loadEpg(Channel channel);
    void _reloadSettingsAndPreferences();
    QCoro::Task<void> _openSettings();
    QCoro::Task<void> _openMovies(std::optional<QString> initialSearchQuery = std::nullopt, bool instant = false);
    QCoro::Task<void> _openSeries(std::optional<QString> initialSearchQuery = std::nullopt, bool instant = false);
    // After the movies or series screen: settings and viewing data again, no warning
    // left, and the lists organised again when a settings page above changed that.
    void _resetAfterContentRoute();
    // Categories and the open view organised again from the stored choices; the view
    // moves to the first category when its own is now hidden.
    QCoro::Task<void> _reorganise();
    // The order key organising the open view: its category, or "__all__".
    QString _orderKeyOfView() const;
    QCoro::Task<void> _returnHome();
    QCoro::Task<void> _confirmRemovePlaylist();
    // The slow-stream timer is pending.
    bool _bufferingTimerActive() const { return _bufferingTimer.isActive(); }
    // The channel taken as selected without playing it, for the buffering rules.
    void _setSelected(const Channel &channel);
    // The settings in force until the next read from the store.
    void _setSettings(const VeloraSettings &settings);

signals:
    void sessionChanged();
    void playerChanged();
    void categoriesChanged();
    void viewChanged();
    void queryChanged();
    void favouritesChanged();
    void recentsChanged();
    void selectedChanged();
    void playbackChanged();
    void guideChanged();
    // What archiveProgramme shows changed (the programme, or the player's position in it).
    void archivePositionChanged();
    // A short message at the bottom of the window.
    void noticeRequested(const QString &message);
    // The view shows the remove-playlist dialog and answers with answerRemovePlaylist.
    void removePlaylistConfirmationRequested();
    void removePlaylistAnswered(bool remove);
    // The view closes this page (back to the hub), or every page above the first.
    void closeRequested();
    void closeAllRequested();
    // The view opens the movies or series screen ("movies", "series") above this page with
    // this screen's player, the search text typed, without transition when instant.
    void contentScreenRequested(const QString &section, const QString &initialSearchQuery, bool instant);
    void contentScreenClosed();
    // The view pushes the settings page and calls settingsScreenDone when it closes.
    void settingsScreenRequested();
    void settingsScreenClosed();

private:
    // Whether the operation that took self may still change the screen.
    bool _mounted() const { return _started; }
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    // The full list of the provider organised for key, channels of hidden categories dropped.
    IndexList _organised(const QString &orderKey, const ChannelList &channels) const;
    // Shows the visible list again (view, favourites, recents or search changed).
    void _refreshVisible();
    // Folds the names of the list behind the view for the search.
    void _indexNames() const;
    void _setChannelError(std::optional<QString> error);
    void _setPlaybackError(std::optional<QString> error);
    QCoro::Task<void> _openContent(QString section, std::optional<QString> initialSearchQuery, bool instant);
    void _setSelectedChannel(std::optional<Channel> channel);
    void _saveFavourites();
    void _saveRecents();

    QPointer<AppStorage> _storage;
    QPointer<OpenPlaylists> _playlists;
    XtreamProfile _profile;
    XtreamAccount _account;
    QPointer<PlaylistProvider> _provider;
    QString _initialSection = QStringLiteral("live");
    std::optional<QString> _initialSearchQuery;
    std::function<QDateTime()> _clock;
    bool _started = false;
    bool _contentOpen = false;

    QPointer<PlayerService> _player;
    std::optional<LiveTvPreferences> _preferences;
    std::optional<ContentOrganisationPreferences> _organisation;
    // The organisation of the open view when the movies or series screen covered it.
    std::optional<ContentOrganisationPreferences::StoredLiveChoices> _choicesBeforeContent;
    VeloraSettings _settings;
    QTimer _bufferingTimer;
    QMetaObject::Connection _bufferingSubscription;

    QList<ContentCategory> _categories;
    // The list behind the current view: the records and the positions in view order.
    SharedList<Channel> _channelSource = sharedChannels();
    IndexList _channels;
    // The organised full list, once loaded.
    SharedList<Channel> _allChannelSource;
    std::optional<IndexList> _allChannels;
    // The view's list before the search, and the id lookup of the recent view.
    IndexList _viewList;
    IdIndex _viewLookup;
    const ChannelList *_viewLookupSource = nullptr;
    OrderedIdSet _favourites;
    QStringList _recents;
    // The order the recent view shows: the recents as they were when the view was
    // chosen (or read again), so that playing from it, zapping included, does not
    // re-sort the list under the user.
    QStringList _recentViewOrder;
    std::optional<QString> _viewKey;
    std::optional<Channel> _selected;
    // The archived programme of _selected being played; none while it plays live.
    std::optional<EpgProgramme> _playingArchive;
    bool _loadingCategories = true;
    bool _loadingChannels = true;
    bool _buffering = false;
    bool _playingExternally = false;
    std::optional<QString> _channelError;
    std::optional<QString> _playbackError;
    QString _query;
    int _channelRequest = 0;
    QList<EpgProgramme> _programmes;
    bool _loadingEpg = false;
    std::optional<QString> _epgError;
    int _epgRequest = 0;
    // Counts play requests (channels and archived programmes).
    PlayOrder _plays;

    // The search: names of the current source folded once, and the rows shown.
    mutable const ChannelList *_indexedSource = nullptr;
    // Keeps the indexed list alive, so its address is never taken by another list.
    mutable SharedList<Channel> _indexedList;
    mutable NameIndex _names;
    LiveChannelListModel *_visible = nullptr;
    GuideGridState *_guide = nullptr;
};

} // namespace velora
