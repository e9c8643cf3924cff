/*
 * Pins down how favourites, recents and watch progress are kept per playlist for live TV, movies
 * and series. Tests that touch storage open a fresh temporary store and build preferences over it.
 * Reader tests write raw values under the object's own key and then load them; writer tests save
 * and then look at the raw key, so a tolerant reader cannot hide what was really written.
 * Functions ending in _data supply the rows for the test of the same name, which fetches the
 * columns by their names. The last tests cover saves that overlap and a store that has been
 * closed.
 */
#include "core/storage/storage_keys.h"
#include "features/live/live_tv_preferences.h"
#include "features/movies/movie_preferences.h"
#include "features/series/series_preferences.h"
#include "support/temp_store.h"

#include <QTest>

#include <memory>

using namespace velora;
using velora::test::TempStore;
using velora::test::await;

namespace {

// The playlist name for tests where its spelling does not matter; those about the scope spell out
// their own names.
constexpr QLatin1String kPlaylist("My List");

// The three kinds share their list rules; rows name the kind they run on.
std::unique_ptr<ViewingPreferences> preferencesOf(const QString &kind, AppStorage *storage,
                                                  const QString &playlist = kPlaylist)
{
    // A kind that matches neither "live" nor "movies" ends up as series, so a misspelt kind in a
    // row would quietly test the series rules.
    if (kind == QLatin1String("live"))
        return std::make_unique<LiveTvPreferences>(playlist, storage);
    if (kind == QLatin1String("movies"))
        return std::make_unique<MoviePreferences>(playlist, storage);
    return std::make_unique<SeriesPreferences>(playlist, storage);
}

// Ids counting up from "1": numbered(3) gives "1", "2", "3", and 0 gives an empty list. Because
// the ids show their position, an expected list such as numbered(20) also proves which end was
// cut.
QStringList numbered(int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids.append(QString::number(i));
    return ids;
}

// Wraps the values as one list Value, which lets rows nest lists inside lists.
Value listOf(std::initializer_list<Value> values)
{
    return Value(ValueList(values));
}

} // namespace

namespace QTest {
// Lets a failed QCOMPARE print the series id and seconds of both sides. Qt Test frees the returned
// text with delete[], so it has to come from qstrdup.
template<>
char *toString(const EpisodeProgress &progress)
{
    return qstrdup(qPrintable(QStringLiteral("EpisodeProgress(%1, %2)").arg(progress.seriesId).arg(progress.seconds)));
}
} // namespace QTest

class TestViewingPreferences : public QObject
{
    Q_OBJECT

private slots:
    // The key strings are spelled out in full because they name data already on disk: a changed
    // prefix or scope would leave a user's saved lists unread under the old key.
    void keysCarryThePlaylistScope()
    {
        // Declared before the storage opened from it, here and in the other tests, so the storage
        // is closed before the TempStore goes away.
        TempStore store;
        auto storage = store.open();
        // One space before and after the name: trimmed, lower-cased, URL-safe Base64.
        const LiveTvPreferences live(QStringLiteral(" My List "), storage.get());
        const MoviePreferences movies(QStringLiteral(" My List "), storage.get());
        const SeriesPreferences series(QStringLiteral(" My List "), storage.get());
        // Base64 of the seven bytes "my list": "my " gives bXkg, "lis" gives bGlz and the lone "t"
        // gives dA==. The padding is part of the key.
        const QString scope = QStringLiteral("bXkgbGlzdA==");
        QCOMPARE(live.scope(), scope);
        QCOMPARE(live._favouritesKey(), QStringLiteral("live-tv.favourites.") + scope);
        QCOMPARE(live._recentsKey(), QStringLiteral("live-tv.recents.") + scope);
        QCOMPARE(movies._favouritesKey(), QStringLiteral("movies.favourites.") + scope);
        QCOMPARE(movies._recentsKey(), QStringLiteral("movies.recents.") + scope);
        QCOMPARE(movies._progressKey(), QStringLiteral("movies.progress.") + scope);
        QCOMPARE(series._favouritesKey(), QStringLiteral("series.favourites.") + scope);
        QCOMPARE(series._recentsKey(), QStringLiteral("series.recents.") + scope);
        QCOMPARE(series._progressKey(), QStringLiteral("series.progress.") + scope);
        // The row sizes in listWriters_data are chosen against these limits: 25 ids exceed 20, and
        // 35 exceed 30. Changing a limit means changing those rows too.
        QCOMPARE(live.recentsLimit(), 20);
        QCOMPARE(movies.recentsLimit(), 30);
        QCOMPARE(series.recentsLimit(), 30);
    }

    // "News" and "  news \t" both reduce to "news", so the second object reads what the first one
    // saved. "News 2" stays a playlist of its own.
    void namesDifferingInCaseOrSpacesShareTheirData()
    {
        TempStore store;
        auto storage = store.open();
        const MoviePreferences news(QStringLiteral("News"), storage.get());
        await(news.saveRecents({QStringLiteral("7")}));
        const MoviePreferences spaced(QStringLiteral("  news \t"), storage.get());
        QCOMPARE(spaced.loadRecents(), QStringList{QStringLiteral("7")});
        QCOMPARE(spaced._recentsKey(), news._recentsKey());
        const MoviePreferences other(QStringLiteral("News 2"), storage.get());
        QVERIFY(other.loadRecents().isEmpty());
    }

    // Ten stored values, each run for all three kinds. A value that is not a list reads as empty,
    // so the text "42" does not become a list of one. From "42", " ", "42", 7 the blank goes and
    // the number turns into text; favourites then keep one "42" while recents keep both. The last
    // row holds 45 ids, above every limit, and loads whole: reading does not cut.
    void listReaders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QStringList>("favourites");
        QTest::addColumn<QStringList>("recents");
        const QStringList none;
        for (const char *kind : {"live", "movies", "series"}) {
            const QString k = QString::fromLatin1(kind);
            // Row names start with the kind so that they stay unique across the loop. The lambda
            // returns a pointer because its deduced return type would drop the reference and try
            // to copy the row.
            auto row = [&](const char *name) { return &QTest::addRow("%s %s", kind, name); };
            *row("absent") << k << Value() << none << none;
            *row("text") << k << Value(QStringLiteral("42")) << none << none;
            *row("map") << k << Value(ValueMap{{QStringLiteral("42"), Value(1)}}) << none << none;
            *row("number") << k << Value(42) << none << none;
            *row("blanks, duplicates, numbers") << k
                << listOf({Value("42"), Value(" "), Value("42"), Value(7)}) << QStringList{"42", "7"}
                << QStringList{"42", "42", "7"};
            *row("letter, spaces, 3, empty") << k << listOf({Value("a"), Value("  "), Value(3), Value("")})
                                             << QStringList{"a", "3"} << QStringList{"a", "3"};
            *row("kept untrimmed") << k << listOf({Value(" 5 "), Value("5")}) << QStringList{" 5 ", "5"}
                                   << QStringList{" 5 ", "5"};
            *row("text form of numbers") << k << listOf({Value(5.0), Value(qint64(1) << 40), Value(true)})
                                         << QStringList{"5.0", "1099511627776", "true"}
                                         << QStringList{"5.0", "1099511627776", "true"};
            // Odd elements are kept in their text form rather than lost.
            *row("maps and nested lists") << k
                << listOf({Value(ValueMap{{QStringLiteral("id"), Value(1)}}), listOf({Value("a"), Value("b")})})
                << QStringList{"{id: 1}", "[a, b]"} << QStringList{"{id: 1}", "[a, b]"};
            *row("more than the limit") << k << Value(numbered(45)) << numbered(45) << numbered(45);
        }
    }

    // Stores the same value under both keys, so any difference between the two results comes from
    // the readers and not from the data.
    void listReaders()
    {
        QFETCH(QString, kind);
        QFETCH(Value, stored);
        QFETCH(QStringList, favourites);
        QFETCH(QStringList, recents);
        TempStore store;
        auto storage = store.open();
        const auto preferences = preferencesOf(kind, storage.get());
        // A null value stands for a key that was never written, so the write is left out
        // altogether instead of storing a null.
        if (!stored.isNull()) {
            await(storage->write(preferences->_favouritesKey(), stored));
            await(storage->write(preferences->_recentsKey(), stored));
        }
        // values() is compared as a list, which checks the order of the favourites as well as
        // their membership.
        QCOMPARE(preferences->loadFavourites().values(), favourites);
        QCOMPARE(preferences->loadRecents(), recents);
    }

    // Favourites have no limit, so they are stored in full where recents are cut. The cut keeps
    // the front of the list, which is where the newest id sits.
    void listWriters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("favouritesStored");
        QTest::addColumn<QStringList>("recentsStored");
        QTest::newRow("live: 25 recents keep the first 20") << "live" << numbered(25) << numbered(25) << numbered(20);
        QTest::newRow("movies: 35 recents keep the first 30") << "movies" << numbered(35) << numbered(35) << numbered(30);
        QTest::newRow("series: 35 recents keep the first 30") << "series" << numbered(35) << numbered(35) << numbered(30);
        // Three blanks ahead of 25 ids. Dropping the blanks first leaves ids 1 to 20 after the
        // cut; cutting first would leave only 1 to 17.
        QStringList blanksFirst = QStringList{"", " ", "\t"} + numbered(25);
        QTest::newRow("blanks dropped before the cut") << "live" << blanksFirst << numbered(25) << numbered(20);
        // Blank ids are dropped, but an id that merely has spaces around it is data and must
        // survive unchanged, or it would no longer match the item it came from.
        QTest::newRow("untrimmed ids written unchanged") << "movies" << QStringList{" 5 ", "6"} << QStringList{" 5 ", "6"}
                                                         << QStringList{" 5 ", "6"};
        // Favourites pass through an OrderedIdSet and end up with one "4"; recents are a plain
        // list and saving does not remove repeats.
        QTest::newRow("duplicates in recents kept") << "series" << QStringList{"4", "4", "2"} << QStringList{"4", "2"}
                                                    << QStringList{"4", "4", "2"};
        QTest::newRow("empty clears") << "live" << QStringList{} << QStringList{} << QStringList{};
    }

    void listWriters()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, given);
        QFETCH(QStringList, favouritesStored);
        QFETCH(QStringList, recentsStored);
        TempStore store;
        auto storage = store.open();
        const auto preferences = preferencesOf(kind, storage.get());
        await(preferences->saveFavourites(OrderedIdSet(given)));
        await(preferences->saveRecents(given));
        // Reads the raw lists from storage and not through loadFavourites() or loadRecents(),
        // whose own filtering could mask a blank or a repeat that was written.
        QCOMPARE(storage->readStringList(preferences->_favouritesKey()), favouritesStored);
        QCOMPARE(storage->readStringList(preferences->_recentsKey()), recentsStored);
    }

    // The limit belongs to saving, not loading. A longer list can be in the store, and it shrinks
    // the next time recents are saved.
    void storedRecentsBeyondTheLimitLoadWholeAndSaveCut()
    {
        TempStore store;
        auto storage = store.open();
        const LiveTvPreferences live(kPlaylist, storage.get());
        // Written straight to storage, because saveRecents() would already cut the 25 ids to 20.
        await(storage->write(live._recentsKey(), Value(numbered(25))));
        QStringList recents = live.loadRecents();
        QCOMPARE(recents.size(), 25);
        // Id "25" moves from the end to the front, and the limit of 20 then leaves it followed by
        // 1 to 19. Had loading cut the list, "25" would have been treated as a new id.
        recents = ViewingPreferences::withRecent(recents, QStringLiteral("25"), live.recentsLimit());
        await(live.saveRecents(recents));
        QCOMPARE(live.loadRecents(), QStringList{"25"} + numbered(19));
    }

    // withRecent() takes the id out of its old place if it is there, puts it first and then cuts
    // the end. It needs no store, so the rows pass plain lists and a limit.
    void updatingRecents_data()
    {
        QTest::addColumn<QStringList>("recents");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new id goes first") << QStringList{"1", "2"} << "3" << 20 << QStringList{"3", "1", "2"};
        QTest::newRow("known id moves first") << QStringList{"1", "2", "3"} << "2" << 20 << QStringList{"2", "1", "3"};
        // One copy of "2" is taken out and put first, and the other stays: 1, 2, 2 becomes 2, 1,
        // 2. Removing every copy would give 2, 1.
        QTest::newRow("only its first occurrence moves") << QStringList{"1", "2", "2"} << "2" << 20
                                                         << QStringList{"2", "1", "2"};
        // The list is already full, so adding "x" pushes out the oldest id, "20".
        QTest::newRow("cut to the limit") << numbered(20) << "x" << 20 << QStringList{"x"} + numbered(19);
    }

    void updatingRecents()
    {
        QFETCH(QStringList, recents);
        QFETCH(QString, id);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        QCOMPARE(ViewingPreferences::withRecent(recents, id, limit), expected);
    }

    // toggle() returns whether the id is in the set afterwards. From 1, 2, 3 the steps give 1, 3,
    // then 1, 3, 9, then 1, 3, 9, 2: an id that is added again goes to the end and does not get
    // its old place back.
    void togglingAFavourite()
    {
        OrderedIdSet favourites(QStringList{"1", "2", "3"});
        QVERIFY(!favourites.toggle(QStringLiteral("2")));
        QVERIFY(favourites.toggle(QStringLiteral("9")));
        QVERIFY(favourites.toggle(QStringLiteral("2")));
        QCOMPARE(favourites.values(), (QStringList{"1", "3", "9", "2"}));
        QVERIFY(favourites.contains(QStringLiteral("9")));
    }

    // A position counts only when it is a whole number above zero, stored as an integer or as its
    // text form. Spaces around the text or the key are trimmed. The remaining rows are dropped,
    // not rounded or clamped.
    void movieProgressReader_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("seconds"); // 0: dropped
        QTest::newRow("integer") << "m1" << Value(120) << "m1" << qint64(120);
        QTest::newRow("text 120") << "m1" << Value("120") << "m1" << qint64(120);
        QTest::newRow("text with spaces") << "m1" << Value(" 120 ") << "m1" << qint64(120);
        QTest::newRow("key trimmed") << " m1 " << Value(30) << "m1" << qint64(30);
        // The top of the accepted range, 9223372036854775807, must load without overflow; the text
        // row further down is one higher and is dropped.
        QTest::newRow("largest integer") << "m1" << Value(std::numeric_limits<qint64>::max()) << "m1"
                                         << std::numeric_limits<qint64>::max();
        QTest::newRow("abc") << "m1" << Value("abc") << "m1" << qint64(0);
        QTest::newRow("zero") << "m1" << Value(0) << "m1" << qint64(0);
        QTest::newRow("minus five") << "m1" << Value(-5) << "m1" << qint64(0);
        QTest::newRow("text minus five") << "m1" << Value("-5") << "m1" << qint64(0);
        QTest::newRow("1e30") << "m1" << Value(1e30) << "m1" << qint64(0);
        QTest::newRow("text 1e30") << "m1" << Value("1e30") << "m1" << qint64(0);
        QTest::newRow("2^63 as text") << "m1" << Value("9223372036854775808") << "m1" << qint64(0);
        QTest::newRow("decimal fraction") << "m1" << Value("12.5") << "m1" << qint64(0);
        // The type decides, not the value: 120.0 is a whole number, but stored as a double it is
        // dropped.
        QTest::newRow("double") << "m1" << Value(120.0) << "m1" << qint64(0);
        QTest::newRow("boolean") << "m1" << Value(true) << "m1" << qint64(0);
        QTest::newRow("null") << "m1" << Value() << "m1" << qint64(0);
        QTest::newRow("list") << "m1" << Value(QStringList{"5"}) << "m1" << qint64(0);
        // The key is blank once trimmed, so the entry has no movie to belong to and is dropped
        // although its 60 seconds are valid.
        QTest::newRow("blank key") << "  " << Value(60) << "" << qint64(0);
    }

    void movieProgressReader()
    {
        QFETCH(QString, key);
        QFETCH(Value, value);
        QFETCH(QString, id);
        QFETCH(qint64, seconds);
        TempStore store;
        auto storage = store.open();
        const MoviePreferences movies(kPlaylist, storage.get());
        // A good entry on either side shows a bad one is skipped, not the whole map.
        await(storage->write(movies._progressKey(), Value(ValueMap{{QStringLiteral("before"), Value(50)},
                                                                   {key, value},
                                                                   {QStringLiteral("after"), Value("70")}})));
        // Filled in the order in which the map was written, since entries() is compared as an
        // ordered list. A dropped row leaves just "before" and "after".
        MovieProgress expected;
        expected.insert(QStringLiteral("before"), 50);
        if (seconds > 0)
            expected.insert(id, seconds);
        expected.insert(QStringLiteral("after"), 70);
        const MovieProgress loaded = movies.loadProgressSeconds();
        QCOMPARE(loaded.entries(), expected.entries());
    }

    // Progress must be stored as a map. Text that happens to hold JSON is not parsed, and a list
    // such as "m1", "120" is not taken as a key and its value.
    void progressOfAnotherTypeIsEmpty_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::newRow("absent") << Value();
        QTest::newRow("text") << Value("{\"m1\":120}");
        QTest::newRow("list") << Value(QStringList{"m1", "120"});
        QTest::newRow("list of maps") << listOf({Value(ValueMap{{QStringLiteral("m1"), Value(120)}})});
        QTest::newRow("number") << Value(120);
    }

    // Runs each value against movies and series alike, because both must fall back to empty
    // progress when the top-level type is wrong.
    void progressOfAnotherTypeIsEmpty()
    {
        QFETCH(Value, stored);
        TempStore store;
        auto storage = store.open();
        const MoviePreferences movies(kPlaylist, storage.get());
        const SeriesPreferences series(kPlaylist, storage.get());
        if (!stored.isNull()) {
            await(storage->write(movies._progressKey(), stored));
            await(storage->write(series._progressKey(), stored));
        }
        QVERIFY(movies.loadProgressSeconds().isEmpty());
        QVERIFY(series.loadProgress().isEmpty());
    }

    // Each episode id maps to a record with series_id and seconds. Both must be usable or the
    // whole entry is dropped; half a record is not kept with a default. Seconds may be text here
    // too, and a numeric series id of 9 is read as "9".
    void seriesProgressReader_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Value>("record");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("seriesId"); // empty: dropped
        QTest::addColumn<qint64>("seconds");
        // Builds a record with both keys present, so a null argument tests a null value. Rows
        // about a missing key build their map by hand.
        auto record = [](Value seriesId, Value seconds) {
            return Value(ValueMap{{QStringLiteral("series_id"), std::move(seriesId)}, {QStringLiteral("seconds"), std::move(seconds)}});
        };
        QTest::newRow("record") << "e1" << record(Value("9"), Value(30)) << "e1" << "9" << qint64(30);
        QTest::newRow("series id a number") << "e1" << record(Value(9), Value(30)) << "e1" << "9" << qint64(30);
        QTest::newRow("series id trimmed") << "e1" << record(Value(" 9 "), Value(30)) << "e1" << "9" << qint64(30);
        QTest::newRow("seconds as text") << "e1" << record(Value("9"), Value("45")) << "e1" << "9" << qint64(45);
        QTest::newRow("episode key trimmed") << " e1 " << record(Value("9"), Value(30)) << "e1" << "9" << qint64(30);
        // The smallest position that is kept; the zero row below marks the other side of the
        // boundary.
        QTest::newRow("one second") << "e1" << record(Value("9"), Value(1)) << "e1" << "9" << qint64(1);
        // Unknown keys do not spoil a record, so one that carries additional fields still loads.
        QTest::newRow("extra keys ignored") << "e1"
            << Value(ValueMap{{QStringLiteral("series_id"), Value("9")}, {QStringLiteral("seconds"), Value(30)},
                              {QStringLiteral("title"), Value("x")}})
            << "e1" << "9" << qint64(30);
        QTest::newRow("no series_id") << "e1" << Value(ValueMap{{QStringLiteral("seconds"), Value(30)}}) << "e1" << ""
                                      << qint64(0);
        QTest::newRow("null series_id") << "e1" << record(Value(), Value(30)) << "e1" << "" << qint64(0);
        QTest::newRow("blank series_id") << "e1" << record(Value("  "), Value(30)) << "e1" << "" << qint64(0);
        QTest::newRow("no seconds") << "e1" << Value(ValueMap{{QStringLiteral("series_id"), Value("9")}}) << "e1" << ""
                                    << qint64(0);
        QTest::newRow("seconds abc") << "e1" << record(Value("9"), Value("abc")) << "e1" << "" << qint64(0);
        QTest::newRow("seconds zero") << "e1" << record(Value("9"), Value(0)) << "e1" << "" << qint64(0);
        QTest::newRow("seconds negative") << "e1" << record(Value("9"), Value(-5)) << "e1" << "" << qint64(0);
        QTest::newRow("seconds 1e30") << "e1" << record(Value("9"), Value(1e30)) << "e1" << "" << qint64(0);
        QTest::newRow("not a map") << "e1" << Value(30) << "e1" << "" << qint64(0);
        // The record itself is valid; the entry goes because its episode key is blank after
        // trimming.
        QTest::newRow("blank episode") << " " << record(Value("9"), Value(30)) << "" << "" << qint64(0);
    }

    // Like the movie reader test, it places the row between two good entries, so a bad record must
    // disappear without taking its neighbours along or changing their order.
    void seriesProgressReader()
    {
        QFETCH(QString, key);
        QFETCH(Value, record);
        QFETCH(QString, episode);
        QFETCH(QString, seriesId);
        QFETCH(qint64, seconds);
        TempStore store;
        auto storage = store.open();
        const SeriesPreferences series(kPlaylist, storage.get());
        const Value good(ValueMap{{QStringLiteral("series_id"), Value("1")}, {QStringLiteral("seconds"), Value(10)}});
        await(storage->write(series._progressKey(), Value(ValueMap{{QStringLiteral("before"), good}, {key, record},
                                                                  {QStringLiteral("after"), good}})));
        SeriesProgress expected;
        expected.insert(QStringLiteral("before"), EpisodeProgress{QStringLiteral("1"), 10});
        // An empty series id in the row marks a dropped entry; its episode and seconds columns are
        // then not used.
        if (!seriesId.isEmpty())
            expected.insert(episode, EpisodeProgress{seriesId, seconds});
        expected.insert(QStringLiteral("after"), EpisodeProgress{QStringLiteral("1"), 10});
        QCOMPARE(series.loadProgress().entries(), expected.entries());
    }

    // Saving filters as well as loading: entries with a blank id, a blank series id or seconds of
    // zero or less never reach the store. Each bad entry here has one fault, so every rule is
    // tested by itself.
    void progressWriters()
    {
        TempStore store;
        auto storage = store.open();
        const MoviePreferences movies(kPlaylist, storage.get());
        MovieProgress progress;
        progress.insert(QStringLiteral("b"), 200);
        progress.insert(QStringLiteral(" "), 20);
        progress.insert(QStringLiteral("zero"), 0);
        progress.insert(QStringLiteral("negative"), -3);
        // The writer keeps the spaces around this id, as the raw comparison below shows. Trimming
        // happens on loading, where " a " would come back as "a".
        progress.insert(QStringLiteral(" a "), 100);
        await(movies.saveProgressSeconds(progress));
        QCOMPARE(storage->read(movies._progressKey()),
                 Value(ValueMap{{QStringLiteral("b"), Value(200)}, {QStringLiteral(" a "), Value(100)}}));

        const SeriesPreferences series(kPlaylist, storage.get());
        SeriesProgress episodes;
        episodes.insert(QStringLiteral("e2"), EpisodeProgress{QStringLiteral("9"), 75});
        episodes.insert(QStringLiteral("blank series"), EpisodeProgress{QStringLiteral(" "), 75});
        episodes.insert(QStringLiteral("zero"), EpisodeProgress{QStringLiteral("9"), 0});
        // An empty episode id is dropped just like the movie id made of one space above.
        episodes.insert(QStringLiteral(""), EpisodeProgress{QStringLiteral("9"), 75});
        episodes.insert(QStringLiteral("e1"), EpisodeProgress{QStringLiteral("8"), 30});
        await(series.saveProgress(episodes));
        const Value record2(ValueMap{{QStringLiteral("series_id"), Value("9")}, {QStringLiteral("seconds"), Value(75)}});
        const Value record1(ValueMap{{QStringLiteral("series_id"), Value("8")}, {QStringLiteral("seconds"), Value(30)}});
        QCOMPARE(storage->read(series._progressKey()),
                 Value(ValueMap{{QStringLiteral("e2"), record2}, {QStringLiteral("e1"), record1}}));
        // Read back, the order of first recording stays.
        const SeriesProgress loaded = series.loadProgress();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.entries().first().first, QStringLiteral("e2"));
        QCOMPARE(*loaded.find(QStringLiteral("e1")), (EpisodeProgress{QStringLiteral("8"), 30}));
    }

    // The screens start a save for every change without waiting: the last one
    // started is what is read at once and what is in the file afterwards.
    void savesStartedWithoutWaitingApplyInCallOrder()
    {
        TempStore store;
        auto storage = store.open();
        const MoviePreferences movies(kPlaylist, storage.get());
        MovieProgress progress;
        for (int second = 15; second <= 60; second += 15) {
            // Inserting the same id again replaces its position, so every save carries a single
            // entry for "m1": 15, 30, 45 and finally 60.
            progress.insert(QStringLiteral("m1"), second);
            movies.saveProgressSeconds(progress);
            movies.saveRecents({QString::number(second)});
        }
        // Read while the writes may still be under way: the loaders must already give the last
        // value started, not the last one that reached the file.
        QCOMPARE(*movies.loadProgressSeconds().find(QStringLiteral("m1")), qint64(60));
        QCOMPARE(movies.loadRecents(), QStringList{"60"});
        // Every append done and every waiting save resumed: the store can close.
        storage->waitForPendingWritesForTesting();
        // Unlike a plain sleep, qWait() keeps the event loop running, which lets the waiting saves
        // resume before the storage is destroyed.
        QTest::qWait(50);
        storage.reset();
        // A second storage over the same TempStore has to read the file, so these checks prove
        // what was written and not what the first one held in memory.
        auto reopened = store.open();
        const MoviePreferences again(kPlaylist, reopened.get());
        QCOMPARE(*again.loadProgressSeconds().find(QStringLiteral("m1")), qint64(60));
        QCOMPARE(again.loadRecents(), QStringList{"60"});
    }

    // A preferences object may outlive its storage, for instance when a screen closes late.
    // Loading then gives empty results instead of touching the destroyed storage.
    void aStoreThatIsGoneReadsEmptyAndSavesNothing()
    {
        TempStore store;
        auto storage = store.open();
        const SeriesPreferences series(kPlaylist, storage.get());
        storage.reset();
        QVERIFY(series.loadFavourites().isEmpty());
        QVERIFY(series.loadRecents().isEmpty());
        QVERIFY(series.loadProgress().isEmpty());
        // There is no result to compare: the check is that the save finishes, since a task that
        // never completed would leave its caller waiting.
        await(series.saveRecents({QStringLiteral("1")}));
    }
};

// A guiless main still provides an event loop, which await() and qWait() rely on, without needing
// a display.
QTEST_GUILESS_MAIN(TestViewingPreferences)
#include "tst_viewing_preferences.moc"
