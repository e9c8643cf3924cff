/*
 * Reads one guide entry from JSON whose times may be timestamps or date texts and whose title and
 * description may be Base64. fromJson() sends times through _parseDateTime() and those two texts
 * through _decodeText(). A time that cannot be read is left empty and a missing text gets its
 * fallback, so an entry is still produced.
 */
#include "epg_programme.h"

#include "core/json/json_value.h"
#include "core/json/iso_date_time.h"
#include "core/json/lenient.h"


#include <cmath>

namespace velora {

namespace {

// Numbers up to this floor are not taken as timestamps but go on to the ISO parser, so a compact
// date such as 20240101 is not read as seconds.
constexpr qint64 kTimestampFloor = 100000000;
// 1700000000 is read as seconds and 1700000000000 as milliseconds, both giving the same instant.
constexpr qint64 kMillisecondsFrom = 100000000001;

bool isBase64(const QByteArray &text)
{
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return false; // data after padding
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                              || c == '/' || c == '-' || c == '_';
        if (!alphabet)
            return false;
    }
    if (padding > 2)
        return false;
    if (padding > 0)
        return text.size() % 4 == 0;
    // Unpadded text is accepted unless one character is left over after the groups of four: it
    // carries 6 bits, too few for a byte.
    return text.size() % 4 != 1;
}

} // namespace

std::optional<QDateTime> EpgProgramme::parseIsoDateTime(const QString &text)
{
    return json::parseIso8601(text);
}

std::optional<QDateTime> EpgProgramme::_parseDateTime(const std::optional<json::JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    std::optional<qint64> n;
    if (value->isNumber()) {
        const double d = value->toDouble();
        // The bound keeps the cast within qint64; a number outside it leaves n empty and is tried
        // as text below.
        if (std::isfinite(d) && std::fabs(d) < 9e18)
            n = qint64(std::trunc(d));
    } else {
        n = json::parseIntText(json::textForm(*value));
    }
    if (n && *n > kTimestampFloor) {
        const QDateTime instant = *n < kMillisecondsFrom ? QDateTime::fromSecsSinceEpoch(*n) : QDateTime::fromMSecsSinceEpoch(*n);
        if (instant.isValid())
            return instant.toLocalTime();
        return std::nullopt;
    }
    const QString text = json::textForm(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoDateTime(text);
}

bool EpgProgramme::_looksReadable(const QString &text)
{
    if (text.isEmpty())
        return false;
    qsizetype total = 0, readable = 0;
    for (const char32_t c : text.toUcs4()) {
        ++total;
        if (c == 9 || c == 10 || c == 13 || c >= 32)
            ++readable;
    }
    // Exactly 90 percent is not enough: one control character in ten fails.
    return double(readable) / double(total) > 0.9;
}

QString EpgProgramme::decodeText(const QString &input, const QString &fallback)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return fallback;
    const QByteArray latin = text.toLatin1();
    if (text.size() == latin.size() && isBase64(latin)) {
        // Maps the URL-safe alphabet to the standard one, which fromBase64Encoding() expects by
        // default.
        QByteArray normalised = latin;
        normalised.replace('-', '+').replace('_', '/');
        const auto decoded = QByteArray::fromBase64Encoding(normalised, QByteArray::AbortOnBase64DecodingErrors);
        // Ordinary words can look like Base64. "News" decodes to bytes that are not valid UTF-8,
        // so it is kept as sent.
        if (decoded && QUtf8StringView(decoded.decoded).isValidUtf8()) {
            const QString result = QString::fromUtf8(decoded.decoded).trimmed();
            if (!result.isEmpty() && _looksReadable(result))
                return result;
        }
    }
    return text;
}

QString EpgProgramme::_decodeText(const std::optional<json::JsonValue> &value, const QString &fallback)
{
    if (!value || value->isNull())
        return fallback;
    return decodeText(json::textForm(*value), fallback);
}

EpgProgramme EpgProgramme::fromJson(const json::JsonObject &map)
{
    EpgProgramme p;
    p.id = json::text(map.first({"id", "epg_id"}));
    p.title = _decodeText(map.first({"title"}), QStringLiteral("Programme information unavailable"));
    p.description = _decodeText(map.first({"description"}), QString());
    p.start = _parseDateTime(map.first({"start_timestamp", "start"}));
    p.end = _parseDateTime(map.first({"stop_timestamp", "end_timestamp", "end", "stop"}));
    p.nowPlaying = json::asBool(map.first({"now_playing"}));
    p.hasArchive = json::asBool(map.first({"has_archive"}));
    // Kept from "start" even when the parsed time came from "start_timestamp".
    p.startText = json::trimmedText(map.first({"start"}));
    return p;
}

} // namespace velora
