/*
 * Generates test media with ffmpeg and serves a folder over a small hand-written HTTP server. Each
 * connection gathers bytes until a request head is complete, records the request, and passes it to
 * answer, which picks one of four ways to send the file: endless repetition, streaming in pieces,
 * one write, or timed slices. The finite ways announce a length and close the connection after the
 * last byte. Sending goes on from socket and timer signals, so the thread that owns the server
 * needs a running event loop.
 */
#include "media_server.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace velora::test {

namespace {

// True only if ffmpeg starts, ends within 60 seconds and exits with code 0. The -y option
// overwrites existing files, so no prompt can stall the run.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString makeMedia()
{
    // Static because the returned path must stay valid after this function ends; the folder is
    // removed when the program exits normally.
    static QTemporaryDir folder;
    const QString dir = folder.path();
    const QStringList video{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=320x240:rate=25:duration=3")};
    const QStringList tone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=3")};
    // A key frame interval of 25 at 25 frames per second gives one key frame a second, which the
    // one-second HLS segments below rely on.
    const QStringList encode{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                             QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                             QStringLiteral("-shortest")};
    if (!ffmpeg(video + tone + encode + QStringList{dir + QStringLiteral("/clip.ts")}))
        return {};
    // The folder has to exist before ffmpeg writes the playlist and segments into it.
    QDir(dir).mkpath(QStringLiteral("hls"));
    // Streams are copied, not encoded again, so segments can only be cut at the key frames already
    // in clip.ts.
    if (!ffmpeg({QStringLiteral("-i"), dir + QStringLiteral("/clip.ts"), QStringLiteral("-c"), QStringLiteral("copy"),
                 QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"),
                 QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"), dir + QStringLiteral("/hls/index.m3u8")}))
        return {};
    QFile subtitles(dir + QStringLiteral("/subs.srt"));
    subtitles.open(QIODevice::WriteOnly);
    subtitles.write("1\n00:00:00,000 --> 00:00:03,000\nHello from the subtitles\n");
    subtitles.close();
    const QStringList french{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=660:duration=3")};
    // Inputs are numbered in order: 0 is the video, 1 the 440 Hz tone, 2 the 660 Hz tone and 3 the
    // subtitles. The explicit maps are needed because ffmpeg would otherwise choose a single audio
    // stream. The language tags count within each stream type, so s:a:1 is the second audio track.
    if (!ffmpeg(video + tone + french
                + QStringList{QStringLiteral("-i"), subtitles.fileName(), QStringLiteral("-map"), QStringLiteral("0:v"),
                              QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
                              QStringLiteral("-map"), QStringLiteral("3:s"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                              QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                              QStringLiteral("-c:s"), QStringLiteral("srt"), QStringLiteral("-metadata:s:a:0"),
                              QStringLiteral("language=eng"), QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=fra"),
                              QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"),
                              dir + QStringLiteral("/tracks.mkv")}))
        return {};
    // Long enough for resume positions: 40 s, small and with a key frame every second.
    const QStringList longVideo{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=160x120:rate=10:duration=40")};
    const QStringList longTone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:duration=40")};
    // The faststart flag moves the MP4 index to the front, so a client can begin playback without
    // first fetching the end of the file.
    const QStringList longEncode{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                 QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                 QStringLiteral("-shortest"), QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    if (!ffmpeg(longVideo + longTone + longEncode + QStringList{dir + QStringLiteral("/feature.mp4")}))
        return {};
    return dir;
}

} // namespace

QString TestMedia::directory()
{
    // The static initialiser runs makeMedia once, on the first call. A failure is kept too: later
    // calls return the same empty string without trying again.
    static const QString dir = makeMedia();
    return dir;
}

MediaServer::MediaServer(QString root)
    : _root(std::move(root))
{
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // Drains the queue, since several connections may be waiting by the time the signal is
        // handled.
        while (QTcpSocket *socket = nextPendingConnection())
            serve(socket);
    });
}

QUrl MediaServer::url(const QString &file) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(file));
}

QList<MediaServer::Request> MediaServer::requestsFor(const QString &file) const
{
    QList<Request> found;
    // Compares against the path exactly as the client sent it, with a leading slash added to the
    // file name.
    for (const Request &request : _requests)
        if (request.path == QByteArray("/") + file.toUtf8())
            found << request;
    return found;
}

int MediaServer::openConnections() const
{
    int open = 0;
    // Sockets delete themselves after disconnecting, which turns their entries null; those count
    // as 0, as do sockets that are still closing.
    for (const QPointer<QTcpSocket> &socket : _sockets)
        open += socket && socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void MediaServer::serve(QTcpSocket *socket)
{
    _sockets.append(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared with the handler so that a request head arriving in several reads is collected across
    // calls.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->remove(0, end + 4);
        Request request;
        // "GET /clip.ts HTTP/1.1" yields "/clip.ts". The value() calls return an empty path for a
        // malformed line instead of reading out of bounds.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // Recorded before answering, so requests that end in a 404 are listed as well.
        _requests << request;
        answer(socket, request.path, request.headers.value("range"));
    });
}

void MediaServer::answer(QTcpSocket *socket, const QByteArray &path, const QByteArray &range)
{
    QFile file(_root + QString::fromUtf8(QByteArray::fromPercentEncoding(path)));
    if (path.contains("..") || !file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray type = path.endsWith(".m3u8") ? "application/vnd.apple.mpegurl"
                            : path.endsWith(".ts") ? "video/mp2t" : "application/octet-stream";
    // Checked first, so endless mode ignores both the byte rate and any range. With no
    // Content-Length, the body lasts until the connection closes.
    if (_endless) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n\r\n");
        const QByteArray body = file.readAll();
        QPointer<QTcpSocket> guard(socket);
        auto more = [guard, body] {
            // Tops the send queue up to at least 1 MiB, then waits for bytesWritten to call it
            // again. An empty body must be excluded, as writing it would never fill the queue and
            // the loop would not end.
            while (guard && !body.isEmpty() && guard->bytesToWrite() < (qint64(1) << 20))
                guard->write(body);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        return;
    }
    // A large file, whole and at full speed, goes out in pieces as the connection takes
    // them, as a real server sends it: the client's figures are then not shared with a
    // server holding (and at the end freeing) the whole file in the same process.
    constexpr qint64 kStreamedFrom = qint64(8) << 20;
    if (_rate <= 0 && range.isEmpty() && file.size() > kStreamedFrom) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nAccept-Ranges: bytes\r\nContent-Length: "
                      + QByteArray::number(file.size()) + "\r\nConnection: close\r\n\r\n");
        // A second, shared handle is opened because the local file closes when this function
        // returns, while the sending continues.
        auto source = std::make_shared<QFile>(file.fileName());
        if (!source->open(QIODevice::ReadOnly)) {
            socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        auto more = [guard, source] {
            constexpr qint64 kPiece = qint64(1) << 20;
            // Reads 1 MiB at a time and pauses once 4 MiB or more are queued, so memory use stays
            // bounded whatever the file size.
            while (guard && guard->bytesToWrite() < 4 * kPiece && !source->atEnd())
                guard->write(source->read(kPiece));
            if (guard && source->atEnd()) {
                // The queued tail still emits bytesWritten while it drains, so the handler is
                // detached before closing. disconnectFromHost sends what is queued first.
                QObject::disconnect(guard, &QTcpSocket::bytesWritten, nullptr, nullptr);
                guard->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        return;
    }
    QByteArray body = file.readAll();
    const qint64 total = body.size();
    QByteArray status = "200 OK";
    QByteArray extra;
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        const qint64 from = bounds.value(0).toLongLong();
        // The end is inclusive and limited to the last byte. For a 1000-byte file, "bytes=200-"
        // gives 200 to 999, so 800 bytes are sent with "bytes 200-999/1000"; "bytes=0-5000" also
        // ends at 999.
        const qint64 to = bounds.value(1).isEmpty() ? total - 1 : std::min(total - 1, bounds.value(1).toLongLong());
        if (from < total) {
            body = body.mid(from, to - from + 1);
            status = "206 Partial Content";
            extra = "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                    + QByteArray::number(total) + "\r\n";
        }
    }
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nAccept-Ranges: bytes\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n");
    if (_rate <= 0) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    // Throttled: a slice every 100 ms.
    auto remaining = std::make_shared<QByteArray>(body);
    // Owned by the socket, so a client that leaves early takes the timer with it.
    auto *timer = new QTimer(socket);
    // Ten slices make a second: a rate of 50000 sends 5000 bytes per tick. Rates below 10 would
    // round down to 0 and never finish, hence the minimum of one byte.
    const qint64 slice = std::max<qint64>(1, _rate / 10);
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, remaining, slice, timer] {
        if (!guard)
            return;
        guard->write(remaining->left(slice));
        remaining->remove(0, slice);
        if (remaining->isEmpty()) {
            timer->stop();
            guard->disconnectFromHost();
        }
    });
    timer->start(100);
}

} // namespace velora::test
