#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// Playlist display names: compared trimmed and lower-cased.
class PlaylistNamePolicy
{
public:
    static QString normalize(const QString &name);
    static bool isAvailable(const QString &name, const QStringList &existingNames);
    // "My IPTV", else the first free "Playlist k" from k = 2.
    static QString suggestedName(const QStringList &existingNames);
};

} // namespace velora
