/*
 * Runs a movies or series screen: it loads the categories, then a view of items, and plays a
 * chosen item in the embedded player or in VLC. The session, storage and player are set first,
 * because start() reads them once to load preferences, connect the player's signals and begin the
 * first load. The slow work is done in coroutines launched through startTask, which test after a
 * wait whether the screen still exists and is mounted before they touch its state. Two members
 * keep overlapping work apart: _loadRequest numbers the view loads, and _awaitingFile marks the
 * time when the player may still report the file being replaced.
 */
#include "features/media/media_screen_state.h"

#include "core/memory/freed_memory.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/player/external_player_service.h"
#include "features/live/stream_hand_off.h"
#include "models/playlist_session.h"
#include "providers/playlist_provider.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QTimer>

#include <stdexcept>

namespace velora {

namespace {

// The player counts in microseconds and saved positions are in seconds, so a saved 90 becomes a
// seek to 90,000,000.
constexpr qint64 kMicroseconds = 1000000;
// The second seek of a resume is made when the first left the player this far short.
constexpr qint64 kResumeToleranceSeconds = 8;
// A saved position at or beyond the end resumes this far before it.
constexpr qint64 kResumeBeforeEndSeconds = 5;
// A hundred years of 366 days is 3,162,240,000 seconds, more than 32 bits hold, so the first
// factor is made a qint64. In microseconds it is about 3.2e15, far below the 9.2e18 limit of a
// qint64.
constexpr qint64 kLongestPositionSeconds = qint64(100) * 366 * 24 * 3600;

// Waits without blocking the thread: the event loop keeps running, so player signals still arrive
// meanwhile. The timer lives in the coroutine's frame and so outlasts the suspension. The screen
// can be destroyed during the wait, so callers test it again afterwards.
QCoro::Task<void> pause(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await qCoro(&timer, &QTimer::timeout);
}

std::runtime_error noPlaylist()
{
    return std::runtime_error("no playlist is open.");
}

} // namespace

// The grid is a child of this object and is deleted with it. Nothing is loaded until start().
MediaScreenState::MediaScreenState(QObject *parent)
    : QObject(parent)
    , _grid(new MediaGridModel(this))
{
}

MediaScreenState::~MediaScreenState()
{
    // What the screen held is freed with it; the allocator keeps none of it.
    returnFreedMemorySoon();
    // The QObject base would cut the connections too, but only after the members of this class are
    // destroyed. Cutting them here keeps a late player signal from reaching a handler that reads
    // those members.
    _started = false;
    for (const QMetaObject::Connection &connection : std::as_const(_subscriptions))
        disconnect(connection);
}

// start() hands the storage to _organisation and reads the first settings from it, so it has to be
// set before then.
void MediaScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    emit sessionChanged();
}

void MediaScreenState::setPlaylists(OpenPlaylists *playlists)
{
    if (_playlists == playlists)
        return;
    _playlists = playlists;
    // The session keeps ownership of the provider; only its bare pointer is held here. With no
    // active session the profile, account and provider keep their former values. setSession()
    // writes the same three, so the later call wins.
    if (const PlaylistSession *session = playlists ? playlists->_activeSession() : nullptr) {
        _profile = session->profile;
        _account = session->account;
        _provider = session->provider.get();
    }
    emit sessionChanged();
}

QString MediaScreenState::sectionNote() const
{
    if (!_provider)
        return {};
    return _provider->sectionUnavailableReason(_section()).value_or(QString());
}

void MediaScreenState::setSession(const XtreamProfile &profile, const XtreamAccount &account, PlaylistProvider *provider)
{
    _profile = profile;
    _account = account;
    _provider = provider;
    emit sessionChanged();
}

// Only stores the pointer. The player's signals are connected in start(), so a player set after
// that can be driven but its position and state are not followed.
void MediaScreenState::setPlayer(PlayerService *player)
{
    if (_player == player)
        return;
    _player = player;
    emit sessionChanged();
}

void MediaScreenState::setInitialViewKey(const QString &key)
{
    // An empty key means no wish, and _loadInitial() then asks _firstView() instead.
    _initialViewKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    emit sessionChanged();
}

void MediaScreenState::setInitialSearchQuery(const QString &query)
{
    _initialSearchQuery = query;
    emit sessionChanged();
}

QString MediaScreenState::expiryText() const
{
    if (!_account.expDate || !_account.expDate->isValid())
        return QStringLiteral("Expiry not supplied");
    const QDate date = _account.expDate->date();
    // Day and month are padded to two digits: day 5 of month 3 reads 05/03, followed by the year.
    return QStringLiteral("Expires %1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

bool MediaScreenState::_isSpecialView(const std::optional<QString> &key) const
{
    return key && (*key == continueKey() || *key == favouritesKey() || *key == recentKey());
}

// A category id and an absent key both give Plain, since only the three personal views need their
// items picked by id.
MediaViewKind MediaScreenState::_viewKind() const
{
    if (_viewKey == continueKey())
        return MediaViewKind::Continue;
    if (_viewKey == favouritesKey())
        return MediaViewKind::Favourites;
    if (_viewKey == recentKey())
        return MediaViewKind::Recent;
    return MediaViewKind::Plain;
}

// The order is continue watching, then recents, then the first category. It reads _categories, so
// _loadInitial() calls it only after _setCategories() has put them in the user's order.
std::optional<QString> MediaScreenState::_firstView() const
{
    if (_hasContinue())
        return continueKey();
    if (!_recents.isEmpty())
        return recentKey();
    if (!_categories.isEmpty())
        return _categories.first().id;
    return std::nullopt;
}

QVariantList MediaScreenState::categoriesVariant() const
{
    QVariantList list;
    list.reserve(_categories.size());
    for (const ContentCategory &category : _categories)
        list.append(QVariantMap{{QStringLiteral("id"), category.id}, {QStringLiteral("name"), category.name}});
    return list;
}

// Hours appear only when there are some: 65 gives 1:05, 3725 gives 1:02:05, and a negative value
// gives 0:00.
QString MediaScreenState::_formatDuration(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

// Rounds down to whole minutes: 59 seconds is 0 min, 5400 is 1 hr 30 min, and 7200 is 2 hr with no
// minutes part.
QString MediaScreenState::_formatRuntime(qint64 seconds)
{
    const qint64 minutes = std::max<qint64>(0, seconds) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1 hr").arg(minutes / 60);
    return QStringLiteral("%1 hr %2 min").arg(minutes / 60).arg(minutes % 60);
}

// A width of 1000 with cells of 180 gives 5 columns. A cell width of zero or less gives 2 rather
// than a division by zero. The maximum must be at least 2, as std::clamp needs its bounds in
// order.
int MediaScreenState::_gridColumns(double width, double cellWidth, int maximum)
{
    const int columns = cellWidth > 0 ? int(std::floor(width / cellWidth)) : 2;
    return std::clamp(columns, 2, maximum);
}

void MediaScreenState::start()
{
    if (_started)
        return;
    _started = true;
    // Made before the first load, because _setCategories() uses _organisation without testing it.
    _organisation.emplace(_profile.name, _storage);
    _settings = _storage ? VeloraSettings::load(*_storage) : VeloraSettings{};
    _loadPreferences();
    if (_player) {
        _subscriptions.append(connect(_player, &PlayerService::positionChanged, this, [this] { _handlePosition(_player->position()); }));
        // While a new file opens, the duration may be that of the file it replaces, so it is
        // ignored here and read once in the fileLoaded handler.
        _subscriptions.append(connect(_player, &PlayerService::durationChanged, this, [this] {
            if (!_mounted() || _awaitingFile)
                return;
            _duration = _player->duration();
            emit positionChanged();
        }));
        // Ends the waiting state that _playAddress() began. From here on position, duration and
        // completion reports count for the new item.
        _subscriptions.append(connect(_player, &PlayerService::fileLoaded, this, [this] {
            if (!_mounted() || !_awaitingFile)
                return;
            _awaitingFile = false;
            // Reported while the file opened, and not again unless it changes.
            _duration = _player->duration();
            emit positionChanged();
        }));
        _subscriptions.append(connect(_player, &PlayerService::playingChanged, this, [this] {
            if (!_mounted())
                return;
            _isPlaying = _player->playing();
            emit playbackChanged();
        }));
        _subscriptions.append(connect(_player, &PlayerService::completedChanged, this, [this] {
            // The end of the file being replaced is not the new item's.
            if (_player->completed() && !_awaitingFile)
                _markCurrentCompleted();
        }));
    }
    emit countsChanged();
    startTask(_loadInitial(), this, [this](const std::exception &error) { _failViewLoad(error); });
}

QCoro::Task<void> MediaScreenState::_loadInitial()
{
    // Becomes null if the screen is deleted while the coroutine is suspended. It is tested first
    // in each check, because _mounted() is itself a call on this object.
    QPointer<MediaScreenState> self(this);
    try {
        if (!_provider)
            throw noPlaylist();
        QCoro::Task<SharedList<ContentCategory>> request = _fetchCategories();
        const SharedList<ContentCategory> categories = co_await std::move(request);
        if (!self || !_mounted())
            co_return;
        _setCategories(*categories);

        // An initial search takes precedence over both the initial view key and the first-view
        // rule: the load then runs without a view key, and the search is applied to its result.
        const QString query = initialSearchQuery().trimmed();
        std::optional<QString> first;
        if (query.isEmpty())
            first = _initialViewKey ? _initialViewKey : _firstView();
        QCoro::Task<void> load = _loadView(first);
        co_await std::move(load);
        // After the load, which clears the search.
        if (!query.isEmpty() && self && _mounted())
            _setQueryText(query);
    } catch (const std::exception &error) {
        if (self && _mounted())
            _failViewLoad(error);
    }
}

// Both loading flags are cleared because the failure may come from either stage. Categories that
// had already arrived are kept, which lets _retryLoad() ask for the items alone.
void MediaScreenState::_failViewLoad(const std::exception &error)
{
    _loadError = userMessage(error, _loadFailedPrefix());
    _loadingCategories = false;
    _loadingItems = false;
    emit categoriesChanged();
    emit viewChanged();
}

int MediaScreenState::_beginViewLoad(const std::optional<QString> &viewKey)
{
    // The first load gets number 1, so 0 means that no view load has begun. A coroutine that noted
    // the number before a wait can tell from a change that a newer load has taken over.
    const int generation = ++_loadRequest;
    _viewKey = viewKey;
    _loadingItems = true;
    _loadError.reset();
    // Cleared directly and not through _setQueryText(), which would first refresh the visible
    // items of the list being left.
    _query.clear();
    emit queryChanged();
    emit viewChanged();
    return generation;
}

void MediaScreenState::showView(const QString &viewKey)
{
    startTask(_loadView(viewKey.isEmpty() ? std::nullopt : std::optional<QString>(viewKey)), this,
              [this](const std::exception &error) { _failViewLoad(error); });
}

void MediaScreenState::retry()
{
    startTask(_retryLoad(), this, [this](const std::exception &error) { _failViewLoad(error); });
}

// Repeats what failed and no more: the whole first load when no view load had begun, the
// categories and then the view when there are no categories, or the view alone.
QCoro::Task<void> MediaScreenState::_retryLoad()
{
    QPointer<MediaScreenState> self(this);
    // Nothing was shown yet (the categories failed first): the first load again,
    // which picks the first view.
    if (_loadRequest == 0) {
        _loadingCategories = true;
        _loadingItems = true;
        _loadError.reset();
        emit categoriesChanged();
        emit viewChanged();
        QCoro::Task<void> initial = _loadInitial();
        co_await std::move(initial);
        co_return;
    }
    // Otherwise the view the user is on, whatever the first-view rule would
    // pick now; the categories first when they have not come.
    const std::optional<QString> view = _viewKey;
    if (_categories.isEmpty()) {
        // Noted before the request. If the user picks another view during the wait,
        // _beginViewLoad() raises _loadRequest, and this retry must then neither load its own view
        // nor show its error over the newer one.
        const int request = _loadRequest;
        _loadingCategories = true;
        _loadingItems = true;
        _loadError.reset();
        emit categoriesChanged();
        emit viewChanged();
        try {
            if (!_provider)
                throw noPlaylist();
            QCoro::Task<SharedList<ContentCategory>> fetching = _fetchCategories();
            const SharedList<ContentCategory> categories = co_await std::move(fetching);
            if (!self || !_mounted())
                co_return;
            _setCategories(*categories);
        } catch (const std::exception &error) {
            if (!self || !_mounted())
                co_return;
            if (request == _loadRequest) {
                _failViewLoad(error);
            } else {
                // Another view was chosen meanwhile and shows its own outcome.
                _loadingCategories = false;
                emit categoriesChanged();
            }
            co_return;
        }
        // The user chose another view meanwhile: that load stands.
        if (request != _loadRequest)
            co_return;
    }
    QCoro::Task<void> loading = _loadView(view);
    co_await std::move(loading);
}

void MediaScreenState::_setCategories(const QList<ContentCategory> &categories)
{
    QList<ContentCategory> organised;
    // The organiser answers with positions in the list it was given, in the order to show: 2 then
    // 0 out of A, B, C gives C, A. Positions it leaves out are not shown.
    for (const int position : _organisation->organiseCategories(_section(), categories))
        organised.append(categories.at(position));
    _categories = std::move(organised);
    _loadingCategories = false;
    emit categoriesChanged();
}

// The visible items are refreshed before queryChanged goes out, so whoever listens finds the grid
// already filtered. Setting the same text again does nothing.
void MediaScreenState::_setQueryText(const QString &text)
{
    if (_query == text)
        return;
    _query = text;
    _refreshVisible();
    emit queryChanged();
}

void MediaScreenState::setQuery(const QString &text)
{
    _setQueryText(text);
}

void MediaScreenState::_handlePosition(qint64 position)
{
    // Until the new file has loaded the player still reports the one it
    // replaces: recorded now, that position would land on the new item.
    if (!_mounted() || _awaitingFile)
        return;
    _position = position;
    emit positionChanged();
    // False marks a routine report during playback; _stopPlayback() passes true for the last one.
    _captureProgress(false);
}

void MediaScreenState::_setPlaybackError(std::optional<QString> error)
{
    if (_playbackError == error)
        return;
    _playbackError = std::move(error);
    emit playbackChanged();
}

void MediaScreenState::_setStarting(bool starting)
{
    _starting = starting;
    emit playbackChanged();
}

void MediaScreenState::_saveLater(QCoro::Task<void> save)
{
    // A save nobody waits for: the in-memory state stays as the user sees it if it fails.
    startTask(std::move(save), this, [](const std::exception &) {});
}

// refreshMarks() only repaints cards and neither adds nor removes rows. When a change can alter
// which items a view holds, the callers run _refreshVisible() first.
void MediaScreenState::_changedMarks()
{
    _grid->refreshMarks();
    emit countsChanged();
    emit selectionChanged();
}

void MediaScreenState::_changedProgress()
{
    _grid->refreshMarks();
    emit countsChanged();
}

void MediaScreenState::_rememberRecentId(const QString &id)
{
    ViewingPreferences *viewing = _viewing();
    // The new list is worked out in memory and shown at once; saving comes last and is not waited
    // for. Without viewing preferences the limit is 30 and nothing is saved.
    _recents = ViewingPreferences::withRecent(_recents, id, viewing ? viewing->recentsLimit() : 30);
    // The continue view depends on this too: it lists the unfinished items in recents order first,
    // so a new recent can move a card there.
    if (_viewKind() == MediaViewKind::Recent || _viewKind() == MediaViewKind::Continue)
        _refreshVisible();
    _changedMarks();
    if (viewing)
        _saveLater(viewing->saveRecents(_recents));
}

void MediaScreenState::_toggleFavouriteId(const QString &id)
{
    _favourites.toggle(id);
    // Only the favourites view gains or loses a card here; in the other views the repainted mark
    // is enough.
    if (_viewKind() == MediaViewKind::Favourites)
        _refreshVisible();
    _changedMarks();
    if (ViewingPreferences *viewing = _viewing())
        _saveLater(viewing->saveFavourites(_favourites));
}

// Plays in VLC or in the embedded player, as the settings say. becomeCurrent tells the caller when
// to make the item current, and stillCurrent lets the resume give up once another item has been
// chosen. The parameters are taken by value because they must outlive the suspensions.
QCoro::Task<void> MediaScreenState::_playAddress(QUrl address, bool resume, qint64 savedSeconds,
                                                 std::function<void(bool embedded)> becomeCurrent, std::function<bool()> stillCurrent)
{
    QPointer<MediaScreenState> self(this);
    if (!_provider)
        throw noPlaylist();
    // Read again for each play, so a changed playback engine applies to the next item.
    if (_storage)
        _settings = VeloraSettings::load(*_storage);
    if (_settings.playbackEngine == QLatin1String("vlc")) {
        if (_player) {
            // The embedded player is stopped before the hand-over, so the two do not play at once.
            // The provider is tested again afterwards because it can change during the wait.
            QCoro::Task<void> stopping = _player->stop();
            co_await std::move(stopping);
            if (!self || !_mounted() || !_provider)
                co_return;
        }
        QCoro::Task<void> handing = ExternalPlayerService::openInVlc(_provider->externalPlaybackUri(address),
                                                                     resume ? std::optional<qint64>(savedSeconds) : std::nullopt,
                                                                     _provider->playbackHeadersFor(address));
        co_await std::move(handing);
        if (!self || !_mounted())
            co_return;
        // Called only once the hand-over has succeeded: if openInVlc() throws, the item does not
        // become current.
        becomeCurrent(false);
        _awaitingFile = false;
        _playingExternally = true;
        _position = 0;
        _duration = 0;
        emit playbackChanged();
        emit positionChanged();
        co_return;
    }
    becomeCurrent(true);
    // Set before the first suspension on this path, so reports about the former file that arrive
    // while the new one opens are dropped and not recorded for the new item.
    _awaitingFile = true;
    _playingExternally = false;
    _position = 0;
    _duration = 0;
    _lastSavedSecond = -1;
    emit playbackChanged();
    emit positionChanged();
    if (!_player)
        throw std::runtime_error("the player is not available.");
    // Awaited before open(), so the file is opened with this provider's proxy setting already in
    // place.
    QCoro::Task<void> proxy = _player->configureHttpProxy(_provider->playbackProxyUri());
    co_await std::move(proxy);
    if (!self || !_mounted() || !_provider || !_player)
        co_return;
    QCoro::Task<void> opening = _player->open(address, playerHeadersFor(*_provider, address), false);
    co_await std::move(opening);
    if (!self || !_mounted())
        co_return;
    // A saved position below the floor is too near the beginning to be worth a seek; the item
    // simply plays from the start.
    if (resume && savedSeconds >= kResumeFloorSeconds) {
        QCoro::Task<void> resuming = _resumeWhenReady(std::move(stillCurrent), savedSeconds);
        co_await std::move(resuming);
    }
}

QCoro::Task<void> MediaScreenState::_resumeWhenReady(std::function<bool()> stillCurrent, qint64 targetSeconds)
{
    QPointer<MediaScreenState> self(this);
    // Tested after each wait. The order matters: self comes first, since the other tests read
    // members of an object that may be gone.
    const auto current = [&] { return self && _mounted() && _player && stillCurrent(); };
    // Bounds the polling below, which looks every 100 ms. When the time runs out the resume goes
    // on without a known duration instead of giving up.
    const QDeadlineTimer deadline(kResumeDeadlineMs);
    // The duration of the file being replaced is no guide: wait for the new one's.
    while (current() && (_awaitingFile || _player->duration() == 0) && !deadline.hasExpired()) {
        QCoro::Task<void> waiting = pause(100);
        co_await std::move(waiting);
    }
    if (!current())
        co_return;
    // A stored position is outside input: clamped to a century before it becomes
    // microseconds, so junk cannot overflow the seek target.
    qint64 target = std::clamp<qint64>(targetSeconds, 0, kLongestPositionSeconds) * kMicroseconds;
    // Zero stands for unknown and skips the end check. With a known 3600 seconds, a saved 3700
    // becomes 3595. A file of 5 seconds or less gives 0, and no seek is made.
    const qint64 duration = _awaitingFile ? 0 : _player->duration();
    // Past the end (the file changed, or the entry is stale): a little before the end.
    if (duration > 0 && target >= duration)
        target = duration > kResumeBeforeEndSeconds * kMicroseconds ? duration - kResumeBeforeEndSeconds * kMicroseconds : 0;
    if (target <= 0)
        co_return;
    try {
        QCoro::Task<void> seeking = _player->seek(target);
        co_await std::move(seeking);
    } catch (const std::exception &) {
        // Not seekable yet (the file still opening): the second seek below tries again.
    }
    if (!current())
        co_return;
    // Gives the player time to report where the seek landed. For a target of 600 seconds, a
    // position of 591 leads to a second seek, while 592 or anything later is accepted.
    QCoro::Task<void> settling = pause(kResumeSettleMs);
    co_await std::move(settling);
    // Some streams take the first seek before they can: once more when it fell short.
    if (current() && _player->position() + kResumeToleranceSeconds * kMicroseconds < target) {
        // Not caught here, unlike the first attempt: a failure passes through _playAddress() to
        // its caller.
        QCoro::Task<void> again = _player->seek(target);
        co_await std::move(again);
    }
}

QCoro::Task<void> MediaScreenState::_stopPlayback()
{
    QPointer<MediaScreenState> self(this);
    // Must come before the rest: _clearCurrent() and the zeroed position below would leave nothing
    // to record.
    _captureProgress(true);
    if (_player) {
        QCoro::Task<void> stopping = _player->stop();
        co_await std::move(stopping);
    }
    if (!self || !_mounted())
        co_return;
    _clearCurrent();
    _awaitingFile = false;
    _position = 0;
    _duration = 0;
    _isPlaying = false;
    _playingExternally = false;
    emit playbackChanged();
    emit positionChanged();
    emit selectionChanged();
}

QCoro::Task<void> MediaScreenState::_seek(qint64 positionMicroseconds)
{
    // Cuts to whole seconds, so 90.7 seconds seeks to 90. The range check needs a known duration
    // of at least one second; with 3600.5 seconds the furthest target is 3600.
    qint64 seconds = positionMicroseconds / kMicroseconds;
    if (_duration >= kMicroseconds)
        seconds = std::clamp<qint64>(seconds, 0, _duration / kMicroseconds);
    if (_player) {
        QCoro::Task<void> seeking = _player->seek(seconds * kMicroseconds);
        co_await std::move(seeking);
    }
}

QCoro::Task<void> MediaScreenState::_setVolume(double volume)
{
    // The value is kept and announced before the player is asked, so the control follows at once,
    // even with no player set.
    _volume = volume;
    emit volumeChanged();
    if (_player) {
        QCoro::Task<void> setting = _player->setVolume(volume);
        co_await std::move(setting);
    }
}

// Stops playback, which records the progress, before asking to be closed, since the screen may be
// destroyed in response to that signal.
QCoro::Task<void> MediaScreenState::_leave(bool toFirstPage)
{
    QPointer<MediaScreenState> self(this);
    QCoro::Task<void> stopping = _stopPlayback();
    co_await std::move(stopping);
    if (!self || !_mounted())
        co_return;
    if (toFirstPage)
        emit closeAllRequested();
    else
        emit closeRequested();
}

QCoro::Task<void> MediaScreenState::_switchSection()
{
    QPointer<MediaScreenState> self(this);
    QCoro::Task<void> stopping = _stopPlayback();
    co_await std::move(stopping);
    if (self && _mounted())
        emit switchRequested();
}

QCoro::Task<void> MediaScreenState::_openSettings()
{
    QPointer<MediaScreenState> self(this);
    QCoro::Task<void> stopping = _stopPlayback();
    co_await std::move(stopping);
    if (!self || !_mounted())
        co_return;
    // The wait is set up before the request is emitted, so a settings screen that closes during
    // the emit is still noticed.
    auto closed = qCoro(this, &MediaScreenState::settingsScreenClosed);
    emit settingsScreenRequested();
    co_await std::move(closed);
    if (!self || !_mounted())
        co_return;
    // The settings screen can change settings and organisation and clear the
    // viewing data: read them all again, then the first view.
    _settings = _storage ? VeloraSettings::load(*_storage) : VeloraSettings{};
    _dropAll();
    // Preferences are read before _loadInitial(), whose choice of first view depends on the
    // recents and the items to continue.
    _loadPreferences();
    _changedMarks();
    QCoro::Task<void> loading = _loadInitial();
    co_await std::move(loading);
}

// Asks through a signal and sleeps until answerRemovePlaylist() replies. A refusal leaves playback
// untouched. After a yes, playback is stopped before the playlist is removed, because the provider
// in use belongs to its session.
QCoro::Task<void> MediaScreenState::_confirmRemovePlaylist()
{
    QPointer<MediaScreenState> self(this);
    auto answered = qCoro(this, &MediaScreenState::removePlaylistAnswered);
    emit removePlaylistConfirmationRequested();
    const bool remove = co_await std::move(answered);
    if (!self || !remove)
        co_return;
    QCoro::Task<void> stopping = _stopPlayback();
    co_await std::move(stopping);
    if (!self || !_playlists)
        co_return;
    try {
        QCoro::Task<void> removal = _playlists->_removeActivePlaylist();
        co_await std::move(removal);
    } catch (const std::exception &error) {
        // The screen stays open with the notice, but playback has already been stopped and is not
        // started again.
        if (self)
            emit noticeRequested(userMessage(error, QLatin1String(OpenPlaylists::kRemovalFailed)));
        co_return;
    }
    if (self && _mounted())
        emit closeAllRequested();
}

// The view's actions.

void MediaScreenState::stop()
{
    startTask(_stopPlayback(), this, [](const std::exception &) {});
}

void MediaScreenState::seek(double seconds)
{
    // Converts to the player's unit; _seek() then drops the fraction, so 1.5 becomes 1,500,000 and
    // ends as a seek to second 1.
    startTask(_seek(qint64(seconds * double(kMicroseconds))), this, [](const std::exception &) {});
}

void MediaScreenState::setVolume(double volume)
{
    startTask(_setVolume(volume), this, [](const std::exception &) {});
}

void MediaScreenState::playOrPause()
{
    if (_player)
        startTask(_player->playOrPause(), this, [](const std::exception &) {});
}

void MediaScreenState::openLiveTv()
{
    // A failed stop must not hold the user on this screen, so the error handler asks for the same
    // closing that _leave() would have. returnHome() does likewise with closeAllRequested.
    startTask(_leave(false), this, [this](const std::exception &) { emit closeRequested(); });
}

void MediaScreenState::switchSection()
{
    startTask(_switchSection(), this, [](const std::exception &) {});
}

void MediaScreenState::returnHome()
{
    startTask(_leave(true), this, [this](const std::exception &) { emit closeAllRequested(); });
}

void MediaScreenState::openSettings()
{
    startTask(_openSettings(), this, [](const std::exception &) {});
}

void MediaScreenState::confirmRemovePlaylist()
{
    startTask(_confirmRemovePlaylist(), this, [](const std::exception &) {});
}

void MediaScreenState::answerRemovePlaylist(bool remove)
{
    // Wakes the _confirmRemovePlaylist() coroutine that is waiting for this signal, with the
    // answer as its result.
    emit removePlaylistAnswered(remove);
}

} // namespace velora
