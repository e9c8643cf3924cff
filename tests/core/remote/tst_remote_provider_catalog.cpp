/*
 * Checks that a provider list in either of two JSON shapes, a versioned list or a Firestore
 * document, becomes a catalog of entries or a FormatError with an exact message. Small builders
 * wrap entry text in the surrounding document, and the data rows feed the result to
 * RemoteProviderCatalog::parse. Further tests cover lookup, name choice and endpoint building. The
 * client is tested in two halves: fetch with a download function passed in, and _download against
 * a FakeProvider. The tests share no state, so their order does not matter.
 */
#include "core/format_error.h"
#include "core/json/json_value.h"
#include "core/network/api_client.h"
#include "core/remote/remote_provider_catalog.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Gives the entries the ids p0, p1 and so on, all different, so that only their number can decide
// the outcome. A count of 0 leaves the providers array empty.
QByteArray entries(int count)
{
    QByteArray list;
    // The comma goes before each entry except the first: a count of 2 gives p0, comma, p1, and no
    // trailing comma makes the JSON malformed.
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + QByteArray("{\"id\":\"p") + QByteArray::number(i) + "\",\"label\":\"P\",\"server_url\":\"http://h.tv\"}";
    return "{\"version\":1,\"providers\":[" + list + "]}";
}

// Inserts the text as it stands, without requiring a single object: the duplicate-id row passes
// two objects joined by a comma, and another row passes the bare number 5.
QByteArray one(const QByteArray &entry)
{
    return "{\"version\":1,\"providers\":[" + entry + "]}";
}

// Firestore wraps each value in an object naming its type, so the tiers sit below mapValue and
// each address below a stringValue of its own.
QByteArray firestore(const QByteArray &tiers)
{
    return "{\"name\":\"x\",\"fields\":{\"DNS\":{\"mapValue\":{\"fields\":{" + tiers + "}}}}}";
}

} // namespace

class TestRemoteProviderCatalog : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("outcome"); // entry ids joined by ",", or the message
        // Bad ids, labels and addresses share this message, so each row expecting it spoils one
        // property and keeps the rest valid. With two faults in a row, a broken rule could hide
        // behind the other.
        const QString entryMessage = QStringLiteral("A provider entry has an invalid ID, label or server address.");
        static const char raw201[] = "{\"id\":\"gold\",\"label\":\" Gold \",\"server_url\":\"https://h.tv/path\"}";
        QTest::newRow("one entry") << one(raw201) << "gold";
        QTest::newRow("32 entries") << entries(32) << "p0,p1,p2,p3,p4,p5,p6,p7,p8,p9,p10,p11,p12,p13,p14,p15,p16,p17,p18,p19,p20,p21,p22,p23,p24,p25,p26,p27,p28,p29,p30,p31";
        QTest::newRow("33 entries") << entries(33) << "The provider list must contain 1–32 entries.";
        QTest::newRow("no entries") << entries(0) << "The provider list must contain 1–32 entries.";
        static const char raw202[] = "{\"version\":2,\"providers\":[]}";
        QTest::newRow("version 2") << QByteArray(raw202) << "The provider list has an unsupported format.";
        static const char raw203[] = "{\"version\":\"1\",\"providers\":[]}";
        QTest::newRow("version as text") << QByteArray(raw203) << "The provider list has an unsupported format.";
        QTest::newRow("list document") << QByteArray("[]") << "The provider list has an unsupported format.";
        QTest::newRow("entry not a map") << one("5") << "A provider entry is invalid.";
        static const char raw204[] = "{\"id\":\"gold\",\"label\":\"a\",\"server_url\":\"http://a.tv\"},{\"id\":\"gold\",\"label\":\"b\",\"server_url\":\"http://b.tv\"}";
        QTest::newRow("duplicate id") << one(raw204) << entryMessage;
        static const char raw205[] = "{\"id\":\"Gold\",\"label\":\"a\",\"server_url\":\"http://a.tv\"}";
        QTest::newRow("upper-case id") << one(raw205) << entryMessage;
        static const char raw206[] = "{\"id\":\"-gold\",\"label\":\"a\",\"server_url\":\"http://a.tv\"}";
        QTest::newRow("leading dash") << one(raw206) << entryMessage;
        static const char raw207[] = "{\"id\":\"abcdefghijabcdefghijabcdefghijabc\",\"label\":\"a\",\"server_url\":\"http://a.tv\"}";
        QTest::newRow("33-character id") << one(raw207) << entryMessage;
        static const char raw208[] = "{\"id\":\"a\",\"label\":\"";
        static const char raw209[] = "\",\"server_url\":\"http://a.tv\"}";
        QTest::newRow("long label") << one(raw208 + QByteArray(51, 'x') + raw209) << entryMessage;
        static const char raw210[] = "{\"id\":\"a\",\"label\":\"a\",\"server_url\":\"http://u:p@a.tv\"}";
        QTest::newRow("user info") << one(raw210) << entryMessage;
        static const char raw211[] = "{\"id\":\"a\",\"label\":\"a\",\"server_url\":\"http://a.tv/?x=1\"}";
        QTest::newRow("query") << one(raw211) << entryMessage;
        static const char raw212[] = "{\"id\":\"a\",\"label\":\"a\",\"server_url\":\"http://a.tv/#x\"}";
        QTest::newRow("fragment") << one(raw212) << entryMessage;
        static const char raw213[] = "{\"id\":\"a\",\"label\":\"a\",\"server_url\":\"ftp://a.tv\"}";
        QTest::newRow("ftp") << one(raw213) << entryMessage;
        static const char raw214[] = "\"SUPER\":{\"stringValue\":\"http://s.tv\"},\"GOLD\":{\"stringValue\":\"http://g.tv\"}";
        // SUPER comes first in the document but gold comes first in the result, so the catalog's
        // order does not follow the member order of the JSON.
        QTest::newRow("store order fixed") << firestore(raw214) << "gold,super";
        static const char raw215[] = "\"GOLD\":{\"stringValue\":\"http://g.tv\"},\"PLATINUM\":{\"stringValue\":\"http://p.tv\"}";
        QTest::newRow("store unknown tier") << firestore(raw215) << "The Firestore DNS map has an unknown tier.";
        static const char raw216[] = "\"GOLD\":{\"integerValue\":\"5\"}";
        QTest::newRow("store not a string") << firestore(raw216) << "A Firestore DNS address must be a string.";
        // An empty map is present and has no bad tier, so it is refused by the same count rule as
        // an empty list.
        QTest::newRow("store empty map") << firestore("") << "The provider list must contain 1–32 entries.";
        static const char raw217[] = "{\"fields\":{}}";
        QTest::newRow("store without DNS") << QByteArray(raw217) << "The Firestore DNS map is missing.";
    }

    void parse()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, outcome);
        try {
            // The JsonDocument is a temporary that ends with this statement, while the catalog is
            // read afterwards, so the entries must not point into the document.
            const auto catalog = RemoteProviderCatalog::parse(json::JsonDocument::parse(document).root());
            QStringList ids;
            for (const auto &entry : catalog.entries())
                ids.append(entry.id);
            QCOMPARE(ids.join(QLatin1Char(',')), outcome);
        } catch (const FormatError &e) {
            // A refused document ends here. When a row expects a message but the document parses,
            // the comparison above fails instead, because the joined ids differ from the message.
            QCOMPARE(e.message(), outcome);
        }
    }

    // VOD_ONLY becomes the id vod-only and the label VOD-ONLY: both replace the underscore, and
    // only the id is lower-cased. Lookup is case-sensitive, so the label's spelling finds nothing.
    void storeTiersBecomeEntries()
    {
        const auto catalog = RemoteProviderCatalog::parse(
            json::JsonDocument::parse(firestore("\"VOD_ONLY\":{\"stringValue\":\" http://v.tv \"}")).root());
        const auto entry = catalog.find(QStringLiteral("vod-only"));
        QVERIFY(entry);
        QCOMPARE(entry->label, QStringLiteral("VOD-ONLY"));
        QCOMPARE(entry->serverUrl, QUrl(QStringLiteral("http://v.tv")));
        QVERIFY(!catalog.find(QStringLiteral("VOD-ONLY")));
    }

    void uniqueNames()
    {
        // Taken names are compared without regard to case or outer blanks. "gold" takes GOLD and "
        // GOLD 2 " takes GOLD 2, so 3 is the first free number.
        QCOMPARE(RemoteProviderCatalog::uniquePlaylistName(QStringLiteral("GOLD"), {QStringLiteral("gold"), QStringLiteral(" GOLD 2 ")}), QStringLiteral("GOLD 3"));
        QCOMPARE(RemoteProviderCatalog::uniquePlaylistName(QStringLiteral("GOLD"), {}), QStringLiteral("GOLD"));
    }

    void endpointConfiguration()
    {
        QVERIFY(!RemoteProviderConfiguration::endpoint()); // a default build names no document store
        QVERIFY(!RemoteProviderConfiguration::endpointFor(QString(), QStringLiteral("p")));
        QCOMPARE(RemoteProviderConfiguration::endpointFor(QStringLiteral("store.example"), QStringLiteral("proj"))->toString(),
                 QStringLiteral("https://store.example/v1/projects/proj/databases/(default)/documents/PublicConfig/providers"));
        try {
            await(RemoteProviderCatalogClient().fetch());
            QFAIL("not configured");
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("Remote provider setup is not configured."));
        }
    }

    void fetchUsesTheDownload()
    {
        int calls = 0;
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame. The
        // client and calls must therefore outlive the task, which holds here because await
        // finishes it first.
        RemoteProviderCatalogClient client(QUrl(QStringLiteral("https://store.example/doc")), [&](QUrl) -> QCoro::Task<json::JsonDocument> {
            ++calls;
            co_return json::JsonDocument::parse(one("{\"id\":\"gold\",\"label\":\"GOLD\",\"server_url\":\"http://g.tv\"}"));
        });
        QCOMPARE(await(client.fetch()).entries().size(), 1);
        QCOMPARE(calls, 1);
        RemoteProviderCatalogClient plainHttp(QUrl(QStringLiteral("http://store.example/doc")), [&](QUrl) -> QCoro::Task<json::JsonDocument> {
            ++calls;
            co_return json::JsonDocument();
        });
        // A plain http address is refused before the download function runs, which is why the
        // counter below is still 1.
        QVERIFY_THROWS_EXCEPTION(FormatError, await(plainHttp.fetch()));
        QCOMPARE(calls, 1);
    }

    void downloadAcceptsOnly200()
    {
        FakeProvider server;
        server.setPathAnswer(QStringLiteral("/ok"), FakeProvider::json(one("{\"id\":\"gold\",\"label\":\"GOLD\",\"server_url\":\"http://g.tv\"}")));
        server.setPathAnswer(QStringLiteral("/empty"), FakeProvider::Answer{204, "application/json", "", 0});
        server.setPathAnswer(QStringLiteral("/moved"), FakeProvider::Answer{302, "text/plain", "", 0});
        const QString base = server.baseUrl();
        // Calling _download directly leaves out fetch and its address check, so only the handling
        // of the answer is tested.
        const auto document = await(RemoteProviderCatalogClient::_download(QUrl(base + QStringLiteral("/ok"))));
        QCOMPARE(RemoteProviderCatalog::parse(document.root()).entries().first().id, QStringLiteral("gold"));
        // Has to come before the next download, after which last() would return that request
        // instead.
        QCOMPARE(server.requests().last().header("Cache-Control"), QByteArray("no-cache"));
        try {
            await(RemoteProviderCatalogClient::_download(QUrl(base + QStringLiteral("/empty"))));
            QFAIL("204 is no list");
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("The provider list is unavailable."));
        }
        // The 302 surfaces as a TransportError but the 204 as a FormatError, so code calling
        // _download has to expect both types.
        QVERIFY_THROWS_EXCEPTION(TransportError, await(RemoteProviderCatalogClient::_download(QUrl(base + QStringLiteral("/moved")))));
    }
};

QTEST_GUILESS_MAIN(TestRemoteProviderCatalog)
#include "tst_remote_provider_catalog.moc"
