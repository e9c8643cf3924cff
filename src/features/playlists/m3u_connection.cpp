/*
 * Opens an M3U playlist and packs its addresses into the credential pair used for storage.
 * Connecting runs in a fixed order: the cancel hook is set, the network is configured from the
 * stored settings, and then the playlist is read. An error in any awaited step leaves the
 * coroutine, so a result is returned only after all have succeeded.
 */
#include "features/playlists/m3u_connection.h"

#include "core/network/network_privacy.h"
#include "core/storage/app_storage.h"
#include "features/playlists/connection_cancel.h"
#include "features/settings/app_settings.h"
#include "providers/m3u/m3u_provider.h"

namespace velora {

XtreamCredentials M3uSecrets::toCredentials() const
{
    // The playlist address takes the username's place and the guides the password's, one per line:
    // guides A and B become "A\nB".
    return XtreamCredentials{playlistAddress, guideAddresses.join(QLatin1Char('\n'))};
}

M3uSecrets M3uSecrets::fromCredentials(const XtreamCredentials &credentials)
{
    // Empty parts are skipped because splitting an empty password would otherwise give one empty
    // guide address instead of none.
    return M3uSecrets{credentials.username, credentials.password.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

QCoro::Task<ConnectedM3u> connectM3uPlaylist(M3uSecrets secrets, AppStorage *storage, CredentialVault vault,
                                             std::shared_ptr<ConnectionCancel> cancel)
{
    // Providers are QObjects of the UI thread: the event loop deletes them.
    auto provider = std::shared_ptr<M3uProvider>(new M3uProvider(secrets.playlistAddress, secrets.guideAddresses),
                                                 [](M3uProvider *p) { p->deleteLater(); });
    if (cancel) {
        // The reading holds the provider while it runs.
        cancel->setAbort([reading = std::weak_ptr<M3uProvider>(provider)] {
            // The weak pointer keeps the hook from prolonging the provider's life; once the
            // provider is gone, cancelling does nothing here.
            if (const std::shared_ptr<M3uProvider> p = reading.lock())
                p->cancelReading();
        });
    }
    const VeloraSettings settings = VeloraSettings::load(*storage);
    QCoro::Task<NetworkRuntimeConfig> load = loadNetworkRuntimeConfig(
        settings.networkPrivacyMode, settings.secureDnsProvider, settings.preferHttps, vault);
    const NetworkRuntimeConfig config = co_await std::move(load);
    QCoro::Task<void> configure = provider->configureNetwork(config);
    co_await std::move(configure);
    // The playlist read once: an address that is no playlist fails here, with its message.
    QCoro::Task<std::shared_ptr<const M3uProvider::Library>> read = provider->library();
    co_await std::move(read);
    XtreamAccount account;
    account.status = QStringLiteral("Active");
    account.auth = true;
    co_return ConnectedM3u{provider, account};
}

} // namespace velora
