#pragma once

#include "core/storage/credential_vault.h"
#include "models/xtream_account.h"
#include "providers/xtream/xtream_credentials.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace velora {

class AppStorage;
class ConnectionCancel;
class M3uProvider;

// What a saved M3U playlist keeps in the secure store: its address and the
// guide addresses given with it. Either may carry a login (a token in the
// path, a password in the query), so neither goes to the local store.
struct M3uSecrets
{
    QString playlistAddress;
    QStringList guideAddresses;

    // The pair the secure store holds for every saved playlist.
    XtreamCredentials toCredentials() const;
    static M3uSecrets fromCredentials(const XtreamCredentials &credentials);
};

struct ConnectedM3u
{
    std::shared_ptr<M3uProvider> provider;
    XtreamAccount account; // a playlist has no account: always active, no expiry
};

// Connects an M3U playlist the way every caller must: a provider for the
// addresses, the connection mode of the stored settings and the saved proxy
// applied, then the playlist read once. Raises what those raise.
// cancel: given up on by the user, the playlist's reading stops at its next piece.
QCoro::Task<ConnectedM3u> connectM3uPlaylist(M3uSecrets secrets, AppStorage *storage, CredentialVault vault,
                                             std::shared_ptr<ConnectionCancel> cancel = nullptr);

} // namespace velora
