/*
 * Drives the replay screen: start() creates the player and loads the categories, then the channels
 * of the first one; choosing a channel loads its guide, and choosing a programme resolves an
 * address and hands it to a player. The session and storage must be set before start(), which
 * reads both. Each load is a coroutine that takes a number from a counter and, after a wait,
 * applies its result only while that number is the newest. Private setters change the state, keep
 * the two row models in step and emit the signals.
 */
#include "features/replay/replay_screen_state.h"

#include "core/memory/freed_memory.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "features/feature_logging.h"
#include "features/live/stream_hand_off.h"
#include "models/playlist_session.h"
#include "providers/playlist_provider.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace velora {

namespace {

constexpr QLatin1String kCouldNotLoadReplay("Could not load Replay: ");
constexpr QLatin1String kCouldNotLoadChannels("Could not load catch-up channels: ");
constexpr QLatin1String kCouldNotLoadGuide("Could not load catch-up guide: ");
constexpr QLatin1String kCouldNotPlay("Could not play catch-up programme: ");

// Begins in lower case because the message is shown behind one of the prefixes above.
std::runtime_error noPlaylist()
{
    return std::runtime_error("no playlist is open.");
}

} // namespace

ReplayScreenState::ReplayScreenState(QObject *parent)
    : QObject(parent)
    , _visible(new LiveChannelListModel(this))
    , _programmeRows(new ReplayProgrammeListModel(this))
{
    // The selected flag is computed from _selected when asked for, so the model cannot notice a
    // change by itself; _setSelected() has to refresh the affected rows.
    _visible->setFlags(nullptr, [this](const QString &id) { return _selected && _selected->id == id; });
}

ReplayScreenState::~ReplayScreenState()
{
    // What the screen held is freed with it; the allocator keeps none of it.
    returnFreedMemorySoon();
    _started = false;
    // Cut off first, so that errors raised while the player closes no longer reach this
    // half-destroyed object. The closing task below is started without this as its context,
    // because it has to go on after the screen is gone.
    if (_player)
        disconnect(_player, nullptr, this, nullptr);
    // The player is not a child: it is released once its options have settled.
    if (_player)
        startTask(disposeAndDelete(_player), logFailure("Closing the replay player"));
}

void ReplayScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    // Only stored here; the player and the organisation preferences are built from it once, in
    // start().
    _storage = storage;
    emit sessionChanged();
}

void ReplayScreenState::setPlaylists(OpenPlaylists *playlists)
{
    if (_playlists == playlists)
        return;
    _playlists = playlists;
    // Without an active session the profile and provider set earlier stay in place. The provider
    // pointer is borrowed: the session goes on owning it.
    if (const PlaylistSession *session = playlists ? playlists->_activeSession() : nullptr) {
        _profile = session->profile;
        _provider = session->provider.get();
    }
    emit sessionChanged();
}

void ReplayScreenState::setSession(const XtreamProfile &profile, PlaylistProvider *provider)
{
    _profile = profile;
    _provider = provider;
    emit sessionChanged();
}

QVariantList ReplayScreenState::categoriesVariant() const
{
    QVariantList list;
    list.reserve(_categories.size());
    for (const ContentCategory &category : _categories)
        list.append(QVariantMap{{QStringLiteral("id"), category.id}, {QStringLiteral("name"), category.name}});
    return list;
}

void ReplayScreenState::start()
{
    // A second call does nothing, so there is one player and one error connection per screen.
    if (_started)
        return;
    _started = true;
    // Failing to create a player does not stop the screen: _player stays null and the categories
    // and channels are loaded all the same.
    try {
        _player = PlayerService::create(_storage);
    } catch (const std::exception &error) {
        _setMessage(userMessage(error, QStringLiteral("Could not start the player: ")));
    }
    emit playerChanged();
    // Must exist before _loadInitial() runs, since the loading code dereferences it without a
    // check.
    _organisation.emplace(_profile.name, _storage);
    _settings = _storage ? VeloraSettings::load(*_storage) : VeloraSettings{};
    if (_player) {
        // A volume that cannot be set is not worth a message, so the failure is dropped.
        startTask(_player->setVolume(_settings.startupVolume), this, [](const std::exception &) {});
        // A programme the player could not open or lost.
        connect(_player, &PlayerService::playbackError, this, [this](const QString &message) {
            // Errors count only while a programme is chosen and plays in the built-in player;
            // during external playback they do not concern what the user is watching.
            if (_selectedProgramme && !_playingExternally)
                _setMessage(kCouldNotPlay + message);
        });
    }
    startTask(_loadInitial(), this, [this](const std::exception &error) {
        _setMessage(prefixedMessage(error, kCouldNotLoadReplay));
        _loadingCategories = false;
        _loadingChannels = false;
        emit categoriesChanged();
        emit channelsChanged();
    });
}

QCoro::Task<void> ReplayScreenState::_loadInitial()
{
    QPointer<ReplayScreenState> self(this);
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<SharedList<ContentCategory>> request = _provider->getLiveCategories();
        const SharedList<ContentCategory> categories = co_await std::move(request);
        // The screen may have been destroyed during the wait, so self is tested before any member
        // is touched. The same test follows the other waits.
        if (!self || !_mounted())
            co_return;
        QList<ContentCategory> organised;
        // The organiser returns positions in the provider's list, in display order: {2, 0} shows
        // the third category, then the first, and leaves out the rest.
        for (const int position : _organisation->organiseCategories(QStringLiteral("live"), *categories))
            organised.append(categories->at(position));
        _categories = std::move(organised);
        _loadingCategories = false;
        emit categoriesChanged();
        // With no categories there is no id, and _loadChannels() then asks for the channels of all
        // categories.
        const std::optional<QString> first = _categories.isEmpty() ? std::nullopt : std::optional<QString>(_categories.first().id);
        QCoro::Task<void> load = _loadChannels(first);
        co_await std::move(load);
    } catch (const std::exception &error) {
        if (!self || !_mounted())
            co_return;
        // Mostly a failed category request: _loadChannels() reports its own failed request and
        // does not pass it on. Both loading flags are cleared, as no channel load will follow to
        // do it.
        _setMessage(prefixedMessage(error, kCouldNotLoadReplay));
        _loadingCategories = false;
        _loadingChannels = false;
        emit categoriesChanged();
        emit channelsChanged();
    }
}

QCoro::Task<void> ReplayScreenState::_loadChannels(std::optional<QString> categoryId)
{
    QPointer<ReplayScreenState> self(this);
    // If request 4 is still waiting when request 5 starts, the answer to 4 finds _channelRequest
    // at 5 and is discarded, whichever arrives first.
    const int generation = ++_channelRequest;
    // A guide still on its way belongs to a channel no longer shown.
    ++_guideRequest;
    _categoryId = categoryId;
    _loadingChannels = true;
    // The guide request overtaken above returns without touching its flag, so it has to be cleared
    // here or the guide would appear to load forever.
    _loadingGuide = false;
    _setSelected(std::nullopt);
    _setSelectedProgramme(std::nullopt);
    _setProgrammes({});
    _setMessage(std::nullopt);
    emit channelsChanged();
    try {
        if (!_provider)
            throw noPlaylist();
        // An empty id asks the provider for channels without choosing a category.
        QCoro::Task<SharedList<Channel>> request = _provider->getLiveChannels(categoryId.value_or(QString()));
        const SharedList<Channel> source = co_await std::move(request);
        if (!self || !_mounted() || generation != _channelRequest)
            co_return;
        // The list of all channels has its own order key, so arranging it does not disturb the
        // order within a category.
        const QString orderKey = categoryId.value_or(QLatin1String(ContentOrganisationPreferences::kAllChannelsOrderKey));
        const OrderedIdSet hidden = _organisation->hiddenCategories(QStringLiteral("live"));
        IndexList kept;
        for (const int position : _organisation->organiseLiveChannels(orderKey, *source)) {
            // Keeps channels with an archive outside hidden categories. The second test matters
            // above all for the list of all channels, where those of hidden categories would
            // otherwise turn up again.
            if (source->tvArchiveAt(position) && !hidden.contains(source->categoryIdAt(position)))
                kept.append(position);
        }
        // _channels holds positions in this very list, so the two must be replaced together,
        // before _refreshVisible() looks anything up.
        _channelSource = source;
        _channels = std::move(kept);
        _loadingChannels = false;
        _refreshVisible();
        emit channelsChanged();
    } catch (const std::exception &error) {
        // An overtaken request fails silently; its error would otherwise appear over the newer
        // category.
        if (!self || !_mounted() || generation != _channelRequest)
            co_return;
        _loadingChannels = false;
        emit channelsChanged();
        _setMessage(prefixedMessage(error, kCouldNotLoadChannels));
    }
}

IndexList ReplayScreenState::_visibleChannels() const
{
    // Upper and lower case and outer spaces do not matter: " news " finds "News 24". A blank query
    // shows every kept channel.
    const QString needle = _query.trimmed().toLower();
    if (needle.isEmpty())
        return _channels;
    // The result still holds positions in _channelSource, not row numbers, which is what the row
    // model's reset() is given.
    IndexList visible;
    for (const int position : _channels) {
        if (_channelSource->nameAt(position).toLower().contains(needle))
            visible.append(position);
    }
    return visible;
}

void ReplayScreenState::_refreshVisible()
{
    _visible->reset(_channelSource, _visibleChannels());
}

void ReplayScreenState::setQuery(const QString &text)
{
    if (_query == text)
        return;
    _query = text;
    // Filters the channels already loaded, without a new request; the selected channel stays
    // selected even if its row disappears.
    _refreshVisible();
    emit queryChanged();
}

QList<EpgProgramme> ReplayScreenState::archivedProgrammes(const QList<EpgProgramme> &guide, const Channel &channel,
                                                          const QDateTime &now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // A provider's day count is clamped to a century, far past any archive, so the
    // window in milliseconds cannot overflow.
    const qint64 days = std::min<qint64>(channel.tvArchiveDuration, kLongestArchiveDays);
    // Three days give 3 * 24 * 3600 = 259200 seconds, so the earliest start is 259200000 ms before
    // now. A count of zero or less means the provider gave no usable length, and the default
    // applies.
    const qint64 window = days >= 1 ? days * 24 * 3600 : kDefaultArchiveSeconds;
    const qint64 earliestMs = nowMs - window * 1000;
    // Each time is read once as a number; the window checks and the sort use those.
    struct Kept
    {
        qint64 startMs;
        qsizetype index;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(guide.size()));
    for (qsizetype i = 0; i < guide.size(); ++i) {
        const EpgProgramme &programme = guide[i];
        // Times are optional and may also be set but invalid; both cases are left out before the
        // conversion below.
        if (!programme.start || !programme.end || !programme.start->isValid() || !programme.end->isValid())
            continue;
        // Either mark is enough: a channel with an archive covers programmes that carry no mark of
        // their own.
        if (!programme.hasArchive && !channel.tvArchive)
            continue;
        // With now at 20:00 and a 24-hour window, 19:00 to 19:30 is kept. 19:30 to 20:00 is
        // dropped because its end is not before now, and a programme that began at 19:59 the day
        // before is dropped as too old. A start exactly on the earliest moment is still allowed.
        const qint64 startMs = programme.start->toMSecsSinceEpoch();
        const qint64 endMs = programme.end->toMSecsSinceEpoch();
        // An entry that ends where it starts has nothing to play back.
        if (endMs <= startMs || endMs >= nowMs || startMs < earliestMs)
            continue;
        kept.push_back({startMs, i});
    }
    // Newest first; programmes with the same start keep their order from the guide. Sorting these
    // small pairs avoids moving whole programmes around.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.startMs > b.startMs; });
    QList<EpgProgramme> result;
    result.reserve(qsizetype(kept.size()));
    for (const Kept &entry : kept)
        result.append(guide[entry.index]);
    return result;
}

QCoro::Task<void> ReplayScreenState::_selectChannel(Channel channel)
{
    QPointer<ReplayScreenState> self(this);
    const int generation = ++_guideRequest;
    // Only the newest channel's guide is shown: a slow answer for a channel
    // chosen earlier would put its programmes under the one chosen since.
    const auto current = [&] { return self && _mounted() && generation == _guideRequest; };
    _setSelected(channel);
    _setSelectedProgramme(std::nullopt);
    // Empties the old channel's guide at once, so its programmes cannot be chosen while the new
    // guide loads.
    _setProgrammes({});
    _loadingGuide = true;
    emit guideChanged();
    _setMessage(std::nullopt);
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<QList<EpgProgramme>> request = _provider->getFullEpg(channel);
        const QList<EpgProgramme> guide = co_await std::move(request);
        if (!current())
            co_return;
        // Taken once, so every programme is measured against the same moment. The worker gets
        // copies and calls a static function, so it touches no member of the screen.
        const QDateTime now = _now();
        // Off the UI thread: a guide of thousands of entries must not hold up a frame.
        QFuture<QList<EpgProgramme>> filtering =
            QtConcurrent::run([guide, channel, now] { return archivedProgrammes(guide, channel, now); });
        QList<EpgProgramme> kept = co_await filtering;
        // Checked again because filtering was a second wait, during which another channel may have
        // been chosen.
        if (!current())
            co_return;
        // Cleared before _setProgrammes(), whose guideChanged then announces the rows and the
        // finished load together.
        _loadingGuide = false;
        _setProgrammes(std::move(kept));
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        _loadingGuide = false;
        emit guideChanged();
        _setMessage(prefixedMessage(error, kCouldNotLoadGuide));
    }
}

QCoro::Task<void> ReplayScreenState::_play(EpgProgramme programme)
{
    if (!_selected)
        co_return;
    QPointer<ReplayScreenState> self(this);
    // The channel is taken now, with the programme chosen from its guide, so the
    // address never pairs this programme with another channel's archive.
    const Channel channel = *_selected;
    const int generation = ++_playRequest;
    // The channel is compared as well as the number, because choosing another channel or category
    // does not raise _playRequest.
    const auto current = [&] {
        return self && _mounted() && generation == _playRequest && _selected && _selected->id == channel.id;
    };
    // Set before _setSelectedProgramme() below, whose playbackChanged lets the view see it.
    _opening = true;
    // Cleared when this request ends in any way, by the newest request only: an
    // older one ending must not hide the running bar of a newer one.
    struct OpeningDone
    {
        // Runs from the destructor, so an early co_return and an exception are covered alike. It
        // must be declared after self and generation, which its function uses by reference: locals
        // are destroyed in reverse order, so both still exist then. The channel is not compared
        // here, so a play abandoned for another channel still clears the flag.
        std::function<void()> done;
        ~OpeningDone() { done(); }
    } openingDone{[&] {
        if (self && _mounted() && generation == _playRequest) {
            _opening = false;
            emit playbackChanged();
        }
    }};
    _setSelectedProgramme(programme);
    _setMessage(std::nullopt);
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<QUrl> resolving = _provider->resolveCatchupStream(channel, programme);
        const QUrl address = co_await std::move(resolving);
        // Another channel or programme chosen meanwhile: that choice plays, not this one.
        if (!current() || !_provider)
            co_return;
        // Loaded anew for each play, so a player engine chosen since the screen opened takes
        // effect.
        if (_storage)
            _settings = VeloraSettings::load(*_storage);
        QCoro::Task<void> handing = handOffStream(
            _player, _provider, address, _settings.playbackEngine == QLatin1String("vlc"), false,
            // Asked after every wait of the hand-off too: a play overtaken while it stops the
            // player, looks for VLC or opens the stream goes no further.
            [self, this, generation, id = channel.id] {
                // Holds its own copies of self, the number and the channel id instead of using
                // current, which refers to locals of this coroutine.
                return self && _mounted() && generation == _playRequest && _selected && _selected->id == id;
            },
            [this](bool external) {
                // The playbackError handler from start() reads this to tell whether the built-in
                // player is the one in use.
                _playingExternally = external;
                emit playbackChanged();
            });
        co_await std::move(handing);
    } catch (const std::exception &error) {
        // A play overtaken by a newer one reports nothing, so its error cannot replace the newer
        // one's messages.
        if (self && _mounted() && generation == _playRequest)
            _setMessage(prefixedMessage(error, kCouldNotPlay));
    }
}

void ReplayScreenState::_setMessage(std::optional<QString> message)
{
    if (_message == message)
        return;
    _message = std::move(message);
    emit messageChanged();
}

void ReplayScreenState::_setSelected(std::optional<Channel> channel)
{
    // The old id is noted before the change because two rows are affected: the one losing the mark
    // and the one gaining it.
    const QString before = selectedId();
    _selected = std::move(channel);
    _visible->refreshRowsOf({before, selectedId()});
    emit selectedChanged();
}

void ReplayScreenState::_setProgrammes(QList<EpgProgramme> programmes)
{
    _programmes = std::move(programmes);
    // The rows take the settings along, so their times follow the zone and format last loaded by
    // start() or _play().
    _programmeRows->reset(_programmes, _settings);
    emit guideChanged();
}

void ReplayScreenState::_setSelectedProgramme(std::optional<EpgProgramme> programme)
{
    _selectedProgramme = std::move(programme);
    // A null string tells the row model that nothing is selected.
    _programmeRows->setSelectedId(_selectedProgramme ? _selectedProgramme->id : QString());
    emit playbackChanged();
}

// The view's actions.

void ReplayScreenState::showCategory(const QString &categoryId)
{
    // The view passes an empty id for all channels; _loadChannels() expects no value in that case.
    startTask(_loadChannels(categoryId.isEmpty() ? std::nullopt : std::optional<QString>(categoryId)), this,
              [this](const std::exception &error) { _setMessage(prefixedMessage(error, kCouldNotLoadChannels)); });
}

void ReplayScreenState::selectChannelAt(int row)
{
    if (row < 0 || row >= _visible->count())
        return;
    // The row counts within the filtered list on show, so the channel is looked up in _visible and
    // not in _channels.
    startTask(_selectChannel(_visible->channelAt(row)), this,
              [this](const std::exception &error) { _setMessage(prefixedMessage(error, kCouldNotLoadGuide)); });
}

void ReplayScreenState::playAt(int row)
{
    if (row < 0 || row >= _programmeRows->count())
        return;
    // _play() takes the programme by value, so the copy stays valid if the rows are replaced while
    // the address is resolved.
    startTask(_play(_programmeRows->programmeAt(row)), this,
              [this](const std::exception &error) { _setMessage(prefixedMessage(error, kCouldNotPlay)); });
}

void ReplayScreenState::dismissMessage()
{
    _setMessage(std::nullopt);
}

} // namespace velora
