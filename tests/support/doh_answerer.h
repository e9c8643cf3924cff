#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QStringList>

class QSslCertificate;
class QSslKey;

namespace velora::test {

// A DNS-over-HTTPS service on 127.0.0.1 over TLS: answers POST /dns-query with
// scripted A records per name, or a DNS error, or never.
class DohAnswerer : public QAbstractHttpServer
{
public:
    DohAnswerer(const QSslCertificate &certificate, const QSslKey &key);

    QUrl endpoint() const;
    void setAddresses(const QString &name, const QStringList &ipv4) { _addresses.insert(name.toLower(), ipv4); }
    void setNeverAnswer(bool never) { _never = never; }
    void setStatus(int status) { _status = status; }
    int queries() const { return _queries; }
    QStringList askedNames() const { return _asked; }

    // A wire-format answer to query holding the given IPv4 addresses (RCODE 3 when none is known).
    static QByteArray answer(const QByteArray &query, const std::optional<QStringList> &ipv4);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 _port = 0;
    QHash<QString, QStringList> _addresses;
    bool _never = false;
    int _status = 200;
    int _queries = 0;
    QStringList _asked;
    QList<std::shared_ptr<QHttpServerResponder>> _held;
};

} // namespace velora::test
