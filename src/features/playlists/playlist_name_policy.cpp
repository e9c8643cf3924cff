/*
 * Compares playlist names in one normalised form and proposes a free one; normalize() feeds both
 * checks, so they agree on what counts as the same name.
 */
#include "playlist_name_policy.h"

#include <QSet>

namespace velora {

QString PlaylistNamePolicy::normalize(const QString &name)
{
    return name.trimmed().toLower();
}

bool PlaylistNamePolicy::isAvailable(const QString &name, const QStringList &existingNames)
{
    // " News " and "news" both become "news", so either blocks the other; a blank name is never
    // available.
    const QString wanted = normalize(name);
    if (wanted.isEmpty())
        return false;
    for (const QString &existing : existingNames) {
        if (normalize(existing) == wanted)
            return false;
    }
    return true;
}

QString PlaylistNamePolicy::suggestedName(const QStringList &existingNames)
{
    QSet<QString> taken;
    for (const QString &existing : existingNames)
        taken.insert(normalize(existing));
    if (!taken.contains(QStringLiteral("my iptv")))
        return QStringLiteral("My IPTV");
    // Ends because existingNames is finite: with "my iptv" and "playlist 2" taken, k = 3 gives
    // "Playlist 3".
    for (int k = 2;; ++k) {
        if (!taken.contains(QStringLiteral("playlist %1").arg(k)))
            return QStringLiteral("Playlist %1").arg(k);
    }
}

} // namespace velora
