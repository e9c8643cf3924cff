#pragma once

#include <QAbstractListModel>
#include <algorithm>
#include <QHash>
#include <QString>
#include <QTimer>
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
//
// Rebinding a delegate costs a fraction of a millisecond (its bindings, the
// title's text layout), and a fast scroll along time brings a hundred cells into
// the window at once. So the cells in sight are shown at once and the spare ones
// around them follow over the next turns of the event loop, the nearest first and
// a few at a time: no turn holds the UI thread for long, and the view never shows
// a cell other than as asked.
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

    // Cells out of sight brought in (or changed) per turn of the event loop.
    static constexpr int kSpareCellsPerTurn = 8;

    explicit GuideCellModel(QObject *parent = nullptr);

    // Shows exactly these cells (keys unique): those in sight at once, the rest soon.
    void update(const std::vector<GuideCellItem> &cells);
    // Shows these cells for the rows from..to, keeping the cells of every other row.
    void updateRows(int from, int to, const std::vector<GuideCellItem> &cells);
    // The part of the content in view (content pixels); without a size, every cell is in sight.
    void setSight(double x, double y, double width, double height);
    // The view moved: the titles follow its left edge, and cells still to come that
    // are now in sight are shown at once.
    void setView(double x, double y, double width, double height);
    // The title shift of a cell at x, width wide, for the view's left edge at viewX.
    static double titleShiftOf(double x, double width, double viewX);
    // Every cell asked for is shown as asked (false while spare cells are still to come).
    bool settled() const { return !_spareTimer.isActive(); }
    // The slot showing key now, or -1.
    int slotOf(quint64 key) const { return _slotOfKey.value(key, -1); }
    const GuideCellItem &item(int slot) const { return _items[size_t(slot)]; }
    bool shown(int slot) const { return _shown[size_t(slot)]; }
    // Cells shown, not counting idle slots of the pool.
    int shownCount() const { return int(_slotOfKey.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool _inSight(const GuideCellItem &cell) const;
    double _distanceFromSight(const GuideCellItem &cell) const;
    // Brings the shown cells towards _wanted: cells no longer wanted go, the ones in
    // sight are shown as asked, and at most spare of the others.
    void _sync(int spare);
    void _changed(int slot, const QList<int> &roles);
    // Tells the delegates of everything _changed() collected, as one change.
    void _flushChanges();

    std::vector<GuideCellItem> _items;
    std::vector<bool> _shown;
    QHash<quint64, int> _slotOfKey;
    // What was asked for; the shown cells follow it.
    std::vector<GuideCellItem> _wanted;
    double _sightX = 0, _sightY = 0, _sightWidth = 0, _sightHeight = 0;
    // The sight the last sync showed the cells of.
    double _syncedX = -1, _syncedY = -1, _syncedWidth = -1, _syncedHeight = -1;
    QTimer _spareTimer;
    // Changes collected for one notice: the slots they span and the roles (bits from ShownRole).
    int _changedFrom = -1;
    int _changedTo = -1;
    quint32 _changedRoles = 0;
};

} // namespace velora
