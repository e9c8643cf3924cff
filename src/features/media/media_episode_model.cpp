/*
 * Serves a list of episode maps to QML through a single role. An update first compares identifiers
 * position by position, then either resets the model or replaces the changed maps one at a time.
 * The views thus learn of a reset only when the identifiers, their order or their number differ.
 */
#include "features/media/media_episode_model.h"

namespace velora {

namespace {

const QString kId = QStringLiteral("id");

bool sameEpisodes(const QList<QVariantMap> &a, const QList<QVariantMap> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].value(kId) != b[i].value(kId))
            return false;
    }
    return true;
}

} // namespace

MediaEpisodeModel::MediaEpisodeModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MediaEpisodeModel::update(QList<QVariantMap> rows)
{
    if (!sameEpisodes(_rows, rows)) {
        // Taken before the swap, so that a new season of equal length resets the rows without
        // announcing a count change.
        const int before = count();
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
        if (count() != before)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (_rows[i] == rows[i])
            continue;
        // The row is stored before the signal, because views may call data() while handling it.
        _rows[i] = std::move(rows[i]);
        emit dataChanged(index(int(i)), index(int(i)), {EpisodeRole});
    }
}

int MediaEpisodeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MediaEpisodeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != EpisodeRole)
        return {};
    return _rows.at(index.row());
}

QHash<int, QByteArray> MediaEpisodeModel::roleNames() const
{
    return {{EpisodeRole, "episode"}};
}

} // namespace velora
