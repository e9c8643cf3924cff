#pragma once

#include "core/storage/credential_vault.h"
#include "models/xtream_profile.h"
#include "providers/xtream/xtream_credentials.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velora {

class AppStorage;

// A saved playlist whose record cannot be read (damaged, or written by a newer
// version): kept, shown, and removed only when the user says so, with its login.
struct UnreadablePlaylist
{
    QString id;   // empty when even that could not be read
    QString name; // as stored, or a stand-in
};

// What a screen says of a saved playlist whose record cannot be read.
QString unreadableLine(const QString &name);

// The remembered playlists: their records in the local store, their logins in
// the secure store, and the marker of the playlist that was active last. A
// small value over the two stores, made where it is needed; it keeps no copy of
// the list, so every change is a whole read, change and write of it.
class SavedPlaylists
{
public:
    SavedPlaylists(AppStorage *storage, CredentialVault vault);

    // The secure-store keys of a saved playlist's login.
    static QString usernameKey(const QString &id);
    static QString passwordKey(const QString &id);

    // The saved profiles in stored order. Records that cannot be read are not
    // among them; they stay stored (every rewrite of the list keeps them) until
    // forgetUnreadable().
    QList<XtreamProfile> read() const;
    QList<UnreadablePlaylist> unreadable() const;
    // Deletes an unreadable record's login, then the record.
    QCoro::Task<void> forgetUnreadable(QString id) const;
    // The login of a saved playlist; none when either half is missing.
    QCoro::Task<std::optional<XtreamCredentials>> credentials(QString id) const;
    // Saves the playlist (a re-remembered id moves to the end) and its login,
    // and marks it as the active one.
    QCoro::Task<void> remember(XtreamProfile profile, XtreamCredentials credentials) const;
    // Deletes the playlist's login, then its record; true when no saved
    // playlist is left. The active marker stays as it is.
    QCoro::Task<bool> forget(QString id) const;
    // Stores the list as it is, in its order; the logins are not touched.
    QCoro::Task<void> write(QList<XtreamProfile> profiles) const;
    // Replaces the saved playlist with the profile's id in place. Raises
    // "The saved playlist was not found." when there is none.
    QCoro::Task<void> replace(XtreamProfile profile) const;
    // Drops the single-playlist record of earlier versions and its login.
    QCoro::Task<void> removeLegacySingleProfile() const;

    std::optional<QString> activeId() const;
    QCoro::Task<void> setActiveId(QString id) const;
    QCoro::Task<void> clearActiveId() const;

private:
    QPointer<AppStorage> _storage;
    CredentialVault _vault;
};

} // namespace velora
