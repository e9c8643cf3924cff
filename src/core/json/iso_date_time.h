#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace velora::json {

// An ISO 8601 date and time: year of four to six digits with optional sign,
// month and day (hyphens optional), optionally "T" or a space, the hour, and
// optional minutes, seconds and fraction; then optionally "Z" or an offset.
// Without a zone the text is the local wall-clock date and time (a time the
// clocks skip reads as that far after the change); with one it is converted to
// local time. Out-of-range fields roll over into the larger ones, the time of
// day into the date. None when the text does not fit.
std::optional<QDateTime> parseIso8601(const QString &text);

// Extended ISO 8601 in local time with milliseconds and no zone: 2026-03-07T06:05:00.000.
QString formatIso8601Local(const QDateTime &dateTime);

} // namespace velora::json
