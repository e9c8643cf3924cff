/*
 * Converts the settings between their stored map and the typed object, in both directions. Reading
 * goes from load through fromMap, which starts from the defaults and checks the keys one at a
 * time; writing goes from save through toMap. The strictness is all on the reading side: copyWith
 * and toMap pass values on unchecked. A setting therefore has to appear in fromMap, toMap and
 * copyWith alike, under the same key in both map functions.
 */
#include "app_settings.h"

#include "core/json/lenient.h"
#include "core/storage/app_storage.h"
#include "core/storage/storage_keys.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace velora {

namespace {

// Matching ignores case and outer spaces, so " VLC " is accepted as "vlc"; the allowed options
// must therefore be written in lower case. Missing, null and unknown values all end in the
// fallback, which is returned as given and should be one of the options itself.
QString choice(const ValueMap &map, const char *key, const QString &fallback, std::initializer_list<const char *> allowed)
{
    const Value *value = map.find(QLatin1String(key));
    const QString text = (value && !value->isNull() ? json::textForm(*value) : fallback).trimmed().toLower();
    for (const char *option : allowed) {
        if (text == QLatin1String(option))
            return text;
    }
    return fallback;
}

// Works in 64 bits and clamps before narrowing, so 3000000000 becomes 2147483647 instead of
// wrapping to a negative number.
int intValue(const ValueMap &map, const char *key, int fallback)
{
    const qint64 v = json::intValue(map.value(QLatin1String(key)), fallback);
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A value outside the set is replaced by the fallback, not by its nearest neighbour: a listing
// limit of 10 gives 8, not 12. The comparison is made before narrowing, since 4294967300 cut to 32
// bits would pass as 4.
int allowedInt(const ValueMap &map, const char *key, int fallback, std::initializer_list<int> allowed)
{
    const qint64 v = json::intValue(map.value(QLatin1String(key)), fallback);
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end() ? int(v) : fallback;
}

bool boolValue(const ValueMap &map, const char *key, bool fallback)
{
    return json::boolValue(map.value(QLatin1String(key)), fallback);
}

} // namespace

// Anything but a map gives the plain defaults. Within a map the fields are judged separately, so
// one bad value costs only its own setting.
VeloraSettings VeloraSettings::fromMap(const Value &value)
{
    VeloraSettings s;
    if (!value.isMap())
        return s;
    const ValueMap &map = value.toMap();

    // Only blank text is turned into "device"; other text is kept without a check that such a zone
    // exists. Unlike choice(), this keeps the letter case. A missing or null entry leaves the
    // member's default.
    if (const Value *zone = map.find(QStringLiteral("epg_time_zone_id")); zone && !zone->isNull()) {
        const QString text = json::textForm(*zone).trimmed();
        s.epgTimeZoneId = text.isEmpty() ? QStringLiteral("device") : text;
    }
    // Out-of-range shifts are pulled to the limit rather than reset, so 900 becomes 720, which is
    // twelve hours.
    s.epgShiftMinutes = std::clamp(intValue(map, "epg_shift_minutes", 0), -720, 720);
    s.use24HourClock = boolValue(map, "use_24_hour_clock", true);
    // A stored value is ignored on purpose of the format: toMap writes 0 for this key as well, and
    // copyWith sets 0 again.
    s.epgRefreshMinutes = 0;
    s.epgListingLimit = allowedInt(map, "epg_listing_limit", 8, {4, 6, 8, 12, 16});
    s.showEpgDescriptions = boolValue(map, "show_epg_descriptions", true);
    s.liveStreamFormat = choice(map, "live_stream_format", QStringLiteral("auto"), {"auto", "ts", "m3u8"});
    s.playbackEngine = choice(map, "playback_engine", QStringLiteral("mpv"), {"mpv", "vlc"});
    s.networkPrivacyMode = choice(map, "network_privacy_mode", QStringLiteral("direct"), {"direct", "enhanced", "proxy"});
    s.secureDnsProvider = choice(map, "secure_dns_provider", QStringLiteral("cloudflare"), {"cloudflare", "google", "quad9"});
    s.preferHttps = boolValue(map, "prefer_https", false);
    // Clamped like the shift, so 130 loads as 100, while a missing value takes the fallback of
    // 100.
    s.startupVolume = std::clamp(json::doubleValue(map.value(QStringLiteral("startup_volume")), 100.0), 0.0, 100.0);
    s.bufferingWarningSeconds = allowedInt(map, "buffering_warning_seconds", 15, {10, 15, 20, 30});
    s.startupSection = choice(map, "startup_section", QStringLiteral("home"), {"home", "live", "movies", "series"});
    s.homeShowContinueWatching = boolValue(map, "home_show_continue_watching", true);
    s.homeShowFavourites = boolValue(map, "home_show_favourites", true);
    s.homeShowRecents = boolValue(map, "home_show_recents", true);
    s.compactHomeRows = boolValue(map, "compact_home_rows", false);
    s.reduceMotion = boolValue(map, "reduce_motion", false);
    return s;
}

VeloraSettings VeloraSettings::load(const AppStorage &storage)
{
    return fromMap(storage.read(QLatin1String(keys::kSettings)));
}

// The keys must match those in fromMap letter for letter; a mismatch raises no error, the setting
// just loads as its default.
ValueMap VeloraSettings::toMap() const
{
    return ValueMap{
        {QStringLiteral("epg_time_zone_id"), epgTimeZoneId},
        {QStringLiteral("epg_shift_minutes"), epgShiftMinutes},
        {QStringLiteral("use_24_hour_clock"), use24HourClock},
        {QStringLiteral("epg_refresh_minutes"), 0},
        {QStringLiteral("epg_listing_limit"), epgListingLimit},
        {QStringLiteral("show_epg_descriptions"), showEpgDescriptions},
        {QStringLiteral("live_stream_format"), liveStreamFormat},
        {QStringLiteral("playback_engine"), playbackEngine},
        {QStringLiteral("network_privacy_mode"), networkPrivacyMode},
        {QStringLiteral("secure_dns_provider"), secureDnsProvider},
        {QStringLiteral("prefer_https"), preferHttps},
        {QStringLiteral("startup_volume"), startupVolume},
        {QStringLiteral("buffering_warning_seconds"), bufferingWarningSeconds},
        {QStringLiteral("startup_section"), startupSection},
        {QStringLiteral("home_show_continue_watching"), homeShowContinueWatching},
        {QStringLiteral("home_show_favourites"), homeShowFavourites},
        {QStringLiteral("home_show_recents"), homeShowRecents},
        {QStringLiteral("compact_home_rows"), compactHomeRows},
        {QStringLiteral("reduce_motion"), reduceMotion},
    };
}

// Only an unset optional keeps the old value; a set one wins even when it is false or zero, so a
// startupVolume of 0.0 replaces 100.0. Nothing is range-checked here, so callers must pass values
// that fromMap would accept: a shift of 900 would be held and saved as 900, then load as 720.
VeloraSettings VeloraSettings::copyWith(const Changes &c) const
{
    VeloraSettings s = *this;
    s.epgTimeZoneId = c.epgTimeZoneId.value_or(epgTimeZoneId);
    s.epgShiftMinutes = c.epgShiftMinutes.value_or(epgShiftMinutes);
    s.use24HourClock = c.use24HourClock.value_or(use24HourClock);
    s.epgRefreshMinutes = 0;
    s.epgListingLimit = c.epgListingLimit.value_or(epgListingLimit);
    s.showEpgDescriptions = c.showEpgDescriptions.value_or(showEpgDescriptions);
    s.liveStreamFormat = c.liveStreamFormat.value_or(liveStreamFormat);
    s.playbackEngine = c.playbackEngine.value_or(playbackEngine);
    s.networkPrivacyMode = c.networkPrivacyMode.value_or(networkPrivacyMode);
    s.secureDnsProvider = c.secureDnsProvider.value_or(secureDnsProvider);
    s.preferHttps = c.preferHttps.value_or(preferHttps);
    s.startupVolume = c.startupVolume.value_or(startupVolume);
    s.bufferingWarningSeconds = c.bufferingWarningSeconds.value_or(bufferingWarningSeconds);
    s.startupSection = c.startupSection.value_or(startupSection);
    s.homeShowContinueWatching = c.homeShowContinueWatching.value_or(homeShowContinueWatching);
    s.homeShowFavourites = c.homeShowFavourites.value_or(homeShowFavourites);
    s.homeShowRecents = c.homeShowRecents.value_or(homeShowRecents);
    s.compactHomeRows = c.compactHomeRows.value_or(compactHomeRows);
    s.reduceMotion = c.reduceMotion.value_or(reduceMotion);
    return s;
}

// Not a coroutine itself: the map is built before write is called, so the returned task does not
// depend on this object staying alive.
QCoro::Task<void> VeloraSettings::save(AppStorage &storage) const
{
    return storage.write(QLatin1String(keys::kSettings), Value(toMap()));
}

} // namespace velora
