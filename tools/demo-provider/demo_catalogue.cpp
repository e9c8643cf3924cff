/*
 * Builds the demo provider's whole catalogue as ready-made JSON text, imitating the uneven data of
 * real panels: ids as numbers or text, missing values in several forms, varying key names. Names,
 * categories and ids are computed from an entry's index, so other code can work them out again
 * without parsing the JSON. One seeded random generator decides where the irregularities fall.
 * generateCatalogue() writes the account, then the categories, then the live, movie and series
 * lists, whose entries refer to those category ids.
 */
#include "demo_catalogue.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <QStringList>

namespace velora::demo {

namespace {

const char *const kLiveCategories[] = {"News", "Sports", "Movies", "Kids", "Music", "Documentary", "Entertainment", "International"};
const char *const kMovieCategories[] = {"Action", "Comedy", "Drama", "Science Fiction", "Family", "Thriller"};
const char *const kSeriesCategories[] = {"Drama Series", "Comedy Series", "Crime", "Nature"};

const char *const kChannelStems[] = {"Velora News", "Harbor Sports", "Cinema One", "Kids Planet", "Pulse Music", "Wild Earth",
                                     "City Lights", "Globe 24", "Arena Live", "Retro Classics", "Tech Today", "Sunrise TV"};
const char *const kWordsA[] = {"Silent", "Crimson", "Last", "Hidden", "Golden", "Northern", "Broken", "Electric", "Midnight",
                               "Endless", "Paper", "Iron", "Glass", "Distant", "Wild", "Quiet"};
const char *const kWordsB[] = {"River", "Empire", "Signal", "Harbor", "Garden", "Frontier", "Horizon", "Machine", "Orchard",
                               "Voyage", "Kingdom", "Lantern", "Station", "Summit", "Archive", "Tide"};
const char *const kGenres[] = {"Drama", "Comedy", "Action", "Documentary", "Thriller", "Family", "Crime"};

// Works on real arrays only; a plain pointer does not match the parameter, so a wrong length
// cannot slip through.
template<typename T, size_t N>
constexpr int count(T (&)[N])
{
    return int(N);
}

// Turns text into a JSON string by escaping quotes and backslashes. Working byte by byte is fine
// for UTF-8, whose multi-byte characters never contain either of them. Control characters pass
// unescaped, so the text must not hold any.
QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// An identifier the way providers send them: mostly numbers, sometimes texts.
QByteArray id(int value, QRandomGenerator &random)
{
    // bounded(5) gives 0 to 4, so about one id in five is sent as text, "1001" in place of 1001.
    return random.bounded(5) == 0 ? quoted(QString::number(value)) : QByteArray::number(value);
}

// A text that may be missing in the usual ways.
QByteArray sometimes(const QString &text, QRandomGenerator &random, int oddsOfGap = 8)
{
    // Each of the three gaps has a chance of one in oddsOfGap: with 8, three values in eight are
    // missing, with 12 a quarter. The number must be above 3 or the text would never appear.
    switch (random.bounded(oddsOfGap)) {
    case 0: return "null";
    case 1: return "\"\"";
    case 2: return "\"null\"";
    default: return quoted(text);
    }
}

// Writes total categories with ids counting up from firstId. The first n use the given names,
// later ones are numbered by position, so index 8 of the live list is "Category 9". categoryName()
// repeats this naming rule, and the two must stay the same.
QByteArray categories(const char *const *names, int n, int total, int firstId)
{
    QByteArray out = "[";
    for (int i = 0; i < total; ++i) {
        if (i)
            out += ',';
        const QString name = i < n ? QString::fromLatin1(names[i]) : QStringLiteral("Category %1").arg(i + 1);
        out += "{\"category_id\":\"" + QByteArray::number(firstId + i) + "\",\"category_name\":" + quoted(name)
               + ",\"parent_id\":0}";
    }
    return out + "]";
}

// An entry's category the way panels send it: the id as text, and the list of every
// category the entry is filed under, here only that one.
QByteArray categoryFields(int categoryId)
{
    const QByteArray number = QByteArray::number(categoryId);
    return ",\"category_id\":\"" + number + "\",\"category_ids\":[" + number + "]";
}

// Up to 1000 items only the named categories exist. Beyond that there is one for every 250 items,
// but never fewer than the named ones: 1001 items give 1001 / 250 = 4, so the names win, while
// 30000 give 120.
int categoryCount(int items, int named)
{
    return items > 1000 ? std::max(named, items / 250) : named;
}

} // namespace

// The twelve stems repeat in rounds, and the round keeps the names distinct: index 0 is "Velora
// News HD", index 12 is "Velora News 2".
QString channelName(int index)
{
    const QString stem = QString::fromLatin1(kChannelStems[index % count(kChannelStems)]);
    const int round = index / count(kChannelStems);
    return round == 0 ? stem + QStringLiteral(" HD") : QStringLiteral("%1 %2").arg(stem).arg(round + 1);
}

// The first word changes with each index and the second every 16, which gives 256 pairs before a
// part number is needed. Index 17 is "The Crimson Empire (2007)"; index 256 starts over as "The
// Silent River 2 (2001)".
QString movieName(int index)
{
    const QString title = QStringLiteral("The %1 %2").arg(QLatin1String(kWordsA[index % count(kWordsA)]),
                                                         QLatin1String(kWordsB[(index / count(kWordsA)) % count(kWordsB)]));
    const int part = index / (count(kWordsA) * count(kWordsB));
    return (part ? QStringLiteral("%1 %2").arg(title).arg(part + 1) : title) + QStringLiteral(" (%1)").arg(1990 + index % 35);
}

// Swaps the roles of the two word lists, so series do not share titles with movies: index 0 is
// "River Silent", index 256 "River Silent 2".
QString seriesName(int index)
{
    const QString title = QStringLiteral("%1 %2").arg(QLatin1String(kWordsB[index % count(kWordsB)]),
                                                     QLatin1String(kWordsA[(index / count(kWordsB)) % count(kWordsA)]));
    const int season = index / (count(kWordsA) * count(kWordsB));
    return season ? QStringLiteral("%1 %2").arg(title).arg(season + 1) : title;
}

namespace {

QString categoryName(const char *const *names, int named, int index)
{
    return index < named ? QString::fromLatin1(names[index]) : QStringLiteral("Category %1").arg(index + 1);
}

} // namespace

// Uses the same remainder rule as the live list in generateCatalogue(). The second argument must
// be the catalogue's full channel count, since it decides the number of categories. Channel 9 of
// 60 falls in 9 % 8 = 1, "Sports".
QString liveCategoryName(int channelIndex, int channels)
{
    const int named = count(kLiveCategories);
    return categoryName(kLiveCategories, named, channelIndex % categoryCount(channels, named));
}

QString movieCategoryName(int movieIndex, int movies)
{
    const int named = count(kMovieCategories);
    return categoryName(kMovieCategories, named, movieIndex % categoryCount(movies, named));
}

// All lists draw from the same generator in turn, so adding or removing one draw shifts the
// irregularities of everything after it. Names, categories and the values of ids are not affected,
// as they depend on the index alone. The account block uses the current time and so differs
// between runs.
Catalogue generateCatalogue(const CatalogueSize &size, const QString &baseUrl)
{
    QRandomGenerator random(size.seed);
    Catalogue c;

    // The expiry is 365 days of 86400 seconds from now, sent as text, whereas "timestamp_now" is a
    // number.
    c.account = R"({"user_info":{"username":"demo","password":"demo","message":"Welcome to the Velora demo","auth":1,"status":"Active","exp_date":")"
                + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 365 * 86400)
                + R"(","is_trial":"0","active_cons":"0","created_at":"1700000000","max_connections":"2","allowed_output_formats":["m3u8","ts","rtmp"]},"server_info":{"url":"127.0.0.1","port":"8787","https_port":"","server_protocol":"http","timezone":"Europe/London","timestamp_now":)"
                + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "}}";

    const int liveCats = categoryCount(size.channels, count(kLiveCategories));
    const int movieCats = categoryCount(size.movies, count(kMovieCategories));
    const int seriesCats = categoryCount(size.series, count(kSeriesCategories));
    // Panels keep the categories of all three kinds in one table, so their ids never overlap.
    const int firstLive = 1, firstMovie = firstLive + liveCats, firstSeries = firstMovie + movieCats;
    // In a small catalogue the live ids are 1 to 8, movies 9 to 14 and series 15 to 18.
    c.liveCategories = categories(kLiveCategories, count(kLiveCategories), liveCats, firstLive);
    c.movieCategories = categories(kMovieCategories, count(kMovieCategories), movieCats, firstMovie);
    c.seriesCategories = categories(kSeriesCategories, count(kSeriesCategories), seriesCats, firstSeries);

    QByteArray &live = c.liveStreams;
    // A rough guess per entry that avoids repeated reallocation; a longer text simply makes the
    // array grow.
    live.reserve(size.channels * 420);
    live += '[';
    for (int i = 0; i < size.channels; ++i) {
        const int streamId = 1001 + i;
        const bool archive = i % 4 == 0;
        if (i)
            live += ',';
        // The archive flag and its length are each sent as a number or as text, decided
        // separately. A logo is blank in one case of ten, the guide id is missing in three of ten,
        // and every ninth entry has no "thumbnail" key at all.
        live += "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":" + quoted(channelName(i)) + ",\"stream_type\":\"live\",\"stream_id\":"
                + id(streamId, random) + ",\"stream_icon\":"
                + (random.bounded(10) == 0 ? QByteArray("\"\"") : quoted(baseUrl + QStringLiteral("/logos/%1.png").arg(streamId)))
                + ",\"epg_channel_id\":" + sometimes(QStringLiteral("ch%1.demo").arg(streamId), random, 10)
                + ",\"added\":\"1700000000\",\"is_adult\":0" + categoryFields(firstLive + i % liveCats) + ",\"custom_sid\":null"
                + ",\"tv_archive\":" + (archive ? (random.bounded(2) ? QByteArray("1") : QByteArray("\"1\"")) : QByteArray("0"))
                + ",\"direct_source\":\"\",\"tv_archive_duration\":"
                + (archive ? (random.bounded(2) ? QByteArray("3") : QByteArray("\"7\"")) : QByteArray("0"))
                + (i % 9 == 0 ? QByteArray() : QByteArray(",\"thumbnail\":\"\"")) + "}";
    }
    live += ']';

    QByteArray &movies = c.movies;
    movies.reserve(size.movies * 420);
    movies += '[';
    for (int i = 0; i < size.movies; ++i) {
        const int streamId = 20001 + i;
        if (i)
            movies += ',';
        // Spreads the ratings over 4.0 to 9.9 without using the generator: index 1 gives 7.7,
        // index 2 gives 5.4.
        const double rating = 4.0 + (i * 37 % 60) / 10.0;
        QByteArray ratingValue;
        // Four equally likely forms. For 7.7 these are "7.7", 7.7, an empty text and the cut-off
        // 7.
        switch (random.bounded(4)) {
        case 0: ratingValue = quoted(QString::number(rating, 'f', 1)); break;
        case 1: ratingValue = QByteArray::number(rating, 'f', 1); break;
        case 2: ratingValue = "\"\""; break;
        default: ratingValue = QByteArray::number(int(rating));
        }
        // The year follows the same formula as the one in movieName(), so the field and the title
        // agree. "rating_5based" is always a number, even where "rating" is blank.
        movies += "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":" + quoted(movieName(i))
                  + ",\"title\":" + quoted(movieName(i)) + ",\"year\":\"" + QByteArray::number(1990 + i % 35)
                  + "\",\"stream_type\":\"movie\",\"stream_id\":" + id(streamId, random) + ",\"stream_icon\":"
                  + sometimes(baseUrl + QStringLiteral("/posters/%1.png").arg(streamId), random, 12) + ",\"rating\":" + ratingValue
                  + ",\"rating_5based\":" + QByteArray::number(rating / 2, 'f', 2) + ",\"added\":\"" + QByteArray::number(1700000000 + i)
                  + "\",\"is_adult\":0" + categoryFields(firstMovie + i % movieCats) + ",\"container_extension\":\""
                  + (i % 3 == 0 ? "mkv" : "mp4") + "\",\"custom_sid\":" + (i % 2 ? "null" : "\"\"") + ",\"direct_source\":\"\"}";
    }
    movies += ']';

    QByteArray &series = c.series;
    series.reserve(size.series * 700);
    series += '[';
    for (int i = 0; i < size.series; ++i) {
        const int seriesId = 5001 + i;
        if (i)
            series += ',';
        // Decides which of the two spellings the release date key gets in this entry.
        const bool camel = random.bounded(2);
        const QString name = seriesName(i);
        // The month is 1 + i % 9 and so stays a single digit, which is why a fixed "0" can precede
        // it: index 3 gives 2003-04-15.
        series += "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":" + quoted(name) + ",\"title\":" + quoted(name)
                  + ",\"series_id\":" + id(seriesId, random)
                  + ",\"cover\":" + sometimes(baseUrl + QStringLiteral("/posters/s%1.png").arg(seriesId), random, 12)
                  + ",\"plot\":" + sometimes(QStringLiteral("A story about %1.").arg(name.toLower()), random)
                  + ",\"cast\":\"\",\"director\":\"\",\"genre\":" + quoted(QLatin1String(kGenres[i % count(kGenres)]))
                  + (camel ? ",\"releaseDate\":\"" : ",\"release_date\":\"") + QByteArray::number(2000 + i % 25) + "-0"
                  + QByteArray::number(1 + i % 9) + "-15\",\"last_modified\":\"1700000000\",\"rating\":\""
                  + QByteArray::number(5 + i % 5) + "\",\"rating_5based\":" + QByteArray::number((5 + i % 5) / 2.0)
                  + ",\"backdrop_path\":[],\"youtube_trailer\":\"\",\"episode_run_time\":\"45\""
                  + categoryFields(firstSeries + i % seriesCats) + "}";
    }
    series += ']';
    return c;
}

} // namespace velora::demo
