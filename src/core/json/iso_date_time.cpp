#include "iso_date_time.h"

#include <QRegularExpression>

namespace velora::json {

namespace {

std::optional<QDateTime> localWallClock(QDate date, QTime time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // A time the clocks skip at a daylight-saving change: read with the offset
    // in force before the change, it lands as far after the change as it was
    // after the skipped hour's start (01:30 in a skipped 01:00-02:00 is 02:30).
    const QDateTime asUtc(date, time, Qt::UTC);
    if (!asUtc.isValid())
        return std::nullopt;
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asUtc.toMSecsSinceEpoch() - 24 * 3600 * 1000).offsetFromUtc();
    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(asUtc.toMSecsSinceEpoch() - qint64(offsetBefore) * 1000);
    return shifted.isValid() ? std::optional<QDateTime>(shifted) : std::nullopt;
}

} // namespace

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
    const int millis = fraction.isEmpty() ? 0 : fraction.leftJustified(3, QLatin1Char('0'), true).toInt();

    // Out-of-range fields roll over, as the date and time arithmetic would:
    // months into years, days into months, and the time of day into days.
    constexpr qint64 msPerDay = 24 * 60 * 60 * 1000;
    const qint64 dayMs = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + millis;
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1 + dayMs / msPerDay);
    if (!date.isValid())
        return std::nullopt;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(dayMs % msPerDay));

    if (m.captured(8).isEmpty()) {
        // Wall-clock date and time of day, built as such: midnight plus the
        // elapsed time would be an hour off after a daylight-saving change,
        // and a day whose midnight is skipped would have no times at all.
        return localWallClock(date, time);
    }
    int zoneSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        zoneSeconds = m.captured(10).toInt() * 3600 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt() * 60);
        if (m.captured(9) == QLatin1String("-"))
            zoneSeconds = -zoneSeconds;
    }
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-zoneSeconds);
    return utc.isValid() ? std::optional<QDateTime>(utc.toLocalTime()) : std::nullopt;
}

QString formatIso8601Local(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace velora::json
