#pragma once

#include "core/remote/remote_provider_catalog.h"
#include "features/playlists/saved_playlists.h"
#include "models/playlist_session.h"
#include "models/xtream_profile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace velora {

class PlaylistProvider;
class XtreamProvider;

// The open playlists as the pages above the root screen see them: what is open,
// which one is active, and the root screen's operations that change that. The
// root screen is the one implementation; pages hold it through this, so that
// nothing below the root screen depends on the root screen itself.
class OpenPlaylists : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root screen holds the open playlists")

public:
    using QObject::QObject;

    // What a page shows before the error's text when adding or removing fails.
    static constexpr const char *kAddFailed = "Could not add the playlist: ";
    static constexpr const char *kRemovalFailed = "Could not disconnect the playlist: ";

    // The profiles of the open playlists, in order.
    virtual QList<XtreamProfile> openProfiles() const = 0;
    virtual QString activeProfileId() const = 0;

    virtual void _switchPlaylist(const QString &id) = 0;
    // True when a playlist was added before the add page closed.
    virtual QCoro::Task<bool> _addPlaylist() = 0;
    virtual QCoro::Task<void> _removePlaylistById(QString id) = 0;
    // The active playlist's profile, account and provider; null when none is open.
    virtual const PlaylistSession *_activeSession() const = 0;
    // The providers of every open playlist, the active one first: a stored change of
    // the connection choices reaches all of them.
    virtual QList<PlaylistProvider *> openProviders() const
    {
        const PlaylistSession *active = _activeSession();
        return active && active->provider ? QList<PlaylistProvider *>{active->provider.get()} : QList<PlaylistProvider *>{};
    }
    virtual QCoro::Task<void> _removeActivePlaylist() = 0;

    // Saved playlists whose records cannot be read, to be shown with a way to remove them.
    virtual QList<UnreadablePlaylist> unreadablePlaylists() const { return {}; }
    // Deletes an unreadable saved playlist's login and record.
    virtual QCoro::Task<void> _removeUnreadable(QString id)
    {
        Q_UNUSED(id);
        co_return;
    }

    // Where the managed provider servers are listed (its endpoint may be unset).
    virtual RemoteProviderCatalogClient catalogClient() const = 0;
    // The open playlist with the profile's id moved to another server or linked
    // to a managed one: stored when remembered, and its session replaced. A null
    // provider keeps the session's provider.
    virtual QCoro::Task<void> _onRemoteProviderUpdated(XtreamProfile profile, std::shared_ptr<XtreamProvider> provider,
                                                       XtreamAccount account) = 0;
};

} // namespace velora
