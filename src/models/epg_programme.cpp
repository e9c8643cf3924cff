#include "epg_programme.h"

#include "core/json/json_value.h"
#include "core/json/lenient.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace velora {

namespace {

constexpr qint64 kTimestampFloor = 100000000;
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
    return text.size() % 4 != 1;
}

} // namespace

std::optional<QDateTime> EpgProgramme::parseIsoDateTime(const QString &input)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    QString text = input;
    if (!text.contains(QLatin1Char('T'))) {
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        if (space >= 0)
            text[space] = QLatin1Char('T');
    }
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QString fraction = m.captured(7);
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("000")).left(3).toInt();

    // Out-of-range fields roll over, as the date and time arithmetic would.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    const qint64 offsetMs = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + millis;

    if (m.captured(8).isEmpty()) {
        const QDateTime local = QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(offsetMs);
        return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
    }
    int zoneSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        zoneSeconds = m.captured(10).toInt() * 3600 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt() * 60);
        if (m.captured(9) == QLatin1String("-"))
            zoneSeconds = -zoneSeconds;
    }
    const QDateTime utc = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(offsetMs - qint64(zoneSeconds) * 1000);
    return utc.isValid() ? std::optional<QDateTime>(utc.toLocalTime()) : std::nullopt;
}

std::optional<QDateTime> EpgProgramme::_parseDateTime(const std::optional<json::JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    std::optional<qint64> n;
    if (value->isNumber()) {
        const double d = value->toDouble();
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
    return double(readable) / double(total) > 0.9;
}

QString EpgProgramme::decodeText(const QString &input, const QString &fallback)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return fallback;
    const QByteArray latin = text.toLatin1();
    if (text.size() == latin.size() && isBase64(latin)) {
        QByteArray normalised = latin;
        normalised.replace('-', '+').replace('_', '/');
        const auto decoded = QByteArray::fromBase64Encoding(normalised, QByteArray::AbortOnBase64DecodingErrors);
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
    p.startText = json::trimmedText(map.first({"start"}));
    return p;
}

} // namespace velora
