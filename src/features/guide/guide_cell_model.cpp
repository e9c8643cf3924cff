#include "features/guide/guide_cell_model.h"

namespace velora {

GuideCellModel::GuideCellModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void GuideCellModel::update(const std::vector<GuideCellItem> &cells)
{
    QHash<quint64, int> wanted;
    wanted.reserve(qsizetype(cells.size()));
    for (int i = 0; i < int(cells.size()); ++i)
        wanted.insert(cells[size_t(i)].key, i);

    // Slots whose cell left the window are free for the cells that came in.
    std::vector<int> free;
    for (auto it = _slotOfKey.begin(); it != _slotOfKey.end();) {
        if (!wanted.contains(it.key())) {
            free.push_back(it.value());
            it = _slotOfKey.erase(it);
        } else {
            ++it;
        }
    }
    for (int slot = 0; slot < int(_items.size()); ++slot) {
        if (!_shown[size_t(slot)])
            free.push_back(slot);
    }
    std::sort(free.begin(), free.end());
    free.erase(std::unique(free.begin(), free.end()), free.end());
    for (const int slot : free)
        _shown[size_t(slot)] = false;

    const auto changed = [this](int slot) {
        const QModelIndex at = index(slot);
        emit dataChanged(at, at);
    };
    std::vector<GuideCellItem> added;
    size_t nextFree = 0;
    for (const GuideCellItem &cell : cells) {
        const int slot = _slotOfKey.value(cell.key, -1);
        if (slot >= 0) {
            if (!(_items[size_t(slot)] == cell)) {
                _items[size_t(slot)] = cell;
                changed(slot);
            }
        } else if (nextFree < free.size()) {
            const int reused = free[nextFree++];
            _items[size_t(reused)] = cell;
            _shown[size_t(reused)] = true;
            _slotOfKey.insert(cell.key, reused);
            changed(reused);
        } else {
            added.push_back(cell);
        }
    }
    // Idle slots stay in the pool, hidden.
    for (; nextFree < free.size(); ++nextFree) {
        const int slot = free[nextFree];
        if (_items[size_t(slot)].key != 0 || _items[size_t(slot)].row >= 0) {
            _items[size_t(slot)] = GuideCellItem{};
            changed(slot);
        }
    }
    if (!added.empty()) {
        const int first = int(_items.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        for (GuideCellItem &cell : added) {
            _slotOfKey.insert(cell.key, int(_items.size()));
            _items.push_back(std::move(cell));
            _shown.push_back(true);
        }
        endInsertRows();
    }
}

int GuideCellModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant GuideCellModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_items.size()))
        return {};
    const GuideCellItem &cell = _items[size_t(index.row())];
    switch (role) {
    case ShownRole: return bool(_shown[size_t(index.row())]);
    case KindRole:
        switch (cell.kind) {
        case GuideCellItem::Programme: return QStringLiteral("programme");
        case GuideCellItem::Loading: return QStringLiteral("loading");
        case GuideCellItem::Failed: return QStringLiteral("failed");
        case GuideCellItem::NoData: return QStringLiteral("empty");
        }
        return {};
    case RowRole: return cell.row;
    case CellRole: return cell.cell;
    case XRole: return cell.x;
    case YRole: return cell.y;
    case WidthRole: return cell.width;
    case HeightRole: return cell.height;
    case TitleRole: return cell.title;
    case CurrentRole: return cell.current;
    case PastRole: return cell.past;
    case ArchivedRole: return cell.archived;
    case FocusedRole: return cell.focused;
    default: return {};
    }
}

QHash<int, QByteArray> GuideCellModel::roleNames() const
{
    return {
        {ShownRole, "shown"},
        {KindRole, "kind"},
        {RowRole, "row"},
        {CellRole, "cell"},
        {XRole, "cellX"},
        {YRole, "cellY"},
        {WidthRole, "cellWidth"},
        {HeightRole, "cellHeight"},
        {TitleRole, "title"},
        {CurrentRole, "current"},
        {PastRole, "past"},
        {ArchivedRole, "archived"},
        {FocusedRole, "focused"},
    };
}

} // namespace velora
