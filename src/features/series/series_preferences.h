#pragma once

#include "features/live/viewing_preferences.h"

namespace velora {

// Where one episode was left: the series it belongs to and whole seconds.
struct EpisodeProgress
{
    QString seriesId;
    qint64 seconds = 0;

    bool operator==(const EpisodeProgress &) const = default;
};

// Resume positions of episodes: episode identifier → progress.
using SeriesProgress = OrderedMap<EpisodeProgress>;

// Favourite and recent series of one playlist, and where each episode was left.
class SeriesPreferences : public ViewingPreferences
{
public:
    static constexpr int kRecentsLimit = 30;

    SeriesPreferences(const QString &playlistName, AppStorage *storage);

    QString _progressKey() const;

    SeriesProgress loadProgress() const;
    QCoro::Task<void> saveProgress(const SeriesProgress &progress) const;
};

} // namespace velora
