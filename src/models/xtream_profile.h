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

    // "id", "name", "server_uri", "created_at", "remember_credentials" and,
    // when set, "remote_provider_id", in that order.
    ValueMap toJson() const;
    // Lenient; raises FormatError when "server_uri" is no usable address.
    static XtreamProfile fromJson(const ValueMap &map);

    XtreamProfile withManagedServer(const QUrl &serverUri, const std::optional<QString> &remoteProviderId) const;

    bool operator==(const XtreamProfile &) const = default;
};

} // namespace velora
