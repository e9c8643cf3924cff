#pragma once

#include <QAbstractListModel>
#include <algorithm>
#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velora {

// What one cell of the grid shows.
struct GuideCellItem
{
    enum Kind { Programme, Loading, Failed, NoData };

    // Stays the same while the same cell is in view: the row and the cell's index, or the row's placeholder.
    quint64 key = 0;
    Kind kind = Programme;
    int row = -1;
    int cell = -1;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString title;
    bool current = false;   // running now
    bool past = false;      // has ended
    bool archived = false;  // ended and playable from the archive
    bool focused = false;
    // How far the title moves right to stay in sight when the cell began left of the view.
    double titleShift = 0;

    static quint64 keyOf(int row, int cell) { return (quint64(quint32(row)) << 32) | quint32(cell + 1); }
    bool operator==(const GuideCellItem &) const = default;
};

// The cells of the grid's visible window, as a pool of delegates: a cell that
// stays in view keeps its delegate, one that leaves hands its delegate to one
// that comes into view, so scrolling rebinds a few delegates and creates none
// once the pool is as large as a screen needs.
class GuideCellModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the guide grid")

public:
    enum Role {
        ShownRole = Qt::UserRole + 1,
        KindRole,
        RowRole,
        CellRole,
        XRole,
        YRole,
        WidthRole,
        HeightRole,
        TitleRole,
        CurrentRole,
        PastRole,
        ArchivedRole,
        FocusedRole,
        TitleShiftRole,
    };

    explicit GuideCellModel(QObject *parent = nullptr);

    // Shows exactly these cells (keys unique).
    void update(const std::vector<GuideCellItem> &cells);
    // Shows these cells for the rows from..to, keeping the cells of every other row.
    void updateRows(int from, int to, const std::vector<GuideCellItem> &cells);
    // Moves the titles of the cells in view for the view's left edge at viewX.
    void setViewX(double viewX);
    // The title shift of a cell at x, width wide, for the view's left edge at viewX.
    static double titleShiftOf(double x, double width, double viewX);
    // The slot showing key, or -1.
    int slotOf(quint64 key) const { return _slotOfKey.value(key, -1); }
    const GuideCellItem &item(int slot) const { return _items[size_t(slot)]; }
    bool shown(int slot) const { return _shown[size_t(slot)]; }
    // Cells in view, not counting idle slots of the pool.
    int shownCount() const { return int(_slotOfKey.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Replaces the shown cells that replaced() picks with cells.
    template<typename Replaced>
    void _apply(const std::vector<GuideCellItem> &cells, Replaced replaced);
    void _changed(int slot, const QList<int> &roles);

    std::vector<GuideCellItem> _items;
    std::vector<bool> _shown;
    QHash<quint64, int> _slotOfKey;
};

} // namespace velora
