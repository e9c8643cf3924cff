#include "core/player/external_player_service.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <QCoroProcess>

namespace velora {

QStringList ExternalPlayerService::platformCandidates()
{
    return windowsCandidates(QProcessEnvironment::systemEnvironment().value(QStringLiteral("LOCALAPPDATA")));
}

QCoro::Task<std::optional<QString>> ExternalPlayerService::lookUpOnPath()
{
    // "where" prints every matching program on the search path, one per line.
    QProcess where;
    where.setProgram(QStringLiteral("where"));
    where.setArguments({QStringLiteral("vlc.exe")});
    where.setStandardInputFile(QProcess::nullDevice());
    auto process = qCoro(where);
    const bool started = co_await process.start();
    if (!started)
        co_return std::nullopt;
    const bool finished = co_await process.waitForFinished(std::chrono::seconds(10));
    if (!finished || where.exitStatus() != QProcess::NormalExit || where.exitCode() != 0)
        co_return std::nullopt;
    co_return firstPathLine(where.readAllStandardOutput());
}

} // namespace velora
