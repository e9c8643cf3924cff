/*
 * Checks that NameIndex finds names by a substring that ignores case and reports their positions
 * in the original list. A table of names, query and limit drives matches(), and its rows without a
 * limit are used again for matchesAmong(), which applies the same rule to a chosen sequence of
 * positions. The other tests cover an index without names and one built from records through a
 * name accessor.
 */
#include "features/search/name_index.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velora;

class TestNameIndex : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("query");
        // A limit of -1 asks for the full result; 2 or 3 cuts the ascending positions after that
        // many.
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QList<qsizetype>>("expected");

        const QStringList news{QStringLiteral("ABC News"), QStringLiteral("Sport 1"), QStringLiteral("The Fabcast"),
                               QStringLiteral("abc")};
        QTest::newRow("case ignored, inside a word") << news << QStringLiteral("abc") << qsizetype(-1)
                                                     << QList<qsizetype>{0, 2, 3};
        QTest::newRow("query trimmed") << news << QStringLiteral("  ABC ") << qsizetype(-1) << QList<qsizetype>{0, 2, 3};
        QTest::newRow("limit") << news << QStringLiteral("abc") << qsizetype(2) << QList<qsizetype>{0, 2};
        QTest::newRow("no match") << news << QStringLiteral("zzz") << qsizetype(-1) << QList<qsizetype>{};
        QTest::newRow("blank matches all") << news << QStringLiteral("  ") << qsizetype(-1) << QList<qsizetype>{0, 1, 2, 3};
        QTest::newRow("blank with limit") << news << QString() << qsizetype(3) << QList<qsizetype>{0, 1, 2};
        // Joined together, ab and cd would contain bc, so a hit has to lie within the bounds of
        // one name.
        QTest::newRow("never across two names") << QStringList{QStringLiteral("ab"), QStringLiteral("cd")}
                                                << QStringLiteral("bc") << qsizetype(-1) << QList<qsizetype>{};
        // The query matches at four places in aaaa, yet position 0 is reported once.
        QTest::newRow("one hit per name") << QStringList{QStringLiteral("aaaa"), QStringLiteral("a")}
                                          << QStringLiteral("a") << qsizetype(-1) << QList<qsizetype>{0, 1};
        // Empty names still take up a position, so x is found at 1 and not at 0.
        QTest::newRow("empty names") << QStringList{QString(), QStringLiteral("x"), QString()} << QStringLiteral("x")
                                     << qsizetype(-1) << QList<qsizetype>{1};
        QTest::newRow("non-Latin case") << QStringList{QStringLiteral("ΕΡΤ Ειδήσεις"), QStringLiteral("МАТЧ ТВ")}
                                        << QStringLiteral("матч") << qsizetype(-1) << QList<qsizetype>{1};
        QTest::newRow("right-to-left and emoji")
            << QStringList{QStringLiteral("قناة الجزيرة"), QStringLiteral("⚽ Goals 24/7 🎉")} << QStringLiteral("🎉")
            << qsizetype(-1) << QList<qsizetype>{1};
        QTest::newRow("arabic substring") << QStringList{QStringLiteral("قناة الجزيرة"), QStringLiteral("x")}
                                          << QStringLiteral("الجزيرة") << qsizetype(-1) << QList<qsizetype>{0};
        // The query holds a NUL character between b and c. If names were joined by NUL and
        // searched with the raw query, this would match across ab and cd.
        QTest::newRow("separator in query is ignored") << QStringList{QStringLiteral("ab"), QStringLiteral("cd")}
                                                       << QStringLiteral("b") + QChar(0) + QStringLiteral("c")
                                                       << qsizetype(-1) << QList<qsizetype>{};
    }

    void matches()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, query);
        QFETCH(qsizetype, limit);
        QFETCH(QList<qsizetype>, expected);
        QCOMPARE(NameIndex(names).matches(query, limit), expected);
        // matchesAmong() takes no limit, so a row whose expected list was cut short cannot be
        // compared with it.
        if (limit >= 0)
            return;
        // The same rule over chosen names, in the order they are given; unknown positions left out.
        QList<int> candidates{-1};
        // Four names give the candidates -1, 3, 2, 1, 0, 4: a reversed order with one position out
        // of range at either end.
        for (int i = int(names.size()) - 1; i >= 0; --i)
            candidates.append(i);
        candidates.append(int(names.size()));
        QList<int> found;
        // Expected 0, 2, 3 becomes 3, 2, 0, so a result sorted again by position would fail.
        for (auto it = expected.crbegin(); it != expected.crend(); ++it)
            found.append(int(*it));
        QCOMPARE(NameIndex(names).matchesAmong(candidates, query), found);
    }

    void emptyIndex()
    {
        const NameIndex index;
        QCOMPARE(index.size(), 0);
        QVERIFY(index.matches(QStringLiteral("a")).isEmpty());
        // A blank query matches every name, which on an index without names still has to give an
        // empty list.
        QVERIFY(index.matches(QString()).isEmpty());
    }

    void buildsFromRecords()
    {
        struct Item { QString name; };
        const QList<Item> items{{QStringLiteral("One")}, {QStringLiteral("Two")}};
        // The accessor supplies the text to index, and positions refer to the records themselves:
        // Two is at 1.
        const NameIndex index = NameIndex::of(items, [](const Item &i) { return i.name; });
        QCOMPARE(index.matches(QStringLiteral("TWO")), QList<qsizetype>{1});
    }
};

QTEST_GUILESS_MAIN(TestNameIndex)
#include "tst_name_index.moc"
