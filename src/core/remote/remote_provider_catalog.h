#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora::json {
class JsonDocument;
class JsonValue;
}

namespace velora {

struct RemoteProviderEntry
{
    QString id;
    QString label;
    QUrl serverUrl;

    bool operator==(const RemoteProviderEntry &) const = default;
};

// The managed provider servers: 1 to 32 validated entries in document order.
class RemoteProviderCatalog
{
public:
    // Raises FormatError with the message of the first problem; no partial catalogue.
    static RemoteProviderCatalog parse(const json::JsonValue &value);

    const QList<RemoteProviderEntry> &entries() const { return _entries; }
    std::optional<RemoteProviderEntry> find(const QString &id) const;

    // base, or base + " " + n for the first free n from 2, compared without case.
    static QString uniquePlaylistName(const QString &base, const QStringList &existingNames);

private:
    QList<RemoteProviderEntry> _entries;
};

// Where the catalogue document lives; set when the program is built.
struct RemoteProviderConfiguration
{
    // None unless the build names a document store host and project.
    static std::optional<QUrl> endpoint();
    // The endpoint for a REST host and project id; none unless it is https with a host.
    static std::optional<QUrl> endpointFor(const QString &restHost, const QString &projectId);
};

class RemoteProviderCatalogClient
{
public:
    using Download = std::function<QCoro::Task<json::JsonDocument>(QUrl)>;

    RemoteProviderCatalogClient();
    RemoteProviderCatalogClient(std::optional<QUrl> endpoint, Download download);

    QCoro::Task<RemoteProviderCatalog> fetch() const;
    // Whether a usable (https) endpoint is configured.
    bool hasEndpoint() const { return _endpoint && _endpoint->scheme() == QLatin1String("https") && !_endpoint->host().isEmpty(); }

    // GET with 8-second time-outs, no redirects, "Cache-Control: no-cache";
    // only status 200 is accepted.
    static QCoro::Task<json::JsonDocument> _download(QUrl endpoint);

private:
    std::optional<QUrl> _endpoint;
    Download _downloadFn;
};

} // namespace velora
