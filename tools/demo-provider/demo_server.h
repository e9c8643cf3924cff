#pragma once

#include "demo_catalogue.h"
#include "demo_media.h"

#include <QAbstractHttpServer>
#include <QHash>

namespace velora::demo {

// The demo provider's HTTP side: the Xtream API under /player_api.php, the M3U
// playlist (/get.php) and XMLTV guide (/xmltv.php) beside it, and the pictures
// the catalogue points at. Credentials demo / demo.
class DemoServer : public QAbstractHttpServer
{
public:
    static constexpr const char *kUsername = "demo";
    static constexpr const char *kPassword = "demo";

    // cacheDir: where generated clips are kept (empty: the user's cache folder).
    explicit DemoServer(CatalogueSize size, QString cacheDir = {});

    // Listens on 127.0.0.1; returns the port, 0 on failure.
    quint16 start(quint16 port);
    // get.php adds the hard cases of real playlists after the catalogue.
    void setM3uExtras(bool extras) { _m3uExtras = extras; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QByteArray picture(const QString &name, bool poster);
    bool handleApi(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void handlePlaylist(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void handleGuide(const QHttpServerRequest &request, QHttpServerResponder &responder);
    bool handleStream(const QHttpServerRequest &request, QTcpSocket *socket, const QStringList &parts);
    void streamLive(QTcpSocket *socket, const QString &clip);
    QByteArray livePlaylist(int streamId, const QString &folder) const;

    CatalogueSize _size;
    Catalogue _catalogue;
    QHash<QString, QByteArray> _pictures;
    MediaLibrary *_media;
    QString _baseUrl;
    qint64 _startedMs = 0;
    bool _m3uExtras = false;
};

} // namespace velora::demo
