/*
 * Converts a playlist record to and from its stored map, and derives the address an M3U playlist
 * is shown under. Reading fills most gaps with defaults but throws when the server address is
 * unusable, so a caller must be ready for FormatError. The kind has to be read before the address,
 * because only an M3U playlist may point to a local file.
 */
#include "xtream_profile.h"

#include "core/format_error.h"
#include "core/json/iso_date_time.h"
#include "core/json/lenient.h"

namespace velora {

namespace {

// A stored null counts as a missing key: both give the fallback.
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
    // Leaving the key out loses nothing, since fromJson keeps the "xtream" default without it.
    if (isM3u())
        map.insert(QStringLiteral("kind"), kind);
    return map;
}

XtreamProfile XtreamProfile::fromJson(const ValueMap &map)
{
    XtreamProfile profile;
    if (textOf(map, "kind", QString()) == QLatin1String("m3u"))
        profile.kind = QStringLiteral("m3u");
    const QUrl uri(textOf(map, "server_uri", QString()).trimmed(), QUrl::StrictMode);
    // A local file address may have no host, so the host check below is waived for it, but only
    // for M3U.
    const bool localFile = profile.isM3u() && uri.isLocalFile();
    if (!uri.isValid() || uri.scheme().isEmpty() || (uri.host().isEmpty() && !localFile))
        throw FormatError(QStringLiteral("Saved Xtream profile has an invalid server URL."));
    profile.serverUri = uri;
    profile.id = textOf(map, "id", QString());
    profile.name = textOf(map, "name", QStringLiteral("Xtream playlist"));
    // An unreadable or missing date becomes the moment of loading, so such a record gets a new
    // date on each load until it is saved.
    profile.createdAt = json::parseIso8601(textOf(map, "created_at", QString())).value_or(QDateTime::currentDateTime());
    const Value remember = map.value(QStringLiteral("remember_credentials"));
    profile.rememberCredentials = remember.isBool() ? remember.toBool() : true;
    const Value remote = map.value(QStringLiteral("remote_provider_id"));
    if (remote.isString() && !remote.toString().isEmpty())
        profile.remoteProviderId = remote.toString();
    return profile;
}

QUrl XtreamProfile::m3uDisplayAddress(const QString &playlistAddress)
{
    const QString text = playlistAddress.trimmed();
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text);
    // A share (\\host\share\list.m3u, //host/share/list.m3u) keeps its host: file://host/share/list.m3u.
    if (text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(QString(text).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Must come after the share test, because "//host" also starts with a slash.
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    // A drive path has its colon at index 1: "C:\tv\a.m3u" becomes "C:/tv/a.m3u". Parsed as a URL,
    // the drive letter would be taken for the scheme.
    if (text.size() > 2 && text.at(1) == QLatin1Char(':'))
        return QUrl::fromLocalFile(QString(text).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QUrl full(text);
    QUrl shown;
    shown.setScheme(full.scheme());
    shown.setHost(full.host());
    // port() is -1 when the address names none, and setPort(-1) leaves it unset.
    shown.setPort(full.port());
    return shown;
}

// An empty remote clears the id in the copy; it does not keep the old one.
XtreamProfile XtreamProfile::withManagedServer(const QUrl &uri, const std::optional<QString> &remote) const
{
    XtreamProfile copy = *this;
    copy.serverUri = uri;
    copy.remoteProviderId = remote;
    return copy;
}

} // namespace velora
