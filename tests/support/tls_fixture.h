#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace velora::test {

// A self-signed certificate for 127.0.0.1 and localhost, made with openssl in
// a temporary folder. trust() adds it to the default TLS configuration of this
// test process only; the program's own code never relaxes certificate checks.
class TlsFixture
{
public:
    TlsFixture();

    bool isValid() const { return !_certificate.isNull() && !_key.isNull(); }
    const QSslCertificate &certificate() const { return _certificate; }
    const QSslKey &key() const { return _key; }
    void trust() const;

private:
    QTemporaryDir _dir;
    QSslCertificate _certificate;
    QSslKey _key;
};

} // namespace velora::test
