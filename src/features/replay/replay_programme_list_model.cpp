/*
 * Presents archived programmes to the view as a flat list, with one row marked as selected.
 * reset() swaps the whole list together with the settings that format its times, while
 * setSelectedId() only refreshes the mark. The selection is kept by id, not by row, so it survives
 * a reset.
 */
#include "features/replay/replay_programme_list_model.h"

#include "features/settings/epg_clock.h"

namespace velora {

ReplayProgrammeListModel::ReplayProgrammeListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ReplayProgrammeListModel::reset(QList<EpgProgramme> programmes, const VeloraSettings &settings)
{
    const int before = count();
    beginResetModel();
    _programmes = std::move(programmes);
    _settings = settings;
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void ReplayProgrammeListModel::setSelectedId(const QString &id)
{
    _selectedId = id;
    // A null string means no selection; without the flag it would equal an empty programme id and
    // mark that row.
    _hasSelection = !id.isNull();
    // An empty list has no valid first and last index to report.
    if (!_programmes.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {SelectedRole});
}

int ReplayProgrammeListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, as a flat list model requires.
    return parent.isValid() ? 0 : count();
}

QVariant ReplayProgrammeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const EpgProgramme &programme = _programmes.at(index.row());
    switch (role) {
    case IdRole:
        return programme.id;
    case TitleRole:
        return programme.title;
    case TimeRangeRole:
        // Formatted per row as it is drawn: a guide of thousands formats only what is in view.
        return EpgClock::formatTime(programme.start, _settings) + QStringLiteral(" \u2013 ")
               + EpgClock::formatTime(programme.end, _settings);
    case SelectedRole:
        return _hasSelection && programme.id == _selectedId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReplayProgrammeListModel::roleNames() const
{
    return {{IdRole, "programmeId"}, {TitleRole, "title"}, {TimeRangeRole, "timeRange"}, {SelectedRole, "selected"}};
}

} // namespace velora
