/*
 * Binds the shared viewing preferences to the live favourites and recents keys, with 20 recents.
 */
#include "live_tv_preferences.h"

#include "core/storage/storage_keys.h"

namespace velora {

LiveTvPreferences::LiveTvPreferences(const QString &playlistName, AppStorage *storage)
    : ViewingPreferences(playlistName, storage, &keys::liveFavourites, &keys::liveRecents, kRecentsLimit)
{
}

} // namespace velora
