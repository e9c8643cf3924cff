#pragma once

#include "core/storage/app_storage.h"
#include "features/live/id_collections.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace velora {

class Value;

// What live TV, movies and series keep alike per playlist: favourites (a set
// in the order marked) and recents (most recent first, cut to a limit when
// saved). Loads read the store at once; saves return the store's write, which
// callers may leave running: the store applies writes in the order started.
// Nothing here throws on what it finds stored.
class ViewingPreferences
{
public:
    AppStorage *storage() const { return _storage; }
    const QString &scope() const { return _scope; }
    int recentsLimit() const { return _recentsLimit; }

    QString _favouritesKey() const { return _favouritesKeyOf(_scope); }
    QString _recentsKey() const { return _recentsKeyOf(_scope); }

    OrderedIdSet loadFavourites() const;
    QCoro::Task<void> saveFavourites(const OrderedIdSet &identifiers) const;
    QStringList loadRecents() const;
    QCoro::Task<void> saveRecents(const QStringList &identifiers) const;

    // The identifier moved (or added) to the front, cut to the limit.
    static QStringList withRecent(QStringList recents, const QString &identifier, int limit);

protected:
    // A key of the store for a playlist scope (storage_keys.h).
    using KeyOf = QString (*)(const QString &scope);

    ViewingPreferences(const QString &playlistName, AppStorage *storage, KeyOf favouritesKey, KeyOf recentsKey,
                       int recentsLimit);

    // The stored value, or null when the key is absent or the store is gone.
    Value _read(const QString &key) const;
    // Writes value under key; a finished task when the store is gone.
    QCoro::Task<void> _write(const QString &key, Value value) const;

private:
    QPointer<AppStorage> _storage;
    QString _scope;
    KeyOf _favouritesKeyOf;
    KeyOf _recentsKeyOf;
    int _recentsLimit;
};

} // namespace velora
