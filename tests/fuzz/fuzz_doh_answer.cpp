// Answers of a secure DNS service (RFC 1035 wire format): any bytes give a
// list of IPv4 addresses or a refusal; every address listed is dotted IPv4.

#include "core/format_error.h"
#include "core/network/doh_resolver.h"
#include "fuzz_support.h"

#include <QHostAddress>

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList addresses;
    try {
        addresses = DohResolver::_parseAResponse(fuzz::bytes(data, size));
    } catch (const FormatError &) {
        return 0;
    }
    for (const QString &address : addresses) {
        QHostAddress parsed;
        fuzz::check(parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv4Protocol,
                    "a listed address is not IPv4");
    }
    return 0;
}
