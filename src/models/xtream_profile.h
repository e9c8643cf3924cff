#pragma once

#include "core/storage/value.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace velora {

// A saved or open playlist: its identity, name and server, never its secrets.
struct XtreamProfile
{
    QString id;
    QString name;
    QUrl serverUri;
    QDateTime createdAt;
    bool rememberCredentials = true;
    std::optional<QString> remoteProviderId;
    // "xtream" for an Xtream Codes account, "m3u" for an M3U playlist. An M3U
    // playlist's serverUri is its address without path, query or login (or its
    // file), for showing; the whole address lives in the secure store.
    QString kind = QStringLiteral("xtream");

    bool isM3u() const { return kind == QLatin1String("m3u"); }
    // The address an M3U playlist is shown and stored under.
    static QUrl m3uDisplayAddress(const QString &playlistAddress);

    // "id", "name", "server_uri", "created_at", "remember_credentials" and,
    // when set, "remote_provider_id", in that order; "kind" last, for an M3U
    // playlist only (Xtream records stay as earlier versions wrote them).
    ValueMap toJson() const;
    // Lenient; raises FormatError when "server_uri" is no usable address.
    static XtreamProfile fromJson(const ValueMap &map);

    XtreamProfile withManagedServer(const QUrl &serverUri, const std::optional<QString> &remoteProviderId) const;

    bool operator==(const XtreamProfile &) const = default;
};

} // namespace velora
