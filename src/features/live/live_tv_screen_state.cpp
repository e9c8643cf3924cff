/*
 * Runs the live TV screen: it loads categories and channels, plays live and archived streams, and
 * keeps guide, favourites and recents in step. start() comes first, because it creates the player
 * and the preferences the coroutines use. Channels pass through three stages: the organised
 * positions of the loaded list, the part the view holds, and the part matching the search, which
 * goes to the list model and from there to the guide grid. Request counters drop answers that a
 * newer request has overtaken, and a play order decides whether a resolved address may still reach
 * the player.
 */
#include "features/live/live_tv_screen_state.h"

#include "core/memory/freed_memory.h"
#include "features/live/stream_hand_off.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/player/external_player_service.h"
#include "features/feature_logging.h"
#include "features/playlists/open_playlists.h"
#include "features/settings/epg_clock.h"
#include "models/playlist_session.h"
#include "providers/playlist_provider.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace velora {

namespace {

// The live categories in the user's order, hidden ones left out.
QList<ContentCategory> organisedLiveCategories(const ContentOrganisationPreferences &organisation, const QList<ContentCategory> &categories)
{
    // The organisation answers with positions into the given list, so the records are copied out
    // in that order; the result then no longer depends on the provider's shared list.
    QList<ContentCategory> organised;
    for (const int position : organisation.organiseCategories(QStringLiteral("live"), categories))
        organised.append(categories.at(position));
    return organised;
}

constexpr QLatin1String kCouldNotLoadLiveTv("Could not load live TV: ");
constexpr QLatin1String kCouldNotLoadChannels("Could not load channels: ");
constexpr QLatin1String kGuideFailed("Could not load programme information.");
constexpr QLatin1String kCouldNotPlayArchive("Could not play catch-up programme: ");

// The favourites and recent views have keys that are not category ids. No key at all means all
// channels, which is an ordinary view here.
bool isSpecialView(const std::optional<QString> &viewKey)
{
    return viewKey
        && (*viewKey == QLatin1String(LiveTvScreenState::kFavouritesView)
            || *viewKey == QLatin1String(LiveTvScreenState::kRecentView));
}

// A save nobody waits for: the in-memory state stays as the user sees it if it fails.
void saveLater(QCoro::Task<void> save, QObject *owner)
{
    startTask(std::move(save), owner, [](const std::exception &) {});
}

NameIndex namesOf(const ChannelList &channels)
{
    return NameIndex::ofChannels(channels);
}

// The text reads on from a prefix such as "Could not load channels: ", which the code that catches
// it hands to userMessage() or prefixedMessage().
std::runtime_error noPlaylist()
{
    return std::runtime_error("no playlist is open.");
}

} // namespace

// The model and the guide grid are children of this object and are deleted with it. The player is
// made later, in start(), and has a lifetime of its own.
LiveTvScreenState::LiveTvScreenState(QObject *parent)
    : QObject(parent)
    , _visible(new LiveChannelListModel(this))
    , _guide(new GuideGridState(this))
{
    // The grid shows the channels of the view as the list does, search included.
    connect(_visible, &QAbstractItemModel::modelReset, this,
            [this] { _guide->setChannels(_visible->source(), _visible->positions()); });
    // The grid keeps no link to the selection, so it is told the id again at each change.
    connect(this, &LiveTvScreenState::selectedChanged, this, [this] { _guide->setPlayingChannelId(selectedId()); });
    // guideChanged also carries the settings to the grid: code that wants the grid to follow a
    // change of _settings has to emit it.
    connect(this, &LiveTvScreenState::guideChanged, this, [this] { _guide->setSettings(_settings); });
    // The archived programme's times are written by the guide's settings.
    connect(this, &LiveTvScreenState::guideChanged, this, &LiveTvScreenState::archivePositionChanged);
    connect(_guide, &GuideGridState::playChannelRequested, this, [this](const Channel &channel) {
        startTask(_openChannelFromGuide(channel), this, [](const std::exception &) {});
    });
    connect(_guide, &GuideGridState::playArchiveRequested, this, [this](const Channel &channel, const EpgProgramme &programme) {
        startTask(_openArchive(channel, programme), this, [](const std::exception &) {});
    });
    // The model calls these whenever a row is read, so a change to _favourites or _selected shows
    // only after refreshRowsOf() or a reset.
    _visible->setFlags([this](const QString &id) { return _favourites.contains(id); },
                       [this](const QString &id) { return _selected && _selected->id == id; });
    // Single shot and restarted by _handleBuffering(), so it fires only when one spell of
    // buffering lasts the whole configured time.
    _bufferingTimer.setSingleShot(true);
    connect(&_bufferingTimer, &QTimer::timeout, this, [this] {
        if (_mounted() && _buffering && _selected)
            _setPlaybackError(QString::fromLatin1(kSlowStreamWarning));
    });
}

LiveTvScreenState::~LiveTvScreenState()
{
    // What the screen held is freed with it; the allocator keeps none of it.
    returnFreedMemorySoon();
    _started = false;
    _bufferingTimer.stop();
    // The player outlives this object while it closes, so its signals are cut now, while the
    // members its handlers use still exist.
    if (_player)
        disconnect(_player, nullptr, this, nullptr);
    // The player is not a child: it is released once its options have settled.
    if (_player)
        startTask(disposeAndDelete(_player), logFailure("Closing the live TV player"));
}

void LiveTvScreenState::setClock(std::function<QDateTime()> clock)
{
    // Copied here and moved on the next line; in the other order this object would keep an empty
    // function. The grid gets the same clock, so both agree on what is on now.
    _clock = clock;
    _guide->setClock(std::move(clock));
}

// Has to be set before start(), which binds the preferences and the organisation to the storage it
// finds then.
void LiveTvScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    emit sessionChanged();
}

void LiveTvScreenState::setPlaylists(OpenPlaylists *playlists)
{
    if (_playlists == playlists)
        return;
    _playlists = playlists;
    // Without an active session, the profile, account and provider set earlier stay as they are.
    if (const PlaylistSession *session = playlists ? playlists->_activeSession() : nullptr) {
        _profile = session->profile;
        _account = session->account;
        // Only borrowed: the session goes on owning the provider.
        _provider = session->provider.get();
    }
    emit sessionChanged();
}

// Sets the same three values as setPlaylists(), without an OpenPlaylists. Removing the playlist
// still needs one, since _confirmRemovePlaylist() goes through _playlists.
void LiveTvScreenState::setSession(const XtreamProfile &profile, const XtreamAccount &account, PlaylistProvider *provider)
{
    _profile = profile;
    _account = account;
    _provider = provider;
    emit sessionChanged();
}

// With "live" the initial query becomes a search in this screen; "movies" and "series" make
// start() open that section on top, with the query passed along.
void LiveTvScreenState::setInitialSection(const QString &section)
{
    if (_initialSection == section)
        return;
    _initialSection = section;
    emit sessionChanged();
}

void LiveTvScreenState::setInitialSearchQuery(const QString &query)
{
    _initialSearchQuery = query;
    emit sessionChanged();
}

QString LiveTvScreenState::expiryText() const
{
    if (!_account.expDate || !_account.expDate->isValid())
        return QStringLiteral("Expiry not supplied");
    const QDate date = _account.expDate->date();
    // Day and month are padded to two digits: day 5 of month 3 is written "05/03", followed by the
    // year.
    return QStringLiteral("Expires %1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QVariantList LiveTvScreenState::categoriesVariant() const
{
    QVariantList list;
    list.reserve(_categories.size());
    for (const ContentCategory &category : _categories)
        list.append(QVariantMap{{QStringLiteral("id"), category.id}, {QStringLiteral("name"), category.name}});
    return list;
}

QString LiveTvScreenState::timeZoneLabel() const
{
    if (_settings.epgTimeZoneId == QLatin1String("device"))
        return QStringLiteral("Device time");
    return EpgClock::zoneLabel(_settings.epgTimeZoneId);
}

// An entry "now" or "next" is present only when there is such a programme, so the view can test
// for the key. Only "now" carries a progress value.
QVariantMap LiveTvScreenState::nowAndNextVariant() const
{
    const NowAndNext guide = _nowAndNext();
    const auto row = [this](const EpgProgramme &programme, bool withProgress) {
        const QString start = EpgClock::formatTime(programme.start, _settings);
        const QString end = EpgClock::formatTime(programme.end, _settings);
        // With both times unknown the range is empty and not a lone dash; with one known, that
        // time is shown beside the dash.
        QVariantMap map{
            {QStringLiteral("title"), programme.title},
            {QStringLiteral("timeRange"),
             start.isEmpty() && end.isEmpty() ? QString() : start + QStringLiteral(" \u2013 ") + end},
            {QStringLiteral("description"), _settings.showEpgDescriptions ? programme.description : QString()},
        };
        if (withProgress)
            map.insert(QStringLiteral("progress"), EpgClock::progressAt(programme, _now(), _settings));
        return map;
    };
    QVariantMap result;
    if (guide.now)
        result.insert(QStringLiteral("now"), row(*guide.now, true));
    if (guide.next)
        result.insert(QStringLiteral("next"), row(*guide.next, false));
    return result;
}

// The share of the programme already played, from 0 to 1. The position comes in microseconds and
// msecsTo() counts milliseconds, hence the division by 1000: 900,000,000 microseconds into an hour
// is 900,000 / 3,600,000 = 0.25. A missing time, or an end not after the start, leaves no length
// to divide by and gives 0. A recording that runs past its listed end stays at 1.
double LiveTvScreenState::archiveProgress(const EpgProgramme &programme, qint64 positionMicroseconds)
{
    if (!programme.start || !programme.end)
        return 0.0;
    const qint64 length = programme.start->msecsTo(*programme.end);
    if (length <= 0 || positionMicroseconds <= 0)
        return 0.0;
    return std::min(1.0, double(positionMicroseconds / 1000) / double(length));
}

// Empty unless an archived programme is playing. The progress is worked out at the moment of
// reading, so the view has to read again at each archivePositionChanged.
QVariantMap LiveTvScreenState::archiveProgrammeVariant() const
{
    if (!_playingArchive)
        return {};
    const EpgProgramme &programme = *_playingArchive;
    const QString start = EpgClock::formatTime(programme.start, _settings);
    const QString end = EpgClock::formatTime(programme.end, _settings);
    return QVariantMap{
        {QStringLiteral("title"), programme.title},
        {QStringLiteral("timeRange"), start.isEmpty() && end.isEmpty() ? QString() : start + QStringLiteral(" \u2013 ") + end},
        {QStringLiteral("description"), _settings.showEpgDescriptions ? programme.description : QString()},
        {QStringLiteral("progress"), archiveProgress(programme, _player ? _player->position() : 0)},
    };
}

void LiveTvScreenState::start()
{
    // A second call would make another player and load everything again, so only the first one
    // counts.
    if (_started)
        return;
    _started = true;
    try {
        // Failing to create a player does not stop the screen: the error is shown and the lists
        // still load. _player is then null, which is why later uses test it.
        _player = PlayerService::create(_storage);
    } catch (const std::exception &error) {
        _setPlaybackError(userMessage(error, QStringLiteral("Could not start the player: ")));
    }
    emit playerChanged();
    _preferences.emplace(_profile.name, _storage);
    _organisation.emplace(_profile.name, _storage);
    // Favourites, recents and settings are read before _loadInitial() runs, because it opens the
    // recent view only when there are recents.
    _favourites = _preferences->loadFavourites();
    _recents = _preferences->loadRecents();
    _settings = _storage ? VeloraSettings::load(*_storage) : VeloraSettings{};
    if (_provider)
        _provider->setLiveStreamFormat(_settings.liveStreamFormat);
    // Loaded guide rows belong to the open playlist: they are there again when live TV opens again.
    _guide->setSource(std::make_shared<ProviderGuideSource>(_provider), GuideRowCache::of(_provider));
    if (_player) {
        startTask(_player->setVolume(_settings.startupVolume), this, [](const std::exception &) {});
        // Position reports matter only to the progress of an archived programme, so live play does
        // not pass them on.
        connect(_player, &PlayerService::positionChanged, this, [this] {
            if (_playingArchive)
                emit archivePositionChanged();
        });
        _bufferingSubscription = connect(_player, &PlayerService::bufferingChanged, this,
                                         [this] { _handleBuffering(_player->buffering()); });
        // A stream the player could not open or lost.
        connect(_player, &PlayerService::playbackError, this, [this](const QString &message) {
            // While an external player has the stream, an error of the built-in one says nothing
            // about what the user is watching.
            if (!_selected || _playingExternally)
                return;
            // An archived programme the server refused is not the live channel failing.
            if (_playingArchive)
                _setPlaybackError(kCouldNotPlayArchive + message);
            else
                _setPlaybackError(QStringLiteral("Could not play ") + _selected->name + QStringLiteral(": ") + message);
        });
    }
    emit favouritesChanged();
    emit recentsChanged();
    emit guideChanged();
    startTask(_loadInitial(), this, [this](const std::exception &error) {
        _channelError = userMessage(error, kCouldNotLoadLiveTv);
        _loadingCategories = false;
        _loadingChannels = false;
        emit categoriesChanged();
        emit viewChanged();
    });
    if (_initialSection != QLatin1String("live")) {
        // After the first frame, so the page is there beneath the section it opens.
        QTimer::singleShot(0, this, [this] {
            if (!_mounted())
                return;
            if (_initialSection == QLatin1String("movies"))
                startTask(_openMovies(_initialSearchQuery, true), this, [](const std::exception &) {});
            else if (_initialSection == QLatin1String("series"))
                startTask(_openSeries(_initialSearchQuery, true), this, [](const std::exception &) {});
        });
    }
}

QCoro::Task<void> LiveTvScreenState::_loadInitial()
{
    // This object may be deleted while the coroutine waits. The guarded pointer turns null then,
    // so self is tested after an await before a member is touched.
    QPointer<LiveTvScreenState> self(this);
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<SharedList<ContentCategory>> request = _provider->getLiveCategories();
        const SharedList<ContentCategory> categories = co_await std::move(request);
        if (!self || !_mounted())
            co_return;
        _categories = organisedLiveCategories(*_organisation, *categories);
        _loadingCategories = false;
        emit categoriesChanged();

        // Chooses the first view. A search handed in with the live section runs over all channels,
        // so first stays empty; otherwise the recents come first, then the first category, and
        // with neither of them all channels are loaded.
        const QString query = initialSearchQuery().trimmed();
        const bool searchCase = _initialSection == QLatin1String("live") && !query.isEmpty();
        std::optional<QString> first;
        if (!searchCase) {
            if (!_recents.isEmpty())
                first = QString::fromLatin1(kRecentView);
            else if (!_categories.isEmpty())
                first = _categories.first().id;
        }
        QCoro::Task<void> load = _loadChannels(first);
        co_await std::move(load);
        // After the load, which clears the search.
        if (searchCase && self && _mounted())
            setQuery(query);
    } catch (const std::exception &error) {
        if (!self || !_mounted())
            co_return;
        _channelError = userMessage(error, kCouldNotLoadLiveTv);
        _loadingCategories = false;
        _loadingChannels = false;
        emit categoriesChanged();
        emit viewChanged();
    }
}

// Tries a failed load again in two steps: the categories, if there are none, and then the channels
// of the view last chosen, which _viewKey still holds.
QCoro::Task<void> LiveTvScreenState::_retryChannels()
{
    QPointer<LiveTvScreenState> self(this);
    // The category column a failed load left empty is filled again as well; without
    // this it stayed empty until the screen was opened again.
    const int generation = _channelRequest;
    // With the categories in place only the channels failed, and the request for the categories is
    // skipped.
    if (_categories.isEmpty() && _provider) {
        _loadingCategories = true;
        emit categoriesChanged();
        try {
            QCoro::Task<SharedList<ContentCategory>> request = _provider->getLiveCategories();
            const SharedList<ContentCategory> categories = co_await std::move(request);
            if (!self || !_mounted())
                co_return;
            _categories = organisedLiveCategories(*_organisation, *categories);
        } catch (const std::exception &error) {
            if (!self || !_mounted())
                co_return;
            _loadingCategories = false;
            emit categoriesChanged();
            // Still failing: said as the first load says it, with Retry again, unless
            // the user has opened another view meanwhile.
            if (generation == _channelRequest)
                _setChannelError(userMessage(error, kCouldNotLoadLiveTv));
            // The channels are not tried once the categories have failed, so the user sees one
            // error and not two in turn.
            co_return;
        }
        _loadingCategories = false;
        emit categoriesChanged();
    }
    // A view the user chose while the categories came stands.
    if (generation != _channelRequest)
        co_return;
    QCoro::Task<void> loading = _loadChannels(_viewKey);
    co_await std::move(loading);
}

// Returns positions into channels in display order, not records. With channels A, B and C, a saved
// order of C, A, B and B's category hidden, the sort gives 2, 0, 1 and the filter leaves 2, 0.
IndexList LiveTvScreenState::_organised(const QString &orderKey, const ChannelList &channels) const
{
    // Sorting by the saved order and dropping channels of hidden categories
    // commute: the sort is stable and the filter keeps the relative order.
    IndexList order = _organisation->organiseLiveChannels(orderKey, channels);
    const OrderedIdSet hidden = _organisation->hiddenCategories(QStringLiteral("live"));
    if (hidden.isEmpty())
        return order;
    IndexList kept;
    kept.reserve(order.size());
    for (const int position : order) {
        if (!hidden.contains(channels.categoryIdAt(position)))
            kept.append(position);
    }
    return kept;
}

// viewKey is a category id, one of the two special views, or empty for all channels. Each call
// takes the next number of _channelRequest and gives up after an await once the number has moved
// on. Say category A is opened as request 1 and B as request 2: A's late answer compares 1 with 2
// and returns without touching the state.
QCoro::Task<void> LiveTvScreenState::_loadChannels(std::optional<QString> viewKey)
{
    QPointer<LiveTvScreenState> self(this);
    const int generation = ++_channelRequest;
    // Set before the request, so the view is marked as chosen while its channels are on the way.
    // The model keeps the old rows until _refreshVisible(), and after a failure _retryChannels()
    // finds here what to load again.
    _viewKey = viewKey;
    // Entering the recent view shows the recents' latest order.
    if (viewKey == QLatin1String(kRecentView))
        _recentViewOrder = _recents;
    _loadingChannels = true;
    _channelError.reset();
    _query.clear();
    emit queryChanged();
    emit viewChanged();
    try {
        if (!_provider)
            throw noPlaylist();
        SharedList<Channel> source;
        IndexList order;
        if (!isSpecialView(viewKey)) {
            // No key becomes an empty category id, the request whose answer is kept below as the
            // list of all channels.
            QCoro::Task<SharedList<Channel>> request = _provider->getLiveChannels(viewKey.value_or(QString()));
            source = co_await std::move(request);
            if (!self || !_mounted() || generation != _channelRequest)
                co_return;
            order = _organised(viewKey.value_or(QLatin1String(ContentOrganisationPreferences::kAllChannelsOrderKey)), *source);
        } else {
            // Favourites and recents can come from any category, so both views load the full list
            // and _refreshVisible() picks their channels out of it.
            QCoro::Task<SharedList<Channel>> request = _ensureAllChannels();
            source = co_await std::move(request);
            if (!self || !_mounted() || generation != _channelRequest)
                co_return;
            order = _allChannels.value_or(IndexList{});
        }
        // Folding 50,000 names takes longer than a frame: done off the UI thread,
        // once per list the provider hands over.
        if (_indexedSource != source.get()) {
            // The lambda holds its own reference to the list, so the worker thread can go on
            // reading it even if a newer load replaces the list here.
            QFuture<NameIndex> folding = QtConcurrent::run([source] { return namesOf(*source); });
            NameIndex names = co_await folding;
            if (!self || !_mounted() || generation != _channelRequest)
                co_return;
            _names = std::move(names);
            _indexedSource = source.get();
            // Kept beside the raw pointer on purpose: as long as this holds the list, no new list
            // can appear at the same address and be taken for the one already indexed.
            _indexedList = source;
        }
        // Opening all channels also fills the cache that _ensureAllChannels() answers from, so a
        // later change to favourites or recents needs no request.
        if (!viewKey) {
            _allChannelSource = source;
            _allChannels = order;
        }
        // The list and its positions are replaced together with no await between them, because a
        // position means something only in the list it was made for.
        _channelSource = source;
        _channels = std::move(order);
        // A new order (or a new list at a recycled address) needs a new id lookup.
        _viewLookupSource = nullptr;
        _loadingChannels = false;
        _refreshVisible();
        emit viewChanged();
    } catch (const std::exception &error) {
        if (!self || !_mounted() || generation != _channelRequest)
            co_return;
        _channelError = userMessage(error, kCouldNotLoadChannels);
        _loadingChannels = false;
        emit viewChanged();
    }
}

// Answers from the cache when both the list and its order are there, and fills it otherwise. The
// cache is written even if the user has opened another view meanwhile, since the full list does
// not depend on the view; the caller decides whether the answer still matters to it.
QCoro::Task<SharedList<Channel>> LiveTvScreenState::_ensureAllChannels()
{
    if (_allChannels && _allChannelSource) {
        SharedList<Channel> cached = _allChannelSource;
        co_return cached;
    }
    if (!_provider)
        throw noPlaylist();
    QPointer<LiveTvScreenState> self(this);
    QCoro::Task<SharedList<Channel>> request = _provider->getLiveChannels();
    SharedList<Channel> all = co_await std::move(request);
    if (self) {
        _allChannels = _organised(QLatin1String(ContentOrganisationPreferences::kAllChannelsOrderKey), *all);
        _allChannelSource = all;
    }
    // The list is held by a local variable, so it can be returned even when this object is gone.
    co_return all;
}

// Runs the second and third stages on the list already loaded, without a request. It is needed
// after _channels is replaced, and after favourites or recents change while their view is open.
void LiveTvScreenState::_refreshVisible()
{
    // What the view holds before the search: favourites and recents pick
    // their channels out of the full list through one id lookup.
    _viewList.clear();
    if (_viewKey == QLatin1String(kFavouritesView)) {
        // Favourites appear in the order of the full list, not in the order they were marked.
        for (const int position : std::as_const(_channels)) {
            if (_favourites.contains(_channelSource->idAt(position)))
                _viewList.append(position);
        }
    } else if (_viewKey == QLatin1String(kRecentView)) {
        // The lookup is kept between refreshes of the recent view. _loadChannels() clears
        // _viewLookupSource, which makes this build it again for the new positions.
        if (_viewLookupSource != _channelSource.get()) {
            _viewLookup = IdIndex();
            _viewLookup.reserve(_channels.size());
            for (const int position : std::as_const(_channels))
                _viewLookup.insert(_channelSource->idAt(position), position);
            _viewLookupSource = _channelSource.get();
        }
        // Here the recents set the order and the list is only searched. With recents 7, 3 and 9
        // and no channel 3 in the list, the view holds the positions of 7 and then 9.
        for (const QString &id : std::as_const(_recentViewOrder)) {
            const int position = _viewLookup.value(id, -1);
            if (position >= 0)
                _viewList.append(position);
        }
    } else {
        _viewList = _channels;
    }
    // After _loadChannels() this finds the names already indexed on the worker thread and returns
    // at once.
    _indexNames();
    _visible->reset(_channelSource, _visibleChannels());
}

// Const because the index is only a cache: it changes how fast a search runs, not what it finds.
void LiveTvScreenState::_indexNames() const
{
    // Once per loaded list, so that a keystroke only scans.
    if (_indexedSource == _channelSource.get())
        return;
    _names = namesOf(*_channelSource);
    _indexedSource = _channelSource.get();
    _indexedList = _channelSource;
}

IndexList LiveTvScreenState::_visibleChannels() const
{
    // A query of nothing but spaces counts as no search.
    if (_query.trimmed().isEmpty())
        return _viewList;
    _indexNames();
    const QList<qsizetype> found = _names.matches(_query);
    // Matches are positions in the whole list, while the view may hold fewer channels in another
    // order. Marking them in a table and walking _viewList keeps the view's order: with _viewList
    // 4, 1, 3 and matches at 1 and 4, the result is 4, 1.
    std::vector<bool> matched(size_t(_channelSource->size()), false);
    for (const qsizetype position : found)
        matched[size_t(position)] = true;
    IndexList visible;
    for (const int position : _viewList) {
        if (matched[size_t(position)])
            visible.append(position);
    }
    return visible;
}

// Counted before the search, so the number stays the same while the user types.
int LiveTvScreenState::_viewChannelCount() const
{
    return int(_viewList.size());
}

// Only the search stage runs again. _viewList is left as it is, so clearing the query brings the
// whole view back without a load.
void LiveTvScreenState::setQuery(const QString &text)
{
    if (_query == text)
        return;
    _query = text;
    _visible->reset(_channelSource, _visibleChannels());
    emit queryChanged();
}

// Looks first for a programme that is live by its times, with the user's shift applied, then for
// one the provider has flagged, and last for the first one still to come. The list has to be in
// time order, because the entry after the live one is taken as next.
LiveTvScreenState::NowAndNext LiveTvScreenState::_nowAndNext() const
{
    NowAndNext result;
    if (_programmes.isEmpty())
        return result;
    const QDateTime now = _now();
    qsizetype live = -1;
    for (qsizetype i = 0; i < _programmes.size(); ++i) {
        if (EpgClock::isLiveAt(_programmes[i], now, _settings)) {
            live = i;
            break;
        }
    }
    // The provider's flag is only trusted when its times are not shifted.
    if (live < 0 && _settings.epgShiftMinutes == 0) {
        for (qsizetype i = 0; i < _programmes.size(); ++i) {
            if (_programmes[i].nowPlaying) {
                live = i;
                break;
            }
        }
    }
    // At 20:30, with programmes from 20:00 to 21:00 and from 21:00 to 22:00, the first is now and
    // the second is next. If the live one is the last entry, next stays empty.
    if (live >= 0) {
        result.now = _programmes[live];
        if (live + 1 < _programmes.size())
            result.next = _programmes[live + 1];
        return result;
    }
    // Nothing is on, so now stays empty and the first programme that starts later becomes next.
    for (const EpgProgramme &programme : _programmes) {
        if (programme.start && EpgClock::effectiveInstant(*programme.start, _settings) > now) {
            result.next = programme;
            return result;
        }
    }
    result.next = _programmes.first();
    return result;
}

void LiveTvScreenState::_setSelectedChannel(std::optional<Channel> channel)
{
    // Read before _selected is replaced, so that both the row losing the mark and the row gaining
    // it are repainted. favouritesChanged follows below, because whether the selected channel is a
    // favourite depends on which one is selected.
    const QString before = selectedId();
    _selected = std::move(channel);
    _visible->refreshRowsOf({before, selectedId()});
    emit selectedChanged();
    emit favouritesChanged();
}

void LiveTvScreenState::_setSelected(const Channel &channel)
{
    _setSelectedChannel(channel);
}

void LiveTvScreenState::_setSettings(const VeloraSettings &settings)
{
    _settings = settings;
    emit guideChanged();
}

void LiveTvScreenState::_setChannelError(std::optional<QString> error)
{
    _channelError = std::move(error);
    emit viewChanged();
}

void LiveTvScreenState::_setPlaybackError(std::optional<QString> error)
{
    // The same error reported twice in a row notifies the view once.
    if (_playbackError == error)
        return;
    _playbackError = std::move(error);
    emit playbackChanged();
}

QCoro::Task<void> LiveTvScreenState::_openChannel(Channel channel)
{
    // Plays from the list are not serialised: each reaches the player when its address is known.
    QCoro::Task<void> playing = _playChannel(std::move(channel), false);
    co_await std::move(playing);
}

// Uses the newest-only rule, unlike _openChannel(), so an address that arrives after a later play
// has begun can be refused by isCurrent().
QCoro::Task<void> LiveTvScreenState::_openChannelFromGuide(Channel channel)
{
    QCoro::Task<void> playing = _playChannel(std::move(channel), true);
    co_await std::move(playing);
}

// Moves the screen to the channel at once, then resolves its address and hands it to a player.
// What belonged to the last channel is cleared before the first await, so the user sees the new
// one while its stream is still being looked up. The short guide loads as a task of its own and
// does not hold up the picture.
QCoro::Task<void> LiveTvScreenState::_playChannel(Channel channel, bool newestOnly)
{
    QPointer<LiveTvScreenState> self(this);
    const PlayOrder::Play play = _plays.start(newestOnly ? PlayOrder::Rule::NewestOnly : PlayOrder::Rule::RunsToItsEnd);
    // Asked after the await and again by the hand-off. self comes first in the test, because
    // _plays may only be read while this object exists.
    const auto current = [self, this, play] { return self && _mounted() && _plays.isCurrent(play); };
    _setSelectedChannel(channel);
    // Without this, a failure would be reported as the archived programme's, and reconnecting
    // would play that programme again and not the channel.
    _playingArchive.reset();
    emit archivePositionChanged();
    // Reset directly and not through _setPlaybackError(), so that one playbackChanged covers all
    // the fields once they are consistent.
    _playbackError.reset();
    _playingExternally = false;
    _programmes.clear();
    _epgError.reset();
    emit playbackChanged();
    emit guideChanged();
    // Done before the stream is opened, so a channel that then fails to play is among the recents
    // too.
    _rememberRecent(channel);
    startTask(_loadEpg(channel), this, [](const std::exception &) {});
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<QUrl> resolving = _provider->resolveLiveStream(channel);
        const QUrl address = co_await std::move(resolving);
        if (!current() || !_provider)
            co_return;
        QCoro::Task<void> handing = _handOff(address, true, current);
        co_await std::move(handing);
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        _setPlaybackError(prefixedMessage(error, QStringLiteral("Could not play ") + channel.name + QStringLiteral(": ")));
    }
}

// The last step shared by live and archived play. The caller passes its own test of whether the
// play still counts, and the address goes on under that test.
QCoro::Task<void> LiveTvScreenState::_handOff(QUrl address, bool live, std::function<bool()> current)
{
    QPointer<LiveTvScreenState> self(this);
    // Without a test from the caller, the stream may go out for as long as the screen is open.
    if (!current)
        current = [self, this] { return self && _mounted(); };
    // The player is read from the settings at each play: the settings screen may have changed it.
    if (_storage)
        _settings = VeloraSettings::load(*_storage);
    // The callback reports whether an external player took the stream. The handler of
    // playbackError in start() relies on that flag to ignore the built-in player.
    QCoro::Task<void> handing = handOffStream(
        _player, _provider, address, _settings.playbackEngine == QLatin1String("vlc"), live,
        current,
        [this](bool external) {
            _playingExternally = external;
            emit playbackChanged();
        });
    co_await std::move(handing);
}

// Follows the steps of _playChannel(), but resolves a catch-up address, remembers the programme in
// _playingArchive and leaves the recents alone. It always goes by the newest-only rule.
QCoro::Task<void> LiveTvScreenState::_openArchive(Channel channel, EpgProgramme programme)
{
    QPointer<LiveTvScreenState> self(this);
    const PlayOrder::Play play = _plays.start(PlayOrder::Rule::NewestOnly);
    const auto current = [self, this, play] { return self && _mounted() && _plays.isCurrent(play); };
    // The channel stays the one marked as playing; its short guide is loaded as for live play.
    _setSelectedChannel(channel);
    _playingArchive = programme;
    emit archivePositionChanged();
    _playbackError.reset();
    _playingExternally = false;
    _programmes.clear();
    _epgError.reset();
    emit playbackChanged();
    emit guideChanged();
    startTask(_loadEpg(channel), this, [](const std::exception &) {});
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<QUrl> resolving = _provider->resolveCatchupStream(channel, programme);
        const QUrl address = co_await std::move(resolving);
        if (!current() || !_provider)
            co_return;
        QCoro::Task<void> handing = _handOff(address, false, current);
        co_await std::move(handing);
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        _setPlaybackError(prefixedMessage(error, kCouldNotPlayArchive));
    }
}

// Moves through the rows now on show, so an active search limits where it can go, and it wraps
// round at both ends.
QCoro::Task<void> LiveTvScreenState::_zap(int direction)
{
    const IndexList &visible = _visible->positions();
    const SharedList<Channel> source = _visible->source();
    if (visible.isEmpty() || direction == 0)
        co_return;
    const qsizetype count = visible.size();
    qsizetype index = -1;
    if (_selected)
        index = source->indexOfId(_selected->id, visible);
    // Not in the list: next starts at the first channel, previous at the last.
    if (index < 0)
        index = direction > 0 ? -1 : 0;
    const qsizetype step = direction > 0 ? 1 : -1;
    // Adding count keeps the remainder from being negative. With 5 channels, previous from row 0
    // gives (-1 % 5 + 5) % 5 = 4, and next from row 4 gives 5 % 5 = 0.
    const qsizetype target = ((index + step) % count + count) % count;
    // visible refers to the model's own positions, so the channel is copied out before the
    // coroutine waits and the model can be reset.
    const Channel channel = source->at(visible[target]);
    QCoro::Task<void> opening = _openChannel(channel);
    co_await std::move(opening);
}

void LiveTvScreenState::_rememberRecent(const Channel &channel)
{
    _recents = ViewingPreferences::withRecent(_recents, channel.id, LiveTvPreferences::kRecentsLimit);
    emit recentsChanged();
    // The open recent view keeps its order: re-sorting it at every play would make
    // "Next channel" go back to the channel just left. It follows when chosen again.
    if (_preferences)
        saveLater(_preferences->saveRecents(_recents), this);
}

void LiveTvScreenState::_toggleFavourite(const Channel &channel)
{
    _favourites.toggle(channel.id);
    _visible->refreshRowsOf({channel.id});
    // Only the favourites view gains or loses a row here; in other views repainting the mark is
    // enough. During a load nothing is rebuilt, because the load refreshes the view when it ends.
    if (_viewKey == QLatin1String(kFavouritesView) && !_loadingChannels) {
        _refreshVisible();
        emit viewChanged();
    }
    emit favouritesChanged();
    if (_preferences)
        saveLater(_preferences->saveFavourites(_favourites), this);
}

void LiveTvScreenState::_handleBuffering(bool isBuffering)
{
    if (!_mounted())
        return;
    if (_buffering != isBuffering) {
        _buffering = isBuffering;
        emit playbackChanged();
    }
    // Stopped at each report, so buffering that ends in time cancels the warning and a new spell
    // counts from zero. With 10 seconds configured, spells of 6 and then 7 seconds give no
    // warning.
    _bufferingTimer.stop();
    if (isBuffering && _selected)
        _bufferingTimer.start(std::chrono::seconds(_settings.bufferingWarningSeconds));
}

QCoro::Task<void> LiveTvScreenState::_reconnectSelected()
{
    if (!_selected)
        co_return;
    // Copied out first, since opening a channel replaces _selected and either clears or replaces
    // _playingArchive.
    const Channel channel = *_selected;
    // Reconnect plays again what was playing: the archived programme, or the channel live.
    if (_playingArchive) {
        const EpgProgramme programme = *_playingArchive;
        QCoro::Task<void> replaying = _openArchive(channel, programme);
        co_await std::move(replaying);
        co_return;
    }
    QCoro::Task<void> opening = _openChannel(channel);
    co_await std::move(opening);
}

// An answer is taken only while it belongs to the newest guide request and its channel is still
// selected. Otherwise the coroutine leaves without clearing _loadingEpg, which by then belongs to
// the later request.
QCoro::Task<void> LiveTvScreenState::_loadEpg(Channel channel)
{
    QPointer<LiveTvScreenState> self(this);
    const int generation = ++_epgRequest;
    // Capturing by reference works because the lambda and what it refers to live together in the
    // coroutine's frame, which stays in place across the await.
    const auto current = [&] {
        return self && _mounted() && generation == _epgRequest && _selected && _selected->id == channel.id;
    };
    // The programmes are not cleared here, so a refresh keeps the old ones on show until the new
    // ones arrive; a change of channel has emptied them before this runs.
    if (_mounted() && _selected && _selected->id == channel.id) {
        _loadingEpg = true;
        _epgError.reset();
        emit guideChanged();
    }
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<QList<EpgProgramme>> request = _provider->getShortEpg(channel, _settings.epgListingLimit, _settings.epgShiftMinutes);
        QList<EpgProgramme> programmes = co_await std::move(request);
        if (!current())
            co_return;
        _programmes = std::move(programmes);
        _loadingEpg = false;
        _epgError.reset();
        emit guideChanged();
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        _loadingEpg = false;
        // A FixedMessageError brings its own text for the user, which is shown as it stands; other
        // failures get the general sentence.
        const auto *fixed = dynamic_cast<const FixedMessageError *>(&error);
        _epgError = fixed ? fixed->message() : kGuideFailed;
        emit guideChanged();
    }
}

// Reads again what another screen may have changed. The cached full list is dropped first, because
// its order was worked out with the earlier organisation; the next special view builds it anew.
// The rows on show are recomputed from the list already loaded.
void LiveTvScreenState::_reloadSettingsAndPreferences()
{
    _allChannels.reset();
    _allChannelSource.reset();
    if (_storage)
        _settings = VeloraSettings::load(*_storage);
    if (_provider)
        _provider->setLiveStreamFormat(_settings.liveStreamFormat);
    if (_preferences) {
        _favourites = _preferences->loadFavourites();
        _recents = _preferences->loadRecents();
    }
    // The user is coming back from another screen, so the recent view may take up the latest order
    // here, which it does not do during play.
    _recentViewOrder = _recents;
    // The favourites and recent views are made of these lists.
    _refreshVisible();
    emit viewChanged();
    emit favouritesChanged();
    emit recentsChanged();
    emit guideChanged();
}

QCoro::Task<void> LiveTvScreenState::_openSettings()
{
    QPointer<LiveTvScreenState> self(this);
    // The wait is set up before the request goes out; a view that closed its page within the emit
    // would otherwise be missed and the coroutine would not resume.
    auto closed = qCoro(this, &LiveTvScreenState::settingsScreenClosed);
    emit settingsScreenRequested();
    co_await std::move(closed);
    if (!self || !_mounted())
        co_return;
    // Settings, organisation and viewing data may all have changed: read them
    // again and choose the first view anew.
    _reloadSettingsAndPreferences();
    QCoro::Task<void> loading = _loadInitial();
    co_await std::move(loading);
    // The listing limit and the time shift are sent with each guide request, so the selected
    // channel's programmes are asked for again under the new settings.
    if (self && _mounted() && _selected)
        startTask(_loadEpg(*_selected), this, [](const std::exception &) {});
}

// Opens another section above this screen and resumes when the view emits contentScreenClosed. The
// order matters: the player is stopped, then released by this page, and only then is the section
// requested.
QCoro::Task<void> LiveTvScreenState::_openContent(QString section, std::optional<QString> initialSearchQuery, bool instant)
{
    QPointer<LiveTvScreenState> self(this);
    // The player goes to the screen above: nothing of this screen may still play in it.
    if (_selected && _player) {
        QCoro::Task<void> stopping = _player->stop();
        co_await std::move(stopping);
    }
    if (!self || !_mounted())
        co_return;
    auto closed = qCoro(this, &LiveTvScreenState::contentScreenClosed);
    // Settings opened from that screen may hide or order what this one shows.
    if (_organisation)
        _choicesBeforeContent = _organisation->storedLiveChoices(_orderKeyOfView());
    // One picture per player: this page lets go of it before the page above draws it.
    _contentOpen = true;
    emit playerChanged();
    emit contentScreenRequested(section, initialSearchQuery.value_or(QString()), instant);
    co_await std::move(closed);
    if (!self)
        co_return;
    // Taking the player back mirrors the steps above: first the flag, then the signal that makes
    // the view read the player again.
    _contentOpen = false;
    emit playerChanged();
    if (_mounted())
        _resetAfterContentRoute();
}

QCoro::Task<void> LiveTvScreenState::_openMovies(std::optional<QString> initialSearchQuery, bool instant)
{
    return _openContent(QStringLiteral("movies"), std::move(initialSearchQuery), instant);
}

QCoro::Task<void> LiveTvScreenState::_openSeries(std::optional<QString> initialSearchQuery, bool instant)
{
    return _openContent(QStringLiteral("series"), std::move(initialSearchQuery), instant);
}

void LiveTvScreenState::_resetAfterContentRoute()
{
    // Choices stored before the route are compared with those stored now. Only a difference leads
    // to new requests for categories and channels; otherwise the loaded list is kept.
    const bool reorganise = _organisation && _choicesBeforeContent && *_choicesBeforeContent != _organisation->storedLiveChoices(_orderKeyOfView());
    _choicesBeforeContent.reset();
    _reloadSettingsAndPreferences();
    // The player was stopped for the route, so buffering and errors of the old stream no longer
    // apply. _selected stays, which lets the user reconnect to the same channel.
    _buffering = false;
    _bufferingTimer.stop();
    _playbackError.reset();
    emit playbackChanged();
    if (_viewKey == QLatin1String(kRecentView) || _viewKey == QLatin1String(kFavouritesView)) {
        _refreshVisible();
        emit viewChanged();
    }
    if (reorganise)
        startTask(_reorganise(), this, [this](const std::exception &error) {
            _channelError = userMessage(error, kCouldNotLoadChannels);
            _loadingChannels = false;
            emit viewChanged();
        });
}

// All channels, favourites and recents are built from the full list and share its order key; a
// category view uses its own id.
QString LiveTvScreenState::_orderKeyOfView() const
{
    return _viewKey && !isSpecialView(_viewKey) ? *_viewKey : QString::fromLatin1(ContentOrganisationPreferences::kAllChannelsOrderKey);
}

QCoro::Task<void> LiveTvScreenState::_reorganise()
{
    QPointer<LiveTvScreenState> self(this);
    if (!_provider || !_organisation)
        co_return;
    // Remembered but not raised, because this is no new view: one the user opens while the
    // categories are on the way takes precedence.
    const int generation = _channelRequest;
    SharedList<ContentCategory> categories;
    try {
        QCoro::Task<SharedList<ContentCategory>> request = _provider->getLiveCategories();
        categories = co_await std::move(request);
    } catch (const std::exception &error) {
        // Said over the view only while it is still the one shown.
        if (self && _mounted() && generation == _channelRequest)
            _setChannelError(userMessage(error, kCouldNotLoadLiveTv));
        co_return;
    }
    if (!self || !_mounted())
        co_return;
    _categories = organisedLiveCategories(*_organisation, *categories);
    emit categoriesChanged();
    // A view the user chose meanwhile was loaded with the new choices already.
    if (generation != _channelRequest)
        co_return;
    // The category on show may have been hidden meanwhile. The first remaining category then takes
    // its place, or all channels when none is left.
    std::optional<QString> view = _viewKey;
    if (view && !isSpecialView(view)
        && std::none_of(_categories.cbegin(), _categories.cend(), [&](const ContentCategory &category) { return category.id == *view; }))
        view = _categories.isEmpty() ? std::nullopt : std::make_optional(_categories.first().id);
    QCoro::Task<void> load = _loadChannels(view);
    co_await std::move(load);
}

// The request to close waits until the stream has stopped. If stopping throws, the handler in
// returnHome() emits closeRequested itself, so a failed stop does not keep the screen open.
QCoro::Task<void> LiveTvScreenState::_returnHome()
{
    QPointer<LiveTvScreenState> self(this);
    if (_player) {
        QCoro::Task<void> stopping = _player->stop();
        co_await std::move(stopping);
    }
    if (self && _mounted())
        emit closeRequested();
}

QCoro::Task<void> LiveTvScreenState::_confirmRemovePlaylist()
{
    QPointer<LiveTvScreenState> self(this);
    // Waiting begins before the question is put, so an answer given at once is caught. It arrives
    // through answerRemovePlaylist().
    auto answered = qCoro(this, &LiveTvScreenState::removePlaylistAnswered);
    emit removePlaylistConfirmationRequested();
    const bool remove = co_await std::move(answered);
    if (!self || !remove || !_playlists)
        co_return;
    try {
        QCoro::Task<void> removal = _playlists->_removeActivePlaylist();
        co_await std::move(removal);
    } catch (const std::exception &error) {
        // A failed removal leaves the screen open with a notice; closeAllRequested goes out only
        // after the playlist has been removed.
        if (self)
            emit noticeRequested(userMessage(error, QLatin1String(OpenPlaylists::kRemovalFailed)));
        co_return;
    }
    if (self && _mounted())
        emit closeAllRequested();
}

// The view's actions.

void LiveTvScreenState::showView(const QString &viewKey)
{
    // An empty key from the view stands for all channels, which _loadChannels() knows as no key at
    // all.
    startTask(_loadChannels(viewKey.isEmpty() ? std::nullopt : std::optional<QString>(viewKey)), this,
              [this](const std::exception &error) { _setChannelError(userMessage(error, kCouldNotLoadChannels)); });
}

void LiveTvScreenState::showAllChannels()
{
    showView(QString());
}

void LiveTvScreenState::retryChannels()
{
    // Only _loadChannels() raises this counter, so 0 means that the first load ended before it
    // reached any channels.
    if (_channelRequest == 0) {
        // A first load that failed at its categories chose no view yet: it is made
        // again whole, the first view chosen as on opening.
        _channelError.reset();
        _loadingCategories = true;
        emit categoriesChanged();
        emit viewChanged();
        startTask(_loadInitial(), this, [this](const std::exception &error) {
            _loadingCategories = false;
            emit categoriesChanged();
            _setChannelError(userMessage(error, kCouldNotLoadLiveTv));
        });
        return;
    }
    startTask(_retryChannels(), this,
              [this](const std::exception &error) { _setChannelError(userMessage(error, kCouldNotLoadChannels)); });
}

void LiveTvScreenState::openChannelAt(int row)
{
    // The row comes from the view and may lie outside the list after a reset, and channelAt() does
    // no check of its own.
    if (row < 0 || row >= _visible->count())
        return;
    startTask(_openChannel(_visible->channelAt(row)), this, [](const std::exception &) {});
}

void LiveTvScreenState::toggleFavouriteAt(int row)
{
    if (row < 0 || row >= _visible->count())
        return;
    const Channel channel = _visible->channelAt(row);
    _toggleFavourite(channel);
}

void LiveTvScreenState::toggleSelectedFavourite()
{
    if (_selected) {
        const Channel channel = *_selected;
        _toggleFavourite(channel);
    }
}

// A positive direction goes to the next channel and a negative one to the previous; 0 does
// nothing.
void LiveTvScreenState::zap(int direction)
{
    startTask(_zap(direction), this, [](const std::exception &) {});
}

void LiveTvScreenState::reconnectSelected()
{
    startTask(_reconnectSelected(), this, [](const std::exception &) {});
}

void LiveTvScreenState::refreshGuide()
{
    // Over the grid, the grid's rows are what the user sees of the guide.
    if (_guide->shown())
        _guide->refresh();
    // The selected channel's short guide is loaded as well, whether or not the grid is open.
    if (_selected)
        startTask(_loadEpg(*_selected), this, [](const std::exception &) {});
}

void LiveTvScreenState::dismissPlaybackError()
{
    _setPlaybackError(std::nullopt);
}

void LiveTvScreenState::openMovies()
{
    startTask(_openMovies(), this, [](const std::exception &) {});
}

void LiveTvScreenState::openSeries()
{
    startTask(_openSeries(), this, [](const std::exception &) {});
}

void LiveTvScreenState::openSettings()
{
    startTask(_openSettings(), this, [](const std::exception &) {});
}

void LiveTvScreenState::returnHome()
{
    startTask(_returnHome(), this, [this](const std::exception &) { emit closeRequested(); });
}

void LiveTvScreenState::confirmRemovePlaylist()
{
    startTask(_confirmRemovePlaylist(), this, [](const std::exception &) {});
}

// Resumes the wait in _confirmRemovePlaylist(); with no question open, nothing is removed.
void LiveTvScreenState::answerRemovePlaylist(bool remove)
{
    emit removePlaylistAnswered(remove);
}

} // namespace velora
