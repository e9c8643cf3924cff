/*
 * Redirects a secure DNS choice to a local answerer. The certificate is checked and trusted before
 * the redirect, and the destructor undoes it only if start got that far.
 */
#include "support/secure_dns_fixture.h"

#include "core/network/doh_resolver.h"

namespace velora::test {

SecureDnsFixture::~SecureDnsFixture()
{
    if (!_choice.isEmpty())
        DohResolver::setEndpointForTesting(_choice, {});
}

bool SecureDnsFixture::start(const QString &choice)
{
    if (!_tls.isValid())
        return false;
    _tls.trust();
    _answerer = std::make_unique<DohAnswerer>(_tls.certificate(), _tls.key());
    _choice = choice;
    DohResolver::setEndpointForTesting(choice, _answerer->endpoint());
    return true;
}

} // namespace velora::test
