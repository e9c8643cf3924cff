/*
 * Serves a synthetic Xtream-style provider on the local machine: JSON catalogue answers, an M3U
 * playlist, an XMLTV guide, drawn pictures and video streams. Requests enter at handleRequest(),
 * which picks a handler by path. start() has to succeed first, because the catalogue and the
 * playlist links carry the port that was bound. Names are not looked up in the catalogue but
 * worked out from the numeric ids, with channels counted from 1001, series from 5001 and movies
 * from 20001. Video comes from the media library through callbacks that may run after the viewer
 * has left, so each checks a guarded socket pointer before writing.
 */
#include "demo_server.h"

#include "demo_guide.h"
#include "demo_playlist.h"

#include <QBuffer>
#include <QFont>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QPainter>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace velora::demo {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Exact, case-sensitive match. The API, playlist and guide pass query values here, the stream
// paths their second and third path parts.
bool credentialsMatch(const QString &user, const QString &password)
{
    return user == QLatin1String(DemoServer::kUsername) && password == QLatin1String(DemoServer::kPassword);
}

// A whole file or the byte range the request asks for.
void sendFile(QHttpServerResponder &responder, const QByteArray &range, const QString &path, const QByteArray &type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        responder.write(Status::NotFound);
        return;
    }
    const qint64 size = file.size();
    // Both ends are inclusive. An empty file gives last = -1, so it ends in the 416 branch below
    // even without a Range header.
    qint64 first = 0, last = size - 1;
    bool partial = false;
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        // Only a single range is understood. "bytes=0-99,200-299" splits into three pieces at the
        // dashes, so it is ignored and the whole file goes out with status 200.
        if (bounds.size() == 2) {
            // An open start counts from the end: "bytes=-500" on a 2000-byte file gives first =
            // 1500 and leaves last at 1999.
            if (!bounds[0].isEmpty())
                first = bounds[0].toLongLong();
            else if (!bounds[1].isEmpty())
                first = size - bounds[1].toLongLong();
            // An end beyond the file is clamped: "bytes=1500-9999" on 2000 bytes becomes
            // 1500-1999. With an open end, as in "bytes=1500-", last keeps its default.
            if (!bounds[0].isEmpty() && !bounds[1].isEmpty())
                last = std::min(last, bounds[1].toLongLong());
            partial = true;
        }
    }
    // Reached for a start past the end of the file, for example "bytes=2000-" on 2000 bytes. The
    // reply names the real size, so the client can ask again with a valid range.
    if (first < 0 || first > last) {
        responder.writeStatusLine(Status::RequestRangeNotSatisfiable);
        responder.writeHeader("Content-Range", "bytes */" + QByteArray::number(size));
        responder.writeHeader("Content-Length", "0");
        responder.writeBody(QByteArray());
        return;
    }
    file.seek(first);
    // The +1 is there because last is inclusive: 0-99 is 100 bytes. The requested part is held in
    // memory as a whole.
    const QByteArray body = file.read(last - first + 1);
    responder.writeStatusLine(partial ? Status::PartialContent : Status::Ok);
    responder.writeHeader("Content-Type", type);
    responder.writeHeader("Accept-Ranges", "bytes");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    if (partial)
        responder.writeHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(size));
    responder.writeBody(body);
}

QString episodeTitle(int episodeId)
{
    // The id packs series, season and episode in decimal: 5003204 gives series 5003, season 2,
    // episode 4, shown as the name of series index 2 followed by "S02E04". This leaves one digit
    // for the season and two for the episode.
    const int seriesId = episodeId / 1000;
    const int season = (episodeId % 1000) / 100;
    const int episode = episodeId % 100;
    return QStringLiteral("%1 · S%2E%3").arg(seriesName(seriesId - 5001)).arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
}

} // namespace

// Only stores the size and sets up the media library. The catalogue has to wait for start(), since
// its links need the bound port.
DemoServer::DemoServer(CatalogueSize size, QString cacheDir) : _size(size)
{
    if (cacheDir.isEmpty())
        cacheDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("velora-demo-provider"));
    _media = new MediaLibrary(cacheDir, this);
}

// Port 0 lets the system choose, so the base URL is made from the port actually bound, not from
// the argument. On failure 0 is returned and the catalogue stays empty.
quint16 DemoServer::start(quint16 port)
{
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    if (bound) {
        _baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(bound);
        _catalogue = generateCatalogue(_size, _baseUrl);
        // Zero point of the live HLS clock; livePlaylist() counts its segments from here, so all
        // viewers of a channel see the same window.
        _startedMs = QDateTime::currentMSecsSinceEpoch();
    }
    return bound;
}

QByteArray DemoServer::picture(const QString &name, bool poster)
{
    // The suffix keeps a poster and a logo of the same name apart in the cache. Entries are not
    // evicted, so each picture is drawn once per run.
    const QString key = name + (poster ? QStringLiteral("#p") : QString());
    if (const auto it = _pictures.constFind(key); it != _pictures.cend())
        return *it;
    const QSize size = poster ? QSize(240, 360) : QSize(256, 256);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The colour depends on the name alone, so a logo and a poster of the same name match. The
    // unsigned type keeps the remainder within 0-359, the hue range that fromHsv() accepts.
    const uint hash = qHash(name);
    const QColor colour = QColor::fromHsv(int(hash % 360), 150, 200);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, colour.darker(250));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    // The corners outside the rounded shape stay transparent, which is why the image has an alpha
    // channel and is cleared first.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 28, 28);
    painter.setPen(Qt::white);
    QFont font;
    font.setBold(true);
    font.setPixelSize(poster ? 30 : 64);
    painter.setFont(font);
    if (poster) {
        painter.drawText(QRectF(16, 16, size.width() - 32, size.height() - 32), Qt::AlignCenter | Qt::TextWordWrap, name);
    } else {
        // Logos show the first letters of at most two words: "City Sport Extra" becomes "CS".
        // Skipping empty parts matters, since front() needs a non-empty word.
        QString initials;
        for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2))
            initials += word.front().toUpper();
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, initials);
    }
    // Painting has to be finished before save() reads the image.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    _pictures.insert(key, png);
    return png;
}

bool DemoServer::handleApi(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    auto json = [&](const QByteArray &body) { responder.write(body, {{"Content-Type", "application/json"}}); };
    const QUrlQuery query(request.url());
    auto value = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    // A wrong login is not an HTTP error here: the client gets status 200 and has to read the auth
    // field. The playlist and guide answer 403 instead.
    if (!credentialsMatch(value("username"), value("password"))) {
        json(R"({"user_info":{"auth":0}})");
        return true;
    }
    const QString action = value("action");
    const QDateTime now = QDateTime::currentDateTime();
    // A request without an action is the login itself and gets the account data. The lists are
    // bytes prepared in start(), while details and guide entries are made per request. An unknown
    // action gets an empty array, not an error.
    if (action.isEmpty())
        json(_catalogue.account);
    else if (action == QLatin1String("get_live_categories"))
        json(_catalogue.liveCategories);
    else if (action == QLatin1String("get_vod_categories"))
        json(_catalogue.movieCategories);
    else if (action == QLatin1String("get_series_categories"))
        json(_catalogue.seriesCategories);
    else if (action == QLatin1String("get_live_streams"))
        json(_catalogue.liveStreams);
    else if (action == QLatin1String("get_vod_streams"))
        json(_catalogue.movies);
    else if (action == QLatin1String("get_series"))
        json(_catalogue.series);
    else if (action == QLatin1String("get_vod_info"))
        json(vodInfo(value("vod_id").toInt(), _baseUrl));
    else if (action == QLatin1String("get_series_info"))
        json(seriesInfo(value("series_id").toInt(), _baseUrl));
    else if (action == QLatin1String("get_short_epg"))
        json(shortEpg(value("stream_id").toInt(), value("limit").toInt(), now));
    else if (action == QLatin1String("get_simple_data_table")) {
        // The flag passed on is true for every fourth channel, starting with the first: 1001,
        // 1005, 1009 and so on.
        const int streamId = value("stream_id").toInt();
        json(fullEpg(streamId, (streamId - 1001) % 4 == 0, now));
    } else
        json("[]");
    return true;
}

void DemoServer::handlePlaylist(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    const QUrlQuery query(request.url());
    auto value = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    if (!credentialsMatch(value("username"), value("password"))) {
        responder.write(QByteArray("Wrong username or password"), {{"Content-Type", "text/plain"}}, Status::Forbidden);
        return;
    }
    const QString type = value("type");
    // A missing type is accepted, and "m3u" gets the same playlist as "m3u_plus", because the type
    // is not passed on to the generator.
    if (!type.isEmpty() && type != QLatin1String("m3u_plus") && type != QLatin1String("m3u")) {
        responder.write(QByteArray("Unknown playlist type"), {{"Content-Type", "text/plain"}}, Status::BadRequest);
        return;
    }
    // The values are matched to the fields of PlaylistRequest by position, so reordering that
    // struct changes their meaning here.
    PlaylistRequest playlist{_baseUrl, value("username"), value("password"), QStringLiteral("ts"), _m3uExtras};
    // "hls" is taken as another name for "m3u8"; any other output value, or none, keeps "ts".
    if (value("output") == QLatin1String("m3u8") || value("output") == QLatin1String("hls"))
        playlist.output = QStringLiteral("m3u8");
    responder.write(m3uPlaylist(_size, playlist), {{"Content-Type", "audio/x-mpegurl"}});
}

void DemoServer::handleGuide(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    const QUrlQuery query(request.url());
    if (!credentialsMatch(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                          query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded))) {
        responder.write(QByteArray("Wrong username or password"), {{"Content-Type", "text/plain"}}, Status::Forbidden);
        return;
    }
    // Built anew for each request, since its time window moves with the current time.
    const QByteArray guide = xmltvGuide(_size, QDateTime::currentDateTime());
    if (request.value("Accept-Encoding").contains("gzip")) {
        responder.write(gzipped(guide), {{"Content-Type", "application/xml"}, {"Content-Encoding", "gzip"}});
        return;
    }
    responder.write(guide, {{"Content-Type", "application/xml"}});
}

// Routes by path and returns true on each branch, so every request is answered from here, unknown
// paths with a 404.
bool DemoServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only the end of the path is compared, so the API also answers below a prefix, as in
    // "/panel/player_api.php".
    if (path.endsWith(QLatin1String("/player_api.php"))) {
        QHttpServerResponder responder = makeResponder(request, socket);
        return handleApi(request, responder);
    }
    if (path.endsWith(QLatin1String("/get.php")) || path.endsWith(QLatin1String("/xmltv.php"))) {
        QHttpServerResponder responder = makeResponder(request, socket);
        if (path.endsWith(QLatin1String("/get.php")))
            handlePlaylist(request, responder);
        else
            handleGuide(request, responder);
        return true;
    }
    // Streams branch off before a responder is made: a live TS stream writes to the socket itself,
    // and handleStream() decides which of the two it needs.
    if (!parts.isEmpty() && (parts[0] == QLatin1String("live") || parts[0] == QLatin1String("movie")
                             || parts[0] == QLatin1String("series") || parts[0] == QLatin1String("timeshift")))
        return handleStream(request, socket, parts);

    QHttpServerResponder responder = makeResponder(request, socket);
    // Pictures: /logos/<stream id>.png, /posters/<stream id>.png, /posters/s<series id>.png
    if (parts.size() == 2 && (parts[0] == QLatin1String("logos") || parts[0] == QLatin1String("posters"))
        && parts[1].endsWith(QLatin1String(".png"))) {
        // Removes ".png". "/posters/s5003.png" leaves "s5003" and names series index 2, while
        // "/posters/20005.png" names movie index 4.
        const QString stem = parts[1].chopped(4);
        bool ok = false;
        QString name;
        if (parts[0] == QLatin1String("logos")) {
            const int id = stem.toInt(&ok);
            name = channelName(id - 1001);
        } else if (stem.startsWith(QLatin1Char('s'))) {
            const int id = QStringView(stem).sliced(1).toInt(&ok);
            name = seriesName(id - 5001);
        } else {
            const int id = stem.toInt(&ok);
            name = movieName(id - 20001);
        }
        // A stem that is not a number leaves ok false and falls through to the 404. Whether the id
        // lies within the catalogue's size is not checked here.
        if (ok) {
            responder.write(picture(name, parts[0] == QLatin1String("posters")), {{"Content-Type", "image/png"}});
            return true;
        }
    }
    responder.write(QByteArray("Not found"), {{"Content-Type", "text/plain"}}, QHttpServerResponder::StatusCode::NotFound);
    return true;
}

void DemoServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace velora::demo

namespace velora::demo {

QByteArray DemoServer::livePlaylist(int streamId, const QString &folder) const
{
    // A sliding window over the clip's segments, wrapping with a discontinuity,
    // so the channel plays as long as it is watched.
    QStringList segments = QDir(folder).entryList({QStringLiteral("seg_*.ts")}, QDir::Files, QDir::Name);
    // The empty result tells handleStream() to answer with a 500 instead of a playlist.
    if (segments.isEmpty())
        return {};
    const qint64 count = segments.size();
    // One step per two seconds, which has to agree with the segment length announced below. With
    // 10 segments, 37 seconds after the start, sequence is 18: the window lists segments 8 and 9,
    // a discontinuity, then 0 and 1, and the discontinuity sequence is 18 / 10 = 1.
    const qint64 sequence = (QDateTime::currentMSecsSinceEpoch() - _startedMs) / 2000;
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(sequence)
                     + "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(sequence / count) + "\n";
    for (qint64 k = sequence; k < sequence + 4; ++k) {
        // No tag before the first entry: at sequence 20 of 10 segments that wrap has already moved
        // into the header's count, 20 / 10 = 2, and a tag would count it twice.
        if (k > sequence && k % count == 0)
            out += "#EXT-X-DISCONTINUITY\n";
        // The address is relative to the playlist: from /live/u/p/1001.m3u8 it leads to
        // /live/u/p/1001/<segment>, the five-part path that handleStream() answers with a segment
        // file.
        out += "#EXTINF:2.000,\n" + QByteArray::number(streamId) + "/" + segments[k % count].toUtf8() + "\n";
    }
    return out;
}

// Writes the HTTP response by hand, because the body has no end and so no Content-Length; closing
// the connection is what ends it.
void DemoServer::streamLive(QTcpSocket *socket, const QString &clip)
{
    QFile file(clip);
    if (!file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray bytes = file.readAll();
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    // Send at the clip's own rate after a few seconds' head start, looping for as long as the viewer stays.
    const qint64 perTick = std::max<qint64>(1, bytes.size() / MediaLibrary::kLiveSeconds / 5); // five ticks a second
    // Shared, because send is copied into the timer's callback: the head start and the later ticks
    // must advance the same position.
    auto offset = std::make_shared<qint64>(0);
    auto send = [bytes, offset](QTcpSocket *s, qint64 amount) {
        // Wraps at the end of the clip. With 1000 bytes, offset 900 and amount 250, it writes 100
        // bytes, starts over at 0, writes 150 and leaves the offset at 150.
        while (amount > 0) {
            const qint64 piece = std::min(amount, qint64(bytes.size()) - *offset);
            s->write(bytes.constData() + *offset, piece);
            *offset = (*offset + piece) % bytes.size();
            amount -= piece;
        }
    };
    // Fifteen ticks at five a second are three seconds of video, sent at once so that the player
    // can fill its buffer.
    send(socket, perTick * 15);
    // Owned by the socket, so the timer is deleted with it.
    auto *timer = new QTimer(socket);
    timer->setInterval(200);
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, send, perTick] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // Below four seconds of unsent data another tick is queued; above that the tick is
        // skipped. The offset then stays put, so a slow viewer gets a delayed stream without a
        // gap, and the queue stays under 21 ticks.
        if (guard->bytesToWrite() < perTick * 20) // the viewer keeps up
            send(guard, perTick);
    });
    timer->start();
}

// Paths are /<kind>/<user>/<password>/..., and what follows depends on the kind. Login, User-Agent
// and media availability are checked before any clip is requested.
bool DemoServer::handleStream(const QHttpServerRequest &request, QTcpSocket *socket, const QStringList &parts)
{
    auto reply = [this, &request, socket](Status status, const QByteArray &text) {
        makeResponder(request, socket).write(text, {{"Content-Type", "text/plain"}}, status);
    };
    // The length is tested first because parts[1] and parts[2] must exist. A path that is too
    // short therefore also gets the 403.
    if (parts.size() < 4 || !credentialsMatch(parts[1], parts[2])) {
        reply(Status::Forbidden, "Wrong username or password");
        return true;
    }
    // A channel of the playlist's hard cases plays only with the User-Agent its entry names.
    if (QUrlQuery(request.url()).queryItemValue(QStringLiteral("needs")) == QLatin1String("agent")
        && request.value("User-Agent") != kRequiredUserAgent) {
        reply(Status::Forbidden, "This stream needs the User-Agent of its playlist entry");
        return true;
    }
    if (!_media->available()) {
        reply(Status::ServiceUnavailable, "ffmpeg is not installed; the demo provider cannot make streams");
        return true;
    }
    const QString kind = parts[0];
    const QString file = parts.last();
    // "1001.m3u8" splits into stem "1001" and extension "m3u8"; without a dot the extension is
    // empty.
    const QString stem = file.section(QLatin1Char('.'), 0, 0);
    const QString extension = file.section(QLatin1Char('.'), 1).toLower();
    // Any extension but m3u8 counts as TS here, including none, as in "/live/u/p/1001".
    if (kind == QLatin1String("live") && parts.size() == 4 && extension != QLatin1String("m3u8")) {
        // A live TS stream is written straight to the socket, without end.
        const int id = stem.toInt();
        QPointer<QTcpSocket> guard(socket);
        _media->liveClip(id, channelName(id - 1001), [this, guard](const QString &clip) {
            if (guard)
                streamLive(guard, clip);
        });
        return true;
    }
    // Responders are kept until the clip is ready; a viewer that has given up by then
    // has taken its socket with it, so nothing is written.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // Turns null when the socket is deleted, which is how the callbacks below learn that nobody is
    // waiting any more.
    const QPointer<QTcpSocket> guard(socket);
    // Copied now, because the request is only a reference and the callbacks may run after this
    // method has returned.
    const QByteArray range = request.value("Range");
    // Makes the callback for a clip of the given content type. An empty path from the media
    // library means the clip could not be made and becomes a 500.
    auto serve = [responder, guard, range](const QByteArray &type) {
        return [responder, guard, range, type](const QString &path) {
            if (!guard)
                return;
            if (path.isEmpty())
                responder->write(QByteArray("Could not make the clip"), {{"Content-Type", "text/plain"}}, Status::InternalServerError);
            else
                sendFile(*responder, range, path, type);
        };
    };

    if (kind == QLatin1String("live") && parts.size() == 5) {
        // An HLS segment: /live/u/p/<id>/seg_NNN.ts
        const int id = parts[3].toInt();
        // The id is the folder part of the path here, since the last part is the segment's name.
        // The segment is looked up in the same folder that livePlaylist() listed.
        _media->hlsFolder(id, channelName(id - 1001), [responder, guard, range, file](const QString &folder) {
            if (!guard)
                return;
            if (folder.isEmpty())
                responder->write(Status::InternalServerError);
            else
                sendFile(*responder, range, QDir(folder).filePath(file), "video/mp2t");
        });
        return true;
    }
    if (kind == QLatin1String("live")) {
        const int id = stem.toInt();
        const QString title = channelName(id - 1001);
        if (extension == QLatin1String("m3u8")) {
            _media->hlsFolder(id, title, [this, responder, guard, id](const QString &folder) {
                if (!guard)
                    return;
                const QByteArray playlist = folder.isEmpty() ? QByteArray() : livePlaylist(id, folder);
                // Covers both failures: no folder, and a folder without segments.
                if (playlist.isEmpty())
                    responder->write(Status::InternalServerError);
                else
                    responder->write(playlist, {{"Content-Type", "application/vnd.apple.mpegurl"}});
            });
            return true;
        }
    }
    if (kind == QLatin1String("movie")) {
        const int id = stem.toInt();
        // Only "mkv" selects Matroska; any other extension gets MP4, and the content type follows
        // that choice, not the requested name.
        const bool matroska = extension == QLatin1String("mkv");
        _media->movieFile(id, movieName(id - 20001), matroska, serve(matroska ? "video/x-matroska" : "video/mp4"));
        return true;
    }
    if (kind == QLatin1String("series")) {
        const int id = stem.toInt();
        // The id alone identifies the episode; the requested extension is ignored and the answer
        // is MP4.
        _media->episodeFile(id, episodeTitle(id), serve("video/mp4"));
        return true;
    }
    if (kind == QLatin1String("timeshift") && parts.size() == 6) {
        // /timeshift/u/p/<minutes>/<YYYY-MM-DD:HH-MM>/<id>.<ext>
        const int id = stem.toInt();
        // Length and start time together, so that requests for different programmes on one channel
        // carry different keys.
        const QString key = parts[3] + QLatin1Char('-') + parts[4];
        const QString title = QStringLiteral("%1 · catch-up %2").arg(channelName(id - 1001), parts[4]);
        // The playlist needs no clip yet. Its single relative entry, such as "1001.ts", resolves
        // to the same minutes and start time, so the player comes back through this branch for the
        // clip itself. The end marker tells it not to reload.
        if (extension == QLatin1String("m3u8")) {
            responder->write("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:20\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:20.000,\n"
                                 + QByteArray::number(id) + ".ts\n#EXT-X-ENDLIST\n",
                             {{"Content-Type", "application/vnd.apple.mpegurl"}});
            return true;
        }
        _media->timeshiftClip(id, key, title, serve("video/mp2t"));
        return true;
    }
    // Left over are paths with a known kind but the wrong number of parts, such as a timeshift
    // address without its start time.
    responder->write(Status::NotFound);
    return true;
}

} // namespace velora::demo
