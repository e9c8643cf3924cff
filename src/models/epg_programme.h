#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace velora::json {
class JsonObject;
class JsonValue;
}

namespace velora {

// One guide entry. Times are held in the device's local time.
struct EpgProgramme
{
    QString id;
    QString title = QStringLiteral("Programme information unavailable");
    QString description;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool nowPlaying = false;
    bool hasArchive = false;
    std::optional<QString> startText; // the provider's own start text, for catch-up addresses

    static EpgProgramme fromJson(const json::JsonObject &map);

    // Timestamps (seconds, or milliseconds past 100,000,000,000) and ISO 8601 texts.
    static std::optional<QDateTime> _parseDateTime(const std::optional<json::JsonValue> &value);
    static std::optional<QDateTime> parseIsoDateTime(const QString &text);
    // Base64 text when it decodes to readable UTF-8, otherwise the text as sent.
    static QString _decodeText(const std::optional<json::JsonValue> &value, const QString &fallback);
    static QString decodeText(const QString &text, const QString &fallback);
    static bool _looksReadable(const QString &text);

    bool operator==(const EpgProgramme &) const = default;
};

} // namespace velora
