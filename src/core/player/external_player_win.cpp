#include "core/player/external_player_service.h"
#include "core/player/system_program_win.h"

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
    // It is started from the system folder, and asked about the search path
    // alone: by bare names, a where.exe or vlc.exe in the working folder would answer.
    const std::wstring program = win::systemProgramPath(L"where.exe");
    if (program.empty())
        co_return std::nullopt;
    QProcess where;
    where.setProgram(QString::fromStdWString(program));
    where.setArguments({QStringLiteral("$PATH:vlc.exe")});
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
