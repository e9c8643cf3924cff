/*
 * Answers DNS queries sent over HTTPS on the local host, from a table of names and IPv4 addresses.
 * Each request is counted first, then either held open, refused with a set status, or decoded and
 * answered. Only decoded queries have their name recorded.
 */
#include "doh_answerer.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <memory>
#include <optional>

namespace velora::test {

DohAnswerer::DohAnswerer(const QSslCertificate &certificate, const QSslKey &key)
{
    sslSetup(certificate, key);
    // Port 0 lets the system choose; endpoint() uses the result.
    _port = listen(QHostAddress::LocalHost, 0);
}

QUrl DohAnswerer::endpoint() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/dns-query").arg(_port));
}

QByteArray DohAnswerer::answer(const QByteArray &query, const std::optional<QStringList> &ipv4)
{
    // The question ends after its name and four bytes.
    qsizetype end = 12;
    // Hops from one length byte to the next. For a.b, end goes 12, 14, 16, and adding 5 gives 21.
    while (end < query.size() && query[end] != 0)
        end += 1 + quint8(query[end]);
    end += 5;
    QByteArray out = query.left(2);
    // An unknown name and a name with an empty list both carry no records; only this flag byte
    // tells them apart.
    out.append(char(0x81)).append(char(ipv4 ? 0x80 : 0x83));
    const int count = ipv4 ? int(ipv4->size()) : 0;
    out.append("\x00\x01", 2).append(char(count >> 8)).append(char(count & 0xFF)).append("\x00\x00\x00\x00", 4);
    out.append(query.mid(12, end - 12));
    for (int i = 0; i < count; ++i) {
        out.append("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04", 12);
        const quint32 address = QHostAddress(ipv4->at(i)).toIPv4Address();
        out.append(char(address >> 24)).append(char(address >> 16)).append(char(address >> 8)).append(char(address));
    }
    return out;
}

bool DohAnswerer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ++_queries;
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (_never) {
        // Keeping the responder alive leaves the request pending instead of ending it.
        _held.append(responder);
        return true;
    }
    if (_status != 200) {
        responder->write(QByteArray(), {{"Content-Type", "text/plain"}}, static_cast<QHttpServerResponder::StatusCode>(_status));
        return true;
    }
    const QByteArray query = request.body();
    QStringList labels;
    for (qsizetype i = 12; i < query.size() && query[i] != 0; i += 1 + quint8(query[i]))
        labels.append(QString::fromUtf8(query.mid(i + 1, quint8(query[i]))));
    // Names are looked up in lower case, so the table's keys must be lower case too.
    const QString name = labels.join(QLatin1Char('.')).toLower();
    _asked.append(name);
    const auto known = _addresses.constFind(name);
    responder->write(answer(query, known == _addresses.cend() ? std::nullopt : std::optional<QStringList>(*known)),
                     {{"Content-Type", "application/dns-message"}});
    return true;
}

void DohAnswerer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace velora::test
