#pragma once

#include "support/doh_answerer.h"
#include "support/tls_fixture.h"

#include <QString>

#include <memory>

namespace velora::test {

// A DNS-over-HTTPS service on 127.0.0.1 over TLS, standing in for one of the
// program's secure DNS choices: a certificate this test process trusts, an
// answerer that serves with it, and the choice's endpoint pointed at it.
class SecureDnsFixture
{
public:
    SecureDnsFixture() = default;
    SecureDnsFixture(const SecureDnsFixture &) = delete;
    SecureDnsFixture &operator=(const SecureDnsFixture &) = delete;
    // Gives the choice its own endpoint back.
    ~SecureDnsFixture();

    // Call once from initTestCase; false when the certificate could not be made.
    bool start(const QString &choice);

    const TlsFixture &tls() const { return _tls; }
    DohAnswerer *operator->() const { return _answerer.get(); }

private:
    TlsFixture _tls;
    std::unique_ptr<DohAnswerer> _answerer;
    QString _choice;
};

} // namespace velora::test
