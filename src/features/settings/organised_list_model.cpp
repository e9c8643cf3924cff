/*
 * Shows a shared list to a view through a list of positions: a row gives an index in the order,
 * and the accessors set by reset() turn that index into an id or a name. A move changes the order
 * alone, and the hidden state is read live from the owner's set.
 */
#include "organised_list_model.h"

namespace velora {

OrganisedListModel::OrganisedListModel(QObject *parent) : QAbstractListModel(parent) {}

QString OrganisedListModel::idAt(int row) const
{
    // The range check also guards the accessor, which is empty until reset() has filled the order.
    return row >= 0 && row < _order.size() ? _idAt(_order[row]) : QString();
}

QString OrganisedListModel::nameAt(int row) const
{
    return row >= 0 && row < _order.size() ? _nameAt(_order[row]) : QString();
}

int OrganisedListModel::rowOf(const QString &id) const
{
    // One lookup asked by a view or a test, not a per-row step.
    for (int row = 0; row < _order.size(); ++row) {
        if (_idAt(_order[row]) == id)
            return row;
    }
    return -1;
}

QStringList OrganisedListModel::ids() const
{
    QStringList ids;
    ids.reserve(_order.size());
    for (const int index : _order)
        ids.append(_idAt(index));
    return ids;
}

bool OrganisedListModel::move(int from, int to)
{
    const int rows = int(_order.size());
    if (from < 0 || from >= rows || to < 0 || to >= rows)
        return false;
    // Qt refuses a move of a row onto itself, so beginMoveRows() must not be reached with equal
    // rows.
    if (from == to)
        return true;
    // The view's destination is the row the entry goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // Moving row 1 to 3 announces destination 4 and leaves the entry at index 3; moving 3 to 1
    // announces 1.
    _order.move(from, to);
    endMoveRows();
    return true;
}

void OrganisedListModel::hiddenChanged()
{
    if (!_order.isEmpty())
        emit dataChanged(index(0), index(int(_order.size()) - 1), {HiddenRole});
}

int OrganisedListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of its rows, which has no children.
    return parent.isValid() ? 0 : int(_order.size());
}

QVariant OrganisedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _order.size())
        return {};
    const int item = _order[index.row()];
    switch (role) {
    case IdRole: return _idAt(item);
    case Qt::DisplayRole:
    case NameRole: return _nameAt(item);
    case HiddenRole: return _hidden && _hidden->contains(_idAt(item));
    case KeyRole: return _keyPrefix + _idAt(item);
    default: return {};
    }
}

QHash<int, QByteArray> OrganisedListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {NameRole, "name"}, {HiddenRole, "hidden"}, {KeyRole, "key"}};
}

} // namespace velora
