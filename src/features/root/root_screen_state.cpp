/*
 * Restores the saved playlists into open sessions, then keeps the sessions, the active id and the
 * saved records in step as playlists are added, switched, removed or moved to another server. The
 * plain methods called by the view start coroutines, which await storage, network or a user's
 * answer and announce the result with stateChanged. Since this object can be destroyed during such
 * a wait, they hold a QPointer to it and test that before touching members again. Saving comes
 * before the change on screen when a playlist is added, removed or updated, so a failed save
 * leaves the open sessions as they were. The active id is the exception: it is stored afterwards
 * and may fail without harm.
 */
#include "root_screen_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "features/playlists/provider_dns.h"
#include "core/storage/app_storage.h"
#include "features/feature_logging.h"
#include "features/playlists/m3u_connection.h"
#include "features/playlists/playlist_connection.h"
#include "features/playlists/playlist_name_policy.h"
#include "features/setup/add_xtream_state.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

#include <QCoroSignal>

namespace velora {

namespace {

constexpr QLatin1String kRestoreFailed("Velora could not restore saved playlists: ");
// Covers more than an unchanged address: a playlist without a catalogue entry, a declined change
// and a missing login also leave the count of updates at zero.
constexpr QLatin1String kDnsNothingToUpdate("No usable server update was found. Your saved playlists were kept.");
constexpr QLatin1String kDnsUpdateFailed("Could not update provider DNS. Your saved playlists were kept.");

} // namespace

RootScreenState::RootScreenState(QObject *parent) : OpenPlaylists(parent), _chooser(new ProviderDnsChooser(this)) {}

RootScreenState::~RootScreenState()
{
    // A saved playlist still being restored stops reading.
    if (_restoreCancel)
        _restoreCancel->cancel();
}

// Only later work picks up the new pointer: a restore or DNS refresh that has reached its loop
// goes on with the one it copied before.
void RootScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    emit storageChanged();
}

QList<XtreamProfile> RootScreenState::openProfiles() const
{
    QList<XtreamProfile> profiles;
    for (const PlaylistSession &session : _sessions)
        profiles.append(session.profile);
    return profiles;
}

// The active playlist's provider comes first, the others follow in session order, without nulls or
// repeats. With sessions A, B, C and B active the result is B, A, C.
QList<PlaylistProvider *> RootScreenState::openProviders() const
{
    QList<PlaylistProvider *> providers;
    if (const PlaylistSession *active = _activeSession(); active && active->provider)
        providers.append(active->provider.get());
    for (const PlaylistSession &session : _sessions) {
        if (session.provider && !providers.contains(session.provider.get()))
            providers.append(session.provider.get());
    }
    return providers;
}

// Null when no playlist is active or the active id matches no session. The pointer leads into
// _sessions, so it must not be kept across a change to that list or across a co_await.
const PlaylistSession *RootScreenState::_activeSession() const
{
    if (!_activeProfileId)
        return nullptr;
    for (const PlaylistSession &session : _sessions) {
        if (session.profile.id == *_activeProfileId)
            return &session;
    }
    return nullptr;
}

// Joins open and saved names because neither list contains the other: a session opened without
// remembering its login is not saved, and a saved playlist that failed to reconnect has no
// session. The forms use the result to suggest a name that is still free.
QStringList RootScreenState::_playlistNames() const
{
    QStringList names;
    for (const PlaylistSession &session : _sessions) {
        if (!names.contains(session.profile.name))
            names.append(session.profile.name);
    }
    for (const XtreamProfile &profile : _savedPlaylists().read()) {
        if (!names.contains(profile.name))
            names.append(profile.name);
    }
    return names;
}

// Joins the id and the server address, so the key changes on a switch of playlist and also when
// the same playlist moves to another server. It is a null string without an active session.
QString RootScreenState::hubKey() const
{
    const PlaylistSession *active = _activeSession();
    return active ? active->profile.id + QLatin1Char(':') + active->profile.serverUri.toString() : QString();
}

void RootScreenState::start()
{
    // The coroutine turns most failures into a message itself. This handler is for what escapes
    // its try blocks, and it must clear _restoring, or the screen would stay in its restoring
    // state.
    startTask(_prepareSavedPlaylists(), this, [this](const std::exception &error) {
        _restoreMessage = userMessage(error, kRestoreFailed);
        _restoring = false;
        emit stateChanged();
    });
}

// Gives up only the playlist being tried at the moment. The loop in _prepareSavedPlaylists counts
// it as failed and goes on to the next one, which gets a cancel object of its own. Without a
// restore under way this does nothing.
void RootScreenState::skipRestoring()
{
    if (_restoreCancel)
        _restoreCancel->cancel();
}

void RootScreenState::addPlaylist()
{
    // Clearing first matters because setError ignores an equal text: without it, a second failure
    // with the same message would emit no signal.
    setError(std::nullopt);
    startTask(_addPlaylist(), this, [this](const std::exception &error) {
        setError(userMessage(error, QLatin1String(kAddFailed)));
    });
}

void RootScreenState::removeActivePlaylist()
{
    setError(std::nullopt);
    startTask(_removeActivePlaylist(), this, [this](const std::exception &error) {
        setError(userMessage(error, QLatin1String(kRemovalFailed)));
    });
}

void RootScreenState::setError(std::optional<QString> error)
{
    if (_error == error)
        return;
    _error = std::move(error);
    emit errorChanged();
}

// Tries the saved playlists one after another and swaps in the new session list only at the end,
// so whatever was open stays until then and is replaced as a whole. Also run again by the form's
// retry and after a DNS refresh.
QCoro::Task<void> RootScreenState::_prepareSavedPlaylists()
{
    QPointer<RootScreenState> self(this);
    _restoring = true;
    _restoreMessage.reset();
    emit stateChanged();

    QList<PlaylistSession> restored;
    QStringList failed;
    const CredentialVault vault = _vault;
    const SavedPlaylists saved = _savedPlaylists();
    try {
        QCoro::Task<void> legacy = saved.removeLegacySingleProfile();
        co_await std::move(legacy);
        if (!self)
            co_return;
        const QList<XtreamProfile> profiles = saved.read();
        // Set before any connection is tried: the form offers a retry even when no saved playlist
        // can be reached.
        _hasSavedPlaylists = !profiles.isEmpty();
        AppStorage *storage = _storage;
        for (const XtreamProfile &profile : profiles) {
            // One playlist never holds the window: after a while it is named, and
            // the user may skip it (an address that never stops sending, a server
            // that trickles bytes).
            const auto cancel = std::make_shared<ConnectionCancel>();
            // The member, the timer and this attempt share one object. Its identity tells which
            // playlist is current, and skipRestoring and the destructor reach the running attempt
            // through the member.
            _restoreCancel = cancel;
            QTimer::singleShot(kRestoreWaitMs, this, [this, cancel, name = profile.name] {
                // The timer is not stopped when an attempt ends early, so it may fire during a
                // later playlist. By then _restoreCancel is empty or holds another object, and the
                // comparison keeps the old name from being shown.
                if (_restoreCancel == cancel && !cancel->cancelled()) {
                    _restoreWaitingFor = name;
                    emit stateChanged();
                }
            });
            // Ends one attempt, whichever way it went, and has to run before the next begins, or
            // the waiting name would stay on screen. It signals only if a name was shown, so quick
            // restores cause no extra updates. It touches members, hence the test of self before
            // each call.
            const auto stepDone = [&] {
                _restoreCancel.reset();
                if (!_restoreWaitingFor.isEmpty()) {
                    _restoreWaitingFor.clear();
                    emit stateChanged();
                }
            };
            try {
                QCoro::Task<std::optional<XtreamCredentials>> readLogin = saved.credentials(profile.id);
                // Two levels of optional: the outer one is empty when the wait was cancelled, the
                // inner one when no login is stored for this id. Both count as a failed playlist.
                const std::optional<std::optional<XtreamCredentials>> login = co_await unlessCancelled(std::move(readLogin), cancel);
                if (!self)
                    co_return;
                if (!login || !*login) {
                    stepDone();
                    failed.append(profile.name);
                    continue;
                }
                std::optional<PlaylistSession> session;
                // The two kinds differ in how they stop. The M3U connection receives the cancel
                // object itself as well, while for an Xtream server only the wait around the
                // connection is given up. The M3U branch also takes no server address from the
                // profile, as its connection details come from the stored login.
                if (profile.isM3u()) {
                    QCoro::Task<ConnectedM3u> connect = connectM3uPlaylist(M3uSecrets::fromCredentials(**login), storage, vault, cancel);
                    const std::optional<ConnectedM3u> connected = co_await unlessCancelled(std::move(connect), cancel);
                    if (connected)
                        session = PlaylistSession{profile, connected->account, connected->provider};
                } else {
                    QCoro::Task<ConnectedProvider> connect = connectPlaylist(**login, profile.serverUri, storage, vault);
                    const std::optional<ConnectedProvider> connected = co_await unlessCancelled(std::move(connect), cancel);
                    if (connected)
                        session = PlaylistSession{profile, connected->account, connected->provider};
                }
                if (!self)
                    co_return;
                stepDone();
                if (session)
                    restored.append(*session);
                else
                    failed.append(profile.name);
            } catch (const std::exception &) {
                // Caught per playlist, so that one unreachable server does not keep the remaining
                // ones from being restored.
                if (!self)
                    co_return;
                stepDone();
                failed.append(profile.name);
            }
        }
    } catch (const std::exception &e) {
        // Normally reached only from the steps before the loop, the legacy clean-up and the
        // reading of the list. No playlist has been tried then, so the code below ends with an
        // empty session list and this message.
        if (self)
            _restoreMessage = userMessage(e, kRestoreFailed);
    }
    if (!self)
        co_return;

    // The stored id wins only if its playlist was restored, otherwise the first restored one
    // becomes active. With A, B, C saved, B stored as active and B failing, A is shown. The stored
    // id is not overwritten here, so B is active again once a later restore reaches it.
    const std::optional<QString> storedActive = saved.activeId();
    std::optional<QString> active;
    for (const PlaylistSession &session : restored) {
        if (!active && session.profile.id == storedActive)
            active = session.profile.id;
    }
    if (!active && !restored.isEmpty())
        active = restored.first().profile.id;

    _sessions = restored;
    _activeProfileId = active;
    // A message from the outer catch takes precedence. Otherwise one failure is named and several
    // are only counted, while the playlists that did connect are open all the same.
    if (!_restoreMessage && !failed.isEmpty()) {
        _restoreMessage = failed.size() == 1
                              ? QStringLiteral("Could not reconnect %1. Check that the provider is online, then retry.").arg(failed.first())
                              : QStringLiteral("Could not reconnect %1 saved playlists. Check that the providers are online, then retry.")
                                    .arg(failed.size());
    }

    _restoring = false;
    emit stateChanged();
}

// Leaves the sessions and _hasSavedPlaylists as they are; the signal alone tells listeners that
// the saved entries changed.
QCoro::Task<void> RootScreenState::_removeUnreadable(QString id)
{
    QPointer<RootScreenState> self(this);
    QCoro::Task<void> forget = _savedPlaylists().forgetUnreadable(std::move(id));
    co_await std::move(forget);
    if (self)
        emit stateChanged();
}

// The flag is raised only after the write has succeeded. An exception passes to the caller, which
// awaits this before _addSession, so a playlist that could not be saved is not opened either.
QCoro::Task<void> RootScreenState::_rememberPlaylist(XtreamProfile profile, XtreamCredentials credentials)
{
    QPointer<RootScreenState> self(this);
    QCoro::Task<void> remember = _savedPlaylists().remember(profile, credentials);
    co_await std::move(remember);
    if (!self)
        co_return;
    _hasSavedPlaylists = true;
    emit stateChanged();
}

// Removes the saved record only, the session is left to the caller. The flag falls just when the
// storage reports that no saved playlist remains, which takes the retry off the next form.
QCoro::Task<void> RootScreenState::_forgetPlaylist(QString id)
{
    QPointer<RootScreenState> self(this);
    QCoro::Task<bool> forget = _savedPlaylists().forget(id);
    const bool noneLeft = co_await std::move(forget);
    if (self && noneLeft) {
        _hasSavedPlaylists = false;
        emit stateChanged();
    }
}

// Forgets the saved record first and closes the session second: if forgetting throws, the playlist
// stays open and the user can try again. An unknown id is ignored.
QCoro::Task<void> RootScreenState::_removePlaylistById(QString id)
{
    QPointer<RootScreenState> self(this);
    const auto found = std::find_if(_sessions.cbegin(), _sessions.cend(), [&](const PlaylistSession &s) { return s.profile.id == id; });
    if (found == _sessions.cend())
        co_return;
    if (found->profile.rememberCredentials) {
        QCoro::Task<void> forget = _forgetPlaylist(id);
        co_await std::move(forget);
    }
    if (!self)
        co_return;
    // Read after the wait, not before it, so a switch of playlist made meanwhile is respected.
    const bool wasActive = _activeProfileId == id;
    // Searched again because _sessions may have changed during the wait, which would leave the
    // earlier iterator and its position invalid.
    const auto index = std::find_if(_sessions.cbegin(), _sessions.cend(), [&](const PlaylistSession &s) { return s.profile.id == id; });
    if (index == _sessions.cend())
        co_return;
    const qsizetype position = index - _sessions.cbegin();
    _sessions.removeAt(position);
    if (wasActive) {
        if (_sessions.isEmpty())
            _activeProfileId.reset();
        else
            _activeProfileId = _sessions.at(std::min(position, _sessions.size() - 1)).profile.id;
    }
    emit stateChanged();

    // The playlist is gone; a failed write of the active id only leaves the old id, which
    // the next start passes over, so it is logged rather than reported as a failed removal.
    const SavedPlaylists saved = _savedPlaylists();
    const PlaylistSession *active = _activeSession();
    if (!active)
        startTask(saved.clearActiveId(), logFailure("Clearing the active playlist"));
    else if (active->profile.rememberCredentials)
        startTask(saved.setActiveId(active->profile.id), logFailure("Storing the active playlist"));
}

QCoro::Task<void> RootScreenState::_removeActivePlaylist()
{
    if (!_activeProfileId)
        co_return;
    // The id is handed over by value, because the removal changes _activeProfileId while it runs.
    QCoro::Task<void> removal = _removePlaylistById(*_activeProfileId);
    co_await std::move(removal);
}

// An id that is already active or has no session changes nothing and emits nothing. The choice is
// stored only for a remembered playlist.
void RootScreenState::_switchPlaylist(const QString &id)
{
    if (_activeProfileId == id)
        return;
    const auto found = std::find_if(_sessions.cbegin(), _sessions.cend(), [&](const PlaylistSession &s) { return s.profile.id == id; });
    if (found == _sessions.cend())
        return;
    _activeProfileId = id;
    emit stateChanged();
    if (found->profile.rememberCredentials)
        _storeActiveIdLater(id);
}

// A session with the same id is replaced, not doubled, and moves to the end: adding A again to A,
// B gives B, A. The new session becomes active at once, and an old restore message is dropped
// because a playlist is now open.
void RootScreenState::_addSession(const XtreamProfile &profile, std::shared_ptr<PlaylistProvider> provider, const XtreamAccount &account)
{
    _sessions.removeIf([&](const PlaylistSession &s) { return s.profile.id == profile.id; });
    _sessions.append(PlaylistSession{profile, account, std::move(provider)});
    _activeProfileId = profile.id;
    _restoreMessage.reset();
    emit stateChanged();
    if (profile.rememberCredentials)
        _storeActiveIdLater(profile.id);
}

// Builds a new form on each call and discards the one before. The names and the restore message
// are copied in at this moment; a later message reaches the open form through _setRestoreMessage.
// The callbacks hold a QPointer, so they do nothing once this object is gone.
AddXtreamState *RootScreenState::firstPlaylistForm()
{
    AddXtreamState::Options options;
    options.title = QStringLiteral("Add Playlist");
    options.submitLabel = QStringLiteral("Add Playlist");
    options.existingNames = _playlistNames();
    options.initialName = PlaylistNamePolicy::suggestedName(options.existingNames);
    options.restoreMessage = _restoreMessage;
    options.playlists = this;
    QPointer<RootScreenState> self(this);
    // Retry and DNS refresh make sense only with something saved, and the refresh needs a
    // catalogue endpoint too. A callback that is not set here stays empty in the options.
    if (_hasSavedPlaylists) {
        options.onRetrySaved = [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->_prepareSavedPlaylists();
        };
        if (_catalogClient.hasEndpoint()) {
            options.onRefreshSavedDns = [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->_refreshSavedDns();
            };
        }
    }
    const auto connected = [self](XtreamProfile profile, XtreamCredentials credentials, std::shared_ptr<PlaylistProvider> provider,
                                  XtreamAccount account) -> QCoro::Task<void> {
        if (self)
            co_await self->_connectedInitial(profile, credentials, provider, account);
    };
    options.onConnected = connected;
    options.onConnectedPlaylist = connected;
    // Saved playlists this version cannot read are listed on the form, removable.
    options.unreadable = [self]() { return self ? self->unreadablePlaylists() : QList<UnreadablePlaylist>(); };
    options.onRemoveUnreadable = [self](QString id) -> QCoro::Task<void> {
        if (self)
            co_await self->_removeUnreadable(std::move(id));
    };
    // Owned here: a QML property does not keep an object alive.
    if (_form)
        _form->deleteLater();
    // The previous form is released with deleteLater, not delete, since this call may come from
    // one of its own signal handlers.
    _form = new AddXtreamState(_storage, _vault, std::move(options), _catalogClient, this);
    return _form;
}

// Saves before opening, so a failed save reaches the form as an exception and no session appears.
// Without remembering, the session is opened straight away and is not restored at the next start.
QCoro::Task<void> RootScreenState::_connectedInitial(XtreamProfile profile, XtreamCredentials credentials,
                                                     std::shared_ptr<PlaylistProvider> provider, XtreamAccount account)
{
    QPointer<RootScreenState> self(this);
    if (profile.rememberCredentials) {
        QCoro::Task<void> remember = _rememberPlaylist(profile, credentials);
        co_await std::move(remember);
    }
    if (self)
        _addSession(profile, std::move(provider), account);
}

// Stays suspended for as long as the page is open and returns whether a playlist was added.
// Cancelling is no error: the page closes and the result is false.
QCoro::Task<bool> RootScreenState::_addPlaylist()
{
    QPointer<RootScreenState> self(this);
    // Shared, not a plain local, because the handler below writes to it and may still be running
    // when this coroutine has returned.
    auto added = std::make_shared<bool>(false);
    AddXtreamState::Options options;
    options.title = QStringLiteral("Connect another playlist");
    options.submitLabel = QStringLiteral("Connect playlist");
    options.existingNames = _playlistNames();
    options.initialName = PlaylistNamePolicy::suggestedName(options.existingNames);
    options.canCancel = true;
    options.playlists = this;
    // The handler is needed to build the page, yet must reach the page later. This shared holder
    // is empty at first and is filled once the page exists; its QPointer turns null if the page is
    // deleted.
    auto page = std::make_shared<QPointer<AddXtreamState>>();
    // A lambda that is a coroutine reads its captures from the closure object, not from its own
    // frame, so whoever holds these options must keep them until the handler has finished. On
    // success it only requests closing; the method itself resumes when the page emits closed.
    const auto connected = [self, added, page](XtreamProfile profile, XtreamCredentials credentials,
                                                std::shared_ptr<PlaylistProvider> provider, XtreamAccount account) -> QCoro::Task<void> {
        if (!self)
            co_return;
        if (profile.rememberCredentials) {
            QCoro::Task<void> remember = self->_rememberPlaylist(profile, credentials);
            co_await std::move(remember);
        }
        if (!self)
            co_return;
        self->_addSession(profile, std::move(provider), account);
        *added = true;
        if (*page)
            emit (*page)->closeRequested();
    };
    options.onConnected = connected;
    options.onConnectedPlaylist = connected;
    // Saved playlists this version cannot read are listed on the form, removable.
    options.unreadable = [self]() { return self ? self->unreadablePlaylists() : QList<UnreadablePlaylist>(); };
    options.onRemoveUnreadable = [self](QString id) -> QCoro::Task<void> {
        if (self)
            co_await self->_removeUnreadable(std::move(id));
    };
    auto *screen = new AddXtreamState(_storage, _vault, std::move(options), _catalogClient, this);
    *page = screen;
    emit addPageRequested(screen);
    // A receiver of the signal may already have deleted the page, and then there is no closed
    // signal left to wait for.
    if (*page) {
        auto closed = qCoro(screen, &AddXtreamState::closed);
        co_await std::move(closed);
    }
    if (*page)
        (*page)->deleteLater();
    co_return *added;
}

// Sets the stored message and the form on screen together, as an open form holds a copy and does
// not read the member again.
void RootScreenState::_setRestoreMessage(std::optional<QString> message)
{
    _restoreMessage = std::move(message);
    if (_form)
        _form->setRestoreMessage(_restoreMessage);
    emit stateChanged();
}

// Asks the user before a saved login is sent to another server. Anything but a yes, including a
// form that has gone or a question already open, keeps the current address.
QCoro::Task<bool> RootScreenState::_approveSavedDnsChange(XtreamProfile profile, QUrl newServerUri)
{
    // One question at a time, and none once the form is gone.
    if (!_formShown() || _asking)
        co_return false;
    QPointer<RootScreenState> self(this);
    _asking = true;
    // The wait begins before the question is emitted, so an answer given directly inside the
    // signal's handler is not missed.
    auto answered = qCoro(this, &RootScreenState::confirmationAnswered);
    // User info is cut from both addresses, because a name or password inside the URL would
    // otherwise appear in the dialog.
    emit confirmationRequested(QStringLiteral("Use updated server?"),
                               QStringLiteral("The server for %1 changed from %2 to %3. Velora will test your saved login with the new "
                                              "server before switching.")
                                   .arg(profile.name, profile.serverUri.toString(QUrl::RemoveUserInfo),
                                        newServerUri.toString(QUrl::RemoveUserInfo)));
    const bool yes = co_await std::move(answered);
    if (self)
        _asking = false;
    co_return yes;
}

// Works out all new addresses on a local copy of the saved list, writes it once at the end and
// then restores from it. An exception at any playlist therefore drops the updates of the earlier
// ones too. If the form goes away, the refresh ends without a message.
QCoro::Task<void> RootScreenState::_refreshSavedDns()
{
    QPointer<RootScreenState> self(this);
    const auto shown = [&self] { return self && self->_formShown(); };
    try {
        QCoro::Task<RemoteProviderCatalog> fetch = _catalogClient.fetch();
        const RemoteProviderCatalog catalog = co_await std::move(fetch);
        if (!shown())
            co_return;
        const SavedPlaylists saved = _savedPlaylists();
        AppStorage *storage = _storage;
        const CredentialVault vault = _vault;
        QList<XtreamProfile> profiles = saved.read();
        int updated = 0;
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            if (!shown())
                co_return;
            const XtreamProfile profile = profiles.at(i);
            // Provider DNS lists Xtream servers; an M3U playlist has its own address.
            if (profile.isM3u())
                continue;
            std::optional<RemoteProviderEntry> entry;
            // A profile already tied to a catalogue entry is looked up by that id; one without
            // goes to the chooser by its name. No entry in either case skips the playlist.
            if (profile.remoteProviderId) {
                entry = catalog.find(*profile.remoteProviderId);
            } else {
                QCoro::Task<std::optional<RemoteProviderEntry>> choose = _chooser->chooseProviderDns(catalog, profile.name);
                entry = co_await std::move(choose);
                if (!shown())
                    co_return;
            }
            if (!entry)
                continue;
            const QUrl address = managedServerAddress(*entry);
            const bool unchanged = sameServerAddress(address, profile.serverUri);
            // A known id with an unchanged address needs nothing. An unchanged address without an
            // id goes on, with no question asked, so that the id gets saved and the next refresh
            // can skip the chooser.
            if (unchanged && profile.remoteProviderId)
                continue;
            if (!unchanged) {
                QCoro::Task<bool> approve = _approveSavedDnsChange(profile, address);
                const bool yes = co_await std::move(approve);
                if (!shown())
                    co_return;
                if (!yes)
                    continue;
            }
            QCoro::Task<std::optional<XtreamCredentials>> readLogin = saved.credentials(profile.id);
            const std::optional<XtreamCredentials> login = co_await std::move(readLogin);
            if (!login)
                continue;
            // The saved login is tried on the new server; the connection is not kept.
            QCoro::Task<ConnectedProvider> connect = connectPlaylist(*login, address, storage, vault);
            // Awaited for its failure alone: an exception here leaves the loop, so no address is
            // written that the saved login did not work with.
            co_await std::move(connect);
            // Changes the local copy only. The list keeps its length and order, so the index stays
            // valid through the waits in this loop.
            profiles[i] = profile.withManagedServer(address, entry->id);
            ++updated;
        }
        // A playlist opened meanwhile (added on the form) ends the refresh unwritten: the
        // list read at its start would drop that playlist, and the restore would close it.
        if (!shown())
            co_return;
        if (updated == 0) {
            _setRestoreMessage(QString(kDnsNothingToUpdate));
            co_return;
        }
        QCoro::Task<void> write = saved.write(profiles);
        co_await std::move(write);
    } catch (const std::exception &) {
        // Nothing was written: updates worked out for earlier playlists are dropped too.
        if (shown())
            _setRestoreMessage(QString(kDnsUpdateFailed));
        co_return;
    }
    if (!shown())
        co_return;
    // Outside the try on purpose: the new addresses are written by now, so a failure from here on
    // must not be reported as an update that changed nothing. The restore reconnects the playlists
    // at their new servers.
    QCoro::Task<void> restore = _prepareSavedPlaylists();
    co_await std::move(restore);
}

// Puts a changed profile, account and provider into an open session, saving the profile first if
// it is remembered. A playlist that is not open is reported to the caller by an exception before
// anything is written.
QCoro::Task<void> RootScreenState::_onRemoteProviderUpdated(XtreamProfile profile, std::shared_ptr<XtreamProvider> provider,
                                                            XtreamAccount account)
{
    QPointer<RootScreenState> self(this);
    const auto isOpen = [&](const PlaylistSession &s) { return s.profile.id == profile.id; };
    if (std::find_if(_sessions.cbegin(), _sessions.cend(), isOpen) == _sessions.cend())
        throw FixedMessageError(QStringLiteral("The playlist is no longer connected."));
    if (profile.rememberCredentials) {
        QCoro::Task<void> replace = _savedPlaylists().replace(profile);
        co_await std::move(replace);
    }
    if (!self)
        co_return;
    // Looked up again since the playlist may have been removed during the write. A null provider
    // means that the session keeps its present one while profile and account are still replaced.
    const auto found = std::find_if(_sessions.begin(), _sessions.end(), isOpen);
    if (found == _sessions.end())
        throw FixedMessageError(QStringLiteral("The playlist is no longer connected."));
    *found = PlaylistSession{profile, account, provider ? std::shared_ptr<PlaylistProvider>(std::move(provider)) : found->provider};
    emit stateChanged();
}

// Callers check rememberCredentials first, because the id of a playlist without a saved record
// would match nothing at the next restore.
void RootScreenState::_storeActiveIdLater(const QString &id)
{
    // Not awaited: a failed write keeps the previous value, which the next
    // restore handles by falling back to the first restored playlist.
    startTask(_savedPlaylists().setActiveId(id), logFailure("Storing the active playlist"));
}

} // namespace velora
