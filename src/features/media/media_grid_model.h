#pragma once

#include "features/live/id_collections.h"
#include "features/settings/content_organisation_preferences.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// What a poster card shows of a movie or a series.
struct MediaCard
{
    QString id;
    QString name;
    std::optional<QString> poster;
    std::optional<double> rating;
};

// The poster grid of the movies and series screens: a shared library list seen
// through the positions of the visible items. Records are never copied; a view
// or a search swaps the positions, a favourite, the selection or a resume
// position repaints its cards.
class MediaGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the movies and series screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, PosterRole, RatingRole, FavouriteRole, SelectedRole, ResumeSecondsRole };

    // The card at a position of the list, and the list kept alive while shown.
    using CardOf = std::function<MediaCard(int position)>;

    explicit MediaGridModel(QObject *parent = nullptr);

    // What the cards ask their owner: favourite, selected, saved seconds.
    void setFlags(std::function<bool(const QString &)> isFavourite, std::function<bool(const QString &)> isSelected,
                  std::function<qint64(const QString &)> resumeSeconds);

    void reset(std::shared_ptr<const void> source, CardOf cardOf, IndexList positions);

    int count() const { return int(_positions.size()); }
    const IndexList &positions() const { return _positions; }
    // The list position of a row, or -1.
    int positionAt(int row) const { return row >= 0 && row < count() ? _positions[row] : -1; }
    MediaCard cardAt(int row) const { return _cardOf(_positions.at(row)); }
    // Repaints the marks of every card (favourites, selection and resume positions are few).
    void refreshMarks();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // An image address through the image provider, which decodes at the size asked.
    static QString imageSource(const std::optional<QString> &address);

signals:
    void countChanged();

private:
    std::shared_ptr<const void> _source;
    CardOf _cardOf;
    IndexList _positions;
    std::function<bool(const QString &)> _isFavourite;
    std::function<bool(const QString &)> _isSelected;
    std::function<qint64(const QString &)> _resumeSeconds;
};

} // namespace velora
