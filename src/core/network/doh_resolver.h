#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

namespace velora {

// Resolves a host's IPv4 addresses over DNS-over-HTTPS (RFC 8484 POST of an
// RFC 1035 query). Each lookup has its own HTTP client, never a proxy, and
// 5-second time-outs. Format problems raise FormatError with a fixed message;
// transport failures and error statuses raise TransportError.
class DohResolver
{
public:
    static constexpr std::chrono::seconds kTimeout{5};

    static QCoro::Task<QStringList> resolveA(QString host, QString provider);

    // The service's https endpoint for "cloudflare" (the default), "google" or "quad9".
    static QUrl _endpoint(const QString &provider);
    // The wire-format query; a fresh secure random ID unless one is given.
    static QByteArray _buildQuery(const QString &host, std::optional<quint16> id = std::nullopt);
    static QStringList _parseAResponse(const QByteArray &bytes);

    // Points a service at another endpoint (tests answer on 127.0.0.1); empty restores it.
    static void setEndpointForTesting(const QString &provider, const QUrl &endpoint);
};

} // namespace velora
