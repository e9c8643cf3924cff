#pragma once

#include "features/live/id_collections.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/catalogue.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <type_traits>

namespace velora {

// The rows of an organising view: a shared library list (categories or
// channels) seen through the order the user arranged, each row with its id,
// name and whether it is hidden. Records are never copied; a move shifts one
// position and tells the view about that one row.
class OrganisedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the organising screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, HiddenRole, KeyRole };

    explicit OrganisedListModel(QObject *parent = nullptr);

    // Shows items in the given order; keyPrefix + id names each row for the view.
    // hidden is the owner's set and must outlive the rows.
    template<typename SharedItems>
    void reset(SharedItems items, IndexList order, const OrderedIdSet *hidden, const QString &keyPrefix = {})
    {
        beginResetModel();
        if constexpr (std::is_same_v<SharedItems, SharedList<Channel>>) {
            _idAt = [items](int i) { return items->idAt(i); };
            _nameAt = [items](int i) { return items->nameAt(i); };
        } else {
            _idAt = [items](int i) { return items->at(i).id; };
            _nameAt = [items](int i) { return items->at(i).name; };
        }
        _order = std::move(order);
        _hidden = hidden;
        _keyPrefix = keyPrefix;
        endResetModel();
        emit countChanged();
    }

    int count() const { return int(_order.size()); }
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE QString nameAt(int row) const;
    Q_INVOKABLE int rowOf(const QString &id) const;
    // The position in the shared list of the record shown at row.
    int sourceIndex(int row) const { return _order.at(row); }
    // The ids in the order shown.
    QStringList ids() const;

    // Moves the row at from so that it ends at to; false when either is out of range.
    bool move(int from, int to);
    // The owner's hidden set changed.
    void hiddenChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::function<QString(int)> _idAt;
    std::function<QString(int)> _nameAt;
    IndexList _order;
    const OrderedIdSet *_hidden = nullptr;
    QString _keyPrefix;
};

} // namespace velora
