/*
 * Keeps built guide rows by channel id within a programme budget and hands out a limited number of
 * request slots. insert() adds to a running programme total but drops nothing itself, so the bound
 * holds only when evict() is called afterwards. Releasing a slot lowers the running count and
 * wakes waiters, whose callbacks can call takeRequestSlot() from inside that release. clear()
 * drops the rows but leaves slots and waiters as they are.
 */
#include "features/guide/guide_row_cache.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace velora {

GuideRowCache::GuideRowCache(QObject *parent)
    : QObject(parent)
{
}

GuideRowCache *GuideRowCache::of(QObject *owner)
{
    if (!owner)
        return nullptr;
    if (auto *found = owner->findChild<GuideRowCache *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new GuideRowCache(owner);
}

void GuideRowCache::clearFor(QObject *owner)
{
    if (!owner)
        return;
    if (auto *found = owner->findChild<GuideRowCache *>(QString(), Qt::FindDirectChildrenOnly))
        found->clear();
}

SharedGuideRow GuideRowCache::row(const QString &channelId) const
{
    const auto it = _rows.constFind(channelId);
    return it == _rows.constEnd() ? nullptr : it->row;
}

const GuideRow *GuideRowCache::find(const QString &channelId) const
{
    const auto it = _rows.constFind(channelId);
    return it == _rows.constEnd() ? nullptr : it->row.get();
}

const GuideRow *GuideRowCache::use(const QString &channelId)
{
    const auto it = _rows.find(channelId);
    if (it == _rows.end())
        return nullptr;
    it->lastUse = ++_useCounter;
    return it->row.get();
}

void GuideRowCache::insert(const QString &channelId, SharedGuideRow row)
{
    if (!row)
        return;
    // The insert below overwrites the old entry, so its share leaves the total first: 300
    // programmes replaced by 320 add 20.
    if (const auto it = _rows.constFind(channelId); it != _rows.constEnd())
        _programmes -= it->row->programmes().size();
    _programmes += row->programmes().size();
    _rows.insert(channelId, {std::move(row), ++_useCounter});
}

void GuideRowCache::evict(const std::function<bool(const QString &)> &keep)
{
    if (_programmes <= kProgrammeLimit)
        return;
    QList<std::pair<quint64, QString>> byUse;
    byUse.reserve(_rows.size());
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
        byUse.append({it->lastUse, it.key()});
    std::sort(byUse.begin(), byUse.end());
    for (const auto &[use, id] : std::as_const(byUse)) {
        // Going down to 75,000 lets 25,000 more programmes in before the rows are sorted again.
        // Rows named by keep can hold the total above that.
        if (_programmes <= kProgrammeLimit * 3 / 4)
            break;
        if (keep && keep(id))
            continue;
        _programmes -= _rows.value(id).row->programmes().size();
        _rows.remove(id);
    }
}

GuideRowCache::RequestSlot::RequestSlot(RequestSlot &&other) noexcept
    : _cache(std::move(other._cache))
    , _held(std::exchange(other._held, false))
{
}

GuideRowCache::RequestSlot &GuideRowCache::RequestSlot::operator=(RequestSlot &&other) noexcept
{
    if (this != &other) {
        // The slot held so far goes back first; overwriting it would leave _running one too high
        // for good.
        release();
        _cache = std::move(other._cache);
        _held = std::exchange(other._held, false);
    }
    return *this;
}

void GuideRowCache::RequestSlot::release()
{
    if (!std::exchange(_held, false))
        return;
    if (GuideRowCache *cache = _cache.data()) {
        // Cleared before the call, as a woken callback may reuse or destroy this slot; nothing
        // here touches it afterwards.
        _cache.clear();
        cache->_releaseSlot();
    }
}

GuideRowCache::RequestSlot GuideRowCache::takeRequestSlot(QObject *asker, std::function<void()> wake)
{
    // Drops the asker's earlier wait and those of askers that are gone; i-- makes the loop look
    // again at the index the next waiter moved into.
    for (qsizetype i = 0; i < _waiters.size(); ++i) {
        if (_waiters[i].asker == asker || !_waiters[i].asker)
            _waiters.removeAt(i--);
    }
    if (_running >= kMaxRequests) {
        if (asker && wake)
            _waiters.prepend({asker, std::move(wake)});
        return {};
    }
    ++_running;
    _peakRunning = std::max(_peakRunning, _running);
    return RequestSlot(this);
}

void GuideRowCache::_releaseSlot()
{
    --_running;
    // A slot handed back while a waiter is being woken (its request failed at
    // once) is offered by the loop below, which is still running.
    if (_waking)
        return;
    // A wake callback may delete the cache, so the loop and the last write check self first.
    QPointer<GuideRowCache> self(this);
    _waking = true;
    while (self && _running < kMaxRequests && !_waiters.isEmpty()) {
        // Taken off the list before the call, since wake can change _waiters by asking again. With
        // 4 running, a release leaves 3; a waiter that takes the slot makes it 4 and ends the
        // loop.
        const Waiter waiter = _waiters.takeFirst();
        if (waiter.asker)
            waiter.wake(); // takes slots, or asks to be woken again when none is left
    }
    if (self)
        _waking = false;
}

void GuideRowCache::clear()
{
    _rows.clear();
    _programmes = 0;
    // Also when empty: requests still out hold the old reading.
    emit cleared();
}

} // namespace velora
