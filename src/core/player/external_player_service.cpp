/*
 * Finds a VLC executable and launches it detached with an address, an optional start position and
 * selected request headers. openInVlc runs the steps in order: search the known locations, fall
 * back to a lookup on the path, build the argument list, start the process. A missing program and
 * a failed start raise different exceptions.
 */
#include "core/player/external_player_service.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace velora {

namespace {
std::optional<QStringList> &candidateOverride()
{
    static std::optional<QStringList> candidates;
    return candidates;
}
} // namespace

void ExternalPlayerService::setCandidatesForTesting(std::optional<QStringList> candidates)
{
    candidateOverride() = std::move(candidates);
}

QStringList ExternalPlayerService::vlcArguments(const QUrl &address, std::optional<qint64> startSeconds,
                                                const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QStringList arguments{QStringLiteral("--one-instance"), QStringLiteral("--no-playlist-enqueue")};
    // Shorter positions start from the beginning: 9 adds nothing, 10 adds "--start-time=10".
    if (startSeconds && *startSeconds >= 10)
        arguments << QStringLiteral("--start-time=") + QString::number(*startSeconds);
    // Fully encoded, as the server expects it: the readable form decodes
    // spaces and non-ASCII letters in the login and the path.
    arguments << address.toString(QUrl::FullyEncoded);
    // Options after the address belong to that item alone. A value is one
    // argument, never split; one that could end a line of the request is not sent.
    const auto option = [&](const char *name, const char *vlcName) {
        // The first usable header wins. A refused value does not end the search, so a later header
        // of the same name can still be taken.
        for (const auto &[header, value] : headers) {
            if (header.compare(QByteArrayView(name), Qt::CaseInsensitive) != 0 || value.isEmpty())
                continue;
            // The cast matters: where char is signed, the bytes of non-ASCII UTF-8 text are
            // negative and would count as control characters.
            if (std::any_of(value.cbegin(), value.cend(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; }))
                continue;
            // The value is appended after arg() has run, so a "%1" inside it stays as it is.
            arguments << QStringLiteral(":%1=").arg(QLatin1String(vlcName)) + QString::fromUtf8(value);
            return;
        }
    };
    // Only these two headers are passed on; others in the list are ignored.
    option("User-Agent", "http-user-agent");
    option("Referer", "http-referrer");
    return arguments;
}

QStringList ExternalPlayerService::windowsCandidates(const QString &localAppData)
{
    QStringList candidates{QStringLiteral("C:\\Program Files\\VideoLAN\\VLC\\vlc.exe"),
                           QStringLiteral("C:\\Program Files (x86)\\VideoLAN\\VLC\\vlc.exe")};
    if (!localAppData.isEmpty())
        candidates << localAppData + QStringLiteral("\\Programs\\VideoLAN\\VLC\\vlc.exe");
    candidates.removeDuplicates();
    return candidates;
}

// The order of the list is the order of preference. A directory with a matching name is passed
// over.
std::optional<QString> ExternalPlayerService::firstExisting(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (candidate.trimmed().isEmpty())
            continue;
        const QFileInfo file(candidate);
        if (file.exists() && file.isFile())
            return candidate;
    }
    return std::nullopt;
}

// Takes the first non-blank line: "\r\n/usr/bin/vlc\r\n" gives "/usr/bin/vlc".
std::optional<QString> ExternalPlayerService::firstPathLine(const QByteArray &output)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    for (const QString &line : QString::fromLocal8Bit(output).split(lineBreaks)) {
        const QString path = line.trimmed();
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ExternalPlayerService::findVlcExecutable()
{
    // An override replaces the platform's list, even when it is empty; the path lookup still
    // follows if nothing in the list exists.
    if (auto found = firstExisting(candidateOverride().value_or(platformCandidates())))
        co_return found;
    QCoro::Task<std::optional<QString>> lookup = lookUpOnPath();
    const std::optional<QString> onPath = co_await std::move(lookup);
    co_return onPath;
}

QCoro::Task<void> ExternalPlayerService::openInVlc(QUrl address, std::optional<qint64> startSeconds,
                                                  QList<std::pair<QByteArray, QByteArray>> headers)
{
    QCoro::Task<std::optional<QString>> find = findVlcExecutable();
    const std::optional<QString> program = co_await std::move(find);
    if (!program)
        throw ExternalPlayerException();
    startDetached(*program, vlcArguments(address, startSeconds, headers));
}

void ExternalPlayerService::startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The detached program can outlive this one, so it gets the null device instead of this
    // program's own streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Reports only whether the launch worked; how the program fares afterwards is not seen here.
    if (!process.startDetached()) {
        const QString reason = process.errorString();
        throw std::runtime_error(reason.isEmpty() ? std::string("The program could not be started.") : reason.toStdString());
    }
}

} // namespace velora
