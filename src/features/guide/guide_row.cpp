#include "features/guide/guide_row.h"

#include <algorithm>

namespace velora {

GuideRow GuideRow::build(QList<EpgProgramme> programmes)
{
    GuideRow row;
    struct Entry
    {
        qint64 start;
        std::optional<qint64> end;
        int programme;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(programmes.size()));
    for (int i = 0; i < programmes.size(); ++i) {
        const EpgProgramme &programme = programmes[i];
        if (!programme.start || !programme.start->isValid())
            continue;
        std::optional<qint64> end;
        if (programme.end && programme.end->isValid())
            end = programme.end->toMSecsSinceEpoch();
        entries.push_back({programme.start->toMSecsSinceEpoch(), end, i});
    }
    // Stable: of two entries starting together the first listed comes first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.start < b.start; });

    row._cells.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        if (!row._cells.empty() && row._cells.back().startMs == entry.start)
            continue; // a second programme in the same place
        // The next start after this one: an open end runs until then.
        qint64 nextStart = entry.start + kOpenEndLimitMs;
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j].start > entry.start) {
                nextStart = std::min(nextStart, entries[j].start);
                break;
            }
        }
        const qint64 end = entry.end ? *entry.end : nextStart;
        if (end <= entry.start)
            continue; // zero length, or an end before the start
        if (!row._cells.empty() && row._cells.back().endMs > entry.start)
            row._cells.back().endMs = entry.start; // the later entry wins where they overlap
        row._cells.push_back({entry.start, end, entry.programme});
    }
    row._programmes = std::move(programmes);
    return row;
}

int GuideRow::cellAt(qint64 t) const
{
    // The first cell that ends after t; it runs at t when it has started.
    const auto it = std::upper_bound(_cells.begin(), _cells.end(), t,
                                     [](qint64 value, const GuideCell &cell) { return value < cell.endMs; });
    if (it == _cells.end() || it->startMs > t)
        return -1;
    return int(it - _cells.begin());
}

std::pair<int, int> GuideRow::cellsBetween(qint64 from, qint64 to) const
{
    const auto first = std::upper_bound(_cells.begin(), _cells.end(), from,
                                        [](qint64 value, const GuideCell &cell) { return value < cell.endMs; });
    const auto last = std::lower_bound(first, _cells.end(), to,
                                       [](const GuideCell &cell, qint64 value) { return cell.startMs < value; });
    return {int(first - _cells.begin()), int(last - _cells.begin())};
}

int GuideRow::nearestCell(qint64 t) const
{
    if (_cells.empty())
        return -1;
    const auto it = std::upper_bound(_cells.begin(), _cells.end(), t,
                                     [](qint64 value, const GuideCell &cell) { return value < cell.endMs; });
    if (it == _cells.end())
        return int(_cells.size()) - 1;
    if (it->startMs <= t || it == _cells.begin())
        return int(it - _cells.begin());
    // In a gap: the closer of the cell before and the one after.
    const auto before = it - 1;
    return int((t - before->endMs <= it->startMs - t ? before : it) - _cells.begin());
}

} // namespace velora
