#pragma once

#include "models/catalogue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <optional>

namespace velora::json {
class JsonValue;
}

namespace velora {

using Runtime = std::optional<std::chrono::seconds>;

// A movie's details merged with its library record: what the details lack
// falls back to the record.
struct MovieDetails
{
    QString name;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    std::optional<QString> plot;
    std::optional<QString> year;
    std::optional<double> rating;
    Runtime runtime;
    std::optional<QString> genre;
    std::optional<QString> cast;
    std::optional<QString> director;
    std::optional<QString> releaseDate;
    std::optional<QString> containerExtension;
    std::optional<QUrl> directSource;

    static MovieDetails fromXtreamResponse(const json::JsonValue &response, const Movie &movie);
    bool operator==(const MovieDetails &) const = default;
};

struct SeriesSeason
{
    int number = 0;
    QString name;

    bool operator==(const SeriesSeason &) const = default;
};

struct SeriesEpisode
{
    QString id;
    QString title;
    int season = 1;
    int episodeNumber = 1;
    std::optional<QString> containerExtension;
    std::optional<QUrl> directSource;
    std::optional<QString> imageUrl;
    std::optional<double> rating;
    Runtime duration;

    // defaultSeason and position (1-based) stand in for missing numbers.
    static SeriesEpisode fromJson(const json::JsonValue &episode, int defaultSeason, int position);
    bool operator==(const SeriesEpisode &) const = default;
};

struct SeriesDetails
{
    QString name;
    std::optional<QString> coverUrl;
    std::optional<QString> backdropUrl;
    std::optional<QString> plot;
    std::optional<double> rating;
    std::optional<QString> genre;
    std::optional<QString> cast;
    std::optional<QString> director;
    std::optional<QString> releaseDate;
    std::optional<QString> status;
    QList<SeriesSeason> seasons;                  // ascending numbers
    std::map<int, QList<SeriesEpisode>> episodes; // per season, by episode number

    static SeriesDetails fromXtreamResponse(const json::JsonValue &response, const Series &series);

    QList<SeriesEpisode> episodesForSeason(int number) const;
    QList<SeriesEpisode> allEpisodes() const;
    bool operator==(const SeriesDetails &) const = default;
};

namespace details {
// The runtime rule: minutes up to 1000, seconds above; "h:mm" and "h:mm:ss" texts.
Runtime runtimeOf(const std::optional<json::JsonValue> &value);
// The series integer rule: numbers truncated, texts parsed.
std::optional<qint64> seriesInt(const std::optional<json::JsonValue> &value);
// The first-text rule: the first usable text of a list, else the catalogue text rule.
std::optional<QString> firstText(const std::optional<json::JsonValue> &value);
} // namespace details

} // namespace velora
