#pragma once

#include "features/live/id_collections.h"

#include <QString>

namespace velora {

// What a position report of the built-in player does to the playing item's
// resume entry. Movies and series apply the same rule; it sees only the
// position, the duration and the second last saved, never a clock.
class ProgressRecordingRule
{
public:
    // Positions below this are never recorded: a title opened by mistake
    // keeps the entry it had.
    static constexpr qint64 kFloorSeconds = 15;
    // Saves closer together than this are skipped unless forced.
    static constexpr qint64 kSaveSpacingSeconds = 10;
    // Long titles count as finished once this close to their end (credits).
    static constexpr qint64 kLongTitleSeconds = 600;
    static constexpr qint64 kCreditsSeconds = 90;
    // The last saved second at the start of every playback.
    static constexpr qint64 kNothingSaved = -1;

    enum class Action { Nothing, Record, Remove };

    struct Step
    {
        Action action = Action::Nothing;
        qint64 seconds = 0; // the position to record
        bool save = false;  // record: write the map now

        bool operator==(const Step &) const = default;
    };

    // Whole seconds of a player time in microseconds (fractions dropped).
    static qint64 wholeSeconds(qint64 microseconds) { return microseconds / 1000000; }
    // At least 95 % played, or a title of ten minutes or more within 90 s of its end.
    static bool isFinished(qint64 positionSeconds, qint64 durationSeconds);
    // position and duration as the player reports them, in microseconds.
    static Step decide(qint64 positionMicroseconds, qint64 durationMicroseconds, qint64 lastSavedSecond, bool forced);

    // Runs the rule for the playing item key on progress; entryFor(seconds)
    // makes the map's entry. Returns true when the caller must save the map.
    template<typename T, typename EntryFor>
    static bool capture(OrderedMap<T> &progress, const QString &key, EntryFor entryFor, qint64 positionMicroseconds,
                        qint64 durationMicroseconds, qint64 &lastSavedSecond, bool forced)
    {
        const Step step = decide(positionMicroseconds, durationMicroseconds, lastSavedSecond, forced);
        switch (step.action) {
        case Action::Nothing: return false;
        case Action::Remove: return progress.remove(key);
        case Action::Record:
            progress.insert(key, entryFor(step.seconds));
            if (step.save)
                lastSavedSecond = step.seconds;
            return step.save;
        }
        return false;
    }

    // The player finished the file: the entry goes. True when one was removed
    // (the caller then saves the map).
    template<typename T>
    static bool complete(OrderedMap<T> &progress, const QString &key)
    {
        return progress.remove(key);
    }
};

} // namespace velora
