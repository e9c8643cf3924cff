/*
 * Offers the guide's time calculations as static functions that receive the settings with each
 * call, so a changed shift, zone or clock format counts from the next call on.
 */
#pragma once

#include "features/settings/app_settings.h"
#include "models/epg_programme.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

struct EpgTimeZoneOption
{
    // The id is what epgTimeZoneId is compared with; the label is only for display.
    QString id;
    QString label;
};

// The guide's time rules: manual shift, display zone, clock format, and
// whether a programme is on. Stateless.
class EpgClock
{
public:
    static const QList<EpgTimeZoneOption> &timeZoneOptions();

    static QDateTime effectiveInstant(const QDateTime &instant, const VeloraSettings &settings);
    static QDateTime displayTime(const QDateTime &instant, const VeloraSettings &settings);
    static QString formatTime(const std::optional<QDateTime> &instant, const VeloraSettings &settings);
    static QString shiftLabel(int minutes);
    static QString zoneLabel(const QString &id);
    static bool isLiveAt(const EpgProgramme &programme, const QDateTime &now, const VeloraSettings &settings);
    // The result lies between 0 and 1, and is 0 when start or end is missing.
    static double progressAt(const EpgProgramme &programme, const QDateTime &now, const VeloraSettings &settings);
};

} // namespace velora
