#pragma once

#include "features/live/viewing_preferences.h"

namespace velora {

// Favourite and recent live channels of one playlist.
class LiveTvPreferences : public ViewingPreferences
{
public:
    static constexpr int kRecentsLimit = 20;

    LiveTvPreferences(const QString &playlistName, AppStorage *storage);
};

} // namespace velora
