#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace velora::test {

// A small forwarding HTTP proxy on 127.0.0.1 for plain HTTP: optionally asks
// for Basic credentials, and logs what passed through.
class TestProxy : public QTcpServer
{
public:
    struct Passed
    {
        QByteArray requestLine;
        QByteArray host;
        QByteArray proxyAuthorization;
    };

    TestProxy();

    quint16 port() const { return serverPort(); }
    QUrl address(const QString &user = {}, const QString &password = {}) const;
    void requireBasic(const QByteArray &user, const QByteArray &password);

    const QList<Passed> &passed() const { return _passed; }
    int refusedForAuthentication() const { return _refused; }

private:
    void serve(QTcpSocket *client);

    QByteArray _expected;
    QList<Passed> _passed;
    int _refused = 0;
};

} // namespace velora::test
