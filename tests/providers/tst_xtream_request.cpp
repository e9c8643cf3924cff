/*
 * Checks how XtreamProvider asks an Xtream server for JSON and what it makes of the reply: the
 * exact query and headers, the decoding, the failure messages, the limits on time and size, and
 * account validation. Most tests register an answer on a local FakeProvider, point a provider at
 * its base URL, run the call with await and then inspect the result or the recorded requests.
 * Replies that need control over the raw bytes come from RawHttpServer instead. Failures arrive as
 * ProviderException, and their message is compared word for word, so changing a text in the
 * provider means changing it here.
 */
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QTcpServer>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Answers every request with fixed bytes and keeps the connection open, for
// answers a well-behaved server would not give (a length it never sends).
class RawHttpServer : public QTcpServer
{
public:
    // Listens on a port the system picks, so baseUrl() is valid as soon as the constructor
    // returns. With closeAfter the connection ends after the answer; otherwise the client is left
    // waiting for whatever the headers promised.
    explicit RawHttpServer(QByteArray answer, bool closeAfter = false) : _answer(std::move(answer)), _closeAfter(closeAfter)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is drained.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Each connection has its own buffer, shared with its lambda and freed along with
                // the socket's connection.
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    // Once the blank line that ends the headers has been seen, later data is
                    // ignored, so the answer is written only once per connection.
                    if (received->contains("\r\n\r\n"))
                        return;
                    received->append(socket->readAll());
                    // The whole buffer is searched, not just the new bytes, because the blank line
                    // may be split over two reads.
                    if (!received->contains("\r\n\r\n"))
                        return;
                    socket->write(_answer);
                    // disconnectFromHost lets pending bytes go out before it closes, so the answer
                    // is not cut off.
                    if (_closeAfter)
                        socket->disconnectFromHost();
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray _answer;
    bool _closeAfter;
};

// A JSON list of exactly size bytes.
QByteArray jsonOfSize(qsizetype size)
{
    // Two bytes in front and one behind leave size - 3 spaces: for 1024 that is 2 + 1021 + 1. The
    // size must be at least 3.
    return "[0" + QByteArray(size - 3, ' ') + "]";
}

// Encodes a body for Transfer-Encoding: chunked: each piece follows its length in hexadecimal, and
// a zero length ends the body. With 4096 bytes and a chunk of 500 this gives eight pieces marked
// 1f4 and a last one of 96 bytes marked 60. The chunk size must be positive, or the loop would not
// advance.
QByteArray chunked(const QByteArray &body, qsizetype chunk)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        const QByteArray piece = body.mid(at, chunk);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

// QTest runs each private slot as a test and takes the rows for a slot from the one with the same
// name plus _data. Helpers therefore stay outside the slots section.
class TestXtreamRequest : public QObject
{
    Q_OBJECT

private:
    // Turns the expected exception into its message. A call that succeeds yields a text no
    // provider message equals, so the comparison fails readably; exceptions of other types pass
    // through to QTest.
    static QString failureOf(QCoro::Task<json::JsonDocument> task)
    {
        try {
            await(std::move(task));
        } catch (const ProviderException &e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

private slots:
    void queryHeadersAndPath()
    {
        FakeProvider server;
        server.setAnswer(QStringLiteral("get_vod_info"), FakeProvider::json(R"({"info":{}})"));
        // The credentials hold characters that have a meaning in a query, and the base URL has a
        // path of its own that must be kept in front of player_api.php.
        XtreamProvider provider({QStringLiteral("us er"), QStringLiteral("p/a&b=c d+é")}, server.baseUrl() + QStringLiteral("/iptv"));
        const auto answer = await(provider._request(QStringLiteral("get_vod_info"), {{QStringLiteral("vod_id"), QStringLiteral("12")}}));
        QVERIFY(answer.root().isObject());

        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/iptv/player_api.php"));
        // Pins form encoding and order: a space becomes a plus, a real plus becomes %2B, and é
        // becomes its two UTF-8 bytes. The credentials come first, then the caller's parameters,
        // with the action last.
        QCOMPARE(request.rawQuery, QByteArray("username=us+er&password=p%2Fa%26b%3Dc+d%2B%C3%A9&vod_id=12&action=get_vod_info"));
        // Four items mean that the & and = inside the password did not split it into further
        // parameters.
        QCOMPARE(request.query.size(), 4);
        QCOMPARE(request.queryValue(QStringLiteral("password")), QStringLiteral("p/a&b=c d+é"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("User-Agent"), QByteArray("VeloraPlayer/0.8.6"));
        QCOMPARE(request.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
    }

    void callWithoutAction()
    {
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        await(provider._request());
        // Without an action the parameter is left out altogether rather than sent empty.
        QCOMPARE(server.requests().first().rawQuery, QByteArray("username=u&password=p"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // a message, or "kind:<json kind>"
        const QByteArray html = "<html><body>Error</body></html>";
        static const char json1[] = R"({"a":1})";
        QTest::newRow("json map") << 200 << QByteArray("application/json; charset=utf-8") << QByteArray(json1) << "kind:object";
        QTest::newRow("json list as text/html") << 200 << QByteArray("text/html") << QByteArray(" [1] \n") << "kind:array";
        QTest::newRow("vendor +json") << 200 << QByteArray("application/vnd.x+json") << QByteArray("[]") << "kind:array";
        // A body that is empty or only white space counts as null, not as a failure;
        // validateAccount relies on this for its null row.
        QTest::newRow("empty json body") << 200 << QByteArray("application/json") << QByteArray() << "kind:null";
        QTest::newRow("blank text body") << 200 << QByteArray("text/plain") << QByteArray(" \r\n ") << "kind:null";
        QTest::newRow("no content type") << 200 << QByteArray() << QByteArray("{}") << "kind:object";
        // The same page gives three different messages: invalid JSON when labelled as HTML with
        // status 200, an HTTP error with status 500, and the unreachable message when it is
        // labelled as JSON.
        QTest::newRow("html page 200") << 200 << QByteArray("text/html") << html << "Xtream server returned invalid JSON.";
        QTest::newRow("html page 500") << 500 << QByteArray("text/html") << html << "Xtream server returned HTTP 500.";
        // The status is judged before the body, so valid JSON does not rescue a 404.
        QTest::newRow("json 404") << 404 << QByteArray("application/json") << QByteArray("{}") << "Xtream server returned HTTP 404.";
        static const char json2[] = R"([{"a":)";
        QTest::newRow("truncated text json") << 200 << QByteArray("text/plain") << QByteArray(json2) << "Xtream server returned invalid JSON.";
        QTest::newRow("labelled json, not json") << 200 << QByteArray("application/json") << html << "Could not reach the Xtream server.";
        // Bytes that are not valid UTF-8 must not make the whole answer fail, whichever label it
        // has. Only the kind of the root is checked, not what the bad bytes turn into.
        QTest::newRow("malformed utf-8 text") << 200 << QByteArray("text/plain") << QByteArray("\"\xff\xfe\"") << "kind:string";
        QTest::newRow("malformed utf-8 labelled json") << 200 << QByteArray("application/json") << QByteArray("[{\"name\":\"Caf\xe9\"}]") << "kind:array";
        // The three bytes of the byte-order mark are not JSON, so they have to be skipped before
        // parsing, under both labels.
        QTest::newRow("byte-order mark labelled json") << 200 << QByteArray("application/json") << QByteArray("\xef\xbb\xbf{\"a\":1}") << "kind:object";
        QTest::newRow("byte-order mark text json") << 200 << QByteArray("text/html") << QByteArray("\xef\xbb\xbf [1]\n") << "kind:array";
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        FakeProvider server;
        server.setAnswer(QStringLiteral("x"), FakeProvider::Answer{status, contentType, body, 0});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        try {
            const auto document = await(provider._request(QStringLiteral("x")));
            const auto kind = document.root().kind();
            const QString name = kind == json::JsonValue::Kind::Object  ? "object"
                                 : kind == json::JsonValue::Kind::Array ? "array"
                                 : kind == json::JsonValue::Kind::Null  ? "null"
                                 : kind == json::JsonValue::Kind::String ? "string"
                                                                         : "other";
            // The prefix keeps the two sorts of outcome apart: a success where a message was
            // expected fails here, and a failure where a kind was expected fails in the catch
            // block.
            QCOMPARE(QStringLiteral("kind:") + name, outcome);
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), outcome);
        }
    }

    void unreachableServers()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Listening for a moment obtains a port number that was free, and closing the probe makes
        // a connection to it fail.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        // The address has no scheme here, and the password is a word that can be searched for in
        // the error below.
        XtreamProvider refused({QStringLiteral("u"), QStringLiteral("secret")}, QStringLiteral("127.0.0.1:%1").arg(closed));
        try {
            await(refused._request(QStringLiteral("get_live_streams")));
            QFAIL("must fail");
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), QStringLiteral("Could not reach the Xtream server."));
            QVERIFY(e.cause());
            // The cause may hold low-level detail but must not reveal the password, which is part
            // of the request's query.
            QVERIFY(!e.cause()->contains(QLatin1String("secret")));
            // The printed form holds the message alone, without the cause.
            QCOMPARE(e.toString(), QStringLiteral("ProviderException: Could not reach the Xtream server."));
        }

        // A server that never answers, with a short timeout.
        FakeProvider silent;
        // The -1 in the last field is what keeps this server silent.
        silent.setAnswer(QStringLiteral("get_live_streams"), FakeProvider::Answer{200, "application/json", "[]", -1});
        XtreamProvider waiting({QStringLiteral("u"), QStringLiteral("p")}, silent.baseUrl());
        waiting.setApiClient(std::make_shared<ApiClient>(std::nullopt, std::chrono::milliseconds(300)));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(failureOf(waiting._request(QStringLiteral("get_live_streams"))), QStringLiteral("Could not reach the Xtream server."));
        // The bound is far above the 300 ms timeout so that a slow machine still passes.
        QVERIFY(timer.elapsed() < 5000);
    }

    void bodyLimits_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome"); // a message, or "decoded"
        // The header block is left open: each row adds its own length header and the blank line.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        const QString tooLarge = QStringLiteral("Xtream server returned a response that is too large.");
        // The limit is inclusive: 1024 bytes pass with a limit of 1024.
        QTest::newRow("at the limit") << head + "Content-Length: 1024\r\n\r\n" + jsonOfSize(1024) << "decoded";
        QTest::newRow("past the limit") << head + "Content-Length: 4096\r\n\r\n" + jsonOfSize(4096) << tooLarge;
        // Chunked answers announce no total, so here the limit can only act on the bytes counted
        // as they arrive.
        QTest::newRow("chunked past the limit") << head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(jsonOfSize(4096), 500) << tooLarge;
        // No body byte ever comes, so only the announced length can cause the refusal before the
        // timeout.
        QTest::newRow("announced past the limit, nothing sent") << head + "Content-Length: 1000000\r\n\r\n" << tooLarge;
    }

    // Bodies have a limit; past it the call fails with its own message, at
    // once when the server announces the length.
    void bodyLimits()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        RawHttpServer server(answer);
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        // The timeout of 3 seconds lies above the 2 seconds allowed below, so a refusal that
        // merely waited for the timeout would be noticed. The last argument is the body limit in
        // bytes.
        provider.setApiClient(std::make_shared<ApiClient>(std::nullopt, std::chrono::seconds(3), 1024));
        QElapsedTimer timer;
        timer.start();
        try {
            const auto document = await(provider._request(QStringLiteral("get_live_streams")));
            QVERIFY(document.root().isArray());
            QCOMPARE(QStringLiteral("decoded"), outcome);
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), outcome);
            QVERIFY(timer.elapsed() < 2000); // refused, not timed out
        }
    }

    // A length announced far ahead of the bytes costs no memory until they come.
    void announcedLengthIsNotReservedAhead()
    {
        // Announces 400,000,000 bytes, sends three and closes. The client must hand back those
        // three instead of failing.
        RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400000000\r\n\r\n[1]", true);
        ApiClient client;
        const ApiResponse response = await(client.get(QUrl(server.baseUrl() + QStringLiteral("/player_api.php"))));
        QCOMPARE(response.body, QByteArray("[1]"));
        // Capacity shows what was reserved, which the size would hide. Reserving the announced
        // length would go far past these 16 MiB.
        QVERIFY2(response.body.capacity() < 16 * 1024 * 1024, QByteArray::number(response.body.capacity()).constData());
    }

    void validateAccount_data()
    {
        QTest::addColumn<QByteArray>("body");
        // An empty outcome means the account is accepted; any other text is the expected message.
        QTest::addColumn<QString>("outcome");
        static const char json3[] = R"({"user_info":{"auth":1,"status":"Active"}})";
        QTest::newRow("active") << QByteArray(json3) << "";
        // Servers differ in how they write these fields, so auth may be a number, a string or a
        // boolean, and the case of the status does not matter.
        static const char json4[] = R"({"user_info":{"auth":"1","status":"ACTIVE"}})";
        QTest::newRow("active upper case") << QByteArray(json4) << "";
        static const char json5[] = R"({"user_info":{"auth":0}})";
        QTest::newRow("rejected") << QByteArray(json5) << "The server rejected this username or password.";
        // A missing user_info is treated like a refused login, not like a malformed answer.
        static const char json6[] = R"({"server_info":{}})";
        QTest::newRow("no user info") << QByteArray(json6) << "The server rejected this username or password.";
        static const char json7[] = R"({"user_info":{"auth":1,"status":"Expired"}})";
        QTest::newRow("expired") << QByteArray(json7) << "This Xtream account is Expired.";
        // Being authorised is not enough: without a status the account is refused, and the message
        // says Unknown in its place.
        static const char json8[] = R"({"user_info":{"auth":true}})";
        QTest::newRow("no status") << QByteArray(json8) << "This Xtream account is Unknown.";
        QTest::newRow("list answer") << QByteArray("[]") << "The Xtream server returned an unexpected account response.";
        QTest::newRow("null answer") << QByteArray("") << "The Xtream server returned an unexpected account response.";
    }

    void validateAccount()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        // A first, successful validation gives the provider an account, so the second one can show
        // whether it is replaced or kept.
        const XtreamAccount first = await(provider.validateAccount());
        QCOMPARE(provider.account(), std::optional<XtreamAccount>(first));
        QCOMPARE(first.allowedOutputFormats, (QStringList{"m3u8", "ts"}));

        server.setAnswer(QString(), FakeProvider::json(body));
        try {
            const XtreamAccount second = await(provider.validateAccount());
            // Without this check a row that expects a message would pass when validation wrongly
            // succeeds.
            QVERIFY2(outcome.isEmpty(), "expected a failure");
            QCOMPARE(provider.account(), std::optional<XtreamAccount>(second));
        } catch (const ProviderException &e) {
            QCOMPARE(e.message(), outcome);
            QCOMPARE(provider.account(), std::optional<XtreamAccount>(first)); // unchanged by a failure
        }
    }
};

// Supplies a main with a QCoreApplication, whose event loop the sockets need, but no GUI. The moc
// output is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXtreamRequest)
#include "tst_xtream_request.moc"
