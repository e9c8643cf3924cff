#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velora {

// The connection choices one provider works with.
struct NetworkRuntimeConfig
{
    QString mode = QStringLiteral("direct"); // "direct", "enhanced" or "proxy"
    QString secureDnsProvider = QStringLiteral("cloudflare");
    bool preferHttps = false;
    std::optional<QUrl> proxyUri;
    std::optional<QString> secureResolvedIpv4;

    bool enhanced() const { return mode == QLatin1String("enhanced"); }
    bool customProxy() const { return mode == QLatin1String("proxy"); }

    // clearSecureResolvedIpv4 wins; otherwise a given address replaces the current one.
    NetworkRuntimeConfig copyWith(std::optional<QString> secureResolvedIpv4 = std::nullopt,
                                  bool clearSecureResolvedIpv4 = false) const
    {
        NetworkRuntimeConfig copy = *this;
        if (clearSecureResolvedIpv4)
            copy.secureResolvedIpv4.reset();
        else if (secureResolvedIpv4)
            copy.secureResolvedIpv4 = secureResolvedIpv4;
        return copy;
    }

    bool operator==(const NetworkRuntimeConfig &) const = default;
};

} // namespace velora
