/*
 * Relays plain HTTP requests from a client socket to the host named in the request line, and sends
 * the answer back. Each accepted socket goes to serve(), which collects the request head, checks
 * the credentials if requireBasic() set any, records the request and opens an upstream socket.
 * From there signals drive everything, so an event loop must be running. The upstream side is
 * asked to close after its answer, and that close ends the client connection as well.
 */
#include "test_proxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace velora::test {

TestProxy::TestProxy()
{
    // Port 0 lets the system pick a free port, so address() and port() mean something only after
    // this call has succeeded.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = nextPendingConnection())
            serve(client);
    });
}

QUrl TestProxy::address(const QString &user, const QString &password) const
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port()));
    if (!user.isEmpty()) {
        url.setUserName(user);
        url.setPassword(password);
    }
    return url;
}

void TestProxy::requireBasic(const QByteArray &user, const QByteArray &password)
{
    _expected = "Basic " + (user + ':' + password).toBase64();
}

void TestProxy::serve(QTcpSocket *client)
{
    // The lambda keeps one buffer per connection, because a head may arrive over several readyRead
    // signals.
    auto head = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
        if (head->endsWith("\r\n\r\n"))
            return; // already forwarding
        head->append(client->readAll());
        if (!head->contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = head->left(head->indexOf("\r\n\r\n")).split('\n');
        const QByteArray requestLine = lines.first().trimmed();
        Passed record{requestLine, {}, {}};
        QList<QByteArray> forwarded;
        for (const QByteArray &raw : lines.mid(1)) {
            const QByteArray line = raw.trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "host")
                record.host = value;
            if (name == "proxy-authorization")
                record.proxyAuthorization = value;
            // Proxy headers concern this hop alone. "Connection" is dropped because the upstream
            // request gets its own "Connection: close".
            if (!name.startsWith("proxy-") && name != "connection")
                forwarded.append(line);
        }
        // A refused request is counted but never reaches passed(), so the two tallies don't
        // overlap.
        if (!_expected.isEmpty() && record.proxyAuthorization != _expected) {
            ++_refused;
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"velora-test\"\r\n"
                          "Content-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        _passed.append(record);
        const QList<QByteArray> parts = requestLine.split(' ');
        const QUrl target(QString::fromLatin1(parts.value(1)));
        auto *upstream = new QTcpSocket(client);
        QPointer<QTcpSocket> guard(client);
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, parts, target, forwarded] {
            QByteArray request = parts.value(0) + ' ' + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
            for (const QByteArray &line : forwarded)
                request += line + "\r\n";
            request += "Connection: close\r\n\r\n";
            upstream->write(request);
        });
        connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, guard] {
            if (guard)
                guard->write(upstream->readAll());
        });
        connect(upstream, &QTcpSocket::disconnected, upstream, [guard] {
            if (guard)
                guard->disconnectFromHost();
        });
        connect(upstream, &QTcpSocket::errorOccurred, upstream, [guard](QAbstractSocket::SocketError error) {
            // A remote close is the normal end of an answer here; without this exception a 502
            // would be written behind a response already relayed.
            if (guard && error != QAbstractSocket::RemoteHostClosedError) {
                guard->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                guard->disconnectFromHost();
            }
        });
        upstream->connectToHost(target.host(), quint16(target.port(80)));
    });
}

} // namespace velora::test
