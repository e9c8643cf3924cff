/*
 * Feeds small JSON objects to the fromJson readers of the catalogue records and compares the
 * resulting fields, then checks channel lists backed by stored records and by rows built on
 * request. The field tests go through read, which parses a text and hands its root object to the
 * reader of the wanted type; a function ending in _data supplies the rows for the test it is named
 * after. CountingRows stands behind the list tests, and its counter shows whether an access built
 * a record. The last test runs generated objects through the readers and only asks that nothing is
 * thrown.
 */
#include "core/json/json_value.h"
#include "models/catalogue.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velora;
using json::JsonDocument;

namespace {

// The document goes into the caller's variable, so it is still alive while the returned object is
// being read. Text that is not JSON throws JsonParseError.
json::JsonObject parsed(const char *text, JsonDocument &keep)
{
    keep = JsonDocument::parse(QByteArray(text));
    return keep.root().toObject();
}

template<typename T>
T read(const char *text)
{
    // The document lives until the reader has returned and is gone when the caller compares the
    // record, so a record has to own what it took from it.
    JsonDocument keep;
    return T::fromJson(parsed(text, keep));
}

} // namespace


// Rows that count the records they build, named "Row <n>" in category "c<n % 3>".
class CountingRows : public ChannelList::Rows
{
public:
    explicit CountingRows(qsizetype count) : _count(count) {}
    qsizetype size() const override { return _count; }
    Channel channel(qsizetype row) const override
    {
        // The counter is mutable because this method is const; every record made here is counted,
        // so a test can tell a built record from a plain field read.
        ++built;
        Channel c;
        c.id = QString::number(row);
        c.name = QStringLiteral("Row %1").arg(row);
        c.categoryId = QStringLiteral("c%1").arg(row % 3);
        // Even rows have an archive and odd rows have none, which gives a pick of rows a flag to
        // check.
        c.tvArchive = row % 2 == 0;
        return c;
    }
    // Answers without calling channel, so reading an id leaves the counter alone. The text has to
    // match the id set in channel, or a lookup by id and the record itself would disagree.
    QString id(qsizetype row) const override { return QString::number(row); }
    mutable int built = 0;

private:
    qsizetype _count;
};

// Walks the list by iteration, so comparing the result checks the order of the channels as well as
// which ones are there.
QStringList idsOf(const ChannelList &list)
{
    QStringList ids;
    for (const Channel &c : list)
        ids << c.id;
    return ids;
}

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void channelWithOnlyAnId()
    {
        const Channel c = read<Channel>(R"({"stream_id":42})");
        QCOMPARE(c.id, QStringLiteral("42"));
        QCOMPARE(c.name, QStringLiteral("Unknown channel"));
        QCOMPARE(c.categoryId, QString());
        QVERIFY(!c.logoUrl && !c.epgChannelId && !c.streamUrl);
        QVERIFY(!c.tvArchive);
        QCOMPARE(c.tvArchiveDuration, 0);
    }

    void textForms_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        static const char json1[] = R"({"stream_id":7})";
        QTest::newRow("integer") << json1 << "7";
        // A number written with a fraction keeps it: 5.0 becomes "5.0" and so is a different id
        // from the integer 5.
        static const char json2[] = R"({"stream_id":5.0})";
        QTest::newRow("double keeps .0") << json2 << "5.0";
        static const char json3[] = R"({"stream_id":1e2})";
        QTest::newRow("exponent") << json3 << "100.0";
        static const char json4[] = R"({"stream_id":" 9 "})";
        QTest::newRow("text kept untrimmed") << json4 << " 9 ";
        static const char json5[] = R"({"stream_id":true})";
        QTest::newRow("boolean") << json5 << "true";
        // A null counts as absent and the next key is tried, while the empty text in the row below
        // counts as present and hides "id".
        static const char json6[] = R"({"stream_id":null,"id":"x"})";
        QTest::newRow("null falls to id") << json6 << "x";
        static const char json7[] = R"({"stream_id":"","id":"x"})";
        QTest::newRow("empty text wins") << json7 << "";
        // This is 2^64 - 1, above the signed 64-bit range. Going through a double would round it
        // to 18446744073709551616, so the digits show that it was read as an unsigned integer.
        static const char json8[] = R"({"stream_id":18446744073709551615})";
        QTest::newRow("huge unsigned") << json8 << "18446744073709551615";
    }

    void textForms()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QCOMPARE(read<Channel>(json.toUtf8().constData()).id, id);
    }

    void archiveFlag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("archive");
        static const char json9[] = R"("1")";
        QTest::newRow("text 1") << json9 << true;
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("true") << "true" << true;
        // Text is trimmed and compared without regard to case before it counts as a yes.
        static const char json10[] = R"(" Yes ")";
        QTest::newRow("text Yes") << json10 << true;
        QTest::newRow("number 2") << "2" << true;
        static const char json11[] = R"("0")";
        QTest::newRow("text 0") << json11 << false;
        QTest::newRow("number 0") << "0" << false;
        static const char json12[] = R"("no")";
        QTest::newRow("text no") << json12 << false;
        QTest::newRow("null") << "null" << false;
    }

    void archiveFlag()
    {
        QFETCH(QString, value);
        QFETCH(bool, archive);
        // The value is pasted in as raw JSON, so the quotes in a row decide its type: "1" with
        // quotes arrives as text and 1 without them as a number.
        QCOMPARE(read<Channel>(("{\"tv_archive\":" + value + "}").toUtf8().constData()).tvArchive, archive);
    }

    void archiveDuration_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("days");
        static const char json13[] = R"("3")";
        QTest::newRow("text 3") << json13 << qint64(3);
        // The whole text must be a number: "3 days" gives 0, not 3. In the same way 7.5 gives 0
        // instead of being cut to 7.
        static const char json14[] = R"("3 days")";
        QTest::newRow("text with letters") << json14 << qint64(0);
        QTest::newRow("7.5") << "7.5" << qint64(0);
        // Spaces around the text are ignored and a sign is accepted; a negative count is passed on
        // as it is, not raised to 0.
        static const char json15[] = R"(" -2 ")";
        QTest::newRow("signed text") << json15 << qint64(-2);
        QTest::newRow("number") << "14" << qint64(14);
    }

    void archiveDuration()
    {
        QFETCH(QString, value);
        QFETCH(qint64, days);
        QCOMPARE(read<Channel>(("{\"tv_archive_duration\":" + value + "}").toUtf8().constData()).tvArchiveDuration, days);
    }

    void textRulesDifferBetweenChannelsAndCatalogue()
    {
        // A channel keeps the text "null" as its logo, whereas a movie takes the same word, in
        // capitals here, as no poster.
        static const char json16[] = R"({"stream_icon":"null"})";
        QCOMPARE(read<Channel>(json16).logoUrl, std::optional<QString>(QStringLiteral("null")));
        static const char json17[] = R"({"stream_icon":"NULL"})";
        QVERIFY(!read<Movie>(json17).posterUrl);
        // Blank text yields no logo, yet it is present, so "logo" is not tried and "x" is not
        // used.
        static const char json18[] = R"({"stream_icon":"  ","logo":"x"})";
        QCOMPARE(read<Channel>(json18).logoUrl, std::nullopt);
        // The null is skipped in favour of "tvg_id", whose value is then trimmed.
        static const char json19[] = R"({"epg_channel_id":null,"tvg_id":" bbc.uk "})";
        QCOMPARE(read<Channel>(json19).epgChannelId,
                 std::optional<QString>(QStringLiteral("bbc.uk")));
    }

    void streamAddresses_data()
    {
        QTest::addColumn<QString>("kind"); // "channel" or "movie"
        QTest::addColumn<QString>("json");
        QTest::addColumn<QUrl>("expected"); // empty: none
        QTest::newRow("channel relative") << "channel" << R"({"stream_url":"live/1.ts"})" << QUrl();
        QTest::newRow("channel null text") << "channel" << R"({"stream_url":"null"})" << QUrl();
        QTest::newRow("channel absolute path") << "channel" << R"({"stream_url":"/srv/1.ts"})" << QUrl();
        QTest::newRow("channel file scheme") << "channel" << R"({"stream_url":"file:///etc/passwd"})" << QUrl();
        QTest::newRow("channel http") << "channel" << R"({"stream_url":" http://h:8080/live/1.ts "})"
                                      << QUrl(QStringLiteral("http://h:8080/live/1.ts"));
        QTest::newRow("channel https upper case") << "channel" << R"({"url":"HTTPS://h/1.m3u8"})" << QUrl(QStringLiteral("https://h/1.m3u8"));
        // The bracket opens an IPv6 host that is never closed, so QUrl finds the address invalid.
        QTest::newRow("channel unparsable") << "channel" << R"({"stream_url":"http://[bad"})" << QUrl();
        QTest::newRow("movie relative") << "movie" << R"({"stream_url":"movie/1.mkv"})" << QUrl();
        QTest::newRow("movie http") << "movie" << R"({"url":"http://h/m.mkv"})" << QUrl(QStringLiteral("http://h/m.mkv"));
        QTest::newRow("movie file scheme") << "movie" << R"({"stream_url":"file:///home/u/m.mkv"})" << QUrl();
        QTest::newRow("movie player protocol") << "movie" << R"({"stream_url":"edl://a.mkv,0,10"})" << QUrl();
    }

    void streamAddresses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QUrl, expected);
        const QByteArray text = json.toUtf8();
        const std::optional<QUrl> address = kind == QLatin1String("channel") ? read<Channel>(text.constData()).streamUrl
                                                                             : read<Movie>(text.constData()).streamUrl;
        // An empty expected address stands for nullopt. A reader that returned an optional holding
        // an empty QUrl would fail here, since the two are not equal.
        QCOMPARE(address, expected.isEmpty() ? std::nullopt : std::optional<QUrl>(expected));
    }

    void movieFields()
    {
        const Movie m = read<Movie>(R"({"stream_id":"12","name":"Film","category_id":3,"cover":"c.jpg","rating":"","rating_5based":4.5,"container_extension":" mkv "})");
        QCOMPARE(m.id, QStringLiteral("12"));
        QCOMPARE(m.categoryId, QStringLiteral("3"));
        QCOMPARE(m.posterUrl, std::optional<QString>(QStringLiteral("c.jpg")));
        QVERIFY(!m.rating); // an empty "rating" is present and hides "rating_5based"
        QCOMPARE(m.containerExtension, std::optional<QString>(QStringLiteral("mkv")));
        static const char json23[] = R"({"rating":" 7.2 "})";
        QCOMPARE(read<Movie>(json23).rating, std::optional<double>(7.2));
        // With a null "rating" the second key is used, and its value is taken unscaled: "3" gives
        // 3.0, not 6.0.
        static const char json24[] = R"({"rating":null,"rating_5based":"3"})";
        QCOMPARE(read<Movie>(json24).rating, std::optional<double>(3.0));
        QCOMPARE(read<Movie>("{}").name, QStringLiteral("Unknown movie"));
    }

    void seriesCover()
    {
        static const char json25[] = R"({"cover":null,"cover_big":"big.jpg"})";
        QCOMPARE(read<Series>(json25).coverUrl, std::optional<QString>(QStringLiteral("big.jpg")));
        // The text "null" is present, so it hides "cover_big", and is then itself read as no
        // cover. A real null, as in the case above, lets "big.jpg" through.
        static const char json26[] = R"({"cover":"null","cover_big":"big.jpg"})";
        QVERIFY(!read<Series>(json26).coverUrl);
        const Series s = read<Series>(R"({"series_id":5,"description":"About","genre":"Drama","release_date":"2020-01-02"})");
        QCOMPARE(s.id, QStringLiteral("5"));
        QCOMPARE(s.plot, std::optional<QString>(QStringLiteral("About")));
        QCOMPARE(s.releaseDate, std::optional<QString>(QStringLiteral("2020-01-02")));
        QCOMPARE(s.name, QStringLiteral("Unknown series"));
    }

    void categories()
    {
        static const char json27[] = R"({"category_id":"1"})";
        QCOMPARE(read<ContentCategory>(json27).name, QStringLiteral("Unknown"));
        const ContentCategory c = read<ContentCategory>(R"({"id":9,"name":"News"})");
        QCOMPARE(c.id, QStringLiteral("9"));
        QCOMPARE(c.name, QStringLiteral("News"));
    }

    // Random JSON values in every field never make a reader fail.
    // Records and rows read the same through a list, a pick of it, and a pick of a pick.
    void channelLists_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::newRow("records") << false;
        QTest::newRow("rows built on request") << true;
    }
    void channelLists()
    {
        QFETCH(bool, rows);
        QList<Channel> records;
        // The stored records come from the same row code as the requested ones, so both runs of
        // this test must give equal results.
        for (int i = 0; i < 6; ++i)
            records << CountingRows(6).channel(i);
        auto source = std::make_shared<const CountingRows>(6);
        const ChannelList all = rows ? ChannelList(source) : ChannelList(records);
        QCOMPARE(all.size(), 6);
        QCOMPARE(all.toList(), records);
        QCOMPARE(idsOf(all), (QStringList{"0", "1", "2", "3", "4", "5"}));

        // The numbers are positions in the source list, kept in the given order. Position 1 is row
        // 3, position 0 is row 5 with category c2 because 5 % 3 is 2, and position 2 is row 1,
        // which is odd and has no archive.
        const ChannelList picked(all, QList<int>{5, 3, 1});
        QCOMPARE(idsOf(picked), (QStringList{"5", "3", "1"}));
        QCOMPARE(picked.nameAt(1), QStringLiteral("Row 3"));
        QCOMPARE(picked.categoryIdAt(0), QStringLiteral("c2"));
        QVERIFY(!picked.tvArchiveAt(2));
        QCOMPARE(picked.at(picked.size() - 1).id, QStringLiteral("1"));
        // Here the positions refer to the first pick, not to the original rows: 2 leads to row 1
        // and 0 to row 5.
        const ChannelList pickOfPick(picked, QList<int>{2, 0});
        QCOMPARE(idsOf(pickOfPick), (QStringList{"1", "5"}));
        QCOMPARE(pickOfPick.at(0), records[1]);
        QCOMPARE(picked.indexOfId(QStringLiteral("3"), {2, 1, 0}), 1);
        // The result is a place in the list of positions passed in, not a channel's own position:
        // id 4 is row 4, but {0, 4, 4} first names it at place 1. A repeated position gives its
        // first place.
        QCOMPARE(all.indexOfId(QStringLiteral("4"), {0, 4, 4}), 1);
        QCOMPARE(all.indexOfId(QStringLiteral("9"), {0, 1, 2}), -1);
        // An empty id matches nothing and gives -1, as an id that is not found does.
        QCOMPARE(all.indexOfId(QString(), {0, 1}), -1);

        const SharedList<Channel> shared = std::make_shared<const ChannelList>(all);
        QCOMPARE(idsOf(*inCategory<Channel>(shared, QStringLiteral("c1"))), (QStringList{"1", "4"}));
        // Comparing shared pointers compares addresses, so an empty category must hand back the
        // very same list and not an equal copy.
        QCOMPARE(inCategory<Channel>(shared, QString()), shared);
        QVERIFY(inCategory<Channel>(shared, QStringLiteral("none"))->isEmpty());
        // Equality goes by the channels, not by how they are held: stored records and rows built
        // on request compare equal.
        QVERIFY(ChannelList(records) == ChannelList(source));
        QVERIFY(!(picked == all));
    }

    // Passes over a single field build no records.
    void fieldsReadWithoutRecords()
    {
        auto source = std::make_shared<const CountingRows>(1000);
        const ChannelList all(source);
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(all.idAt(i), QString::number(i));
        // A thousand ids have been read and no record was built. The single at(7) below then
        // raises the counter to exactly 1.
        QCOMPARE(source->built, 0);
        QCOMPARE(all.at(7).name, QStringLiteral("Row 7"));
        QCOMPARE(source->built, 1);
    }

    void randomValuesNeverBreakTheReaders()
    {
        // The fixed seed gives the same sequence in each run, so a failure can be repeated.
        QRandomGenerator random(20261215);
        const QStringList keys{"stream_id", "id", "series_id", "name", "category_id", "category_name", "stream_icon",
                               "logo", "epg_channel_id", "stream_url", "url", "tv_archive", "has_archive",
                               "tv_archive_duration", "cover", "cover_big", "rating", "rating_5based",
                               "container_extension", "plot", "genre", "releaseDate"};
        // The generator calls itself, which a lambda held in auto could not do by name;
        // std::function has a type before the body is read.
        std::function<QByteArray(int)> value = [&](int depth) -> QByteArray {
            // Only the last two of the eleven cases nest. At depth 3 the draw is limited to 0 to
            // 8, so the recursion always ends there.
            switch (random.bounded(depth > 2 ? 9 : 11)) {
            case 0: return "null";
            case 1: return random.bounded(2) ? "true" : "false";
            // Shifting by 0 to 63 bits spreads the sizes: a shift of 0 keeps a full 64-bit number,
            // while 63 leaves just 0 or -1.
            case 2: return QByteArray::number(qint64(random.generate64()) >> random.bounded(64));
            case 3: return QByteArray::number(random.generateDouble() * 1e6 - 5e5, 'g', 17);
            case 4: return "\"\"";
            case 5: return "\"null\"";
            case 6: return "\"  7 \"";
            case 7: {
                QByteArray s = "\"";
                // Single bytes are drawn, so one of the two UTF-8 bytes of é can turn up without
                // the other.
                for (int i = random.bounded(12); i > 0; --i)
                    s += "a:/ é1.\\u00e9%[]"[random.bounded(15)];
                // Each backslash is doubled, so it stands for itself in the JSON text and never
                // starts a broken escape.
                return s.replace("\\", "\\\\") + "\"";
            }
            case 8: return "18446744073709551615";
            case 9: return "[" + value(depth + 1) + "," + value(depth + 1) + "]";
            default: return "{\"k\":" + value(depth + 1) + "}";
            }
        };
        for (int round = 0; round < 3000; ++round) {
            QByteArray text = "{";
            // Up to seven fields are written, and as keys are drawn independently the same key can
            // occur twice in one object.
            for (int i = random.bounded(8); i > 0; --i)
                text += "\"" + keys[random.bounded(keys.size())].toUtf8() + "\":" + value(0) + ",";
            // Each field above ends in a comma, so a last fixed field is needed to keep the object
            // valid; with no fields the text is just {"end":0}.
            text += "\"end\":0}";
            JsonDocument keep;
            try {
                keep = JsonDocument::parse(text);
            } catch (const json::JsonParseError &) {
                continue; // the generator made something that is not JSON; not the readers' concern
            }
            const json::JsonObject map = keep.root().toObject();
            // The results are dropped on purpose: the test fails only if a reader throws or
            // crashes.
            Channel::fromJson(map);
            Movie::fromJson(map);
            Series::fromJson(map);
            ContentCategory::fromJson(map);
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
