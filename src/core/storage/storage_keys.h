/*
 * Builds the string names under which settings, lists and credentials are stored. Fixed names are
 * constants; the others are joined from literal parts and the caller's scope, section, order key
 * or playlist id, with no checking or escaping. Saved data is found again only by the same string,
 * so changing a literal leaves what was stored under the old one unreached.
 */
#pragma once

#include <QString>

// Every key the program keeps, in the local store and in the secure store.
// Per-playlist keys end with the playlist scope (storage_lists.h).
namespace velora::keys {

// Local store.
inline constexpr const char *kSettings = "settings.v1";
inline constexpr const char *kSavedProfiles = "saved-xtream-profiles-v1";
inline constexpr const char *kActiveProfileId = "active-xtream-profile-id-v1";
inline constexpr const char *kLegacyActiveProfile = "active-xtream-profile";
inline constexpr const char *kPlaybackPreferences = "playback.preferences.v1";
inline constexpr const char *kLastTestStream = "last-test-stream";

// The scope is appended as given: "abc" gives "live-tv.favourites.abc".
inline QString liveFavourites(const QString &scope) { return QStringLiteral("live-tv.favourites.") + scope; }
inline QString liveRecents(const QString &scope) { return QStringLiteral("live-tv.recents.") + scope; }
inline QString movieFavourites(const QString &scope) { return QStringLiteral("movies.favourites.") + scope; }
inline QString movieRecents(const QString &scope) { return QStringLiteral("movies.recents.") + scope; }
inline QString movieProgress(const QString &scope) { return QStringLiteral("movies.progress.") + scope; }
inline QString seriesFavourites(const QString &scope) { return QStringLiteral("series.favourites.") + scope; }
inline QString seriesRecents(const QString &scope) { return QStringLiteral("series.recents.") + scope; }
inline QString seriesProgress(const QString &scope) { return QStringLiteral("series.progress.") + scope; }

// section is "live", "movies" or "series".
inline QString hiddenCategories(const QString &section, const QString &scope)
{
    return QStringLiteral("content-order.") + section + QStringLiteral(".hidden-categories.") + scope;
}
// Section "movies" and scope "abc" give "content-order.movies.category-order.abc";
// hiddenCategories() differs only in the third part.
inline QString categoryOrder(const QString &section, const QString &scope)
{
    return QStringLiteral("content-order.") + section + QStringLiteral(".category-order.") + scope;
}
inline QString hiddenChannels(const QString &scope) { return QStringLiteral("content-order.live.hidden-channels.") + scope; }
// orderKey is a live category id, or kAllChannelsOrderKey for the list of all channels.
inline constexpr const char *kAllChannelsOrderKey = "__all__";
// The order key stands before the scope, so each category has its own order per playlist: "12" and
// "abc" give "content-order.live.channel-order.12.abc".
inline QString channelOrder(const QString &orderKey, const QString &scope)
{
    return QStringLiteral("content-order.live.channel-order.") + orderKey + QLatin1Char('.') + scope;
}

// Secure store.
inline QString profileUsername(const QString &playlistId) { return QStringLiteral("xtream.") + playlistId + QStringLiteral(".username"); }
// User name and password are separate entries for one playlist id, so storing or removing both
// takes an operation for each.
inline QString profilePassword(const QString &playlistId) { return QStringLiteral("xtream.") + playlistId + QStringLiteral(".password"); }
inline constexpr const char *kProxyRecord = "network.proxy.v1";

} // namespace velora::keys
