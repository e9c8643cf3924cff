#include "progress_recording_rule.h"

namespace velora {

bool ProgressRecordingRule::isFinished(qint64 positionSeconds, qint64 durationSeconds)
{
    if (durationSeconds <= 0)
        return false;
    // position / duration >= 0.95 without floating point; whole seconds of a
    // 64-bit microsecond count leave room for the factor 20.
    if (20 * positionSeconds >= 19 * durationSeconds)
        return true;
    return durationSeconds >= kLongTitleSeconds && durationSeconds - positionSeconds <= kCreditsSeconds;
}

ProgressRecordingRule::Step ProgressRecordingRule::decide(qint64 positionMicroseconds, qint64 durationMicroseconds,
                                                          qint64 lastSavedSecond, bool forced)
{
    const qint64 position = wholeSeconds(positionMicroseconds);
    const qint64 duration = wholeSeconds(durationMicroseconds);
    if (position < kFloorSeconds)
        return {};
    if (isFinished(position, duration))
        return {Action::Remove, position, false};
    bool save = true;
    if (!forced && lastSavedSecond != kNothingSaved) {
        // Compared without a difference, which could overflow for any saved second.
        const bool near = lastSavedSecond > position - kSaveSpacingSeconds && lastSavedSecond < position + kSaveSpacingSeconds;
        save = !near;
    }
    return {Action::Record, position, save};
}

} // namespace velora
