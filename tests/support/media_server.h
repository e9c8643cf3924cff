#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace velora::test {

// Short media made once per test run with ffmpeg, in a temporary folder.
class TestMedia
{
public:
    // Makes the files on first use; empty when ffmpeg fails.
    static QString directory();
    // A 3-second 320×240 MPEG-TS with a sine tone.
    static QString transportStream() { return QStringLiteral("clip.ts"); }
    // The same as HLS: playlist "hls/index.m3u8" with one-second segments.
    static QString hlsPlaylist() { return QStringLiteral("hls/index.m3u8"); }
    // 3 seconds with audio in English and French and English subtitles (Matroska).
    static QString multiTrack() { return QStringLiteral("tracks.mkv"); }
    // A 40-second 160×120 MP4 with a tone, for resume positions.
    static QString feature() { return QStringLiteral("feature.mp4"); }
};

// Serves files of a folder over HTTP on 127.0.0.1 and records each request's
// headers. Can slow its answers down to a given number of bytes per second.
class MediaServer : public QTcpServer
{
public:
    struct Request
    {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    explicit MediaServer(QString root);
    QUrl url(const QString &file) const;
    void setBytesPerSecond(qint64 rate) { _rate = rate; }
    // Each file is sent again and again without end, as a live channel is (no length).
    void setEndless(bool endless) { _endless = endless; }
    const QList<Request> &requests() const { return _requests; }
    // Connections a client still holds open.
    int openConnections() const;
    QList<Request> requestsFor(const QString &file) const;

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &path, const QByteArray &range);

    QString _root;
    qint64 _rate = 0;
    bool _endless = false;
    QList<Request> _requests;
    QList<QPointer<QTcpSocket>> _sockets;
};

} // namespace velora::test
