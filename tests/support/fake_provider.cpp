/*
 * Logs each request, then picks its answer: a scripted path first, then a scripted action on a
 * player_api.php path, and otherwise a 404. Logging comes before the choice, so unscripted and
 * never-answered requests are counted too. The chosen answer goes out at once, after a delay, or
 * not at all.
 */
#include "fake_provider.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

namespace velora::test {

namespace {

QString formDecode(QByteArray part)
{
    // Plus signs are replaced before percent-decoding so that an encoded plus survives: "a+b%2Bc"
    // becomes "a b+c".
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

} // namespace

QString FakeProvider::Request::queryValue(const QString &key) const
{
    // The first match wins. A missing key gives an empty string, which is how a call without an
    // action finds the answer scripted under "".
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return {};
}

QByteArray FakeProvider::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

FakeProvider::FakeProvider()
{
    // Port 0 lets the system pick a free port, so parallel tests don't collide; a returned 0 means
    // failure.
    _port = listen(QHostAddress::LocalHost, 0);
    if (_port == 0)
        qFatal("the fake provider could not listen");
}

FakeProvider::FakeProvider(const QSslCertificate &certificate, const QSslKey &key)
{
    // Must precede listen, so that the server listens for TLS.
    sslSetup(certificate, key);
    _port = listen(QHostAddress::LocalHost, 0);
    if (_port == 0)
        qFatal("the fake provider could not listen");
}

FakeProvider::~FakeProvider() = default;

FakeProvider::Answer FakeProvider::activeAccount()
{
    return json(R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","allowed_output_formats":["m3u8","ts"]},"server_info":{"url":"127.0.0.1"}})");
}

int FakeProvider::countFor(const QString &action) const
{
    int n = 0;
    for (const Request &r : _requests) {
        if (r.path.endsWith(QLatin1String("player_api.php")) && r.action() == action)
            ++n;
    }
    return n;
}

bool FakeProvider::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request logged;
    logged.path = request.url().path(QUrl::FullyEncoded);
    logged.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : logged.rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // Splits at the first equals sign: "a=b=c" gives "a" and "b=c", and a bare "a" gets an
        // empty value.
        logged.query.append({formDecode(pair.left(eq < 0 ? pair.size() : eq)), eq < 0 ? QString() : formDecode(pair.mid(eq + 1))});
    }
    for (const auto &header : request.headers())
        logged.headers.append({header.first, header.second});
    _requests.append(logged);

    Answer answer;
    if (const auto it = _byPath.constFind(logged.path); it != _byPath.cend())
        answer = *it;
    else if (const auto byAction = _byAction.constFind(logged.action()); logged.path.endsWith(QLatin1String("player_api.php")) && byAction != _byAction.cend())
        answer = *byAction;
    else
        answer = Answer{404, "text/plain", "not scripted", 0};

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (answer.delayMs < 0) {
        // Holding a reference keeps the responder alive and the request pending.
        _held.append(responder);
        return true;
    }
    // Captures by value because a delayed answer runs after this function has returned.
    auto respond = [responder, answer] {
        responder->write(answer.body, {{"Content-Type", answer.contentType}},
                         static_cast<QHttpServerResponder::StatusCode>(answer.status));
    };
    if (answer.delayMs == 0)
        respond();
    else
        QTimer::singleShot(answer.delayMs, this, respond);
    return true;
}

void FakeProvider::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace velora::test
