#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::json {
class JsonValue;
}

namespace velora {

// The provider's answer about the account, read from its "user_info" map.
struct XtreamAccount
{
    QString status = QStringLiteral("Unknown");
    bool auth = false;
    std::optional<QDateTime> expDate; // local time
    QStringList allowedOutputFormats;

    bool isActive() const { return auth && status.toLower() == QLatin1String("active"); }

    // response: the whole answer of the call without an action.
    static XtreamAccount fromJson(const json::JsonValue &response);
    bool operator==(const XtreamAccount &) const = default;
};

} // namespace velora
