/*
 * Tests the picture loader and its memory cache. The loader's tests start real requests, mostly
 * against small servers on the loopback address, and wait for the response's finished signal
 * before they read its error text; the cache and decoding tests call their code directly.
 * Addresses are percent-encoded before they are handed to the provider, as it expects them in that
 * form. A response's spy is attached after the request is made, so a response must finish through
 * the event loop and not within the call.
 */
#include "app/image_cache.h"
#include "app/network_image_provider.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <QTest>

using namespace velora;

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one without that ending.
class TestImageCache : public QObject
{
    Q_OBJECT

private:
    // Four bytes a pixel, so the sizes in the eviction tests can be worked out: 10 by 10 is 400
    // bytes.
    static QImage image(int w, int h) { QImage i(w, h, QImage::Format_ARGB32_Premultiplied); i.fill(Qt::red); return i; }

private slots:
    void refusesAddressesThatAreNotWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("resource") << QStringLiteral("qrc:/Velora/assets/branding/velora_mark.png");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/logo.png");
        QTest::newRow("no scheme") << QStringLiteral("/etc/hostname");
        // An empty address must still produce a finished response with an error, or whoever waits
        // for it would wait forever.
        QTest::newRow("empty") << QString();
    }

    void refusesAddressesThatAreNotWebAddresses()
    {
        QFETCH(QString, address);
        NetworkImageProvider provider;
        std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(64, 64)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        QVERIFY(finished.wait(2000));
        QCOMPARE(response->errorString(), QStringLiteral("Not a picture address."));
    }

    // Picture addresses can hold credentials in their path, so the error may say what went wrong
    // but must not repeat the address. The word "secret" in the path stands for such a part.
    void failureNamesTheKindNotTheAddress()
    {
        // Nothing listens on port 1 of the loopback address.
        const QString address = QStringLiteral("http://127.0.0.1:1/user/secret/logo.png");
        NetworkImageProvider provider;
        std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(64, 64)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        QVERIFY(finished.wait(10000));
        QVERIFY(response->errorString().startsWith(QStringLiteral("The picture could not be loaded: ")));
        QVERIFY(!response->errorString().contains(QStringLiteral("secret")));
    }

    void cancelledPicturesFinishAndFreeTheirConnections()
    {
        // Declared before the server: its sockets still report closing while it goes.
        QList<QTcpSocket *> open;
        // Counts the connections the client side gives up, which is how the server sees that a
        // download was dropped.
        int closed = 0;
        // A server that takes connections and never answers, as a slow logo host.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                open.append(socket);
                QObject::connect(socket, &QTcpSocket::disconnected, [&] { ++closed; });
            }
        });
        NetworkImageProvider provider;
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        std::vector<std::unique_ptr<QSignalSpy>> finished;
        // A list scrolled past forty rows: each row's logo is asked for, then cancelled.
        for (int i = 0; i < 40; ++i) {
            // A different name for each row, so that no two requests are for the same picture.
            const QString address = QStringLiteral("http://127.0.0.1:%1/logo%2.png").arg(server.serverPort()).arg(i);
            responses.emplace_back(provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(64, 64)));
            finished.push_back(std::make_unique<QSignalSpy>(responses.back().get(), &QQuickImageResponse::finished));
        }
        // Cancelling before a connection exists would only test queued requests; waiting for one
        // makes sure a download is in flight.
        QTRY_VERIFY(!open.isEmpty());
        for (auto &response : responses)
            response->cancel();
        // Every response finishes (the engine frees it on that signal), long before
        // the 30-second transfer timeout, and the downloads in flight are dropped.
        for (auto &spy : finished)
            QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 3000);
        // (A connection freed by an abort may carry one more request before its cancel
        // lands, so not every connection need close.)
        QTRY_VERIFY_WITH_TIMEOUT(closed > 0, 3000);
        // The queued ones never reached the server.
        QTest::qWait(200);
        // Forty connections would mean that each request had reached the server in spite of its
        // cancel.
        QVERIFY(open.size() < 40);
    }

    // The two rows reach the limit by different routes: without a length only the bytes received
    // can show the excess, while an announced length can be judged from the header.
    void aPictureThatNeverEndsIsStopped_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("endless stream, no length") << false;
        QTest::newRow("length announced over the limit") << true;
    }

    void aPictureThatNeverEndsIsStopped()
    {
        QFETCH(bool, announced);
        // A logo address that is really a live stream: it answers and keeps sending.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTimer feed;
        QList<QTcpSocket *> clients;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            clients.append(socket);
            // With no Content-Length the body lasts until the connection closes, which this server
            // never does. The other reply announces 4,000,000,000 bytes.
            socket->write(announced ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4000000000\r\n\r\n"
                                    : "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n\r\n");
        });
        const QByteArray chunk(256 * 1024, '\x47');
        QObject::connect(&feed, &QTimer::timeout, [&] {
            for (QTcpSocket *socket : std::as_const(clients)) {
                // Holds back while 1 MiB (4 times 256 KiB) or more is unsent, so a client that
                // reads slowly does not make the test's own memory grow without end.
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
                    socket->write(chunk);
            }
        });
        feed.start(1);
        NetworkImageProvider provider;
        const QString address = QStringLiteral("http://127.0.0.1:%1/live.ts").arg(server.serverPort());
        std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize(64, 64)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(response->errorString(), QStringLiteral("The picture is too large."));
    }

    // The byte limit of 1 GiB is far out of reach, so only the count of 3 decides. Looking up a
    // changes the order from a, b, c to b, c, a, and inserting d then drops b; without that lookup
    // a would go.
    void evictsLeastRecentlyUsedByCount()
    {
        ImageCache cache(3, 1 << 30);
        for (const char *key : {"a", "b", "c"})
            cache.insert(QLatin1String(key), image(2, 2));
        QVERIFY(!cache.find(QStringLiteral("a")).isNull()); // a is now the most recent
        cache.insert(QStringLiteral("d"), image(2, 2));
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.find(QStringLiteral("b")).isNull());
        QVERIFY(!cache.find(QStringLiteral("a")).isNull());
    }

    // Here the count limit of 100 plays no part. Each picture takes 400 bytes and the limit is
    // 800, so the third insert would make 1200 and a, the oldest, goes.
    void evictsByBytes()
    {
        const qint64 one = image(10, 10).sizeInBytes();
        ImageCache cache(100, one * 2);
        cache.insert(QStringLiteral("a"), image(10, 10));
        cache.insert(QStringLiteral("b"), image(10, 10));
        cache.insert(QStringLiteral("c"), image(10, 10));
        QCOMPARE(cache.count(), 2);
        QCOMPARE(cache.bytes(), one * 2);
        QVERIFY(cache.find(QStringLiteral("a")).isNull());
        // At 40,000 bytes it can never fit. The count staying at 2 shows that the cache was not
        // emptied in a vain attempt to make room.
        cache.insert(QStringLiteral("huge"), image(100, 100)); // larger than the whole cache
        QCOMPARE(cache.count(), 2);
        // Lowering the limits evicts at once, without waiting for the next insert.
        cache.setLimits(1, one * 2);
        QCOMPARE(cache.count(), 1);
    }

    // The source is 400 by 200, and its 2:1 shape is kept in each row. A box of 100 by 100 gives
    // 100 by 50, a side of 0 follows from the other one, and a picture is never enlarged. An
    // invalid size means the full picture.
    void decodesAtTheRequestedSize_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("box") << QSize(100, 100) << QSize(100, 50);
        QTest::newRow("width only") << QSize(50, 0) << QSize(50, 25);
        QTest::newRow("height only") << QSize(0, 10) << QSize(20, 10);
        QTest::newRow("larger than picture") << QSize(1000, 1000) << QSize(400, 200);
        QTest::newRow("none") << QSize() << QSize(400, 200);
    }

    void decodesAtTheRequestedSize()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, decoded);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image(400, 200).save(&buffer, "PNG");
        QCOMPARE(NetworkImageProvider::decode(png, requested).size(), decoded);
        // Bytes that are no picture must give a null image, whatever size is asked for.
        QVERIFY(NetworkImageProvider::decode("not a picture", requested).isNull());
    }
};

// The guiless main creates a QCoreApplication, which supplies the event loop the network tests
// need and lets them run without a display.
QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_image_cache.moc"
