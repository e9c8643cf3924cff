#pragma once

#include "features/guide/guide_row.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace velora {

// The guide rows loaded for one open playlist, keyed by channel id, bounded by
// the number of programmes they hold. It belongs to the playlist, not to a
// page: the cache of a provider is a child of that provider (see of()), so it
// lives while the playlist is open and goes with it; a grid that comes back
// finds the rows it loaded before.
class GuideRowCache : public QObject
{
    Q_OBJECT

public:
    // At most this many programmes are kept (about 40 MB).
    static constexpr qsizetype kProgrammeLimit = 100000;

    explicit GuideRowCache(QObject *parent = nullptr);

    // The cache of the playlist behind owner (its provider): made on first use
    // as a child of owner, so it ends with it. Null for a null owner.
    static GuideRowCache *of(QObject *owner);
    // The playlist behind owner was read again: its rows are dropped, if it has any.
    static void clearFor(QObject *owner);

    bool contains(const QString &channelId) const { return _rows.contains(channelId); }
    SharedGuideRow row(const QString &channelId) const;
    // The row without marking a use; null when not cached. Valid until the cache changes.
    const GuideRow *find(const QString &channelId) const;
    // The row, marked as used now (eviction goes by the last use); null when not cached.
    const GuideRow *use(const QString &channelId);
    void insert(const QString &channelId, SharedGuideRow row);
    // Past the bound, the rows used longest ago go (those keep() names stay)
    // until three quarters of the bound are left.
    void evict(const std::function<bool(const QString &)> &keep);
    void clear();
    qsizetype programmeCount() const { return _programmes; }
    qsizetype rowCount() const { return _rows.size(); }

signals:
    // Every row was dropped.
    void cleared();

private:
    struct Entry
    {
        SharedGuideRow row;
        quint64 lastUse = 0;
    };
    QHash<QString, Entry> _rows;
    qsizetype _programmes = 0;
    quint64 _useCounter = 0;
};

} // namespace velora
