/*
 * Feeds the ruler's marks to a view from a pool of rows that grows but never shrinks. update()
 * matches marks to rows by slot, gives new marks the rows of those that left or were hidden
 * before, and appends rows only when none is free. Row order therefore says nothing about time; a
 * view has to place each mark by its x.
 */
#include "features/guide/guide_ruler_model.h"

#include <algorithm>

namespace velora {

GuideRulerModel::GuideRulerModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void GuideRulerModel::update(const std::vector<Mark> &marks)
{
    QHash<qint64, int> wanted;
    for (int i = 0; i < int(marks.size()); ++i)
        wanted.insert(marks[size_t(i)].slotMs, i);
    std::vector<int> free;
    for (auto it = _slotOf.begin(); it != _slotOf.end();) {
        if (!wanted.contains(it.key())) {
            _shown[size_t(it.value())] = false;
            free.push_back(it.value());
            it = _slotOf.erase(it);
        } else {
            ++it;
        }
    }
    // Entries up to here were visible until this call; rows hidden earlier are added behind them,
    // so the signals below can tell the two apart.
    const size_t leaving = free.size();
    for (int row = 0; row < int(_marks.size()); ++row) {
        if (!_shown[size_t(row)] && std::find(free.begin(), free.begin() + qsizetype(leaving), row) == free.begin() + qsizetype(leaving))
            free.push_back(row);
    }
    std::vector<Mark> added;
    size_t next = 0;
    for (const Mark &mark : marks) {
        int row = _slotOf.value(mark.slotMs, -1);
        if (row >= 0 && _marks[size_t(row)] == mark)
            continue;
        // Going from slots 1, 2, 3 to 2, 3, 4 gives slot 4 the row of slot 1; if the other marks
        // are unchanged, only that row signals.
        if (row < 0 && next < free.size()) {
            row = free[next++];
            _shown[size_t(row)] = true;
            _slotOf.insert(mark.slotMs, row);
        }
        if (row < 0) {
            added.push_back(mark);
            continue;
        }
        _marks[size_t(row)] = mark;
        emit dataChanged(index(row), index(row));
    }
    // Rows that left and were not taken again must still report that they are hidden; those hidden
    // earlier have not changed.
    for (size_t i = next; i < leaving; ++i)
        emit dataChanged(index(free[i]), index(free[i]), {ShownRole});
    if (!added.empty()) {
        const int first = int(_marks.size());
        // The last row is inclusive: 3 new marks after 5 rows are rows 5 to 7.
        beginInsertRows({}, first, first + int(added.size()) - 1);
        for (Mark &mark : added) {
            _slotOf.insert(mark.slotMs, int(_marks.size()));
            _marks.push_back(std::move(mark));
            _shown.push_back(true);
        }
        endInsertRows();
    }
}

int GuideRulerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_marks.size());
}

QVariant GuideRulerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_marks.size()))
        return {};
    const Mark &mark = _marks[size_t(index.row())];
    switch (role) {
    case ShownRole: return bool(_shown[size_t(index.row())]);
    case XRole: return mark.x;
    case LabelRole: return mark.label;
    default: return {};
    }
}

QHash<int, QByteArray> GuideRulerModel::roleNames() const
{
    return {{ShownRole, "shown"}, {XRole, "markX"}, {LabelRole, "label"}};
}

} // namespace velora
