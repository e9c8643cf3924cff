/*
 * Serves a provider list from a FakeProvider and builds a client that reads it, so a test can
 * change the entries and count the downloads.
 */
#include "support/catalog_server.h"

#include "core/json/json_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {

void CatalogServer::setEntries(const QList<Entry> &entries)
{
    QJsonArray providers;
    for (const Entry &entry : entries)
        providers.append(QJsonObject{{QStringLiteral("id"), entry.id}, {QStringLiteral("label"), entry.label}, {QStringLiteral("server_url"), entry.serverUrl}});
    const QJsonObject document{{QStringLiteral("version"), 1}, {QStringLiteral("providers"), providers}};
    setAnswer(FakeProvider::json(QJsonDocument(document).toJson(QJsonDocument::Compact)));
}

int CatalogServer::fetches() const
{
    int count = 0;
    // Adds one for each request to the list's path and nothing for others.
    for (const FakeProvider::Request &request : _server.requests())
        count += request.path == QLatin1String("/providers");
    return count;
}

RemoteProviderCatalogClient CatalogServer::client() const
{
    const QUrl address(_server.baseUrl() + QStringLiteral("/providers"));
    // The client is given an https address, but its download function ignores that argument and
    // fetches the plain one, captured by value.
    return RemoteProviderCatalogClient(QUrl(QStringLiteral("https://127.0.0.1:%1/providers").arg(_server.port())),
                                       [address](QUrl) { return RemoteProviderCatalogClient::_download(address); });
}

} // namespace velora::test
