/*
 * Checks how XtreamProvider turns a typed server address into request URLs and Host headers. Each
 * slot that has a partner ending in _data runs once for each row of that partner's table and
 * fetches the columns by name, so column names must agree in both. The later slots build provider
 * objects and inspect their addresses, without waiting for a server's answer.
 */
#include "core/format_error.h"
#include "providers/xtream/xtream_provider.h"

#include <QTest>

using namespace velora;

class TestXtreamAddresses : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // or the error message
        // Blanks around the input go, http is supplied, and the file name, query and fragment are
        // cut, which leaves host and port.
        QTest::newRow("no scheme, port, api file, query, fragment")
            << "  example.com:8080/player_api.php?username=a#x " << "http://example.com:8080";
        QTest::newRow("upper-case https") << "HTTPS://Example.COM/" << "https://example.com";
        // Port 80 is implied by http and is dropped, as is the final slash, while the path /iptv
        // stays.
        QTest::newRow("default port dropped") << "http://h.tv:80/iptv/" << "http://h.tv/iptv";
        QTest::newRow("https default port dropped") << "https://h.tv:443" << "https://h.tv";
        // Doubled slashes collapse, and the API file name is recognised in upper case too.
        QTest::newRow("path prefix kept") << "http://h.tv//a//b/PLAYER_API.PHP" << "http://h.tv/a/b";
        QTest::newRow("user info kept") << "http://u:p@h.tv" << "http://u:p@h.tv";
        QTest::newRow("ip and port") << "127.0.0.1:25461" << "http://127.0.0.1:25461";
        QTest::newRow("ftp refused") << "ftp://h.tv" << "Enter a valid http/https Xtream server URL.";
        QTest::newRow("no host") << "http://" << "Enter a valid http/https Xtream server URL.";
        QTest::newRow("empty") << "   " << "Enter your provider server URL.";
    }

    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString actual;
        // A result and a refusal both end up in one string, so a single expected column serves
        // both kinds of row.
        try {
            actual = XtreamProvider::normalizeServerUri(input).toString(QUrl::FullyEncoded);
        } catch (const FormatError &e) {
            actual = e.message();
        }
        QCOMPARE(actual, expected);
    }

    void pathSegmentsArePercentEncoded_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("encoded");
        // A raw slash would split the segment in two.
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        // These characters are legal inside a path segment, so escaping them is not needed.
        QTest::newRow("query delimiters stay") << "p&w=d+1" << "p&w=d+1";
        QTest::newRow("space") << "a b" << "a%20b";
        QTest::newRow("non-ascii") << "é" << "%C3%A9";
        QTest::newRow("question and hash") << "a?b#c" << "a%3Fb%23c";
        // The percent sign needs its own escape, or it would read as the start of one.
        QTest::newRow("percent") << "100%" << "100%25";
        QTest::newRow("colon and at") << "u:p@x" << "u:p@x";
    }

    void pathSegmentsArePercentEncoded()
    {
        QFETCH(QString, segment);
        QFETCH(QString, encoded);
        QCOMPARE(XtreamProvider::encodePathSegment(segment), encoded);
        XtreamProvider provider({QStringLiteral("user"), segment}, QStringLiteral("http://h.tv/iptv"));
        // Segments are passed raw here; encoding them beforehand would escape the percent signs
        // twice.
        const QUrl built = provider._buildPathUri({QStringLiteral("live"), QStringLiteral("user"), segment, QStringLiteral("1.ts")});
        QCOMPARE(built.toString(QUrl::FullyEncoded), QStringLiteral("http://h.tv/iptv/live/user/") + encoded + QStringLiteral("/1.ts"));
        // The leading slash yields an empty first part, then iptv, live, user, the segment and
        // 1.ts: six. An unescaped slash would make seven.
        QCOMPARE(built.path(QUrl::FullyEncoded).split(QLatin1Char('/')).size(), 6); // one segment, whatever it holds
    }

    void hostHeader_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("header");
        QTest::newRow("http default") << "http://h.tv/x" << "h.tv";
        QTest::newRow("http other port") << "http://h.tv:8080" << "h.tv:8080";
        QTest::newRow("https default") << "https://h.tv" << "h.tv";
        // Port 80 is the default of http only, so under https it must be written out.
        QTest::newRow("https on 80") << "https://h.tv:80" << "h.tv:80";
    }

    void hostHeader()
    {
        QFETCH(QString, uri);
        QFETCH(QString, header);
        QCOMPARE(XtreamProvider::_hostHeader(QUrl(uri)), header);
    }

    void enhancedModeUsesTheResolvedAddress()
    {
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://h.tv:8080/base"));
        QCOMPARE(provider._effectiveBaseUri(), provider.serverUri());
        NetworkRuntimeConfig config;
        config.mode = QStringLiteral("enhanced");
        config.secureResolvedIpv4 = QStringLiteral("10.1.2.3");
        provider.setNetworkConfig(config);
        const QUrl api = provider._buildPathUri({QStringLiteral("player_api.php")});
        // Only the host is replaced; port 8080 and the path /base are kept.
        QCOMPARE(api.toString(), QStringLiteral("http://10.1.2.3:8080/base/player_api.php"));
        // The connection goes to a bare address, so the Host header still has to name the original
        // server and port.
        QCOMPARE(provider._requestHeadersFor(api), (HeaderItems{{"Host", "h.tv:8080"}}));
        QVERIFY(provider._requestHeadersFor(QUrl(QStringLiteral("http://other/"))).isEmpty());

        // Only "http" servers are pinned; an empty address pins nothing.
        provider.setServerUri(QUrl(QStringLiteral("https://h.tv")));
        QCOMPARE(provider._effectiveBaseUri().host(), QStringLiteral("h.tv"));
        // Back to the http address first, since under https the next check would pass whatever the
        // empty address did.
        provider.setServerUri(provider.configuredServerUri());
        provider.setNetworkConfig(config.copyWith(QString()));
        QCOMPARE(provider._effectiveBaseUri().host(), QStringLiteral("h.tv"));
        // Cleared means the optional holds nothing, which is different from holding an empty
        // string.
        QVERIFY(!provider.networkConfig().copyWith(std::nullopt, true).secureResolvedIpv4);
    }

    void constructionNormalisesAndRejects()
    {
        XtreamProvider provider({QStringLiteral(" u "), QStringLiteral(" p ")}, QStringLiteral("h.tv/player_api.php"));
        QCOMPARE(provider.configuredServerUri(), QUrl(QStringLiteral("http://h.tv")));
        // The address is normalised but the user name keeps its blanks, as they may belong to it.
        QCOMPARE(provider.credentials().username, QStringLiteral(" u "));
        QCOMPARE(provider.liveStreamFormat(), QStringLiteral("auto"));
        QCOMPARE(provider.networkConfig(), NetworkRuntimeConfig());
        QVERIFY_THROWS_EXCEPTION(FormatError, XtreamProvider({}, QStringLiteral("ftp://h.tv")));
    }
};

QTEST_GUILESS_MAIN(TestXtreamAddresses)
#include "tst_xtream_addresses.moc"
