#pragma once

#include "features/settings/app_settings.h"
#include "models/epg_programme.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace velora {

// The archived programmes of the replay screen's channel: title, the time range
// in the guide's zone and format, and the mark of the programme last asked to play.
class ReplayProgrammeListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the replay screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, TimeRangeRole, SelectedRole };

    explicit ReplayProgrammeListModel(QObject *parent = nullptr);

    void reset(QList<EpgProgramme> programmes, const VeloraSettings &settings);
    // Marks the rows of this programme id (none: no row) as the one chosen.
    void setSelectedId(const QString &id);

    int count() const { return int(_programmes.size()); }
    const EpgProgramme &programmeAt(int row) const { return _programmes.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<EpgProgramme> _programmes;
    VeloraSettings _settings;
    QString _selectedId;
    bool _hasSelection = false;
};

} // namespace velora
