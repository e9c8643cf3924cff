/*
 * Connects one playlist by building its provider, applying the stored network settings and then
 * validating the account. An error in any awaited step leaves the coroutine, so the caller gets a
 * provider only together with its validated account.
 */
#include "playlist_connection.h"

#include "core/network/network_privacy.h"
#include "core/storage/app_storage.h"
#include "features/settings/app_settings.h"
#include "providers/xtream/xtream_provider.h"

namespace velora {

QCoro::Task<ConnectedProvider> connectPlaylist(XtreamCredentials credentials, QUrl server, AppStorage *storage, CredentialVault vault)
{
    // Providers are QObjects of the UI thread: the event loop deletes them.
    auto provider = std::shared_ptr<XtreamProvider>(new XtreamProvider(credentials, server.toString()),
                                                    [](XtreamProvider *p) { p->deleteLater(); });
    const VeloraSettings settings = VeloraSettings::load(*storage);
    QCoro::Task<NetworkRuntimeConfig> load = loadNetworkRuntimeConfig(
        settings.networkPrivacyMode, settings.secureDnsProvider, settings.preferHttps, vault);
    const NetworkRuntimeConfig config = co_await std::move(load);
    // Must finish before validateAccount(), so that the account request already goes out under the
    // chosen privacy mode, DNS provider and HTTPS preference.
    QCoro::Task<void> configure = provider->configureNetwork(config);
    co_await std::move(configure);
    QCoro::Task<XtreamAccount> validate = provider->validateAccount();
    const XtreamAccount account = co_await std::move(validate);
    co_return ConnectedProvider{provider, account};
}

} // namespace velora
