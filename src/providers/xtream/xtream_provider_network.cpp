// Connection modes: the HTTPS probe, the proxy client, DNS-over-HTTPS pinning,
// and the diagnostics run over them.
#include "xtream_provider.h"
#include "core/platform_name.h"

#include "core/network/network_privacy.h"
#include "providers/provider_exception.h"

#include <QElapsedTimer>
#include <QPointer>

namespace velora {

// Builds the https address to try for an http server. Port 80 or no port becomes the https
// default, as plain http's port would not serve TLS; a custom port such as 8080 is kept.
QUrl XtreamProvider::_httpsCandidate(const QUrl &uri)
{
    QUrl candidate(uri);
    candidate.setScheme(QStringLiteral("https"));
    if (uri.port() == -1 || uri.port() == 80)
        candidate.setPort(-1);
    return _uriWithoutQueryOrFragment(candidate, _pathSegments(uri));
}

// Asks the candidate's player_api.php with the account's credentials and says whether it answers
// as a usable server. A status other than success gives false, as does any failure other than the
// invalid JSON message, which is compared word for word: the literal must stay the same as the
// text the decoder throws.
QCoro::Task<bool> XtreamProvider::_probeServer(QUrl candidate)
{
    const QUrl address = _uriWithoutQueryOrFragment(candidate, _pathSegments(candidate) << QStringLiteral("player_api.php"));
    // Reads the proxy from _networkConfig, so configureNetwork has to store the new configuration
    // before it probes.
    const std::optional<QUrl> proxy = _networkConfig.customProxy() ? _networkConfig.proxyUri : std::nullopt;
    const QueryItems query{{QStringLiteral("username"), _credentials.username}, {QStringLiteral("password"), _credentials.password}};

    // A client of its own leaves _apiClient and its settings untouched by the probe.
    auto client = std::make_shared<ApiClient>(proxy, std::chrono::seconds(5));
    try {
        QCoro::Task<ApiResponse> get = client->get(address, query);
        const ApiResponse response = co_await std::move(get);
        if (!response.isSuccess())
            co_return false;
        decodeProviderResponse(response); // a body labelled JSON that does not decode fails the probe
        co_return true;
    } catch (const ProviderException &e) {
        // A text body that is not JSON still came from a server answering on https.
        co_return e.message() == QLatin1String("Xtream server returned invalid JSON.");
    } catch (...) {
        co_return false;
    }
}

// Applies a connection mode in a fixed order: reset to the configured state, try https, then look
// up an address only if the server is still on http. A server moved to https by the probe
// therefore skips the lookup.
QCoro::Task<void> XtreamProvider::configureNetwork(NetworkRuntimeConfig config)
{
    QPointer<XtreamProvider> self(this);
    // An address found under an earlier configuration must not carry over; only the lookup below
    // may set a new one.
    config.secureResolvedIpv4.reset();
    // Starts again from the address the user configured, so an https upgrade from an earlier call
    // does not outlast a change of settings.
    _serverUri = _configuredServerUri;
    _networkConfig = config;
    _apiClient = std::make_shared<ApiClient>(config.customProxy() ? config.proxyUri : std::nullopt);

    if (config.preferHttps && _serverUri.scheme() == QLatin1String("http")) {
        const QUrl candidate = _httpsCandidate(_serverUri);
        QCoro::Task<bool> probe = _probeServer(candidate);
        const bool answered = co_await std::move(probe);
        // The provider may have been destroyed during the wait, and the next lines write to its
        // members.
        if (!self)
            co_return;
        if (answered)
            _serverUri = candidate;
    }

    if (config.enhanced() && _serverUri.scheme() == QLatin1String("http")) {
        std::optional<QString> address;
        try {
            QCoro::Task<QStringList> lookup = NetworkPrivacyService::secureLookup(_serverUri.host(), config.secureDnsProvider);
            const QStringList addresses = co_await std::move(lookup);
            for (const QString &candidate : addresses) {
                // Takes the first address written with a dot, the mark of IPv4 notation; IPv6
                // entries written only with colons are passed over.
                if (candidate.contains(QLatin1Char('.'))) {
                    address = candidate;
                    break;
                }
            }
        } catch (...) {
            // The operating system's resolver stays in use for this connection.
        }
        if (!self)
            co_return;
        _networkConfig = config.copyWith(address);
    }
}

// Hands over the credentials, the address as configured and the stream format. The address is not
// the one configureNetwork may have moved to https, and the network configuration is not passed
// on, so the copy has to be configured itself.
std::unique_ptr<PlaylistProvider> XtreamProvider::makeTrialCopy() const
{
    auto trial = std::make_unique<XtreamProvider>(_credentials, _configuredServerUri.toString());
    trial->setLiveStreamFormat(_liveStreamFormat);
    return trial;
}

// Runs the checks one after another and times the lookups and the API call separately. A failed
// check is recorded or left empty and the next one still runs; only the provider's destruction
// ends the run early, with the report as far as it got.
QCoro::Task<NetworkDiagnosticsReport> XtreamProvider::runNetworkDiagnostics()
{
    QPointer<XtreamProvider> self(this);
    NetworkDiagnosticsReport report;
    const QString host = _configuredServerUri.host();
    // Copied, as is the host, so that both lookups can run on locals alone. That is why the
    // provider is first checked for after the second lookup, just before _request needs it.
    const NetworkRuntimeConfig config = _networkConfig;
    QElapsedTimer timer;

    timer.start();
    try {
        QCoro::Task<QStringList> lookup = NetworkPrivacyService::systemLookup(host);
        report.systemAddresses = co_await std::move(lookup);
    } catch (...) {
    }
    report.systemLookupMs = timer.elapsed();

    timer.restart();
    try {
        QCoro::Task<QStringList> lookup = NetworkPrivacyService::secureLookup(host, config.secureDnsProvider);
        report.secureAddresses = co_await std::move(lookup);
    } catch (...) {
    }
    report.secureLookupMs = timer.elapsed();
    if (!self)
        co_return report;

    timer.restart();
    try {
        QCoro::Task<json::JsonDocument> call = _request();
        co_await std::move(call);
        report.apiReachable = true;
    } catch (const ProviderException &e) {
        report.apiError = e.toString();
    } catch (const std::exception &e) {
        report.apiError = QString::fromUtf8(e.what());
    }
    report.apiMs = timer.elapsed();
    if (!self)
        co_return report;

    // Judged by the configured address, since _serverUri may already be the https one. An address
    // configured as https counts as available without a probe.
    if (_configuredServerUri.scheme() == QLatin1String("https")) {
        report.httpsAvailable = true;
    } else {
        QCoro::Task<bool> probe = _probeServer(_httpsCandidate(_configuredServerUri));
        report.httpsAvailable = co_await std::move(probe);
        if (!self)
            co_return report;
    }

    // Without a custom proxy, proxyReachable is not set here, which the summary reads as not
    // reachable.
    if (config.customProxy() && config.proxyUri) {
        try {
            QCoro::Task<bool> reach = NetworkPrivacyService::canReachProxy(*config.proxyUri);
            report.proxyReachable = co_await std::move(reach);
        } catch (const std::exception &e) {
            report.proxyReachable = false;
            report.proxyError = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return report;
    }

    const NetworkRuntimeConfig &current = _networkConfig;
    // The first match wins, so the order is the priority: a system lookup that found nothing while
    // secure DNS did is reported even when the API answered.
    if (report.systemAddresses.isEmpty() && !report.secureAddresses.isEmpty()) {
        report.summary = QStringLiteral("Secure DNS can resolve the provider while ") + platformName() + QStringLiteral(" DNS cannot. DNS interference or a local resolver problem is possible.");
    } else if (!report.apiReachable && !report.secureAddresses.isEmpty()) {
        report.summary = QStringLiteral("The provider resolves, but its API is not reachable through the current connection mode. Check routing, proxy settings, provider status or ISP filtering.");
    } else if (current.enhanced() && _serverUri.scheme() == QLatin1String("http") && current.secureResolvedIpv4) {
        report.summary = QStringLiteral("Enhanced Privacy is active for this HTTP provider using a securely resolved provider address.");
    } else if (current.customProxy() && report.proxyReachable.value_or(false) && report.apiReachable) {
        report.summary = QStringLiteral("The custom proxy and provider API are reachable.");
    } else if (report.apiReachable) {
        report.summary = QStringLiteral("Provider connectivity looks healthy. Different DNS answers can be normal on CDN-backed services.");
    } else {
        report.summary = QStringLiteral("Velora could not confirm provider connectivity.");
    }
    co_return report;
}

} // namespace velora
