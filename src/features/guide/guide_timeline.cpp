/*
 * Holds a time span with its slot width and rounds instants down to slot borders on the local
 * clock.
 */
#include "features/guide/guide_timeline.h"

#include <algorithm>

namespace velora {

// An end before the start gives an empty span, and a width that is not positive becomes 200.
GuideTimeline::GuideTimeline(qint64 startMs, qint64 endMs, double slotWidth)
    : _startMs(startMs)
    , _endMs(std::max(startMs, endMs))
    , _slotWidth(slotWidth > 0 ? slotWidth : 200)
{
}

qint64 GuideTimeline::slotFloor(qint64 ms, const std::function<qint64(qint64)> &offsetMs)
{
    const qint64 offset = offsetMs ? offsetMs(ms) : 0;
    const qint64 wall = ms + offset;
    // Floor division: instants before 1970 round down too.
    const qint64 slot = wall >= 0 ? wall / kSlotMs : -((-wall + kSlotMs - 1) / kSlotMs);
    // Taking the offset off again turns the local border back into an instant.
    return slot * kSlotMs - offset;
}

} // namespace velora
