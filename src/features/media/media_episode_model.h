#pragma once

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velora {

// The episode tiles of the season shown. A tile's line, resume position,
// highlight and playing mark change while an episode plays (every progress
// save); those changes repaint the tiles they concern, so the tiles are not
// rebuilt and keep their keyboard focus, hover and a press under way. Only
// another list of episodes (another season or series) rebuilds them.
class MediaEpisodeModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the series screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // One role: the tile's values as a map with at least "id".
    enum Role { EpisodeRole = Qt::UserRole + 1 };

    explicit MediaEpisodeModel(QObject *parent = nullptr);

    // Shows rows: in place when they are the same episodes in the same order
    // (only the rows whose values differ are reported), otherwise as a new list.
    void update(QList<QVariantMap> rows);

    int count() const { return int(_rows.size()); }
    const QList<QVariantMap> &rows() const { return _rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QVariantMap> _rows;
};

} // namespace velora
