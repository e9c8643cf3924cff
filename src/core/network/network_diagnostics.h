#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// The outcome of one diagnostics run for a provider.
struct NetworkDiagnosticsReport
{
    QStringList systemAddresses;
    QStringList secureAddresses;
    qint64 systemLookupMs = 0;
    qint64 secureLookupMs = 0;
    bool apiReachable = false;
    qint64 apiMs = 0;
    bool httpsAvailable = false;
    std::optional<bool> proxyReachable;
    QString summary;
    std::optional<QString> apiError;
    std::optional<QString> proxyError;
    // False when nothing was looked up or reached (a playlist read from a file on
    // this computer): the report is its summary alone.
    bool networkTested = true;

    // True when both lookups found addresses and they share none.
    bool dnsAnswersDiffer() const
    {
        if (systemAddresses.isEmpty() || secureAddresses.isEmpty())
            return false;
        for (const QString &address : systemAddresses) {
            if (secureAddresses.contains(address))
                return false;
        }
        return true;
    }
};

} // namespace velora
