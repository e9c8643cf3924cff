/*
 * Shows a shared channel list as rows, where row n stands for the record at the n-th stored
 * position, so a search or another order only replaces the positions. The owner installs the two
 * flag callbacks and hands over a list with its positions through reset(). Favourite and selected
 * marks are not stored here: data() asks the callbacks each time, so the owner has to call
 * refreshRowsOf() after changing either.
 */
#include "features/live/live_channel_list_model.h"

#include <QUrl>

namespace velora {

LiveChannelListModel::LiveChannelListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void LiveChannelListModel::setFlags(std::function<bool(const QString &)> isFavourite,
                                    std::function<bool(const QString &)> isSelected)
{
    _isFavourite = std::move(isFavourite);
    _isSelected = std::move(isSelected);
}

void LiveChannelListModel::reset(SharedList<Channel> source, IndexList positions)
{
    // Read before the swap, because count() is the size of the stored positions: going from 20
    // rows to 20 other rows emits no countChanged.
    const int before = count();
    beginResetModel();
    // A null list becomes sharedChannels(), the value _source starts with, since rowOf() and
    // channelAt() dereference it without a check.
    _source = source ? std::move(source) : sharedChannels();
    _positions = std::move(positions);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

int LiveChannelListModel::rowOf(const QString &id) const
{
    return int(_source->indexOfId(id, _positions));
}

void LiveChannelListModel::refreshRowsOf(const QStringList &ids)
{
    for (const QString &id : ids) {
        if (id.isEmpty())
            continue;
        const int row = rowOf(id);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {FavouriteRole, SelectedRole});
    }
}

int LiveChannelListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant LiveChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Channel &channel = channelAt(index.row());
    switch (role) {
    case IdRole:
        return channel.id;
    case NameRole:
        return channel.name;
    case LogoRole:
        // The address through the image provider, which decodes at the size the tile asks.
        if (!channel.logoUrl || channel.logoUrl->trimmed().isEmpty())
            return QString();
        return QStringLiteral("image://net/") + QString::fromLatin1(QUrl::toPercentEncoding(channel.logoUrl->trimmed()));
    case FavouriteRole:
        return _isFavourite ? _isFavourite(channel.id) : false;
    case SelectedRole:
        return _isSelected ? _isSelected(channel.id) : false;
    case ArchiveRole:
        return archiveText(channel);
    default:
        return {};
    }
}

QString LiveChannelListModel::archiveText(const Channel &channel)
{
    // One suffix for every length, 1 included.
    if (channel.tvArchiveDuration >= 1)
        return QString::number(channel.tvArchiveDuration) + QStringLiteral(" day archive");
    return QStringLiteral("Catch-up available");
}

QHash<int, QByteArray> LiveChannelListModel::roleNames() const
{
    return {{IdRole, "channelId"}, {NameRole, "name"}, {LogoRole, "logo"}, {FavouriteRole, "favourite"}, {SelectedRole, "selected"},
            {ArchiveRole, "archive"}};
}

} // namespace velora
