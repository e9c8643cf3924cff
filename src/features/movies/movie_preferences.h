#pragma once

#include "features/live/viewing_preferences.h"

#include <optional>

namespace velora {

// Resume positions of movies: movie identifier → whole seconds (at least 1).
using MovieProgress = OrderedMap<qint64>;

// Favourite and recent movies of one playlist, and where each was left.
class MoviePreferences : public ViewingPreferences
{
public:
    static constexpr int kRecentsLimit = 30;

    MoviePreferences(const QString &playlistName, AppStorage *storage);

    QString _progressKey() const;

    MovieProgress loadProgressSeconds() const;
    QCoro::Task<void> saveProgressSeconds(const MovieProgress &progress) const;

    // A stored resume position: an integer, or a decimal integer in text;
    // none for anything else.
    static std::optional<qint64> _secondsFrom(const Value &value);
};

} // namespace velora
