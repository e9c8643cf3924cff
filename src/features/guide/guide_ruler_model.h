#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velora {

// The half-hour marks along the top of the grid, as a pool of delegates: a mark
// that stays keeps its delegate and one that leaves hands it to one coming in,
// so scrolling along time creates no labels once the pool fits the window.
class GuideRulerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the guide grid")

public:
    struct Mark
    {
        qint64 slotMs = 0;
        double x = 0;
        QString label;
        bool operator==(const Mark &) const = default;
    };

    enum Role { ShownRole = Qt::UserRole + 1, XRole, LabelRole };

    explicit GuideRulerModel(QObject *parent = nullptr);

    // Shows exactly these marks (slots unique).
    void update(const std::vector<Mark> &marks);
    int shownCount() const { return int(_slotOf.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Mark> _marks;
    std::vector<bool> _shown;
    QHash<qint64, int> _slotOf;
};

} // namespace velora
