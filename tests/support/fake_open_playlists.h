/*
 * Presents a plain list of sessions as the open playlists. A test fills the public list, and the
 * getters derive their results from it on each call, so later edits show up at once. The actions
 * finish immediately and leave the list as it was.
 */
#pragma once

#include "features/playlists/open_playlists.h"
#include "models/playlist_session.h"
#include "providers/playlist_provider.h"

#include <QList>

namespace velora::test {

// Open playlists as the pages above the root screen see them: the sessions given,
// the first one active. Nothing is switched, added or removed.
class FakeOpenPlaylists : public OpenPlaylists
{
public:
    QList<PlaylistSession> sessions;

    QList<XtreamProfile> openProfiles() const override
    {
        QList<XtreamProfile> profiles;
        for (const PlaylistSession &session : sessions)
            profiles.append(session.profile);
        return profiles;
    }
    QString activeProfileId() const override { return sessions.isEmpty() ? QString() : sessions.first().profile.id; }
    void _switchPlaylist(const QString &) override {}
    QCoro::Task<bool> _addPlaylist() override { co_return false; }
    QCoro::Task<void> _removePlaylistById(QString) override { co_return; }
    // Points into the list itself, so adding, removing or reassigning sessions can leave the
    // pointer dangling.
    const PlaylistSession *_activeSession() const override { return sessions.isEmpty() ? nullptr : &sessions.first(); }
    QCoro::Task<void> _removeActivePlaylist() override { co_return; }
    QList<PlaylistProvider *> openProviders() const override
    {
        // These pointers are borrowed from the sessions. A session with no provider adds a null
        // entry, which keeps both lists the same length and order.
        QList<PlaylistProvider *> providers;
        for (const PlaylistSession &session : sessions)
            providers.append(session.provider.get());
        return providers;
    }
    RemoteProviderCatalogClient catalogClient() const override { return RemoteProviderCatalogClient(std::nullopt, {}); }
    QCoro::Task<void> _onRemoteProviderUpdated(XtreamProfile, std::shared_ptr<XtreamProvider>, XtreamAccount) override { co_return; }
};

} // namespace velora::test
