/*
 * Reads and writes the favourites and recents of one playlist, each under a key derived from the
 * playlist's scope. Every load and save passes through _read and _write, the two places that cope
 * with a store already destroyed. Saving filters out blank identifiers, while loading hands on
 * what the list helper returns.
 */
#include "viewing_preferences.h"

#include "core/storage/app_storage.h"
#include "core/storage/storage_lists.h"
#include "core/storage/value.h"

namespace velora {

namespace {

// Trimming serves the test only: " 7 " is kept with its spaces, "  " is dropped.
QStringList withoutBlanks(const QStringList &identifiers)
{
    QStringList kept;
    kept.reserve(identifiers.size());
    for (const QString &id : identifiers) {
        if (!id.trimmed().isEmpty())
            kept.append(id);
    }
    return kept;
}

} // namespace

ViewingPreferences::ViewingPreferences(const QString &playlistName, AppStorage *storage, KeyOf favouritesKey,
                                       KeyOf recentsKey, int recentsLimit)
    : _storage(storage), _scope(playlistScope(playlistName)), _favouritesKeyOf(favouritesKey), _recentsKeyOf(recentsKey),
      _recentsLimit(recentsLimit)
{
}

Value ViewingPreferences::_read(const QString &key) const
{
    return _storage ? _storage->read(key) : Value();
}

QCoro::Task<void> ViewingPreferences::_write(const QString &key, Value value) const
{
    // The function is no coroutine itself, so an empty one is called to supply a finished task
    // that callers can await as usual.
    if (!_storage)
        return []() -> QCoro::Task<void> { co_return; }();
    return _storage->write(key, std::move(value));
}

OrderedIdSet ViewingPreferences::loadFavourites() const
{
    return OrderedIdSet(mutableStringListFromStorage(_read(_favouritesKey())));
}

QCoro::Task<void> ViewingPreferences::saveFavourites(const OrderedIdSet &identifiers) const
{
    return _write(_favouritesKey(), Value(withoutBlanks(identifiers.values())));
}

QStringList ViewingPreferences::loadRecents() const
{
    return mutableStringListFromStorage(_read(_recentsKey()));
}

QCoro::Task<void> ViewingPreferences::saveRecents(const QStringList &identifiers) const
{
    // Blanks go before the cut, so they use up no places: with a limit of 2, "", "a", "b", "c" is
    // saved as "a", "b".
    return _write(_recentsKey(), Value(withoutBlanks(identifiers).mid(0, _recentsLimit)));
}

// Works on its own copy and removes one earlier entry, which is enough while the list holds no
// duplicates. With limit 3, "c" on a, b, c gives c, a, b, and "d" gives d, a, b.
QStringList ViewingPreferences::withRecent(QStringList recents, const QString &identifier, int limit)
{
    recents.removeOne(identifier);
    recents.prepend(identifier);
    if (recents.size() > limit)
        recents.resize(limit);
    return recents;
}

} // namespace velora
