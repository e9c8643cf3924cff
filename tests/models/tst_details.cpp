/*
 * Checks how a provider's answer becomes movie and series details, and how a runtime value becomes
 * seconds. The movie and series tests parse a literal answer and pass its root to
 * fromXtreamResponse together with a library record, which fills in what the answer leaves out.
 * They settle when that fallback applies, which of several keys wins, and how episodes are sorted
 * into numbered seasons whether they arrive grouped by key or as one flat list. The runtime rows
 * go straight to details::runtimeOf.
 */
#include "core/json/json_value.h"
#include "models/details.h"

#include <QTest>

using namespace velora;
using namespace std::chrono_literals;

namespace {

json::JsonDocument doc(const QByteArray &text)
{
    return json::JsonDocument::parse(text);
}

// Each call builds an equal record, so a test can pass one to the reader and take the expected
// value from another.
Movie libraryMovie()
{
    Movie m;
    m.id = QStringLiteral("12");
    m.name = QStringLiteral("Library name");
    m.posterUrl = QStringLiteral("lib.jpg");
    m.rating = 6.5;
    m.containerExtension = QStringLiteral("mkv");
    m.streamUrl = QUrl(QStringLiteral("http://cdn/lib.mkv"));
    return m;
}

} // namespace

class TestDetails : public QObject
{
    Q_OBJECT

private slots:
    void runtimeRule_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("seconds"); // -1: none
        QTest::newRow("45 minutes") << QByteArray("45") << qint64(45 * 60);
        // A bare number is minutes or seconds depending on its size: 1000 is still minutes and
        // gives 60000 seconds, while 2700 is already taken as seconds.
        QTest::newRow("2700 seconds") << QByteArray("2700") << qint64(2700);
        QTest::newRow("1000 is minutes") << QByteArray("1000") << qint64(60000);
        // Two parts are hours and minutes, so 1:30 is 90 minutes; three parts add seconds, so
        // 0:45:30 is 45 * 60 + 30 = 2730.
        QTest::newRow("text 1:30") << QByteArray("\"1:30\"") << qint64(90 * 60);
        QTest::newRow("text 0:45:30") << QByteArray("\"0:45:30\"") << qint64(45 * 60 + 30);
        QTest::newRow("text 95") << QByteArray("\" 95 \"") << qint64(95 * 60);
        // The fraction is dropped before the conversion: 95.9 counts as 95 minutes, or 5700
        // seconds.
        QTest::newRow("double truncated") << QByteArray("95.9") << qint64(95 * 60);
        QTest::newRow("abc") << QByteArray("\"abc\"") << qint64(-1);
        QTest::newRow("four parts") << QByteArray("\"1:2:3:4\"") << qint64(-1);
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        QTest::newRow("negative") << QByteArray("\"-5\"") << qint64(-1);
        QTest::newRow("empty") << QByteArray("\"\"") << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << qint64(-1);
    }

    void runtimeRule()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, seconds);
        const auto d = doc("{\"v\":" + value + "}");
        const Runtime runtime = details::runtimeOf(d.root().toObject().value("v"));
        // -1 can stand for no runtime because zero and negative values are themselves read as
        // none.
        QCOMPARE(runtime ? runtime->count() : -1, seconds);
    }

    void movieFallsBackToTheLibraryRecord()
    {
        // "info" is a list where an object is expected, and is treated as having no fields. The
        // empty name and the null icon also count as missing, so the library values stay.
        const auto d = doc(R"({"info":[],"movie_data":{"name":"","stream_icon":null}})");
        const MovieDetails m = MovieDetails::fromXtreamResponse(d.root(), libraryMovie());
        QCOMPARE(m.name, QStringLiteral("Library name"));
        QCOMPARE(m.posterUrl, std::optional<QString>(QStringLiteral("lib.jpg")));
        QCOMPARE(m.containerExtension, std::optional<QString>(QStringLiteral("mkv")));
        QCOMPARE(m.directSource, std::optional<QUrl>(QUrl(QStringLiteral("http://cdn/lib.mkv"))));
        QCOMPARE(m.rating, std::optional<double>(6.5));
        QVERIFY(!m.plot && !m.runtime);
    }

    void movieDetailsWin()
    {
        static const char json1[] = R"({"info":{"name":"Info name","movie_image":"big.jpg","backdrop_path":["", " null ", " bd.jpg "],
            "description":"Plot","rating":"","episode_run_time":"1:45","actors":"A, B","releasedate":"2020-02-02"},
            "movie_data":{"name":"Data name","container_extension":".MP4","direct_source":"https://cdn/x.mp4"}})";
        const auto d = doc(json1);
        const MovieDetails m = MovieDetails::fromXtreamResponse(d.root(), libraryMovie());
        QCOMPARE(m.name, QStringLiteral("Info name"));
        QCOMPARE(m.posterUrl, std::optional<QString>(QStringLiteral("big.jpg")));
        // The first usable entry of the list wins: the empty text is passed over, " null " is
        // trimmed and passed over, and " bd.jpg " is kept without its spaces.
        QCOMPARE(m.backdropUrl, std::optional<QString>(QStringLiteral("bd.jpg")));
        QCOMPARE(m.plot, std::optional<QString>(QStringLiteral("Plot")));
        QVERIFY(!m.rating); // an empty rating is present: no fallback
        QCOMPARE(m.runtime, Runtime(105min));
        QCOMPARE(m.cast, std::optional<QString>(QStringLiteral("A, B")));
        QCOMPARE(m.containerExtension, std::optional<QString>(QStringLiteral(".MP4")));
        QCOMPARE(m.directSource, std::optional<QUrl>(QUrl(QStringLiteral("https://cdn/x.mp4"))));

        // The text "null" is no name, so the one in "movie_data" is next in line, ahead of the
        // library's. An address without a scheme is refused and the library's stays.
        const auto dataName = doc(R"({"info":{"name":"null"},"movie_data":{"name":"Data name","direct_source":"no-scheme"}})");
        const MovieDetails fromData = MovieDetails::fromXtreamResponse(dataName.root(), libraryMovie());
        QCOMPARE(fromData.name, QStringLiteral("Data name"));
        QCOMPARE(fromData.directSource, libraryMovie().streamUrl);

        // A local file or one of the player's own protocols never replaces the address.
        const auto localFile = doc("{\"movie_data\":{\"direct_source\":\"file:///home/u/x.mkv\"}}");
        QCOMPARE(MovieDetails::fromXtreamResponse(localFile.root(), libraryMovie()).directSource, libraryMovie().streamUrl);
    }

    void episodesGroupedBySeasonKeys()
    {
        static const char json2[] = R"({"info":{},"seasons":[],"episodes":{
            "2":[{"id":"21","episode_num":2,"title":"B"},{"id":"20","episode_num":"1"},{"id":"23","season":3,"episode_num":1},{"title":"no id"}],
            "1":[{"episode_id":10,"info":{"name":"Pilot","duration_secs":1500,"movie_image":"p.jpg"},"container_extension":"mkv"}],
            "x":"not a list"}})";
        const auto d = doc(json2);
        Series s;
        s.name = QStringLiteral("Lib");
        s.plot = QStringLiteral("Lib plot");
        const SeriesDetails details = SeriesDetails::fromXtreamResponse(d.root(), s);
        QCOMPARE(details.name, QStringLiteral("Lib"));
        QCOMPARE(details.plot, std::optional<QString>(QStringLiteral("Lib plot")));
        // Keys "1" and "2" give two seasons, the third comes from the "season" field of episode
        // 23, and "x" adds none because its value is not a list.
        QCOMPARE(details.seasons.size(), 3);
        QCOMPARE(details.seasons[0].name, QStringLiteral("Season 1"));
        QCOMPARE(details.seasons[1].name, QStringLiteral("Season 2"));
        QCOMPARE(details.seasons[2].number, 3);

        const auto second = details.episodesForSeason(2);
        // Of the four entries under "2", one belongs to season 3 and one has no id and is dropped.
        // The two left are ordered by episode number, so 20 comes before 21 although it was listed
        // later.
        QCOMPARE(second.size(), 2);
        QCOMPARE(second[0].id, QStringLiteral("20"));
        QCOMPARE(second[0].title, QStringLiteral("Episode 1"));
        QCOMPARE(second[1].title, QStringLiteral("B"));
        QCOMPARE(details.episodesForSeason(3).constFirst().id, QStringLiteral("23")); // its own season wins

        // This entry takes other routes to its fields: the id from "episode_id", and the title,
        // length and picture from the nested "info".
        const SeriesEpisode pilot = details.episodesForSeason(1).constFirst();
        QCOMPARE(pilot.id, QStringLiteral("10"));
        QCOMPARE(pilot.title, QStringLiteral("Pilot"));
        QCOMPARE(pilot.episodeNumber, 1); // its position
        QCOMPARE(pilot.duration, Runtime(1500s));
        QCOMPARE(pilot.imageUrl, std::optional<QString>(QStringLiteral("p.jpg")));
        QVERIFY(details.episodesForSeason(9).isEmpty());

        QStringList order;
        for (const SeriesEpisode &e : details.allEpisodes())
            order.append(e.id);
        // Seasons come in ascending order with their episodes sorted inside them, although the
        // answer lists season 2 first.
        QCOMPARE(order, (QStringList{"10", "20", "21", "23"}));
    }

    void flatEpisodeListAndSeasonRecords()
    {
        static const char json3[] = R"({"info":{"name":"S","cover":"c.jpg","first_air_date":"2001"},
            "seasons":[{"season_number":1,"name":"Pilot season"},{"name":""},{"season_number":1,"name":"Replaced"}],
            "episodes":[{"id":"a","episode_num":3},{"id":"b","season_number":"2"},{"id":" "}]})";
        const auto d = doc(json3);
        const SeriesDetails details = SeriesDetails::fromXtreamResponse(d.root(), Series());
        QCOMPARE(details.coverUrl, std::optional<QString>(QStringLiteral("c.jpg")));
        QCOMPARE(details.releaseDate, std::optional<QString>(QStringLiteral("2001")));
        // The first and third records are both number 1, and the later one replaces the earlier.
        // The second has no number and takes its position, 2.
        QCOMPARE(details.seasons.size(), 2);
        QCOMPARE(details.seasons[0].name, QStringLiteral("Replaced"));
        QCOMPARE(details.seasons[1].name, QStringLiteral("Season 2")); // position 2, no name
        // Episode "a" names no season and goes to season 1. The entry whose id is a single space
        // is dropped, or there would be two here.
        QCOMPARE(details.episodesForSeason(1).size(), 1);
        QCOMPARE(details.episodesForSeason(2).constFirst().id, QStringLiteral("b"));
    }
};

// These tests need no application object, so none is created.
QTEST_APPLESS_MAIN(TestDetails)
#include "tst_details.moc"
