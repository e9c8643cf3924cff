/*
 * Supplies fixed paths and a search-path lookup for finding VLC outside Windows.
 */
#include "core/player/external_player_service.h"

#include <QStandardPaths>

namespace velora {

QStringList ExternalPlayerService::platformCandidates()
{
    return {QStringLiteral("/usr/bin/vlc"), QStringLiteral("/usr/local/bin/vlc"), QStringLiteral("/snap/bin/vlc"),
            QStringLiteral("/var/lib/flatpak/exports/bin/org.videolan.VLC")};
}

QCoro::Task<std::optional<QString>> ExternalPlayerService::lookUpOnPath()
{
    // findExecutable returns an empty string when nothing executable matches, which is turned into
    // none here.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("vlc"));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found;
}

} // namespace velora
