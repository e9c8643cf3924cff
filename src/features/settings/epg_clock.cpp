/*
 * Applies the user's guide settings to programme times: first the shift, then the zone, then the
 * clock format. formatTime builds on displayTime, which builds on effectiveInstant; isLiveAt and
 * progressAt compare shifted instants and need no zone, since a zone changes only how an instant
 * is written. Each of them adds the shift itself, so callers must pass programme times unshifted.
 */
#include "epg_clock.h"
#include "core/platform_name.h"

#include <QTimeZone>

#include <cstdlib>

namespace velora {

const QList<EpgTimeZoneOption> &EpgClock::timeZoneOptions()
{
    // Built on the first call and shared from then on. displayTime accepts only ids found here, so
    // taking an entry out sends a user who had chosen it back to local time.
    static const QList<EpgTimeZoneOption> options{
        {QStringLiteral("device"), QStringLiteral("Device / ") + platformName() + QStringLiteral(" local time")},
        {QStringLiteral("UTC"), QStringLiteral("UTC")},
        {QStringLiteral("Europe/London"), QStringLiteral("United Kingdom · London")},
        {QStringLiteral("Europe/Dublin"), QStringLiteral("Ireland · Dublin")},
        {QStringLiteral("Europe/Paris"), QStringLiteral("France · Paris")},
        {QStringLiteral("Europe/Berlin"), QStringLiteral("Germany · Berlin")},
        {QStringLiteral("Europe/Madrid"), QStringLiteral("Spain · Madrid")},
        {QStringLiteral("America/New_York"), QStringLiteral("USA / Canada · Eastern")},
        {QStringLiteral("America/Chicago"), QStringLiteral("USA / Canada · Central")},
        {QStringLiteral("America/Denver"), QStringLiteral("USA / Canada · Mountain")},
        {QStringLiteral("America/Los_Angeles"), QStringLiteral("USA / Canada · Pacific")},
        {QStringLiteral("America/Phoenix"), QStringLiteral("USA · Arizona")},
        {QStringLiteral("America/Anchorage"), QStringLiteral("USA · Alaska")},
        {QStringLiteral("Pacific/Honolulu"), QStringLiteral("USA · Hawaii")},
        {QStringLiteral("America/Toronto"), QStringLiteral("Canada · Toronto")},
        {QStringLiteral("America/Vancouver"), QStringLiteral("Canada · Vancouver")},
        {QStringLiteral("America/Sao_Paulo"), QStringLiteral("Brazil · Sao Paulo")},
        {QStringLiteral("Asia/Dubai"), QStringLiteral("UAE · Dubai")},
        {QStringLiteral("Asia/Kolkata"), QStringLiteral("India · Kolkata")},
        {QStringLiteral("Asia/Singapore"), QStringLiteral("Singapore")},
        {QStringLiteral("Asia/Hong_Kong"), QStringLiteral("Hong Kong")},
        {QStringLiteral("Asia/Tokyo"), QStringLiteral("Japan · Tokyo")},
        {QStringLiteral("Australia/Sydney"), QStringLiteral("Australia · Sydney")},
        {QStringLiteral("Australia/Brisbane"), QStringLiteral("Australia · Brisbane")},
        {QStringLiteral("Australia/Perth"), QStringLiteral("Australia · Perth")},
        {QStringLiteral("Pacific/Auckland"), QStringLiteral("New Zealand · Auckland")},
    };
    return options;
}

QDateTime EpgClock::effectiveInstant(const QDateTime &instant, const VeloraSettings &settings)
{
    // Widening to qint64 before multiplying keeps a large shift from overflowing an int. A shift
    // of -90 moves 20:00 to 18:30.
    return instant.addSecs(qint64(settings.epgShiftMinutes) * 60);
}

QDateTime EpgClock::displayTime(const QDateTime &instant, const VeloraSettings &settings)
{
    const QDateTime shifted = effectiveInstant(instant, settings);
    const QString &id = settings.epgTimeZoneId;
    if (id == QLatin1String("UTC"))
        return shifted.toUTC();
    if (id != QLatin1String("device")) {
        for (const EpgTimeZoneOption &option : timeZoneOptions()) {
            if (option.id == id) {
                const QTimeZone zone(id.toUtf8());
                // A listed id can still be unknown to the system's zone data. Local time is then
                // used below, as it is for "device" and for ids not in the list.
                if (zone.isValid())
                    return shifted.toTimeZone(zone);
                break;
            }
        }
    }
    return shifted.toLocalTime();
}

QString EpgClock::formatTime(const std::optional<QDateTime> &instant, const VeloraSettings &settings)
{
    // A missing time gives an empty text, so callers need no check of their own.
    if (!instant)
        return {};
    const QTime t = displayTime(*instant, settings).time();
    const QString minute = QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
    if (settings.use24HourClock)
        return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(minute);
    // Hours 0 and 12 both leave the remainder 0 and are shown as 12: 00:05 becomes 12:05 AM, 12:05
    // becomes 12:05 PM and 13:05 becomes 1:05 PM.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3").arg(hour12).arg(minute, t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString EpgClock::shiftLabel(int minutes)
{
    if (minutes == 0)
        return QStringLiteral("No manual shift");
    // The sign is written apart, because dividing a negative number would put a minus into both
    // parts. For -90 the parts are 1 and 30, giving -01:30.
    const int absolute = std::abs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes > 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(absolute / 60, 2, 10, QLatin1Char('0'))
        .arg(absolute % 60, 2, 10, QLatin1Char('0'));
}

QString EpgClock::zoneLabel(const QString &id)
{
    for (const EpgTimeZoneOption &option : timeZoneOptions()) {
        if (option.id == id)
            return option.label;
    }
    // An id that is not in the list is shown as it is.
    return id;
}

bool EpgClock::isLiveAt(const EpgProgramme &programme, const QDateTime &now, const VeloraSettings &settings)
{
    // Without both times there is nothing to compare, so the flag that came with the programme
    // decides.
    if (!programme.start || !programme.end)
        return programme.nowPlaying;
    // The shift moves the programme but not now: with +60, one listed from 20:00 to 21:00 is live
    // from 21:00 to 22:00.
    const QDateTime start = effectiveInstant(*programme.start, settings);
    const QDateTime end = effectiveInstant(*programme.end, settings);
    // The end is exclusive, so when one programme ends at 21:00 and the next starts then, only the
    // second is live at 21:00.
    return now >= start && now < end;
}

double EpgClock::progressAt(const EpgProgramme &programme, const QDateTime &now, const VeloraSettings &settings)
{
    if (!programme.start || !programme.end)
        return 0.0;
    const QDateTime start = effectiveInstant(*programme.start, settings);
    const QDateTime end = effectiveInstant(*programme.end, settings);
    // An empty or reversed span has no progress, and stopping here keeps total above zero for the
    // division.
    if (end <= start)
        return 0.0;
    const qint64 total = start.msecsTo(end);
    const qint64 elapsed = start.msecsTo(now);
    if (elapsed <= 0)
        return 0.0;
    // Fifteen minutes into an hour is 900000 / 3600000 = 0.25; from the end onwards the result
    // stays at 1.
    if (elapsed < total)
        return double(elapsed) / double(total);
    return 1.0;
}

} // namespace velora
