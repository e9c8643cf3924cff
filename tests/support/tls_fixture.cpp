/*
 * Makes a throwaway key and certificate by running openssl, then loads both files into memory for
 * a test's TLS server. The constructor does all the work and reports failure only through
 * isValid(), so check that before using the certificate or calling trust().
 */
#include "tls_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace velora::test {

TlsFixture::TlsFixture()
{
    const QString key = _dir.filePath(QStringLiteral("key.pem"));
    const QString cert = _dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return;
    QFile certFile(cert);
    QFile keyFile(key);
    if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
        _certificate = QSslCertificate(&certFile, QSsl::Pem);
        _key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    }
}

void TlsFixture::trust() const
{
    // The configuration is a value, so the extended copy must be set back as the default.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace velora::test
