#pragma once

#include "models/epg_programme.h"

#include <QList>

#include <memory>
#include <utility>
#include <vector>

namespace velora {

// One programme as the grid lays it out: its own times (before the guide's
// shift) in milliseconds since 1970 UTC, and where it sits in the row's list.
struct GuideCell
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    int programme = -1;

    bool operator==(const GuideCell &) const = default;
};

// A channel's guide made fit for a grid: cells in time order that never
// overlap and never have zero length, whatever the source sent.
class GuideRow
{
public:
    // A programme without an end lasts until the next one starts, at most this long.
    static constexpr qint64 kOpenEndLimitMs = 3 * 60 * 60 * 1000;

    // Programmes without a start, or whose end is not after their start once
    // the end is known, are left out. An entry that starts while the one before
    // it still runs cuts that one short; of two starting at the same moment the
    // first listed stays.
    static GuideRow build(QList<EpgProgramme> programmes);

    const QList<EpgProgramme> &programmes() const { return _programmes; }
    const std::vector<GuideCell> &cells() const { return _cells; }
    bool isEmpty() const { return _cells.empty(); }
    int cellCount() const { return int(_cells.size()); }
    const GuideCell &cell(int index) const { return _cells[size_t(index)]; }
    const EpgProgramme &programmeOf(int cellIndex) const { return _programmes[_cells[size_t(cellIndex)].programme]; }

    // The cell running at t (own times), or -1 in a gap or outside the guide.
    int cellAt(qint64 t) const;
    // The cells that overlap [from, to): first index and one past the last.
    std::pair<int, int> cellsBetween(qint64 from, qint64 to) const;
    // The cell at t, or in a gap the one nearest to t; -1 for an empty row.
    int nearestCell(qint64 t) const;

private:
    QList<EpgProgramme> _programmes;
    std::vector<GuideCell> _cells;
};

using SharedGuideRow = std::shared_ptr<const GuideRow>;

} // namespace velora
