#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Catch-up addresses of M3U entries: the way the entry's "catchup" attribute
// says the archive is reached, and the placeholders of a "catchup-source".
namespace velora::m3u {

enum class CatchupMode : quint8 {
    None,
    Default,   // catchup-source is the whole address
    Append,    // catchup-source is appended to the channel address
    Shift,     // "?utc={utc}&lutc={lutc}" appended (also "timeshift")
    Flussonic, // the archive path of a Flussonic server ("flussonic", "fs")
    Xtream,    // /timeshift/user/pass/minutes/Y-m-d:H-M/id.ext ("xc")
};

// The mode named by a catchup / catchup-type value (any letter case); None for
// an unknown name.
CatchupMode catchupModeFrom(QByteArrayView name);

// Replaces the placeholders of template for a programme from start to end,
// watched at now:
//   {utc} ${start} {start}          start, Unix seconds
//   {utcend} ${end} {end}           end, Unix seconds
//   {lutc} {now} ${now} ${timestamp} {timestamp}   now, Unix seconds
//   {duration} ${duration}          end - start in seconds; {duration:N} divided by N
//   {offset} ${offset}              now - start in seconds; {offset:N} divided by N
//   {Y} {m} {d} {H} {M} {S}         start in zone, zero-padded
//   {utc:F} {start:F} ${start:F} {utcend:F} {end:F} ${end:F} {lutc:F} {now:F} ${now:F}
//                                    the time in zone with Y m d H M S of F replaced
// Unknown placeholders stay as they are.
QString expandCatchupTemplate(const QString &pattern, const QDateTime &start, const QDateTime &end, const QDateTime &now,
                              const QTimeZone &zone = QTimeZone::systemTimeZone());

// The archive address of a programme, or none when the mode has no address to
// build (no source for Default and Append, a channel address the mode cannot
// rewrite). zone: the zone {Y} {m} {d} {H} {M} {S} are written in; an Xtream
// panel ("xc") names a programme by the guide's own wall clock, so give it the
// programme's own offset there.
std::optional<QString> catchupAddress(CatchupMode mode, const QString &channelUrl, const QString &source, const QDateTime &start,
                                      const QDateTime &end, const QDateTime &now,
                                      const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace velora::m3u
