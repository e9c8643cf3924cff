// Account validation: the call without an action tells whether the login is active.
#include "xtream_provider.h"

#include "providers/provider_exception.h"

#include <QPointer>

namespace velora {

// Checks run from general to specific: answer shape, then login, then status, so a rejected login
// is not reported as an inactive account. A failed check leaves the previously stored account in
// place.
QCoro::Task<XtreamAccount> XtreamProvider::validateAccount()
{
    QPointer<XtreamProvider> self(this);
    QCoro::Task<json::JsonDocument> request = _request();
    const json::JsonDocument answer = co_await std::move(request);
    if (!answer.root().isObject())
        throw ProviderException(QStringLiteral("The Xtream server returned an unexpected account response."));
    const XtreamAccount account = XtreamAccount::fromJson(answer.root());
    if (!account.auth)
        throw ProviderException(QStringLiteral("The server rejected this username or password."));
    if (!account.isActive())
        throw ProviderException(QStringLiteral("This Xtream account is ") + account.status + QLatin1Char('.'));
    // The provider may have been destroyed during the wait; the caller still gets the account, but
    // nothing is stored.
    if (self)
        _account = account;
    co_return account;
}

} // namespace velora
