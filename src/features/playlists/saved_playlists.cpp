/*
 * Keeps the playlist list and the active marker in AppStorage and the logins in the
 * CredentialVault. The public methods are thin: those that change something or read a login hand
 * copies of the stores to coroutines in the unnamed namespace. List changes read the stored list,
 * alter it and pass it to writeProfiles(), which adds the unreadable records back from storage.
 * Because other work can run during each wait, the list is read after the vault has answered, not
 * before. Storage is held through a QPointer and checked before use, since it may be gone when a
 * coroutine resumes.
 */
#include "features/playlists/saved_playlists.h"

#include "core/error_message.h"
#include "core/json/lenient.h"
#include "core/storage/app_storage.h"
#include "core/storage/storage_error.h"
#include "core/storage/storage_keys.h"

#include <algorithm>

namespace velora {

namespace {

// The coroutines take everything by value: a SavedPlaylists is a temporary
// more often than not, and it is gone long before they resume.

bool readable(const Value &element)
{
    // Tries the same parse as read() and throws the result away, so the two agree on which records
    // are readable.
    if (!element.isMap())
        return false;
    try {
        XtreamProfile::fromJson(element.toMap());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString storedId(const Value &element)
{
    // Anything that is not a map, or whose id is neither text nor a number, gives an empty id.
    // forgetUnreadable() relies on this form: unreadable() hands the id out, and writeProfiles()
    // compares against it.
    const Value id = element.isMap() ? element.toMap().value(QStringLiteral("id")) : Value();
    return id.isString() || id.isNumber() ? json::textForm(id).trimmed() : QString();
}

// Writes the list; records this version cannot read stay behind the readable
// ones (but the one dropped), so their logins are never left without them.
QCoro::Task<void> writeProfiles(QPointer<AppStorage> storage, QList<XtreamProfile> profiles,
                                std::optional<QString> droppedUnreadable = std::nullopt)
{
    // Thrown inside the coroutine, so the caller sees it when awaiting the task.
    if (!storage)
        throw StorageStateError();
    ValueList list;
    for (const XtreamProfile &profile : profiles)
        list.append(Value(profile.toJson()));
    // Unreadable records are fetched here from storage because callers pass only profiles that
    // could be parsed; without this step every rewrite would delete the others.
    const Value stored = storage->read(QLatin1String(keys::kSavedProfiles));
    if (stored.isList()) {
        bool dropped = false;
        for (const Value &element : stored.toList()) {
            if (readable(element))
                continue;
            // Drops one record at most, even when several share the id. With two unreadable
            // records "x" stored and "x" to drop, the first is left out and the second is written
            // back. An empty id likewise matches the first record without a usable id.
            if (!dropped && droppedUnreadable && storedId(element) == *droppedUnreadable) {
                dropped = true;
                continue;
            }
            list.append(element);
        }
    }
    if (list.isEmpty()) {
        // No empty list is ever stored.
        QCoro::Task<void> removal = storage->remove(QLatin1String(keys::kSavedProfiles));
        co_await std::move(removal);
        co_return;
    }
    QCoro::Task<void> write = storage->write(QLatin1String(keys::kSavedProfiles), Value(list));
    co_await std::move(write);
}

QCoro::Task<std::optional<XtreamCredentials>> readCredentials(CredentialVault vault, QString id)
{
    QCoro::Task<std::optional<QString>> readUser = vault.read(SavedPlaylists::usernameKey(id));
    const std::optional<QString> username = co_await std::move(readUser);
    QCoro::Task<std::optional<QString>> readPassword = vault.read(SavedPlaylists::passwordKey(id));
    const std::optional<QString> password = co_await std::move(readPassword);
    // Half a login is treated as none, so callers never get a user name without its password.
    if (!username || !password)
        co_return std::nullopt;
    co_return XtreamCredentials{*username, *password};
}

QCoro::Task<void> rememberIn(SavedPlaylists saved, QPointer<AppStorage> storage, CredentialVault vault, XtreamProfile profile,
                             XtreamCredentials credentials)
{
    // The login is written before the record: if either vault write throws, the list and the
    // active marker are still untouched.
    QCoro::Task<void> user = vault.write(SavedPlaylists::usernameKey(profile.id), credentials.username);
    co_await std::move(user);
    QCoro::Task<void> password = vault.write(SavedPlaylists::passwordKey(profile.id), credentials.password);
    co_await std::move(password);
    // Read after the secure store answered (a locked keyring may take a while): a list read
    // before would write back a playlist forgotten in the meantime.
    QList<XtreamProfile> profiles = saved.read();
    // Removing before appending keeps the id unique among the readable profiles and moves it to
    // the end: remembering a in [a, b, c] gives [b, c, a].
    profiles.removeIf([&](const XtreamProfile &p) { return p.id == profile.id; });
    profiles.append(profile);
    QCoro::Task<void> list = writeProfiles(storage, profiles);
    co_await std::move(list);
    // The marker comes last, so it is not moved to this id when saving the list has failed.
    QCoro::Task<void> active = saved.setActiveId(profile.id);
    co_await std::move(active);
}

QCoro::Task<bool> forgetIn(SavedPlaylists saved, QPointer<AppStorage> storage, CredentialVault vault, QString id)
{
    // The login goes first: a secure store that is locked or gone then fails
    // before anything has changed, rather than leaving a playlist that is no
    // longer saved while its login stays behind.
    QCoro::Task<void> user = vault.remove(SavedPlaylists::usernameKey(id));
    co_await std::move(user);
    QCoro::Task<void> password = vault.remove(SavedPlaylists::passwordKey(id));
    co_await std::move(password);
    // Read only now, after both vault waits, so that changes made to the list in the meantime are
    // kept.
    QList<XtreamProfile> profiles = saved.read();
    profiles.removeIf([&](const XtreamProfile &p) { return p.id == id; });
    QCoro::Task<void> list = writeProfiles(storage, profiles);
    co_await std::move(list);
    // Only readable profiles count here; unreadable records may still be stored when this is true.
    co_return profiles.isEmpty();
}

QCoro::Task<void> forgetUnreadableIn(SavedPlaylists saved, QPointer<AppStorage> storage, CredentialVault vault, QString id)
{
    // This local list hides the function readable() within this coroutine. It is used only to
    // decide about the login.
    const QList<XtreamProfile> readable = saved.read();
    const bool shared = std::any_of(readable.cbegin(), readable.cend(), [&](const XtreamProfile &p) { return p.id == id; });
    // A readable record of the same id still needs the login.
    if (!id.isEmpty() && !shared) {
        QCoro::Task<void> user = vault.remove(SavedPlaylists::usernameKey(id));
        co_await std::move(user);
        QCoro::Task<void> password = vault.remove(SavedPlaylists::passwordKey(id));
        co_await std::move(password);
    }
    // The list is read again rather than reusing the one above, which may be out of date after the
    // vault waits. The id makes writeProfiles() leave out one unreadable record; readable profiles
    // with the same id stay.
    QCoro::Task<void> list = writeProfiles(storage, saved.read(), id);
    co_await std::move(list);
}

QCoro::Task<void> removeLegacyIn(QPointer<AppStorage> storage, CredentialVault vault)
{
    if (!storage)
        throw StorageStateError();
    // The old record is the only place that names its login's id, so it is deleted last. If a
    // vault removal throws, the record is still there and a later call can find the same keys.
    const Value legacy = storage->read(QLatin1String(keys::kLegacyActiveProfile));
    if (legacy.isMap()) {
        const Value id = legacy.toMap().value(QStringLiteral("id"));
        // A missing or blank id means there is no login to look for; only the record is then
        // removed.
        const QString trimmed = id.isNull() ? QString() : json::textForm(id).trimmed();
        if (!trimmed.isEmpty()) {
            QCoro::Task<void> user = vault.remove(SavedPlaylists::usernameKey(trimmed));
            co_await std::move(user);
            QCoro::Task<void> password = vault.remove(SavedPlaylists::passwordKey(trimmed));
            co_await std::move(password);
            if (!storage)
                throw StorageStateError();
        }
    }
    // Also runs when the stored value is not a map, so a damaged old record is cleared too.
    QCoro::Task<void> removal = storage->remove(QLatin1String(keys::kLegacyActiveProfile));
    co_await std::move(removal);
}

QCoro::Task<void> writeActiveId(QPointer<AppStorage> storage, std::optional<QString> id)
{
    if (!storage)
        throw StorageStateError();
    // No id means the key itself is removed, not that an empty string is stored; activeId() then
    // finds no string and returns none.
    QCoro::Task<void> change = id ? storage->write(QLatin1String(keys::kActiveProfileId), Value(*id))
                                  : storage->remove(QLatin1String(keys::kActiveProfileId));
    co_await std::move(change);
}

} // namespace

QString unreadableLine(const QString &name)
{
    return name + QStringLiteral(" could not be read. It was saved by another version of Velora or is damaged.");
}

SavedPlaylists::SavedPlaylists(AppStorage *storage, CredentialVault vault) : _storage(storage), _vault(std::move(vault)) {}

QString SavedPlaylists::usernameKey(const QString &id)
{
    return keys::profileUsername(id);
}

QString SavedPlaylists::passwordKey(const QString &id)
{
    return keys::profilePassword(id);
}

QList<XtreamProfile> SavedPlaylists::read() const
{
    QList<XtreamProfile> profiles;
    // Without storage the result is an empty list, not an error, so a caller cannot tell this from
    // having no playlists. Writing without storage throws instead.
    if (!_storage)
        return profiles;
    const Value stored = _storage->read(QLatin1String(keys::kSavedProfiles));
    if (!stored.isList())
        return profiles;
    for (const Value &element : stored.toList()) {
        if (!element.isMap())
            continue;
        try {
            profiles.append(XtreamProfile::fromJson(element.toMap()));
        } catch (const std::exception &) {
            // Listed by unreadable().
        }
    }
    return profiles;
}

QList<UnreadablePlaylist> SavedPlaylists::unreadable() const
{
    QList<UnreadablePlaylist> out;
    if (!_storage)
        return out;
    const Value stored = _storage->read(QLatin1String(keys::kSavedProfiles));
    if (!stored.isList())
        return out;
    for (const Value &element : stored.toList()) {
        // Complements read(): elements that are not maps, or that fail to parse, are listed here
        // and skipped there.
        if (readable(element))
            continue;
        const Value name = element.isMap() ? element.toMap().value(QStringLiteral("name")) : Value();
        // A name that is missing, blank or not text is replaced by a general wording, so the user
        // still has something to recognise the entry by.
        const QString shown = name.isString() ? name.toString().trimmed() : QString();
        out.append(UnreadablePlaylist{storedId(element), shown.isEmpty() ? QStringLiteral("A saved playlist") : shown});
    }
    return out;
}

QCoro::Task<void> SavedPlaylists::forgetUnreadable(QString id) const
{
    // The coroutine receives a copy of this object along with both stores, so the caller's
    // SavedPlaylists may go away before the task ends.
    return forgetUnreadableIn(*this, _storage, _vault, std::move(id));
}

QCoro::Task<std::optional<XtreamCredentials>> SavedPlaylists::credentials(QString id) const
{
    return readCredentials(_vault, std::move(id));
}

QCoro::Task<void> SavedPlaylists::remember(XtreamProfile profile, XtreamCredentials credentials) const
{
    return rememberIn(*this, _storage, _vault, std::move(profile), std::move(credentials));
}

QCoro::Task<bool> SavedPlaylists::forget(QString id) const
{
    return forgetIn(*this, _storage, _vault, std::move(id));
}

QCoro::Task<void> SavedPlaylists::write(QList<XtreamProfile> profiles) const
{
    // No id to drop is passed, so all unreadable records survive even when the given list is
    // empty.
    return writeProfiles(_storage, std::move(profiles));
}

QCoro::Task<void> SavedPlaylists::replace(XtreamProfile profile) const
{
    // Not a coroutine itself: the list is read and searched during the call, and the error for an
    // unknown id is thrown straight from it, not from the returned task. Missing storage ends the
    // same way, because read() is then empty.
    QList<XtreamProfile> profiles = read();
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const XtreamProfile &p) { return p.id == profile.id; });
    if (found == profiles.end())
        throw FixedMessageError(QStringLiteral("The saved playlist was not found."));
    *found = std::move(profile);
    return writeProfiles(_storage, std::move(profiles));
}

QCoro::Task<void> SavedPlaylists::removeLegacySingleProfile() const
{
    return removeLegacyIn(_storage, _vault);
}

std::optional<QString> SavedPlaylists::activeId() const
{
    if (!_storage)
        return std::nullopt;
    // The id is returned as stored, without checking that a playlist with it still exists;
    // forget() leaves the marker alone, so callers must allow for an id that matches nothing.
    const Value stored = _storage->read(QLatin1String(keys::kActiveProfileId));
    return stored.isString() ? std::optional<QString>(stored.toString()) : std::nullopt;
}

QCoro::Task<void> SavedPlaylists::setActiveId(QString id) const
{
    return writeActiveId(_storage, std::move(id));
}

QCoro::Task<void> SavedPlaylists::clearActiveId() const
{
    return writeActiveId(_storage, std::nullopt);
}

} // namespace velora
