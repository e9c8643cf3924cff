#pragma once

#include "features/settings/content_organisation_preferences.h"
#include "models/catalogue.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velora {

// The channels the live TV screen shows: a shared library list seen through
// the positions of the visible list. Records are never copied; a search or a
// new view swaps the positions, a favourite or the selection repaints its rows.
class LiveChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the live TV screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, LogoRole, FavouriteRole, SelectedRole, ArchiveRole };

    // The archive line of a catch-up channel: its length in days, or that it has one.
    static QString archiveText(const Channel &channel);

    explicit LiveChannelListModel(QObject *parent = nullptr);

    // What the rows ask their owner: whether an id is a favourite, or the selected one.
    void setFlags(std::function<bool(const QString &)> isFavourite, std::function<bool(const QString &)> isSelected);

    void reset(SharedList<Channel> source, IndexList positions);

    int count() const { return int(_positions.size()); }
    Channel channelAt(int row) const { return _source->at(_positions.at(row)); }
    const IndexList &positions() const { return _positions; }
    const SharedList<Channel> &source() const { return _source; }
    // The row showing the channel with this id, or -1.
    int rowOf(const QString &id) const;
    // The rows of these ids repaint their favourite and selected marks.
    void refreshRowsOf(const QStringList &ids);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    SharedList<Channel> _source = sharedChannels();
    IndexList _positions;
    std::function<bool(const QString &)> _isFavourite;
    std::function<bool(const QString &)> _isSelected;
};

} // namespace velora
