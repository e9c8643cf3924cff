#pragma once

#include "core/platform_name.h"

#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace velora {

// VLC could not be found. The message names this platform and the built-in
// engine as the playback engine setting labels it.
class ExternalPlayerException : public std::runtime_error
{
public:
    ExternalPlayerException()
        : std::runtime_error(QStringLiteral("VLC could not be found. Install VLC for %1 or switch the playback engine back to Velora / MPV.")
                                 .arg(platformName())
                                 .toStdString())
    {
    }
};

// Hands a stream to VLC, which then runs on its own: nothing here follows it.
class ExternalPlayerService
{
public:
    static QCoro::Task<std::optional<QString>> findVlcExecutable();
    // Fails with ExternalPlayerException when VLC cannot be found, or with the
    // system's error when it cannot be started.
    // headers: the request headers the stream needs; VLC takes User-Agent and
    // Referer as options of the one item it is given.
    static QCoro::Task<void> openInVlc(QUrl address, std::optional<qint64> startSeconds = std::nullopt,
                                       QList<std::pair<QByteArray, QByteArray>> headers = {});

    // The pieces, for tests and for each platform.
    static QStringList vlcArguments(const QUrl &address, std::optional<qint64> startSeconds,
                                    const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    // The fixed install locations on Windows, in order, without duplicates.
    static QStringList windowsCandidates(const QString &localAppData);
    // The usual install locations on this platform.
    static QStringList platformCandidates();
    // Tests replace the install locations (an installed VLC must not answer them).
    static void setCandidatesForTesting(std::optional<QStringList> candidates);
    // The first candidate that names an existing file.
    static std::optional<QString> firstExisting(const QStringList &candidates);
    // The first non-empty line of a program lookup's output.
    static std::optional<QString> firstPathLine(const QByteArray &output);
    // Asks the system for "vlc" on the search path; none when anything fails.
    static QCoro::Task<std::optional<QString>> lookUpOnPath();
    // Starts program with arguments, detached and without a shell or console streams.
    static void startDetached(const QString &program, const QStringList &arguments);
};

} // namespace velora
