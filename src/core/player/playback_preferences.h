#pragma once

#include "core/storage/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velora {

// A language the playback options offer: the code that is stored, its name in
// the dialog, and the other codes libmpv may report for its tracks.
struct PlaybackLanguage
{
    QString code;
    QString name;
    QStringList otherCodes;
};

// The remembered playback choices, one record for the whole program.
struct PlaybackPreferences
{
    bool subtitles = true;
    QString audioLanguage;
    QString subtitleLanguage;
    double speed = 1.0;
    QString videoFit = QStringLiteral("fit");

    static const QList<double> &speeds();
    // The languages offered, in the order the dialog lists them.
    static const QList<PlaybackLanguage> &languages();
    // Fit value and label, in the order the dialog lists them.
    static const QList<std::pair<QString, QString>> &videoFits();
    static bool isSpeed(double speed);
    static bool isVideoFit(const QString &fit);
    static bool isLanguageCode(const QString &code);

    // Never fails: anything unusable reads as its default.
    static PlaybackPreferences fromMap(const Value &value);
    ValueMap toMap() const;
    // The fields copyWith may replace; unset ones keep their values.
    struct Changes
    {
        std::optional<bool> subtitles;
        std::optional<QString> audioLanguage;
        std::optional<QString> subtitleLanguage;
        std::optional<double> speed;
        std::optional<QString> videoFit;
    };
    // A value that the reader would not accept becomes its default, as when read.
    PlaybackPreferences copyWith(const Changes &changes) const;

    bool operator==(const PlaybackPreferences &) const = default;
};

// "fr" → "fr,fra,fre": the code and the three-letter codes libmpv may report
// for it; any other text is returned unchanged.
QString languageCodes(const QString &code);

struct MpvLanguage
{
    static QStringList codes(const QString &code);
};

} // namespace velora
