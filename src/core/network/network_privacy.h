#pragma once

#include "core/network/network_runtime_config.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velora {

class CredentialVault;

// The user's own HTTP proxy, as typed. Kept whole in the secure store.
struct NetworkProxyCredentials
{
    QString address;
    QString username;
    QString password;

    // The usable proxy address ("http" only, port 8080 when none is given), or none.
    std::optional<QUrl> uri() const;

    QString toJsonText() const;
    // None for text that is not a JSON object.
    static std::optional<NetworkProxyCredentials> fromJsonText(const QString &text);

    bool operator==(const NetworkProxyCredentials &) const = default;
};

class NetworkPrivacyService
{
public:
    static constexpr std::chrono::seconds kSystemLookupTimeout{30};
    static constexpr std::chrono::seconds kProxyConnectTimeout{30};

    static QCoro::Task<std::optional<NetworkProxyCredentials>> loadProxy(const CredentialVault &vault);
    static QCoro::Task<void> saveProxy(const CredentialVault &vault, NetworkProxyCredentials credentials);
    static QCoro::Task<void> clearProxy(const CredentialVault &vault);

    // IPv4 addresses over DNS-over-HTTPS; empty for a blank host.
    static QCoro::Task<QStringList> secureLookup(QString host, QString provider);
    // IPv4 addresses from the operating system's resolver, duplicates removed.
    static QCoro::Task<QStringList> systemLookup(QString host);
    // Opens and closes one TCP connection to the proxy; raises TransportError when it cannot.
    static QCoro::Task<bool> canReachProxy(QUrl proxyUri);
};

// The connection configuration for the three network settings (connection mode,
// secure DNS service, HTTPS preference) and the saved proxy.
// Raises FormatError in proxy mode without a valid saved proxy.
QCoro::Task<NetworkRuntimeConfig> loadNetworkRuntimeConfig(QString mode, QString secureDnsProvider, bool preferHttps,
                                                           const CredentialVault &vault);

} // namespace velora
