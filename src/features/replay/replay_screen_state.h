#pragma once

#include "core/player/player_service.h"
#include "core/storage/app_storage.h"
#include "features/live/live_channel_list_model.h"
#include "features/playlists/open_playlists.h"
#include "features/replay/replay_programme_list_model.h"
#include "features/settings/app_settings.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/catalogue.h"
#include "models/epg_programme.h"
#include "models/xtream_profile.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora {

class PlaylistProvider;

// The catch-up screen of the active playlist: live categories, their channels
// with an archive, the ended programmes of one channel's full guide, and the
// screen's own player for the programme chosen.
class ReplayScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY sessionChanged)
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists WRITE setPlaylists NOTIFY sessionChanged)
    Q_PROPERTY(velora::PlayerService *player READ player NOTIFY playerChanged)
    Q_PROPERTY(velora::LiveChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(velora::ReplayProgrammeListModel *programmes READ programmes CONSTANT)
    Q_PROPERTY(QVariantList categories READ categoriesVariant NOTIFY categoriesChanged)
    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString categoryId READ categoryIdText NOTIFY channelsChanged)
    Q_PROPERTY(bool loadingChannels READ loadingChannels NOTIFY channelsChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    Q_PROPERTY(bool loadingGuide READ loadingGuide NOTIFY guideChanged)
    Q_PROPERTY(bool hasSelectedProgramme READ hasSelectedProgramme NOTIFY playbackChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY playbackChanged)
    Q_PROPERTY(bool playingExternally READ playingExternally NOTIFY playbackChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // How far back a channel without an archive length of its own is offered.
    static constexpr qint64 kDefaultArchiveSeconds = 7 * 24 * 3600;
    static constexpr qint64 kLongestArchiveDays = 36500;

    explicit ReplayScreenState(QObject *parent = nullptr);
    ~ReplayScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    OpenPlaylists *playlists() const { return _playlists; }
    // Takes the active playlist's profile and provider.
    void setPlaylists(OpenPlaylists *playlists);
    // The screen's parameters when no playlists object is given (tests).
    void setSession(const XtreamProfile &profile, PlaylistProvider *provider);
    // The current local time; tests set their own.
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

    PlayerService *player() const { return _player; }
    LiveChannelListModel *channels() const { return _visible; }
    ReplayProgrammeListModel *programmes() const { return _programmeRows; }
    const QList<ContentCategory> &categories() const { return _categories; }
    QVariantList categoriesVariant() const;
    bool loadingCategories() const { return _loadingCategories; }
    const std::optional<QString> &categoryId() const { return _categoryId; }
    QString categoryIdText() const { return _categoryId.value_or(QString()); }
    bool loadingChannels() const { return _loadingChannels; }
    QString query() const { return _query; }
    const std::optional<Channel> &selected() const { return _selected; }
    bool hasSelected() const { return _selected.has_value(); }
    QString selectedId() const { return _selected ? _selected->id : QString(); }
    const QList<EpgProgramme> &programmeList() const { return _programmes; }
    bool loadingGuide() const { return _loadingGuide; }
    const std::optional<EpgProgramme> &selectedProgramme() const { return _selectedProgramme; }
    bool hasSelectedProgramme() const { return _selectedProgramme.has_value(); }
    bool opening() const { return _opening; }
    bool playingExternally() const { return _playingExternally; }
    QString message() const { return _message.value_or(QString()); }
    const VeloraSettings &settings() const { return _settings; }

    // Creates the player and starts loading; the view calls it once.
    Q_INVOKABLE void start();
    // The view's actions; each starts the operation below without waiting.
    Q_INVOKABLE void showCategory(const QString &categoryId);
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void selectChannelAt(int row);
    Q_INVOKABLE void playAt(int row);
    Q_INVOKABLE void dismissMessage();

    QCoro::Task<void> _loadInitial();
    QCoro::Task<void> _loadChannels(std::optional<QString> categoryId);
    // The channels shown: positions into the loaded list, in the order shown.
    IndexList _visibleChannels() const;
    QCoro::Task<void> _selectChannel(Channel channel);
    QCoro::Task<void> _play(EpgProgramme programme);

    // The programmes of channel's guide that can be played back at now, newest
    // first: both times set, ended, started inside the archive window, end after
    // start, and archived by the programme's or the channel's flag. One pass over
    // the guide; safe to run off the UI thread.
    static QList<EpgProgramme> archivedProgrammes(const QList<EpgProgramme> &guide, const Channel &channel, const QDateTime &now);

signals:
    void sessionChanged();
    void playerChanged();
    void categoriesChanged();
    void channelsChanged();
    void queryChanged();
    void selectedChanged();
    void guideChanged();
    void playbackChanged();
    void messageChanged();

private:
    bool _mounted() const { return _started; }
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    void _setMessage(std::optional<QString> message);
    void _setSelected(std::optional<Channel> channel);
    void _setProgrammes(QList<EpgProgramme> programmes);
    void _setSelectedProgramme(std::optional<EpgProgramme> programme);
    void _refreshVisible();

    QPointer<AppStorage> _storage;
    QPointer<OpenPlaylists> _playlists;
    XtreamProfile _profile;
    QPointer<PlaylistProvider> _provider;
    std::function<QDateTime()> _clock;
    bool _started = false;

    QPointer<PlayerService> _player;
    std::optional<ContentOrganisationPreferences> _organisation;
    VeloraSettings _settings;

    QList<ContentCategory> _categories;
    // The loaded list and the positions of its catch-up channels, organised.
    SharedList<Channel> _channelSource = sharedChannels();
    IndexList _channels;
    QList<EpgProgramme> _programmes;
    std::optional<QString> _categoryId;
    std::optional<Channel> _selected;
    std::optional<EpgProgramme> _selectedProgramme;
    bool _loadingCategories = true;
    bool _loadingChannels = true;
    bool _loadingGuide = false;
    bool _opening = false;
    bool _playingExternally = false;
    QString _query;
    std::optional<QString> _message;
    // Generation counters: only the newest request of each kind changes the screen.
    int _channelRequest = 0;
    int _guideRequest = 0;
    int _playRequest = 0;

    LiveChannelListModel *_visible = nullptr;
    ReplayProgrammeListModel *_programmeRows = nullptr;
};

} // namespace velora
