#pragma once

#include "features/guide/guide_row.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace velora {

// The guide rows loaded for one open playlist, keyed by channel id, bounded by
// the number of programmes they hold. It belongs to the playlist, not to a
// page: the cache of a provider is a child of that provider (see of()), so it
// lives while the playlist is open and goes with it; a grid that comes back
// finds the rows it loaded before. The playlist's request slots are here too:
// requests of a page that has closed still run at the server until they
// answer, so the limit cannot be a page's.
class GuideRowCache : public QObject
{
    Q_OBJECT

public:
    // At most this many programmes are kept (about 40 MB).
    static constexpr qsizetype kProgrammeLimit = 100000;
    // At most this many guide requests of the playlist run at once, whichever grid made them.
    static constexpr int kMaxRequests = 4;

    // One of the playlist's request slots, held for as long as a request runs
    // and handed back by release() or when it goes. A slot of a cache that has
    // gone hands back nothing.
    class RequestSlot
    {
    public:
        RequestSlot() = default;
        RequestSlot(RequestSlot &&other) noexcept;
        RequestSlot &operator=(RequestSlot &&other) noexcept;
        RequestSlot(const RequestSlot &) = delete;
        RequestSlot &operator=(const RequestSlot &) = delete;
        ~RequestSlot() { release(); }

        bool held() const { return _held; }
        void release();

    private:
        friend class GuideRowCache;
        explicit RequestSlot(GuideRowCache *cache)
            : _cache(cache)
            , _held(true)
        {
        }
        QPointer<GuideRowCache> _cache;
        bool _held = false;
    };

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

    // A free slot, or none while kMaxRequests run; then wake is called once one
    // frees, the asker that was turned away last first (the newest scroll
    // position), and only while asker exists. Asking again replaces the asker's wake.
    RequestSlot takeRequestSlot(QObject *asker, std::function<void()> wake);
    int runningRequests() const { return _running; }
    int peakRunningRequests() const { return _peakRunning; }

signals:
    // Every row was dropped.
    void cleared();

private:
    struct Entry
    {
        SharedGuideRow row;
        quint64 lastUse = 0;
    };
    struct Waiter
    {
        QPointer<QObject> asker;
        std::function<void()> wake;
    };
    void _releaseSlot();

    QHash<QString, Entry> _rows;
    qsizetype _programmes = 0;
    quint64 _useCounter = 0;
    int _running = 0;
    int _peakRunning = 0;
    QList<Waiter> _waiters; // the last turned away first
    bool _waking = false;
};

} // namespace velora
