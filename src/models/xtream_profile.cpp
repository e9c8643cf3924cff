#include "xtream_profile.h"

#include "core/format_error.h"
#include "core/json/iso_date_time.h"
#include "core/json/lenient.h"

namespace velora {

namespace {

QString textOf(const ValueMap &map, const char *key, const QString &fallback)
{
    const Value *value = map.find(QLatin1String(key));
    return value && !value->isNull() ? json::textForm(*value) : fallback;
}

} // namespace

ValueMap XtreamProfile::toJson() const
{
    ValueMap map{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("server_uri"), serverUri.toString(QUrl::FullyEncoded)},
        {QStringLiteral("created_at"), json::formatIso8601Local(createdAt)},
        {QStringLiteral("remember_credentials"), rememberCredentials},
    };
    if (remoteProviderId)
        map.insert(QStringLiteral("remote_provider_id"), *remoteProviderId);
    return map;
}

XtreamProfile XtreamProfile::fromJson(const ValueMap &map)
{
    XtreamProfile profile;
    const QUrl uri(textOf(map, "server_uri", QString()).trimmed(), QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty() || uri.host().isEmpty())
        throw FormatError(QStringLiteral("Saved Xtream profile has an invalid server URL."));
    profile.serverUri = uri;
    profile.id = textOf(map, "id", QString());
    profile.name = textOf(map, "name", QStringLiteral("Xtream playlist"));
    profile.createdAt = json::parseIso8601(textOf(map, "created_at", QString())).value_or(QDateTime::currentDateTime());
    const Value remember = map.value(QStringLiteral("remember_credentials"));
    profile.rememberCredentials = remember.isBool() ? remember.toBool() : true;
    const Value remote = map.value(QStringLiteral("remote_provider_id"));
    if (remote.isString() && !remote.toString().isEmpty())
        profile.remoteProviderId = remote.toString();
    return profile;
}

XtreamProfile XtreamProfile::withManagedServer(const QUrl &uri, const std::optional<QString> &remote) const
{
    XtreamProfile copy = *this;
    copy.serverUri = uri;
    copy.remoteProviderId = remote;
    return copy;
}

} // namespace velora
