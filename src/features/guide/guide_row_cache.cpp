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
        if (_programmes <= kProgrammeLimit * 3 / 4)
            break;
        if (keep && keep(id))
            continue;
        _programmes -= _rows.value(id).row->programmes().size();
        _rows.remove(id);
    }
}

void GuideRowCache::clear()
{
    _rows.clear();
    _programmes = 0;
    // Also when empty: requests still out hold the old reading.
    emit cleared();
}

} // namespace velora
