/*
 * Checks how the choice of hidden and reordered categories and live channels is stored per
 * playlist and applied to the provider's lists. The save calls write under keys that end in a
 * scope derived from the playlist name, and the organise calls answer with positions into the list
 * they are given, not with copies of its items. The static helpers that read stored lists and sort
 * by id have their own tables, as has IdIndex, which looks ids up and handles numeric ones
 * separately. The later tests combine saving, hiding and ordering.
 */
#include "core/storage/storage_keys.h"
#include "features/settings/content_organisation_preferences.h"
#include "support/temp_store.h"

#include <QTest>

using namespace velora;
using velora::test::TempStore;
using velora::test::await;

namespace {

constexpr QLatin1String kPlaylist("Home");

QList<ContentCategory> categoriesOf(const QStringList &ids)
{
    QList<ContentCategory> categories;
    for (const QString &id : ids)
        categories.append(ContentCategory{id, QStringLiteral("Category ") + id});
    return categories;
}

Channel channel(const QString &id, const QString &category)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    c.categoryId = category;
    return c;
}

// The ids at the given positions, to compare orders by eye.
template<typename T>
QStringList idsAt(const QList<T> &items, const IndexList &indexes)
{
    QStringList ids;
    // The positions refer to the list that was given to the organiser, so the same list has to be
    // passed here.
    for (const int index : indexes)
        ids.append(items[index].id);
    return ids;
}

// Lets a table row hold a list of mixed types, which a QStringList could not express.
Value listOf(std::initializer_list<Value> values)
{
    return Value(ValueList(values));
}

} // namespace

class TestContentOrganisation : public QObject
{
    Q_OBJECT

private slots:
    void keysOfTheFourFamilies()
    {
        TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(QStringLiteral(" My List "), storage.get());
        // Written out and not computed here, so that a change in how the scope is derived fails
        // the test. Such a change would leave lists already saved under keys that are no longer
        // read.
        const QString scope = QStringLiteral("bXkgbGlzdA==");
        QCOMPARE(preferences.scope(), scope);
        // The four saves use different values, 1 to 4, so a mix-up between the keys would show.
        await(preferences.saveHiddenCategories(QStringLiteral("movies"), {QStringLiteral("1")}));
        await(preferences.saveCategoryOrder(QStringLiteral("series"), {QStringLiteral("2")}));
        await(preferences.saveHiddenLiveChannels({QStringLiteral("3")}));
        await(preferences.saveLiveChannelOrder(QStringLiteral("40"), {QStringLiteral("4")}));
        // These keys are spelled out and not built with the helpers from storage_keys.h, which
        // pins the stored format itself. The section stands before the family name, and a channel
        // order also carries its category, here 40.
        QCOMPARE(storage->readStringList(QStringLiteral("content-order.movies.hidden-categories.") + scope), QStringList{"1"});
        QCOMPARE(storage->readStringList(QStringLiteral("content-order.series.category-order.") + scope), QStringList{"2"});
        QCOMPARE(storage->readStringList(QStringLiteral("content-order.live.hidden-channels.") + scope), QStringList{"3"});
        QCOMPARE(storage->readStringList(QStringLiteral("content-order.live.channel-order.40.") + scope), QStringList{"4"});
    }

    void namesDifferingOnlyInCaseShareTheirOrganisation()
    {
        TempStore store;
        auto storage = store.open();
        // One object saves and another, with a different spelling of the name, reads. They have
        // the storage in common and nothing else, so it is the derived scope that joins them.
        await(ContentOrganisationPreferences(QStringLiteral("Home"), storage.get())
                 .saveHiddenCategories(QStringLiteral("live"), {QStringLiteral("7")}));
        const ContentOrganisationPreferences other(QStringLiteral("  HOME "), storage.get());
        QVERIFY(other.hiddenCategories(QStringLiteral("live")).contains(QStringLiteral("7")));
        // Section and name both have to match: movies is a section of its own, and Homes merely
        // begins with Home.
        QVERIFY(other.hiddenCategories(QStringLiteral("movies")).isEmpty());
        QVERIFY(ContentOrganisationPreferences(QStringLiteral("Homes"), storage.get()).hiddenCategories(QStringLiteral("live")).isEmpty());
    }

    void stringList_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QStringList>("expected");
        // A value that is not a list gives no ids. The text 1,2 is not split at its comma, and a
        // single number is not taken as a list of one.
        QTest::newRow("absent") << Value() << QStringList{};
        QTest::newRow("text") << Value(QStringLiteral("1,2")) << QStringList{};
        QTest::newRow("map") << Value(ValueMap{{QStringLiteral("1"), Value(true)}}) << QStringList{};
        QTest::newRow("number") << Value(3) << QStringList{};
        QTest::newRow("texts trimmed, blanks dropped") << listOf({Value(" a "), Value(""), Value("   "), Value("b")})
                                                       << QStringList{"a", "b"};
        // A double keeps its decimal, so 5.0 is not the same id as the integer 5. 1 << 40 is
        // 1099511627776, which shows that ids beyond 32 bits come through whole.
        QTest::newRow("numbers as ids") << listOf({Value(7), Value(5.0), Value(qint64(1) << 40)})
                                        << QStringList{"7", "5.0", "1099511627776"};
        QTest::newRow("duplicates kept in order") << listOf({Value("b"), Value("a"), Value("b")}) << QStringList{"b", "a", "b"};
        // Maps and lists inside the list become text and are not dropped, so the number of entries
        // stays the same.
        QTest::newRow("list of maps") << listOf({Value(ValueMap{{QStringLiteral("id"), Value(1)}})}) << QStringList{"{id: 1}"};
        QTest::newRow("nested list") << listOf({listOf({Value("a"), Value(2)})}) << QStringList{"[a, 2]"};
    }

    void stringList()
    {
        QFETCH(Value, stored);
        QFETCH(QStringList, expected);
        QCOMPARE(ContentOrganisationPreferences::_stringList(stored), expected);
        // The same through every reader.
        TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(kPlaylist, storage.get());
        // Null is not written at all, so the absent row tests a key that does not exist.
        if (!stored.isNull()) {
            // Written straight to the storage, because the save calls take lists of text and could
            // not produce these shapes.
            await(storage->write(keys::categoryOrder(QStringLiteral("live"), preferences.scope()), stored));
            await(storage->write(keys::hiddenChannels(preferences.scope()), stored));
            await(storage->write(keys::channelOrder(QStringLiteral("__all__"), preferences.scope()), stored));
        }
        QCOMPARE(preferences.categoryOrder(QStringLiteral("live")), expected);
        QCOMPARE(preferences.liveChannelOrder(QStringLiteral("__all__")), expected);
        // The order readers keep repeated ids, while the hidden channels hold an id once in the
        // order first seen: b, a, b is read as b, a.
        expected.removeDuplicates();
        QCOMPARE(preferences.hiddenLiveChannels().values(), expected);
    }

    void orderedByIds_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("expected");
        const QStringList abcd{"a", "b", "c", "d"};
        QTest::newRow("no saved order: provider order") << abcd << QStringList{} << abcd;
        QTest::newRow("[c, a] over a, b, c, d") << abcd << QStringList{"c", "a"} << QStringList{"c", "a", "b", "d"};
        QTest::newRow("unknown ids ignored") << abcd << QStringList{"x", "c", "y", "a", "z"} << QStringList{"c", "a", "b", "d"};
        // The order a, c, a acts like c, a, since the later mention of a replaces the earlier one.
        // The items b and d are not named and follow in provider order.
        QTest::newRow("a repeated id counts at its last position") << abcd << QStringList{"a", "c", "a"}
                                                                   << QStringList{"c", "a", "b", "d"};
        QTest::newRow("full order") << abcd << QStringList{"d", "c", "b", "a"} << QStringList{"d", "c", "b", "a"};
        QTest::newRow("new items after ordered ones, in provider order") << QStringList{"n1", "a", "n2", "b"}
                                                                         << QStringList{"b", "a"}
                                                                         << QStringList{"b", "a", "n1", "n2"};
        QTest::newRow("order of ids no item has") << abcd << QStringList{"x", "y"} << abcd;
        QTest::newRow("no items") << QStringList{} << QStringList{"a"} << QStringList{};
        // Numeric ids take a faster path; the rule is the same.
        const QStringList numbers{"1001", "1002", "1003", "1004"};
        QTest::newRow("numbers") << numbers << QStringList{"1003", "1001"} << QStringList{"1003", "1001", "1002", "1004"};
        QTest::newRow("numbers, repeated") << numbers << QStringList{"1001", "1003", "1001"}
                                           << QStringList{"1003", "1001", "1002", "1004"};
        // The ids run from -3 to 9000000000, so a path that relied on small, close or positive
        // numbers, or on 32 bits, would fail here.
        QTest::newRow("numbers far apart") << QStringList{"5", "9000000000", "-3", "7"} << QStringList{"7", "-3", "9000000000"}
                                           << QStringList{"7", "-3", "9000000000", "5"};
        // 7 and 07 have the same value as numbers but are two items. 7 is not named in the order
        // and therefore goes last, which a comparison by value would get wrong.
        QTest::newRow("07 is not 7") << QStringList{"7", "07", "8"} << QStringList{"07", "8"} << QStringList{"07", "8", "7"};
        // Both kinds of id appear among the items and in the order, so their places must come from
        // one common sequence: y, 2, x, and then 1, which is not named.
        QTest::newRow("numbers and texts") << QStringList{"1", "x", "2", "y"} << QStringList{"y", "2", "x"}
                                           << QStringList{"y", "2", "x", "1"};
        QTest::newRow("text items, numeric order") << QStringList{"a", "1", "b"} << QStringList{"1"} << QStringList{"1", "a", "b"};
        // 19 digits are one more than the numeric path takes, so this id is matched as text beside
        // the numeric 1.
        QTest::newRow("19 digits stay text") << QStringList{"1234567890123456789", "1"} << QStringList{"1", "1234567890123456789"}
                                             << QStringList{"1", "1234567890123456789"};
    }

    void numericIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<qint64>("value");
        // An id counts as numeric when printing the number would give back the same text, as with
        // 0, 1001 and -12. 07, -0, +1 and an id with a leading space would come back changed, so
        // they stay text and cannot be confused with 7, 0 or 1.
        QTest::newRow("0") << "0" << true << qint64(0);
        QTest::newRow("1001") << "1001" << true << qint64(1001);
        QTest::newRow("-12") << "-12" << true << qint64(-12);
        // 18 digits fit into qint64 whatever they are, whereas a 19-digit number can pass
        // 9223372036854775807. The limit goes by length, so 1000000000000000000 is refused
        // although it would fit.
        QTest::newRow("18 digits") << "999999999999999999" << true << qint64(999999999999999999);
        QTest::newRow("19 digits") << "1000000000000000000" << false << qint64(0);
        QTest::newRow("leading zero") << "07" << false << qint64(0);
        QTest::newRow("minus zero") << "-0" << false << qint64(0);
        QTest::newRow("plus") << "+1" << false << qint64(0);
        QTest::newRow("space") << " 1" << false << qint64(0);
        QTest::newRow("minus only") << "-" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("decimal") << "1.0" << false << qint64(0);
        // Unicode counts this character as a digit, and so does QChar::isDigit(), so the check has
        // to go by the plain digits 0 to 9.
        QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << false << qint64(0);
    }

    void numericIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, numeric);
        QFETCH(qint64, value);
        const std::optional<qint64> key = IdIndex::numericKey(id);
        QCOMPARE(key.has_value(), numeric);
        if (numeric)
            QCOMPARE(*key, value);
        // Either way the index finds exactly that id.
        IdIndex index;
        index.insert(id, 5);
        // The x in front makes this id text in each row, so when the first id is numeric the index
        // holds both kinds side by side.
        index.insert(QStringLiteral("x") + id, 6);
        QVERIFY(index.contains(id));
        QCOMPARE(index.value(id, -1), 5);
        // A space at the end makes a different id, and an id that is not found gives the fallback
        // -1.
        QCOMPARE(index.value(id + QStringLiteral(" "), -1), -1);
        QVERIFY(index.remove(id));
        QVERIFY(!index.contains(id));
        // The entry with the x has to survive the removal, which takes the size from 2 to 1.
        QCOMPARE(index.size(), 1);
    }

    void orderedByIds()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, order);
        QFETCH(QStringList, expected);
        const QList<ContentCategory> categories = categoriesOf(items);
        // The accessor spells out its return type, because a lambda without one would return a
        // copy of the id instead of a reference.
        const IndexList indexes = ContentOrganisationPreferences::_orderedByIds(
            categories, order, [](const ContentCategory &c) -> const QString & { return c.id; });
        QCOMPARE(idsAt(categories, indexes), expected);
    }

    void itemsSharingAnIdKeepTheirOrder()
    {
        // Two records with one id (a provider listing a channel twice) stay in provider order.
        const QList<Channel> channels{channel("1", "x"), channel("2", "x"), channel("1", "y"), channel("3", "x")};
        const IndexList indexes = ContentOrganisationPreferences::_orderedByIds(
            channels, {QStringLiteral("3"), QStringLiteral("1")}, [](const Channel &c) -> const QString & { return c.id; });
        // The order names 3 and then 1. Position 3 holds channel 3, positions 0 and 2 both hold id
        // 1 and keep their sequence, and the unnamed channel at position 1 comes last.
        QCOMPARE(indexes, (IndexList{3, 0, 2, 1}));
    }

    void organiseCategories()
    {
        TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(kPlaylist, storage.get());
        const QList<ContentCategory> categories = categoriesOf({"a", "b", "c", "d"});
        QCOMPARE(idsAt(categories, preferences.organiseCategories(QStringLiteral("live"), categories)),
                 (QStringList{"a", "b", "c", "d"}));
        // The order alone would give c, a, b, d, and hiding a leaves c, b, d. The ids gone and
        // gone too belong to no category here and change nothing, as happens when a provider drops
        // one.
        await(preferences.saveCategoryOrder(QStringLiteral("live"), {"c", "a", "gone"}));
        await(preferences.saveHiddenCategories(QStringLiteral("live"), {"a", "gone too"}));
        QCOMPARE(idsAt(categories, preferences.organiseCategories(QStringLiteral("live"), categories)),
                 (QStringList{"c", "b", "d"}));
        // Each section has its own choices.
        QCOMPARE(idsAt(categories, preferences.organiseCategories(QStringLiteral("movies"), categories)),
                 (QStringList{"a", "b", "c", "d"}));
        // A stored text is no choice at all.
        await(storage->write(keys::hiddenCategories(QStringLiteral("live"), preferences.scope()), Value("a")));
        // The hidden list is unreadable now, but the saved order still applies: a returns in
        // second place, behind c.
        QCOMPARE(idsAt(categories, preferences.organiseCategories(QStringLiteral("live"), categories)),
                 (QStringList{"c", "a", "b", "d"}));
    }

    void organiseLiveChannels()
    {
        TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(kPlaylist, storage.get());
        const QList<Channel> channels{channel("1", "news"), channel("2", "news"), channel("3", "sport"), channel("4", "sport")};
        await(preferences.saveHiddenLiveChannels({"2"}));
        // Channel 2 is hidden and drops out of the order 2, 4, 1, which leaves 4 and 1; channel 3
        // is not named and follows them.
        await(preferences.saveLiveChannelOrder(QStringLiteral("news"), {"2", "4", "1"}));
        // Hiding sport as a category leaves channels 3 and 4 in both organised lists below.
        // withoutHiddenCategories() works the other way round: it drops those two and keeps
        // channel 2, although that one is hidden by itself.
        await(preferences.saveHiddenCategories(QStringLiteral("live"), {"sport"}));
        // Hidden channels go everywhere; categories are not looked at; each key has its own order.
        QCOMPARE(idsAt(channels, preferences.organiseLiveChannels(QStringLiteral("news"), channels)), (QStringList{"4", "1", "3"}));
        // No order was saved under this key, so the channels stay in provider order, less the
        // hidden one.
        QCOMPARE(idsAt(channels, preferences.organiseLiveChannels(QStringLiteral("__all__"), channels)), (QStringList{"1", "3", "4"}));
        // Callers drop the channels of hidden categories themselves.
        QCOMPARE(idsAt(channels, preferences.withoutHiddenCategories(QStringLiteral("live"), channels)), (QStringList{"1", "2"}));
    }

    void writers_data()
    {
        // One given list is saved both as a hidden set and as an order. The two differ in how they
        // treat repeats: 1, 2, 1 is stored as 1, 2 when hidden and unchanged as an order.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("hiddenStored");
        QTest::addColumn<QStringList>("orderStored");
        QTest::newRow("as given") << QStringList{"3", "1", "2"} << QStringList{"3", "1", "2"} << QStringList{"3", "1", "2"};
        QTest::newRow("blanks dropped") << QStringList{"", "1", "  ", "2"} << QStringList{"1", "2"} << QStringList{"1", "2"};
        // Saving drops blank entries but leaves the spaces around the others; the trimming happens
        // when a list is read.
        QTest::newRow("written untrimmed") << QStringList{" 1 ", "2"} << QStringList{" 1 ", "2"} << QStringList{" 1 ", "2"};
        QTest::newRow("hidden sets once per id") << QStringList{"1", "2", "1"} << QStringList{"1", "2"}
                                                 << QStringList{"1", "2", "1"};
        QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{};
    }

    void writers()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, hiddenStored);
        QFETCH(QStringList, orderStored);
        TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(kPlaylist, storage.get());
        const QString scope = preferences.scope();
        await(preferences.saveHiddenCategories(QStringLiteral("series"), given));
        await(preferences.saveHiddenLiveChannels(given));
        await(preferences.saveCategoryOrder(QStringLiteral("series"), given));
        await(preferences.saveLiveChannelOrder(QStringLiteral("9"), given));
        // Read from the storage and not through the preferences, whose readers trim the ids and
        // would hide what was really written.
        QCOMPARE(storage->readStringList(keys::hiddenCategories(QStringLiteral("series"), scope)), hiddenStored);
        QCOMPARE(storage->readStringList(keys::hiddenChannels(scope)), hiddenStored);
        QCOMPARE(storage->readStringList(keys::categoryOrder(QStringLiteral("series"), scope)), orderStored);
        QCOMPARE(storage->readStringList(keys::channelOrder(QStringLiteral("9"), scope)), orderStored);
    }

    void moviesOfHiddenCategoriesDropped()
    {
        TempStore store;
        auto storage = store.open();
        const ContentOrganisationPreferences preferences(kPlaylist, storage.get());
        QList<Movie> movies;
        for (int i = 0; i < 6; ++i) {
            Movie movie;
            movie.id = QString::number(i);
            // i % 3 spreads six movies over the categories 0, 1 and 2, so category 1 holds
            // positions 1 and 4. Hiding it leaves 0, 2, 3, 5.
            movie.categoryId = QString::number(i % 3);
            movies.append(movie);
        }
        // With nothing hidden the answer is the full list of positions and not an empty one, so
        // callers need no special case.
        QCOMPARE(preferences.withoutHiddenCategories(QStringLiteral("movies"), movies), (IndexList{0, 1, 2, 3, 4, 5}));
        await(preferences.saveHiddenCategories(QStringLiteral("movies"), {"1"}));
        QCOMPARE(preferences.withoutHiddenCategories(QStringLiteral("movies"), movies), (IndexList{0, 2, 3, 5}));
        // The same movies are asked for under another section: the category hidden for movies has
        // no effect there, and the six stay.
        QCOMPARE(preferences.withoutHiddenCategories(QStringLiteral("series"), movies).size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestContentOrganisation)
#include "tst_content_organisation.moc"
