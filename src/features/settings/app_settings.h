/*
 * A value type that carries the settings between storage, C++ and QML. A change is made by filling
 * a Changes, passing it to copyWith and saving the object that comes back, while the one it was
 * called on keeps its values. Loading and saving are separate steps, so a copy has no effect on
 * storage until save is called on it.
 */
#pragma once

#include "core/storage/value.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velora {

// A forward declaration is enough because the class is used only by reference here.
class AppStorage;

// The application settings that apply to every playlist. Immutable; read with a
// tolerant reader so that whatever is stored, every field ends up valid.
class VeloraSettings
{
    // A gadget has no signals, which is why the properties are CONSTANT. QML sees a change only
    // when whatever holds the settings replaces the entire value and announces that.
    Q_GADGET
    Q_PROPERTY(QString epgTimeZoneId MEMBER epgTimeZoneId CONSTANT)
    Q_PROPERTY(int epgShiftMinutes MEMBER epgShiftMinutes CONSTANT)
    Q_PROPERTY(bool use24HourClock MEMBER use24HourClock CONSTANT)
    Q_PROPERTY(int epgRefreshMinutes MEMBER epgRefreshMinutes CONSTANT)
    Q_PROPERTY(int epgListingLimit MEMBER epgListingLimit CONSTANT)
    Q_PROPERTY(bool showEpgDescriptions MEMBER showEpgDescriptions CONSTANT)
    Q_PROPERTY(QString liveStreamFormat MEMBER liveStreamFormat CONSTANT)
    Q_PROPERTY(QString playbackEngine MEMBER playbackEngine CONSTANT)
    Q_PROPERTY(QString networkPrivacyMode MEMBER networkPrivacyMode CONSTANT)
    Q_PROPERTY(QString secureDnsProvider MEMBER secureDnsProvider CONSTANT)
    Q_PROPERTY(bool preferHttps MEMBER preferHttps CONSTANT)
    Q_PROPERTY(double startupVolume MEMBER startupVolume CONSTANT)
    Q_PROPERTY(int bufferingWarningSeconds MEMBER bufferingWarningSeconds CONSTANT)
    Q_PROPERTY(QString startupSection MEMBER startupSection CONSTANT)
    Q_PROPERTY(bool homeShowContinueWatching MEMBER homeShowContinueWatching CONSTANT)
    Q_PROPERTY(bool homeShowFavourites MEMBER homeShowFavourites CONSTANT)
    Q_PROPERTY(bool homeShowRecents MEMBER homeShowRecents CONSTANT)
    Q_PROPERTY(bool compactHomeRows MEMBER compactHomeRows CONSTANT)
    Q_PROPERTY(bool reduceMotion MEMBER reduceMotion CONSTANT)

public:
    // These defaults repeat the fallbacks in fromMap and must stay equal to them, so that a
    // default-built object and one read from an empty map compare equal.
    QString epgTimeZoneId = QStringLiteral("device");
    int epgShiftMinutes = 0;
    bool use24HourClock = true;
    // Stays 0 through fromMap and copyWith, and Changes has no entry for it.
    int epgRefreshMinutes = 0;
    int epgListingLimit = 8;
    bool showEpgDescriptions = true;
    QString liveStreamFormat = QStringLiteral("auto");
    QString playbackEngine = QStringLiteral("mpv");
    QString networkPrivacyMode = QStringLiteral("direct");
    QString secureDnsProvider = QStringLiteral("cloudflare");
    bool preferHttps = false;
    double startupVolume = 100.0;
    int bufferingWarningSeconds = 15;
    QString startupSection = QStringLiteral("home");
    bool homeShowContinueWatching = true;
    bool homeShowFavourites = true;
    bool homeShowRecents = true;
    bool compactHomeRows = false;
    bool reduceMotion = false;

    // The fields copyWith may replace; unset ones keep their values.
    struct Changes
    {
        // Designated initialisers must follow this declaration order, so moving a field can break
        // callers that name several.
        std::optional<QString> epgTimeZoneId;
        std::optional<int> epgShiftMinutes;
        std::optional<bool> use24HourClock;
        std::optional<int> epgListingLimit;
        std::optional<bool> showEpgDescriptions;
        std::optional<QString> liveStreamFormat;
        std::optional<QString> playbackEngine;
        std::optional<QString> networkPrivacyMode;
        std::optional<QString> secureDnsProvider;
        std::optional<bool> preferHttps;
        std::optional<double> startupVolume;
        std::optional<int> bufferingWarningSeconds;
        std::optional<QString> startupSection;
        std::optional<bool> homeShowContinueWatching;
        std::optional<bool> homeShowFavourites;
        std::optional<bool> homeShowRecents;
        std::optional<bool> compactHomeRows;
        std::optional<bool> reduceMotion;
    };

    // For valid values, fromMap undoes toMap, so saving and loading again gives an equal object.
    static VeloraSettings fromMap(const Value &value);
    static VeloraSettings load(const AppStorage &storage);

    ValueMap toMap() const;
    VeloraSettings copyWith(const Changes &changes) const;
    QCoro::Task<void> save(AppStorage &storage) const;

    // Compares field by field, startupVolume exactly, so 99.9 and 100.0 count as different
    // settings.
    bool operator==(const VeloraSettings &other) const = default;
};

} // namespace velora
