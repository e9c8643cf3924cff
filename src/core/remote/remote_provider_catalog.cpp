/*
 * Downloads a list of provider servers and turns it into a validated catalogue. fetch() checks the
 * endpoint, runs the download function and hands the JSON root to parse(), which takes either a
 * plain versioned list or a Firestore document. The Firestore form is first rewritten as the plain
 * one, so both pass the same checks. A bad format raises FormatError, and no catalogue is returned
 * until the whole list has passed.
 */
#include "remote_provider_catalog.h"

#include "core/format_error.h"
#include "core/json/json_value.h"
#include "core/network/api_client.h"
#include "core/network/http_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>

#include <QCoroNetworkReply>

#ifndef VELORA_REMOTE_CATALOG_HOST
#define VELORA_REMOTE_CATALOG_HOST ""
#endif
#ifndef VELORA_REMOTE_CATALOG_PROJECT
#define VELORA_REMOTE_CATALOG_PROJECT ""
#endif

namespace velora {

namespace {

// key is the field name in the Firestore map; id and label go into the plain list. The id must
// satisfy idPattern in parse(), hence "vod-only" beside the key "VOD_ONLY".
struct Tier
{
    const char *key;
    const char *id;
    const char *label;
};

constexpr Tier kTiers[] = {{"GOLD", "gold", "GOLD"}, {"DIAMOND", "diamond", "DIAMOND"}, {"SUPER", "super", "SUPER"}, {"VOD_ONLY", "vod-only", "VOD-ONLY"}};

// Since this never returns, code after a failed check may dereference the optionals it tested. The
// text is read as UTF-8 because one message contains an en dash.
[[noreturn]] void fail(const char *message)
{
    throw FormatError(QString::fromUtf8(message));
}

// The store's document converted to the plain shape, as JSON text.
QByteArray fromFirestoreDocument(const json::JsonValue &document)
{
    json::JsonValue value = document;
    // Steps down one level per key, so value ends as the map of tiers. A missing or non-object
    // level stops the walk.
    for (const char *key : {"fields", "DNS", "mapValue", "fields"}) {
        const auto next = value.toObject().value(key);
        if (!value.isObject() || !next || !next->isObject())
            fail("The Firestore DNS map is missing.");
        value = *next;
    }
    const json::JsonObject tiers = value.toObject();
    // One unlisted key rejects the whole document, so a new tier has to be in kTiers before the
    // store may carry it.
    bool unknown = false;
    tiers.forEach([&](std::string_view key, const json::JsonValue &) {
        bool known = false;
        for (const Tier &tier : kTiers)
            known = known || key == tier.key;
        unknown = unknown || !known;
    });
    if (unknown)
        fail("The Firestore DNS map has an unknown tier.");
    QJsonArray providers;
    // The result follows the order of kTiers, not of the document: a map holding SUPER and then
    // GOLD gives gold, super. Absent tiers are skipped.
    for (const Tier &tier : kTiers) {
        const auto entry = tiers.value(tier.key);
        if (!entry)
            continue;
        // Firestore wraps each value in an object named after its type. Only the type is checked
        // here; parse() judges the address itself.
        const auto address = entry->toObject().value("stringValue");
        if (!entry->isObject() || !address || !address->isString())
            fail("A Firestore DNS address must be a string.");
        providers.append(QJsonObject{{QStringLiteral("id"), QLatin1String(tier.id)},
                                     {QStringLiteral("label"), QLatin1String(tier.label)},
                                     {QStringLiteral("server_url"), address->toQString()}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("providers"), providers}}).toJson(QJsonDocument::Compact);
}

} // namespace

RemoteProviderCatalog RemoteProviderCatalog::parse(const json::JsonValue &input)
{
    // Declared outside the branch so that the converted document lives as long as value, which is
    // taken from its root.
    json::JsonDocument converted;
    json::JsonValue value = input;
    if (value.isObject() && value.toObject().value("fields")) {
        converted = json::JsonDocument::parse(fromFirestoreDocument(value));
        value = converted.root();
    }

    const auto version = value.toObject().value("version");
    const auto providers = value.toObject().value("providers");
    if (!value.isObject() || !version || !version->isNumber() || version->toDouble() != 1 || !providers || !providers->isArray())
        fail("The provider list has an unsupported format.");
    const json::JsonArray list = providers->toArray();
    // A Firestore map without tiers converts to an empty list and is refused here.
    if (list.size() < 1 || list.size() > 32)
        fail("The provider list must contain 1–32 entries.");

    // 1 to 32 characters, starting with a lower-case letter or digit: "gold" passes, "Gold" and
    // "-gold" do not.
    static const QRegularExpression idPattern(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,31}$"));
    RemoteProviderCatalog catalog;
    QSet<QString> ids;
    list.forEach([&](const json::JsonValue &element) {
        if (!element.isObject())
            fail("A provider entry is invalid.");
        const json::JsonObject map = element.toObject();
        const QString id = json::text(map.first({"id"})).trimmed();
        const QString label = json::text(map.first({"label"})).trimmed();
        const QString address = json::text(map.first({"server_url"})).trimmed();
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // The ID is looked up before it is inserted below, so the second of two equal IDs fails
        // the list. An address may carry a path, but no user info, query or fragment.
        const bool valid = idPattern.match(id).hasMatch() && !ids.contains(id) && !label.isEmpty() && label.size() <= 50
                           && url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                           && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
        if (!valid)
            fail("A provider entry has an invalid ID, label or server address.");
        ids.insert(id);
        catalog._entries.append({id, label, url});
    });
    return catalog;
}

// The match is exact and case-sensitive; parse() keeps IDs unique, so at most one entry fits.
std::optional<RemoteProviderEntry> RemoteProviderCatalog::find(const QString &id) const
{
    for (const RemoteProviderEntry &entry : _entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// With base "Home" and the existing names "home " and "HOME 2", both "Home" and "Home 2" are taken
// and the result is "Home 3". The loop ends because the list of names is finite.
QString RemoteProviderCatalog::uniquePlaylistName(const QString &base, const QStringList &existingNames)
{
    QSet<QString> taken;
    for (const QString &name : existingNames)
        taken.insert(name.trimmed().toLower());
    if (!taken.contains(base.toLower()))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

std::optional<QUrl> RemoteProviderConfiguration::endpointFor(const QString &restHost, const QString &projectId)
{
    if (restHost.trimmed().isEmpty() || projectId.trimmed().isEmpty())
        return std::nullopt;
    const QString text = (QStringLiteral("https://") + restHost.trimmed() + QStringLiteral("/v1/projects/") + projectId.trimmed()
                          + QStringLiteral("/databases/(default)/documents/PublicConfig/providers"))
                             .trimmed();
    // Strict mode makes the URL invalid where tolerant parsing would repair a malformed host or
    // project.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> RemoteProviderConfiguration::endpoint()
{
    return endpointFor(QStringLiteral(VELORA_REMOTE_CATALOG_HOST), QStringLiteral(VELORA_REMOTE_CATALOG_PROJECT));
}

RemoteProviderCatalogClient::RemoteProviderCatalogClient()
    : RemoteProviderCatalogClient(RemoteProviderConfiguration::endpoint(), &RemoteProviderCatalogClient::_download)
{
}

RemoteProviderCatalogClient::RemoteProviderCatalogClient(std::optional<QUrl> endpoint, Download download)
    : _endpoint(std::move(endpoint)), _downloadFn(std::move(download))
{
}

QCoro::Task<RemoteProviderCatalog> RemoteProviderCatalogClient::fetch() const
{
    // Repeated here because the endpoint can also come from the constructor, without passing
    // through endpointFor().
    if (!_endpoint || _endpoint->scheme() != QLatin1String("https") || _endpoint->host().isEmpty())
        throw FormatError(QStringLiteral("Remote provider setup is not configured."));
    QCoro::Task<json::JsonDocument> download = _downloadFn(*_endpoint);
    const json::JsonDocument document = co_await std::move(download);
    co_return RemoteProviderCatalog::parse(document.root());
}

QCoro::Task<json::JsonDocument> RemoteProviderCatalogClient::_download(QUrl endpoint)
{
    auto network = std::make_unique<QNetworkAccessManager>();
    // A redirect answer is handed back as it is, and its status then fails the checks below.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(8000);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = network->get(request);
    co_await reply;
    // Declared after network, so the reply is destroyed before the manager that created it.
    std::unique_ptr<QNetworkReply> owned(reply);
    const int code = httpStatusOrThrow(*reply, "The provider list could not be downloaded");
    requireSuccessStatus(code, "The provider list server");
    // Other success codes, such as 204, are refused too.
    if (code != 200)
        throw FormatError(QStringLiteral("The provider list is unavailable."));
    try {
        co_return json::JsonDocument::parse(reply->readAll());
    } catch (const json::JsonParseError &) {
        // Gives broken JSON the same error type and message as a wrong shape in parse().
        throw FormatError(QStringLiteral("The provider list has an unsupported format."));
    }
}

} // namespace velora
