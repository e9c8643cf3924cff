#pragma once

#include <QtGlobal>

#include <functional>

namespace velora {

// The grid's time axis: instants on the real clock (the guide's shift already
// applied to programmes) against horizontal positions in the grid's content.
class GuideTimeline
{
public:
    static constexpr qint64 kMinuteMs = 60 * 1000;
    static constexpr qint64 kSlotMs = 30 * kMinuteMs;
    static constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;

    GuideTimeline() = default;
    // A range from startMs to endMs (milliseconds since 1970 UTC) at slotWidth pixels a half-hour.
    GuideTimeline(qint64 startMs, qint64 endMs, double slotWidth);

    qint64 startMs() const { return _startMs; }
    qint64 endMs() const { return _endMs; }
    double slotWidth() const { return _slotWidth; }
    // The whole range's width in pixels.
    double width() const { return xOf(_endMs); }

    double xOf(qint64 ms) const { return double(ms - _startMs) * _slotWidth / double(kSlotMs); }
    qint64 timeAt(double x) const { return _startMs + qint64(x * double(kSlotMs) / _slotWidth); }
    // Clamped to the range.
    qint64 clamp(qint64 ms) const { return qBound(_startMs, ms, _endMs); }

    // The start of the half-hour slot holding ms on a wall clock that is
    // offsetMs(ms) ahead of UTC: slots line up with the hours of the zone shown,
    // also in zones half an hour off UTC.
    static qint64 slotFloor(qint64 ms, const std::function<qint64(qint64)> &offsetMs);

private:
    qint64 _startMs = 0;
    qint64 _endMs = 0;
    double _slotWidth = 200;
};

} // namespace velora
