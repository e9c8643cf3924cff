/*
 * Converts the resume positions of episodes to a stored map and back, each episode id leading to a
 * record of series id and seconds. Reading drops a malformed record and keeps the others, and both
 * directions leave out blank ids and positions below one second.
 */
#include "series_preferences.h"

#include "core/json/lenient.h"
#include "core/storage/storage_keys.h"
#include "core/storage/value.h"
#include "features/movies/movie_preferences.h"

namespace velora {

namespace {

constexpr QLatin1String kSeriesId("series_id");
constexpr QLatin1String kSeconds("seconds");

} // namespace

SeriesPreferences::SeriesPreferences(const QString &playlistName, AppStorage *storage)
    : ViewingPreferences(playlistName, storage, &keys::seriesFavourites, &keys::seriesRecents, kRecentsLimit)
{
}

QString SeriesPreferences::_progressKey() const
{
    return keys::seriesProgress(scope());
}

SeriesProgress SeriesPreferences::loadProgress() const
{
    SeriesProgress progress;
    const Value stored = _read(_progressKey());
    // A missing value, or one of another shape, gives empty progress instead of a failure.
    if (!stored.isMap())
        return progress;
    for (const auto &[key, value] : stored.toMap()) {
        const QString episodeId = key.trimmed();
        if (episodeId.isEmpty() || !value.isMap())
            continue;
        const ValueMap &record = value.toMap();
        // A missing or null series id counts as empty.
        const Value series = record.value(kSeriesId);
        const QString seriesId = series.isNull() ? QString() : json::textForm(series).trimmed();
        const std::optional<qint64> seconds = MoviePreferences::_secondsFrom(record.value(kSeconds));
        if (!seriesId.isEmpty() && seconds && *seconds >= 1)
            progress.insert(episodeId, EpisodeProgress{seriesId, *seconds});
    }
    return progress;
}

QCoro::Task<void> SeriesPreferences::saveProgress(const SeriesProgress &progress) const
{
    ValueMap map;
    for (const auto &[episodeId, entry] : progress) {
        // Trimming only tests for blanks here: the id is written as it stands, and loadProgress
        // trims it.
        if (episodeId.trimmed().isEmpty() || entry.seriesId.trimmed().isEmpty() || entry.seconds <= 0)
            continue;
        map.appendUnique(episodeId, Value(ValueMap{{kSeriesId, Value(entry.seriesId)}, {kSeconds, Value(entry.seconds)}}));
    }
    // The whole map goes under one key, so callers pass the progress of every episode, not just
    // the changed one.
    return _write(_progressKey(), Value(std::move(map)));
}

} // namespace velora
