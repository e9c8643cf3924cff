/*
 * Builds the details of a movie or a series from a provider's answer, falling back to the library
 * record for a number of fields. A field often has several possible keys, which are tried in a
 * fixed order. Values then pass through shared rules for texts, whole numbers and runtimes, so a
 * malformed field becomes empty or a default while the rest is kept. For a series the episodes are
 * parsed before the seasons, because the season list is completed from the episode groups.
 */
#include "details.h"

#include "core/json/json_value.h"
#include "core/json/lenient.h"

#include <algorithm>
#include <cmath>

namespace velora {

using json::catalogueText;
using json::JsonObject;
using json::JsonValue;

namespace {

// A missing value gives an empty map, so the lookups that follow need no check of their own.
JsonObject mapOf(const std::optional<JsonValue> &value)
{
    return value ? value->toObject() : JsonObject();
}

// The first candidate that is present and not null, across several maps.
std::optional<JsonValue> firstOf(std::initializer_list<std::optional<JsonValue>> candidates)
{
    for (const auto &candidate : candidates) {
        if (candidate && !candidate->isNull())
            return candidate;
    }
    return std::nullopt;
}

// The candidate is chosen before it is converted: if the first non-null one yields no usable text,
// the later ones are not tried.
std::optional<QString> firstCatalogueText(std::initializer_list<std::optional<JsonValue>> candidates)
{
    return catalogueText(firstOf(candidates));
}

qint64 truncated(double v)
{
    // NaN and the infinities have no integer value and become 0, which runtimeOf() then treats as
    // unknown.
    if (!std::isfinite(v))
        return 0;
    // Converting a double outside the range of qint64 is undefined, so the value is clamped just
    // inside it first: 1e30 gives 9.2e18, and -2.7 gives -2.
    return qint64(std::clamp(std::trunc(v), -9.2e18, 9.2e18));
}

} // namespace

namespace details {

std::optional<qint64> seriesInt(const std::optional<JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    if (value->isNumber()) {
        // Doubles are cut toward zero here, so 3.9 gives 3; other numbers go through
        // nullableInt().
        if (value->kind() == JsonValue::Kind::Double)
            return truncated(value->toDouble());
        return json::nullableInt(value);
    }
    return json::parseIntText(json::textForm(*value));
}

// Plain numbers, as JSON numbers or as text, share the threshold at the end; texts with colons are
// computed on their own and return early.
Runtime runtimeOf(const std::optional<JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    std::optional<qint64> n;
    if (value->isNumber()) {
        n = truncated(value->toDouble());
    } else {
        const QString text = json::textForm(*value).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        // Tried as a plain number first, so "90" takes the same path as the number 90; only a text
        // that fails here is split at colons.
        n = json::parseIntText(text);
        if (!n) {
            const QStringList parts = text.split(QLatin1Char(':'));
            qint64 values[3] = {0, 0, 0};
            for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
                const auto part = json::parseIntText(parts[i]);
                // One unreadable part rejects the whole text, so "1:xx" gives no runtime instead
                // of one hour.
                if (!part)
                    return std::nullopt;
                values[i] = *part;
            }
            // Two parts are hours and minutes, not minutes and seconds: "1:30" is 3600 + 1800 =
            // 5400 seconds.
            if (parts.size() == 2)
                return std::chrono::seconds(values[0] * 3600 + values[1] * 60);
            // "1:02:03" is 3600 + 120 + 3 = 3723 seconds. Any other number of parts gives none.
            if (parts.size() == 3)
                return std::chrono::seconds(values[0] * 3600 + values[1] * 60 + values[2]);
            return std::nullopt;
        }
    }
    // Zero and negative numbers mean that the runtime is unknown. A fraction below one, such as
    // 0.5, was truncated to 0 and ends here too.
    if (*n <= 0)
        return std::nullopt;
    // 90 is taken as minutes and gives 5400 seconds, while 5400 is taken as seconds and stays
    // 5400. The limit is inclusive: 1000 is still minutes, 1001 is seconds.
    return std::chrono::seconds(*n <= 1000 ? *n * 60 : *n);
}

std::optional<QString> firstText(const std::optional<JsonValue> &value)
{
    if (value && value->isArray()) {
        std::optional<QString> found;
        // The check on found keeps the first usable element, and later ones are passed over. Blank
        // elements and the word "null" in any letter case are skipped; a list with nothing else
        // gives none.
        value->toArray().forEach([&](const JsonValue &element) {
            if (found)
                return;
            const QString text = json::textForm(element).trimmed();
            if (!text.isEmpty() && text.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
                found = text;
        });
        return found;
    }
    return catalogueText(value);
}

} // namespace details

MovieDetails MovieDetails::fromXtreamResponse(const JsonValue &response, const Movie &movie)
{
    const JsonObject root = response.toObject();
    const JsonObject info = mapOf(root.value("info"));
    const JsonObject data = mapOf(root.value("movie_data"));

    MovieDetails d;
    // The name is looked for in info, then in movie_data, and last in the library record.
    d.name = catalogueText(info.first({"name"})).value_or(catalogueText(data.first({"name"})).value_or(movie.name));
    d.posterUrl = firstCatalogueText({info.value("cover_big"), info.value("movie_image"), info.value("cover"), data.value("stream_icon")});
    if (!d.posterUrl)
        d.posterUrl = movie.posterUrl;
    d.backdropUrl = details::firstText(info.first({"backdrop_path"}));
    d.plot = catalogueText(info.first({"plot", "description", "description_small"}));
    d.year = catalogueText(info.first({"year"}));
    d.rating = json::nullableDouble(info.first({"rating", "rating_5based"}));
    // The test is on the keys, not on the parsed number: when a rating is present, whatever
    // nullableDouble() made of it stands, even none, and the library rating is not used.
    if (!info.first({"rating", "rating_5based"}))
        d.rating = movie.rating;
    d.runtime = details::runtimeOf(info.first({"episode_run_time", "runtime", "duration_secs"}));
    d.genre = catalogueText(info.first({"genre"}));
    d.cast = catalogueText(info.first({"cast", "actors"}));
    d.director = catalogueText(info.first({"director"}));
    d.releaseDate = catalogueText(info.first({"releasedate", "release_date"}));
    d.containerExtension = catalogueText(data.first({"container_extension"}));
    if (!d.containerExtension)
        d.containerExtension = movie.containerExtension;
    // Text that is not an absolute http or https address counts as missing here, so the stream
    // address of the library record takes its place.
    d.directSource = absoluteHttpAddress(catalogueText(data.first({"direct_source", "stream_url"})));
    if (!d.directSource)
        d.directSource = movie.streamUrl;
    return d;
}

// Looks in the episode object and in its nested info map. Which of them goes first differs by
// field: numbers and title prefer the episode itself, while image, rating and duration prefer
// info.
SeriesEpisode SeriesEpisode::fromJson(const JsonValue &value, int defaultSeason, int position)
{
    const JsonObject e = value.toObject();
    const JsonObject ei = mapOf(e.value("info"));

    SeriesEpisode ep;
    // An episode without an id is still returned, with an empty one; parseEpisodes() drops it.
    ep.id = catalogueText(e.first({"id", "episode_id", "stream_id"})).value_or(QString());
    ep.season = int(details::seriesInt(firstOf({e.first({"season", "season_number"}), ei.first({"season"})})).value_or(defaultSeason));
    ep.episodeNumber = int(details::seriesInt(firstOf({e.first({"episode_num", "episode_number", "number"}), ei.first({"episode_num"})}))
                               .value_or(position));
    // The fallback title uses episodeNumber, so the number must be set before this line.
    ep.title = firstCatalogueText({e.first({"title", "name"}), ei.first({"name", "title"})})
                   .value_or(QStringLiteral("Episode %1").arg(ep.episodeNumber));
    ep.containerExtension = catalogueText(e.first({"container_extension"}));
    ep.directSource = absoluteHttpAddress(catalogueText(e.first({"direct_source", "stream_url", "url"})));
    ep.imageUrl = firstCatalogueText({ei.first({"movie_image", "cover_big", "cover"}), e.first({"cover", "stream_icon"})});
    ep.rating = json::nullableDouble(firstOf({ei.first({"rating"}), e.first({"rating", "rating_5based"})}));
    ep.duration = details::runtimeOf(firstOf({ei.first({"duration_secs", "duration", "episode_run_time"}), e.first({"duration_secs", "duration"})}));
    return ep;
}

namespace {

// Accepts two shapes: an object that maps season numbers to arrays of episodes, or one flat array,
// whose episodes default to season 1. Anything else gives an empty map.
std::map<int, QList<SeriesEpisode>> parseEpisodes(const std::optional<JsonValue> &value)
{
    std::map<int, QList<SeriesEpisode>> episodes;
    auto addGroup = [&](const JsonValue &list, int season) {
        int position = 0;
        list.toArray().forEach([&](const JsonValue &element) {
            // Counted before the checks, so a skipped element still uses up its place: if the
            // second of three is not an object, the third still has position 3.
            ++position;
            if (!element.isObject())
                return;
            SeriesEpisode episode = SeriesEpisode::fromJson(element, season, position);
            if (episode.id.trimmed().isEmpty())
                return;
            // Filed under the season the episode itself ended up with, not the group's: an episode
            // in group "1" that states season 2 goes to season 2.
            episodes[episode.season].append(std::move(episode));
        });
    };
    if (value && value->isObject()) {
        value->toObject().forEach([&](std::string_view key, const JsonValue &group) {
            if (!group.isArray())
                return;
            const auto season = json::parseIntText(QString::fromUtf8(key.data(), qsizetype(key.size())));
            // A key that is not a number puts its group in season 1.
            addGroup(group, int(season.value_or(1)));
        });
    } else if (value && value->isArray()) {
        addGroup(*value, 1);
    }
    // Stable, so episodes with the same number keep the order in which they were added.
    for (auto &[season, list] : episodes)
        std::stable_sort(list.begin(), list.end(), [](const SeriesEpisode &a, const SeriesEpisode &b) { return a.episodeNumber < b.episodeNumber; });
    return episodes;
}

QList<SeriesSeason> parseSeasons(const std::optional<JsonValue> &value, const std::map<int, QList<SeriesEpisode>> &episodes)
{
    // The map yields the seasons in ascending order with one entry per number, which the finished
    // list relies on.
    std::map<int, QString> byNumber;
    if (value && value->isArray()) {
        int position = 0;
        value->toArray().forEach([&](const JsonValue &element) {
            ++position;
            if (!element.isObject())
                return;
            const JsonObject season = element.toObject();
            const int number = int(details::seriesInt(season.first({"season_number", "season", "number"})).value_or(position));
            // When two entries have the same number, the later name replaces the earlier one.
            byNumber[number] = catalogueText(season.first({"name"})).value_or(QStringLiteral("Season %1").arg(number));
        });
    }
    // Adds seasons that have episodes but no entry of their own. If only season 1 is listed and
    // episodes exist for 1 and 3, the result is seasons 1 and 3.
    for (const auto &[number, list] : episodes) {
        if (!byNumber.count(number))
            byNumber[number] = QStringLiteral("Season %1").arg(number);
    }
    QList<SeriesSeason> seasons;
    for (const auto &[number, name] : byNumber)
        seasons.append({number, name});
    return seasons;
}

} // namespace

SeriesDetails SeriesDetails::fromXtreamResponse(const JsonValue &response, const Series &series)
{
    const JsonObject root = response.toObject();
    const JsonObject info = mapOf(root.value("info"));

    SeriesDetails d;
    d.name = catalogueText(info.first({"name"})).value_or(series.name);
    d.coverUrl = catalogueText(info.first({"cover_big", "cover", "movie_image"}));
    if (!d.coverUrl)
        d.coverUrl = series.coverUrl;
    d.backdropUrl = details::firstText(info.first({"backdrop_path"}));
    d.plot = catalogueText(info.first({"plot", "description", "description_small"}));
    if (!d.plot)
        d.plot = series.plot;
    d.rating = json::nullableDouble(info.first({"rating", "rating_5based"}));
    // As for movies, the library rating stands in only when no rating key is found, not when the
    // value was unreadable.
    if (!info.first({"rating", "rating_5based"}))
        d.rating = series.rating;
    d.genre = catalogueText(info.first({"genre"}));
    if (!d.genre)
        d.genre = series.genre;
    d.cast = catalogueText(info.first({"cast", "actors"}));
    d.director = catalogueText(info.first({"director"}));
    d.releaseDate = catalogueText(info.first({"releaseDate", "release_date", "releasedate", "first_air_date"}));
    if (!d.releaseDate)
        d.releaseDate = series.releaseDate;
    d.status = catalogueText(info.first({"status"}));
    // Must come before parseSeasons(), which reads d.episodes.
    d.episodes = parseEpisodes(root.value("episodes"));
    d.seasons = parseSeasons(root.value("seasons"), d.episodes);
    return d;
}

QList<SeriesEpisode> SeriesDetails::episodesForSeason(int number) const
{
    // Uses find() because operator[] would insert an empty season and cannot be called on a const
    // map.
    const auto it = episodes.find(number);
    return it == episodes.end() ? QList<SeriesEpisode>() : it->second;
}

// Follows the map's order, so seasons ascend and each keeps its episodes sorted by number.
QList<SeriesEpisode> SeriesDetails::allEpisodes() const
{
    QList<SeriesEpisode> all;
    for (const auto &[number, list] : episodes)
        all.append(list);
    return all;
}

} // namespace velora
