#pragma once

#include "core/network/api_client.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QHttpServerResponder;
class QSslCertificate;
class QSslKey;

namespace velora::test {

// An Xtream server for tests on 127.0.0.1: scripted answers per action (or per
// path), and a log of every request with its query in order and its headers.
class FakeProvider : public QAbstractHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0; // < 0: never answer
    };

    struct Request
    {
        QString path;
        QByteArray rawQuery;
        QueryItems query; // decoded, in the order sent
        HeaderItems headers;

        QString queryValue(const QString &key) const;
        QByteArray header(const QByteArray &name) const;
        QString action() const { return queryValue(QStringLiteral("action")); }
    };

    FakeProvider();
    // Answers over TLS with this certificate.
    FakeProvider(const QSslCertificate &certificate, const QSslKey &key);
    ~FakeProvider() override;

    quint16 port() const { return _port; }
    // The http address, also for a TLS server (its https form is what a probe tries).
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

    static Answer json(QByteArray body, int status = 200) { return Answer{status, "application/json", std::move(body), 0}; }
    // The answer of the call without an action for an active account.
    static Answer activeAccount();

    // action "" is the call without an action.
    void setAnswer(const QString &action, Answer answer) { _byAction.insert(action, std::move(answer)); }
    void setPathAnswer(const QString &path, Answer answer) { _byPath.insert(path, std::move(answer)); }

    const QList<Request> &requests() const { return _requests; }
    int countFor(const QString &action) const;
    void clearRequests() { _requests.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 _port = 0;
    QHash<QString, Answer> _byAction;
    QHash<QString, Answer> _byPath;
    QList<Request> _requests;
    QList<std::shared_ptr<QHttpServerResponder>> _held; // answers that never come
};

} // namespace velora::test
