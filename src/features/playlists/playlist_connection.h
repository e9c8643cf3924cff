#pragma once

#include "core/storage/credential_vault.h"
#include "models/xtream_account.h"
#include "providers/xtream/xtream_credentials.h"

#include <QUrl>

#include <QCoroTask>

#include <memory>

namespace velora {

class AppStorage;
class XtreamProvider;

struct ConnectedProvider
{
    std::shared_ptr<XtreamProvider> provider;
    XtreamAccount account;
};

// Connects one playlist the way every caller must: a provider for the
// credentials and server, the connection mode of the stored settings and the
// saved proxy applied, then the account validated. Raises what those raise.
QCoro::Task<ConnectedProvider> connectPlaylist(XtreamCredentials credentials, QUrl server, AppStorage *storage, CredentialVault vault);

} // namespace velora
