/*
 * Keeps one playlist's movie resume positions in storage as a map from identifier to seconds,
 * applying the same filter on reading and writing: no blank identifiers, no positions below one
 * second.
 */
#include "movie_preferences.h"

#include "core/json/lenient.h"
#include "core/storage/storage_keys.h"
#include "core/storage/value.h"

namespace velora {

MoviePreferences::MoviePreferences(const QString &playlistName, AppStorage *storage)
    : ViewingPreferences(playlistName, storage, &keys::movieFavourites, &keys::movieRecents, kRecentsLimit)
{
}

QString MoviePreferences::_progressKey() const
{
    return keys::movieProgress(scope());
}

std::optional<qint64> MoviePreferences::_secondsFrom(const Value &value)
{
    return json::intFrom(value);
}

MovieProgress MoviePreferences::loadProgressSeconds() const
{
    MovieProgress progress;
    const Value stored = _read(_progressKey());
    if (!stored.isMap())
        return progress;
    // Entries that fail the filter are skipped one by one, so a damaged one doesn't cost the rest.
    // Key " 42 " with text "95" loads as 42 → 95.
    for (const auto &[key, value] : stored.toMap()) {
        const QString id = key.trimmed();
        const std::optional<qint64> seconds = _secondsFrom(value);
        if (!id.isEmpty() && seconds && *seconds > 0)
            progress.insert(id, *seconds);
    }
    return progress;
}

QCoro::Task<void> MoviePreferences::saveProgressSeconds(const MovieProgress &progress) const
{
    // The map is filled before the task is returned, so later changes to progress don't reach this
    // save.
    ValueMap map;
    for (const auto &[id, seconds] : progress) {
        if (!id.trimmed().isEmpty() && seconds > 0)
            map.insert(id, Value(seconds));
    }
    return _write(_progressKey(), Value(std::move(map)));
}

} // namespace velora
