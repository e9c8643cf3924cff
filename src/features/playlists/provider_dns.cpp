/*
 * Compares server addresses in normalised form and turns a question shown by the view into an
 * awaitable result.
 */
#include "provider_dns.h"

#include "providers/xtream/xtream_provider.h"

#include <QCoroSignal>
#include <QPointer>

namespace velora {

QUrl managedServerAddress(const RemoteProviderEntry &entry)
{
    return XtreamProvider::normalizeServerUri(entry.serverUrl.toString());
}

bool sameServerAddress(const QUrl &a, const QUrl &b)
{
    try {
        return XtreamProvider::normalizeServerUri(a.toString()) == XtreamProvider::normalizeServerUri(b.toString());
    } catch (const std::exception &) {
        // Reached when either address cannot be normalised; the URLs are then compared as they
        // stand.
        return a == b;
    }
}

QCoro::Task<std::optional<RemoteProviderEntry>> ProviderDnsChooser::chooseProviderDns(RemoteProviderCatalog catalog, QString playlistName)
{
    if (_asking)
        co_return std::nullopt;
    QPointer<ProviderDnsChooser> self(this);
    _asking = true;
    _playlistName = playlistName;
    _labels.clear();
    for (const RemoteProviderEntry &entry : catalog.entries())
        _labels.append(entry.label);
    // Set up before requested goes out, so an answer given during that emit is not missed.
    auto answered = qCoro(this, &ProviderDnsChooser::answered);
    emit requested();
    const int row = co_await std::move(answered);
    if (self)
        _asking = false;
    // The row counts into the same catalog copy the labels came from.
    if (row < 0 || row >= catalog.entries().size())
        co_return std::nullopt;
    co_return catalog.entries().at(row);
}

} // namespace velora
