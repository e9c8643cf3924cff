#include "playlist_manager_state.h"

#include "features/root/root_screen_state.h"

#include <QVariantMap>

namespace velora {

PlaylistManagerState::PlaylistManagerState(QObject *parent) : QObject(parent) {}

void PlaylistManagerState::setRoot(RootScreenState *root)
{
    _root = root;
    _profiles.clear();
    if (root) {
        for (const PlaylistSession &session : root->sessions())
            _profiles.append(session.profile);
        _activeId = root->activeProfileId();
    }
    emit rootChanged();
}

const XtreamProfile *PlaylistManagerState::profile(const QString &id) const
{
    for (const XtreamProfile &p : _profiles) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

QVariantList PlaylistManagerState::tiles() const
{
    QVariantList list;
    for (const XtreamProfile &p : _profiles) {
        const QString trimmed = p.name.trimmed();
        list.append(QVariantMap{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("initial"), trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper()},
            {QStringLiteral("server"), p.remoteProviderId ? QStringLiteral("Managed server") : p.serverUri.host()},
            {QStringLiteral("remembered"), p.rememberCredentials},
            {QStringLiteral("storage"), p.rememberCredentials ? QStringLiteral("Saved securely on this PC") : QStringLiteral("Session only")},
            {QStringLiteral("active"), p.id == _activeId},
        });
    }
    return list;
}

QString PlaylistManagerState::countLine() const
{
    const qsizetype n = _profiles.size();
    return QStringLiteral("%1 connected playlist%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

void PlaylistManagerState::switchTo(const QString &id)
{
    if (_root)
        _root->_switchPlaylist(id);
    emit closeRequested();
}

QVariantMap PlaylistManagerState::removalDialog(const QString &id) const
{
    const XtreamProfile *p = profile(id);
    if (!p)
        return {};
    const QString keep = QStringLiteral("Favourites, recents and resume data stay local until you clear Velora data or uninstall the app.");
    if (p->rememberCredentials)
        return {{QStringLiteral("title"), QStringLiteral("Forget ") + p->name + QLatin1Char('?')},
                {QStringLiteral("text"), QStringLiteral("This disconnects the playlist and deletes its saved login from Windows secure storage. ") + keep},
                {QStringLiteral("confirm"), QStringLiteral("Forget playlist")}};
    return {{QStringLiteral("title"), QStringLiteral("Disconnect ") + p->name + QLatin1Char('?')},
            {QStringLiteral("text"), QStringLiteral("This removes the session-only playlist. ") + keep},
            {QStringLiteral("confirm"), QStringLiteral("Disconnect")}};
}

QCoro::Task<void> PlaylistManagerState::_add()
{
    QPointer<PlaylistManagerState> self(this);
    if (!_root)
        co_return;
    QCoro::Task<bool> adding = _root->_addPlaylist();
    const bool added = co_await std::move(adding);
    if (self && added)
        emit closeRequested();
}

QCoro::Task<void> PlaylistManagerState::_remove(QString id)
{
    QPointer<PlaylistManagerState> self(this);
    if (!_root)
        co_return;
    QCoro::Task<void> removal = _root->_removePlaylistById(id);
    co_await std::move(removal);
    if (self)
        emit closeRequested();
}

} // namespace velora
