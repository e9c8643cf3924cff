#include "features/guide/guide_cell_model.h"

#include <QSet>

#include <algorithm>

namespace velora {

GuideCellModel::GuideCellModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // A turn of its own for each few spare cells: input, timers and frames come between.
    _spareTimer.setSingleShot(true);
    _spareTimer.setInterval(0);
    connect(&_spareTimer, &QTimer::timeout, this, [this] { _sync(kSpareCellsPerTurn); });
}

namespace {

// The roles that differ between two cells: a delegate rebinds only what changed.
QList<int> rolesBetween(const GuideCellItem &a, const GuideCellItem &b)
{
    QList<int> roles;
    if (a.kind != b.kind)
        roles.append(GuideCellModel::KindRole);
    if (a.row != b.row)
        roles.append(GuideCellModel::RowRole);
    if (a.cell != b.cell)
        roles.append(GuideCellModel::CellRole);
    if (a.x != b.x)
        roles.append(GuideCellModel::XRole);
    if (a.y != b.y)
        roles.append(GuideCellModel::YRole);
    if (a.width != b.width)
        roles.append(GuideCellModel::WidthRole);
    if (a.height != b.height)
        roles.append(GuideCellModel::HeightRole);
    if (a.title != b.title)
        roles.append(GuideCellModel::TitleRole);
    if (a.current != b.current)
        roles.append(GuideCellModel::CurrentRole);
    if (a.past != b.past)
        roles.append(GuideCellModel::PastRole);
    if (a.archived != b.archived)
        roles.append(GuideCellModel::ArchivedRole);
    if (a.focused != b.focused)
        roles.append(GuideCellModel::FocusedRole);
    if (a.titleShift != b.titleShift)
        roles.append(GuideCellModel::TitleShiftRole);
    return roles;
}

int rowOfKey(quint64 key)
{
    return int(quint32(key >> 32));
}

} // namespace

void GuideCellModel::update(const std::vector<GuideCellItem> &cells)
{
    _wanted = cells;
    _sync(0);
}

void GuideCellModel::updateRows(int from, int to, const std::vector<GuideCellItem> &cells)
{
    std::erase_if(_wanted, [from, to](const GuideCellItem &cell) {
        const int row = rowOfKey(cell.key);
        return row >= from && row <= to;
    });
    _wanted.insert(_wanted.end(), cells.begin(), cells.end());
    _sync(0);
}

void GuideCellModel::setSight(double x, double y, double width, double height)
{
    _sightX = x;
    _sightY = y;
    _sightWidth = width;
    _sightHeight = height;
}

double GuideCellModel::titleShiftOf(double x, double width, double viewX)
{
    return std::clamp(viewX - x, 0.0, std::max(0.0, width - 50));
}

void GuideCellModel::setView(double x, double y, double width, double height)
{
    setSight(x, y, width, height);
    for (GuideCellItem &cell : _wanted) {
        const double shift = titleShiftOf(cell.x, cell.width, x);
        if (shift == cell.titleShift)
            continue;
        cell.titleShift = shift;
        // A cell shown with other data still to come keeps it for later; only its title moves now.
        const int slot = _slotOfKey.value(cell.key, -1);
        if (slot >= 0) {
            _items[size_t(slot)].titleShift = shift;
            _changed(slot, {TitleShiftRole});
        }
    }
    _flushChanges();
    // A refresh that came with this view has shown what is in sight already.
    const bool synced = _syncedX == x && _syncedY == y && _syncedWidth == width && _syncedHeight == height;
    if (!settled() && !synced)
        _sync(0);
}

bool GuideCellModel::_inSight(const GuideCellItem &cell) const
{
    if (_sightWidth <= 0 || _sightHeight <= 0)
        return true;
    return cell.x < _sightX + _sightWidth && cell.x + cell.width > _sightX && cell.y < _sightY + _sightHeight
           && cell.y + cell.height > _sightY;
}

double GuideCellModel::_distanceFromSight(const GuideCellItem &cell) const
{
    const double dx = std::max({0.0, _sightX - (cell.x + cell.width), cell.x - (_sightX + _sightWidth)});
    const double dy = std::max({0.0, _sightY - (cell.y + cell.height), cell.y - (_sightY + _sightHeight)});
    return dx + dy;
}

// Every change of one refresh goes to the delegates as one notice over the slots it spans:
// the view walks its whole pool of delegates for each notice, so a hundred notices cost
// more than the rebinding itself. A delegate in the span whose values did not change
// rebinds nothing (an unchanged value notifies no binding).
void GuideCellModel::_changed(int slot, const QList<int> &roles)
{
    if (roles.isEmpty())
        return;
    _changedFrom = _changedFrom < 0 ? slot : std::min(_changedFrom, slot);
    _changedTo = std::max(_changedTo, slot);
    for (const int role : roles)
        _changedRoles |= quint32(1) << (role - ShownRole);
}

void GuideCellModel::_flushChanges()
{
    if (_changedFrom < 0)
        return;
    QList<int> roles;
    for (int role = ShownRole; role <= TitleShiftRole; ++role) {
        if (_changedRoles & (quint32(1) << (role - ShownRole)))
            roles.append(role);
    }
    const QModelIndex from = index(_changedFrom), to = index(_changedTo);
    _changedFrom = _changedTo = -1;
    _changedRoles = 0;
    emit dataChanged(from, to, roles);
}

void GuideCellModel::_sync(int spare)
{
    _syncedX = _sightX;
    _syncedY = _sightY;
    _syncedWidth = _sightWidth;
    _syncedHeight = _sightHeight;
    QSet<quint64> wanted;
    wanted.reserve(qsizetype(_wanted.size()));
    for (const GuideCellItem &cell : _wanted)
        wanted.insert(cell.key);

    // Slots whose cell left are free for the cells that come in; idle slots of the pool too.
    std::vector<int> leaving;
    std::vector<char> left(_items.size(), 0);
    for (auto it = _slotOfKey.begin(); it != _slotOfKey.end();) {
        if (!wanted.contains(it.key())) {
            leaving.push_back(it.value());
            left[size_t(it.value())] = 1;
            _shown[size_t(it.value())] = false;
            it = _slotOfKey.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<int> free = leaving;
    for (int slot = 0; slot < int(_items.size()); ++slot) {
        if (!_shown[size_t(slot)] && !left[size_t(slot)])
            free.push_back(slot);
    }

    // The cells not shown as asked: those in sight now, of the others the nearest few.
    std::vector<const GuideCellItem *> now, later;
    for (const GuideCellItem &cell : _wanted) {
        const int slot = _slotOfKey.value(cell.key, -1);
        if (slot >= 0 && _items[size_t(slot)] == cell)
            continue;
        // A cell drawn in sight with other data (moved by the shift, another channel in its
        // row) is mended at once too, wherever it goes: nothing stale stays in sight.
        const bool drawnInSight = slot >= 0 && _inSight(_items[size_t(slot)]);
        (drawnInSight || _inSight(cell) ? now : later).push_back(&cell);
    }
    const size_t taken = std::min(later.size(), size_t(std::max(spare, 0)));
    std::partial_sort(later.begin(), later.begin() + qsizetype(taken), later.end(),
                      [this](const GuideCellItem *a, const GuideCellItem *b) {
                          return _distanceFromSight(*a) < _distanceFromSight(*b);
                      });
    now.insert(now.end(), later.begin(), later.begin() + qsizetype(taken));
    const bool more = later.size() > taken;

    std::vector<GuideCellItem> added;
    size_t nextFree = 0;
    for (const GuideCellItem *cell : now) {
        const int slot = _slotOfKey.value(cell->key, -1);
        if (slot >= 0) {
            const QList<int> roles = rolesBetween(_items[size_t(slot)], *cell);
            _items[size_t(slot)] = *cell;
            _changed(slot, roles);
        } else if (nextFree < free.size()) {
            const int reused = free[nextFree++];
            QList<int> roles = rolesBetween(_items[size_t(reused)], *cell);
            roles.append(ShownRole);
            _items[size_t(reused)] = *cell;
            _shown[size_t(reused)] = true;
            _slotOfKey.insert(cell->key, reused);
            _changed(reused, roles);
        } else {
            added.push_back(*cell);
        }
    }
    // Slots left over hide; what they showed stays, so a later cell rebinds only what differs.
    for (; nextFree < free.size(); ++nextFree) {
        const int slot = free[nextFree];
        if (left[size_t(slot)])
            _changed(slot, {ShownRole});
    }
    _flushChanges();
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
    if (more)
        _spareTimer.start();
    else
        _spareTimer.stop();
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
    case TitleShiftRole: return cell.titleShift;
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
        {TitleShiftRole, "titleShift"},
    };
}

} // namespace velora
