#include "iso_date_time.h"

#include <QRegularExpression>

namespace velora::json {

std::optional<QDateTime> parseIso8601(const QString &input)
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

QString formatIso8601Local(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace velora::json
