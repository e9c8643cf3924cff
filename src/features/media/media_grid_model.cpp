/*
 * Presents a list of cards to a QML grid without storing the cards themselves: it keeps positions
 * and a function that yields a card. Favourite, selected and resume marks come from callbacks
 * asked at read time, so they are never cached here. Changed marks need refreshMarks to be seen,
 * whereas a new list goes through reset.
 */
#include "features/media/media_grid_model.h"

#include <QUrl>

namespace velora {

MediaGridModel::MediaGridModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Emits nothing, so rows already drawn keep their old marks until refreshMarks or reset. An empty
// callback is allowed and reads as false or 0.
void MediaGridModel::setFlags(std::function<bool(const QString &)> isFavourite, std::function<bool(const QString &)> isSelected,
                              std::function<qint64(const QString &)> resumeSeconds)
{
    _isFavourite = std::move(isFavourite);
    _isSelected = std::move(isSelected);
    _resumeSeconds = std::move(resumeSeconds);
}

// source is held as an untyped shared pointer purely for ownership, keeping alive the data cardOf
// may refer to. It must change together with cardOf and positions, inside one reset, so that no
// view reads a mixture.
void MediaGridModel::reset(std::shared_ptr<const void> source, CardOf cardOf, IndexList positions)
{
    const int before = count();
    beginResetModel();
    _source = std::move(source);
    _cardOf = std::move(cardOf);
    _positions = std::move(positions);
    // Without cardOf no position could be turned into a card, so the grid is emptied.
    if (!_cardOf)
        _positions.clear();
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void MediaGridModel::refreshMarks()
{
    // An empty grid has no first or last row to name in the signal.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {FavouriteRole, SelectedRole, ResumeSecondsRole});
}

int MediaGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QString MediaGridModel::imageSource(const std::optional<QString> &address)
{
    if (!address || address->trimmed().isEmpty())
        return QString();
    // Encoding also covers separators, so the whole address stays one identifier for the "net"
    // image provider: "a/b?c" becomes "a%2Fb%3Fc".
    return QStringLiteral("image://net/") + QString::fromLatin1(QUrl::toPercentEncoding(address->trimmed()));
}

QVariant MediaGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const MediaCard card = cardAt(index.row());
    switch (role) {
    case IdRole:
        return card.id;
    case NameRole:
        return card.name;
    case PosterRole:
        return imageSource(card.poster);
    case RatingRole:
        // One decimal always shows, so 7 reads "7.0"; a card with no rating gives an empty text
        // rather than "0.0".
        return card.rating ? QString::number(*card.rating, 'f', 1) : QString();
    case FavouriteRole:
        return _isFavourite ? _isFavourite(card.id) : false;
    case SelectedRole:
        return _isSelected ? _isSelected(card.id) : false;
    case ResumeSecondsRole:
        return _resumeSeconds ? _resumeSeconds(card.id) : 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaGridModel::roleNames() const
{
    return {{IdRole, "itemId"},         {NameRole, "name"},         {PosterRole, "poster"},
            {RatingRole, "rating"},     {FavouriteRole, "favourite"}, {SelectedRole, "selected"},
            {ResumeSecondsRole, "resumeSeconds"}};
}

} // namespace velora
