/*
 * Exercises GlobalSearchState from the outside: it builds a SearchCatalogue from short name lists,
 * sets a query, and checks the three result lists, the counts and the signals. Qt Test calls the
 * private slots, and matching runs once for each row that matching_data supplies. The last test
 * follows an opened result through closeRequested, pageClosed and the section callback, all logged
 * in one list so that their order can be compared. That order depends on the event loop, so the
 * test waits for the callback instead of expecting it on return.
 */
#include "features/search/global_search_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;

namespace {

// Ids count from "1" because the size is read before the append, so every entry in a list has a
// distinct id.
QList<Channel> channelsNamed(const QStringList &names)
{
    QList<Channel> channels;
    for (const QString &name : names)
        channels.append(Channel{QString::number(channels.size() + 1), name, QStringLiteral("1")});
    return channels;
}

// The blanks around the image address are deliberate: resultsCarryTheTrimmedArtwork expects them
// to be gone from the results.
QList<Movie> moviesNamed(const QStringList &names)
{
    QList<Movie> movies;
    for (const QString &name : names)
        movies.append(Movie{QString::number(movies.size() + 1), name, QStringLiteral("1"), QStringLiteral(" http://x/p.png ")});
    return movies;
}

// Only the first two fields are set. The artwork test relies on this when it expects an empty
// image for a series.
QList<Series> seriesNamed(const QStringList &names)
{
    QList<Series> series;
    for (const QString &name : names)
        series.append(Series{QString::number(series.size() + 1), name});
    return series;
}

// A result without a "name" key yields an empty string instead of being skipped, so the comparison
// with the expected names still fails.
QStringList namesOf(const QVariantList &results)
{
    QStringList names;
    for (const QVariant &result : results)
        names.append(result.toMap().value(QStringLiteral("name")).toString());
    return names;
}

QStringList numbered(const QString &prefix, int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names.append(prefix + QString::number(n));
    return names;
}

} // namespace

class TestGlobalSearch : public QObject
{
    Q_OBJECT

private slots:
    // Values are streamed in column order. Inputs run channels, movies, series, but expectations
    // run movies, series, channels; as all six are QStringList, Qt Test's type check cannot catch
    // a swap.
    void matching_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("movies");
        QTest::addColumn<QStringList>("series");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("hasSearchText");
        QTest::addColumn<QStringList>("movieNames");
        QTest::addColumn<QStringList>("seriesNames");
        QTest::addColumn<QStringList>("channelNames");
        QTest::addColumn<QString>("countText");

        const QStringList channels{QStringLiteral("ABC News"), QStringLiteral("Sport 1"), QStringLiteral("قناة الجزيرة"),
                                   QStringLiteral("⚽ Goals 24/7 🎉")};
        const QStringList movies{QStringLiteral("The Fabcast"), QStringLiteral("Abyss"), QStringLiteral("Jaws")};
        const QStringList series{QStringLiteral("Dabcdef"), QStringLiteral("Sport Stories")};
        // "abc" is found at the start of "ABC News" and inside "The Fabcast" and "Dabcdef", one
        // per list, hence 3. "Abyss" shares only "Ab" and stays out.
        QTest::newRow("abc: case ignored, inside words") << channels << movies << series << QStringLiteral("abc") << true
                                                         << QStringList{"The Fabcast"} << QStringList{"Dabcdef"}
                                                         << QStringList{"ABC News"} << QStringLiteral("3 results");
        QTest::newRow("query trimmed") << channels << movies << series << QStringLiteral("  SPORT ") << true
                                       << QStringList{} << QStringList{"Sport Stories"} << QStringList{"Sport 1"}
                                       << QStringLiteral("2 results");
        QTest::newRow("blanks show the prompt") << channels << movies << series << QStringLiteral("   ") << false
                                                << QStringList{} << QStringList{} << QStringList{} << QStringLiteral("0 results");
        QTest::newRow("nothing matches") << channels << movies << series << QStringLiteral("zzz") << true << QStringList{}
                                         << QStringList{} << QStringList{} << QStringLiteral("0 results");
        // The count text has no singular form, so one match reads "1 results".
        QTest::newRow("right-to-left text") << channels << movies << series << QStringLiteral("الجزيرة") << true
                                            << QStringList{} << QStringList{} << QStringList{"قناة الجزيرة"}
                                            << QStringLiteral("1 results");
        QTest::newRow("emoji") << channels << movies << series << QStringLiteral("🎉") << true << QStringList{}
                               << QStringList{} << QStringList{"⚽ Goals 24/7 🎉"} << QStringLiteral("1 results");
        // 30 of each match; each list stops at 24, in its own order.
        QTest::newRow("24 per list") << numbered(QStringLiteral("Hit channel "), 30) << numbered(QStringLiteral("Hit movie "), 30)
                                     << numbered(QStringLiteral("Hit series "), 30) << QStringLiteral("hit") << true
                                     << numbered(QStringLiteral("Hit movie "), 24) << numbered(QStringLiteral("Hit series "), 24)
                                     << numbered(QStringLiteral("Hit channel "), 24) << QStringLiteral("72 results");
    }

    void matching()
    {
        QFETCH(QStringList, channels);
        QFETCH(QStringList, movies);
        QFETCH(QStringList, series);
        QFETCH(QString, query);
        QFETCH(bool, hasSearchText);
        QFETCH(QStringList, movieNames);
        QFETCH(QStringList, seriesNames);
        QFETCH(QStringList, channelNames);
        QFETCH(QString, countText);
        // The three section callbacks are left empty because this test never opens a result.
        GlobalSearchState search(SearchCatalogue::build(channelsNamed(channels), moviesNamed(movies), seriesNamed(series)),
                                 {}, {}, {});
        QVERIFY(!search.hasSearchText());
        QCOMPARE(search.resultCount(), 0);
        QSignalSpy changed(&search, &GlobalSearchState::resultsChanged);
        search.setQuery(query);
        // One query change gives exactly one signal, even in the rows where the result count stays
        // at 0.
        QCOMPARE(changed.size(), 1);
        // The query reads back as typed, outer blanks included; trimming affects only the matching
        // and hasSearchText.
        QCOMPARE(search.query(), query);
        QCOMPARE(search.hasSearchText(), hasSearchText);
        QCOMPARE(namesOf(search.movieResults()), movieNames);
        QCOMPARE(namesOf(search.seriesResults()), seriesNames);
        QCOMPARE(namesOf(search.channelResults()), channelNames);
        QCOMPARE(search.resultCount(), int(movieNames.size() + seriesNames.size() + channelNames.size()));
        QCOMPARE(search.resultCountText(), countText);

        // Clearing the field brings the prompt back.
        search.setQuery(QString());
        QVERIFY(!search.hasSearchText());
        QCOMPARE(search.resultCount(), 0);
    }

    void resultsCarryTheTrimmedArtwork()
    {
        GlobalSearchState search(SearchCatalogue::build({}, moviesNamed({QStringLiteral("Jaws")}), seriesNamed({QStringLiteral("Jaws Again")})),
                                 {}, {}, {});
        search.setQuery(QStringLiteral("jaws"));
        QCOMPARE(search.movieResults().at(0).toMap().value(QStringLiteral("image")).toString(), QStringLiteral("http://x/p.png"));
        QCOMPARE(search.seriesResults().at(0).toMap().value(QStringLiteral("image")).toString(), QString());
    }

    void openingClosesThePageFirst()
    {
        QStringList events;
        const auto opener = [&events](const QString &section) {
            // This callable is not a coroutine itself, so the event is logged the moment it is
            // called. The coroutine it returns captures nothing and so cannot refer to a closure
            // that is already destroyed.
            return [&events, section](QString name) -> QCoro::Task<void> {
                events.append(section + QLatin1Char(':') + name);
                return []() -> QCoro::Task<void> { co_return; }();
            };
        };
        // Created on the heap with no parent and no delete here, because the object has to go away
        // by itself once pageClosed has been called.
        auto *search = new GlobalSearchState(
            SearchCatalogue::build(channelsNamed({QStringLiteral("News 24")}), moviesNamed({QStringLiteral("News Movie")}),
                                   seriesNamed({QStringLiteral("News Series")})),
            opener(QStringLiteral("live")), opener(QStringLiteral("movies")), opener(QStringLiteral("series")));
        // Ends the connection with this test function, before `events` goes.
        QObject scope;
        connect(search, &GlobalSearchState::closeRequested, &scope, [recorded = &events, search] {
            recorded->append(QStringLiteral("close"));
            // The page goes, and its state with it, before the section opens.
            search->pageClosed();
        });
        search->setQuery(QStringLiteral("news"));
        QCOMPARE(search->resultCount(), 3);
        // QPointer turns null when the object is destroyed, which lets the test check its end
        // without touching freed memory.
        QPointer<GlobalSearchState> alive(search);
        search->openChannel(0);
        // On return only the close request is logged. The section opens later from the event loop,
        // which QTRY_COMPARE keeps running while it waits.
        QCOMPARE(events, QStringList{QStringLiteral("close")});
        QTRY_COMPARE(events, (QStringList{QStringLiteral("close"), QStringLiteral("live:News 24")}));
        QVERIFY(!alive);

        // Rows outside the results open nothing.
        GlobalSearchState other(SearchCatalogue::build({}, moviesNamed({QStringLiteral("News Movie")}), {}),
                                opener(QStringLiteral("live")), opener(QStringLiteral("movies")), opener(QStringLiteral("series")));
        QSignalSpy closing(&other, &GlobalSearchState::closeRequested);
        other.setQuery(QStringLiteral("news"));
        // With one movie and no other matches, these three calls cover an index one past the end,
        // index 0 of an empty list and a negative index.
        other.openMovie(1);
        other.openSeries(0);
        other.openChannel(-1);
        // Checked before the valid openMovie(0) below, so a rejected row is shown not to request a
        // close either.
        QCOMPARE(closing.size(), 0);
        other.openMovie(0);
        // The list still holds the events of the first half, so only the last entry is compared;
        // it stays "live:News 24" until the movie callback runs.
        QTRY_COMPARE(events.last(), QStringLiteral("movies:News Movie"));
    }
};

// The guiless main creates a QCoreApplication, which supplies the event loop without needing a
// display. The moc include must follow the class, since Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestGlobalSearch)
#include "tst_global_search.moc"
