/*
 * Turns the open playlists into tiles and texts for the manager page and passes the page's actions
 * on to OpenPlaylists. Profiles and the active id are copied in setPlaylists(), while reading
 * lines and unreadable playlists are asked for live. Each of add, remove and removeUnreadable
 * clears the old error, starts a coroutine and turns an exception into a new error. A successful
 * add or removal asks the page to close, whereas deleting an unreadable playlist refreshes it.
 */
#include "playlist_manager_state.h"
#include "core/platform_name.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "providers/m3u/m3u_provider.h"

#include <QVariantMap>

namespace velora {

PlaylistManagerState::PlaylistManagerState(QObject *parent) : QObject(parent) {}

void PlaylistManagerState::setPlaylists(OpenPlaylists *playlists)
{
    // The pointer is a QPointer and turns null if the object is destroyed; the copied profiles and
    // active id stay as they were until the next call.
    _playlists = playlists;
    _profiles = playlists ? playlists->openProfiles() : QList<XtreamProfile>();
    _activeId = playlists ? playlists->activeProfileId() : QString();
    emit playlistsChanged();
}

// The result points into _profiles, so it holds only until setPlaylists() replaces that list; null
// means the id is unknown.
const XtreamProfile *PlaylistManagerState::profile(const QString &id) const
{
    for (const XtreamProfile &p : _profiles) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

QString PlaylistManagerState::readingLine(const QString &id) const
{
    // The open M3U playlist's reading counts: what its reading left out is shown
    // where its users look, not only in Settings.
    const PlaylistSession *session = _playlists ? _playlists->_activeSession() : nullptr;
    // Only the active session is looked at, so every tile but the active one gets an empty line.
    if (!session || session->profile.id != id)
        return {};
    // The cast gives null for another kind of provider and for a missing one, so both end in an
    // empty line.
    const auto *m3u = qobject_cast<const M3uProvider *>(session->provider.get());
    if (!m3u)
        return {};
    // Empty messages are left out before joining, so a lone message carries no separator.
    QStringList parts;
    for (const QString &part : {m3u->unreadableMessage(), m3u->guideMessage()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

QVariantList PlaylistManagerState::tiles() const
{
    QVariantList list;
    for (const XtreamProfile &p : _profiles) {
        // Trimmed for the initial only: " news" shows "N" but keeps its name as stored, and a
        // blank name shows "?".
        const QString trimmed = p.name.trimmed();
        // The server text is chosen in order: a managed server first, then the file name of a
        // local M3U, since a local file such as /tv/list.m3u has no host to show, and otherwise
        // the host.
        list.append(QVariantMap{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("initial"), trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper()},
            {QStringLiteral("server"), p.remoteProviderId ? QStringLiteral("Managed server")
                                       : p.isM3u() && p.serverUri.isLocalFile() ? p.serverUri.fileName()
                                                                                : p.serverUri.host()},
            {QStringLiteral("kind"), p.isM3u() ? QStringLiteral("M3U playlist") : QStringLiteral("Xtream Codes")},
            {QStringLiteral("remembered"), p.rememberCredentials},
            {QStringLiteral("storage"), p.rememberCredentials ? QStringLiteral("Saved securely on this PC") : QStringLiteral("Session only")},
            {QStringLiteral("active"), p.id == _activeId},
            {QStringLiteral("reading"), readingLine(p.id)},
        });
    }
    return list;
}

QString PlaylistManagerState::countLine() const
{
    const qsizetype n = _profiles.size();
    // Only exactly one drops the "s": 0 gives "0 connected playlists" and 1 gives "1 connected
    // playlist".
    return QStringLiteral("%1 connected playlist%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

void PlaylistManagerState::switchTo(const QString &id)
{
    if (_playlists)
        _playlists->_switchPlaylist(id);
    // Sent even when there is nothing to switch, so the page closes either way.
    emit closeRequested();
}

QVariantMap PlaylistManagerState::removalDialog(const QString &id) const
{
    const XtreamProfile *p = profile(id);
    // An id outside the copied profiles gives an empty map, without title, text or confirm.
    if (!p)
        return {};
    const QString keep = QStringLiteral("Favourites, recents and resume data stay local until you clear Velora data or uninstall the app.");
    if (p->rememberCredentials)
        return {{QStringLiteral("title"), QStringLiteral("Forget ") + p->name + QLatin1Char('?')},
                {QStringLiteral("text"), QStringLiteral("This disconnects the playlist and deletes its saved login from ") + platformName() + QStringLiteral(" secure storage. ") + keep},
                {QStringLiteral("confirm"), QStringLiteral("Forget playlist")}};
    return {{QStringLiteral("title"), QStringLiteral("Disconnect ") + p->name + QLatin1Char('?')},
            {QStringLiteral("text"), QStringLiteral("This removes the session-only playlist. ") + keep},
            {QStringLiteral("confirm"), QStringLiteral("Disconnect")}};
}

void PlaylistManagerState::setError(std::optional<QString> error)
{
    // An unchanged error sends no signal, so clearing one that is already clear is silent.
    if (_error == error)
        return;
    _error = std::move(error);
    emit errorChanged();
}

void PlaylistManagerState::add()
{
    // Cleared before the task starts, so an earlier failure is not shown beside the new attempt.
    setError(std::nullopt);
    startTask(_add(), this, [this](const std::exception &error) {
        setError(userMessage(error, QLatin1String(OpenPlaylists::kAddFailed)));
    });
}

void PlaylistManagerState::remove(const QString &id)
{
    setError(std::nullopt);
    startTask(_remove(id), this, [this](const std::exception &error) {
        setError(userMessage(error, QLatin1String(OpenPlaylists::kRemovalFailed)));
    });
}

QVariantList PlaylistManagerState::unreadable() const
{
    QVariantList list;
    if (!_playlists)
        return list;
    for (const UnreadablePlaylist &p : _playlists->unreadablePlaylists())
        list.append(QVariantMap{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("line"), unreadableLine(p.name)}});
    return list;
}

void PlaylistManagerState::removeUnreadable(const QString &id)
{
    setError(std::nullopt);
    startTask(_removeUnreadable(id), this, [this](const std::exception &error) {
        setError(userMessage(error, QLatin1String(OpenPlaylists::kRemovalFailed)));
    });
}

QCoro::Task<void> PlaylistManagerState::_removeUnreadable(QString id)
{
    // The page may be destroyed while the removal is awaited; this guard is checked before any
    // member is used again.
    QPointer<PlaylistManagerState> self(this);
    if (!_playlists)
        co_return;
    QCoro::Task<void> removal = _playlists->_removeUnreadable(std::move(id));
    co_await std::move(removal);
    // unreadable() asks OpenPlaylists again on this signal, so the deleted entry can leave the
    // list while the page stays open.
    if (self)
        emit playlistsChanged();
}

QCoro::Task<void> PlaylistManagerState::_add()
{
    QPointer<PlaylistManagerState> self(this);
    if (!_playlists)
        co_return;
    QCoro::Task<bool> adding = _playlists->_addPlaylist();
    const bool added = co_await std::move(adding);
    // False means that nothing was added, and the page then stays open without an error.
    if (self && added)
        emit closeRequested();
}

QCoro::Task<void> PlaylistManagerState::_remove(QString id)
{
    QPointer<PlaylistManagerState> self(this);
    if (!_playlists)
        co_return;
    QCoro::Task<void> removal = _playlists->_removePlaylistById(id);
    co_await std::move(removal);
    // Reached only when the removal did not throw; a failure goes to the handler in remove()
    // instead and the page is not asked to close.
    if (self)
        emit closeRequested();
}

} // namespace velora
