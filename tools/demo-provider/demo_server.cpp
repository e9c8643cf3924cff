#include "demo_server.h"

#include <QBuffer>
#include <QFont>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QPainter>
#include <QUrlQuery>

namespace velora::demo {

DemoServer::DemoServer(CatalogueSize size) : _size(size) {}

quint16 DemoServer::start(quint16 port)
{
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    if (bound)
        _catalogue = generateCatalogue(_size, QStringLiteral("http://127.0.0.1:%1").arg(bound));
    return bound;
}

QByteArray DemoServer::picture(const QString &name, bool poster)
{
    const QString key = name + (poster ? QStringLiteral("#p") : QString());
    if (const auto it = _pictures.constFind(key); it != _pictures.cend())
        return *it;
    const QSize size = poster ? QSize(240, 360) : QSize(256, 256);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const uint hash = qHash(name);
    const QColor colour = QColor::fromHsv(int(hash % 360), 150, 200);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, colour.darker(250));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 28, 28);
    painter.setPen(Qt::white);
    QFont font;
    font.setBold(true);
    font.setPixelSize(poster ? 30 : 64);
    painter.setFont(font);
    if (poster) {
        painter.drawText(QRectF(16, 16, size.width() - 32, size.height() - 32), Qt::AlignCenter | Qt::TextWordWrap, name);
    } else {
        QString initials;
        for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2))
            initials += word.front().toUpper();
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, initials);
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    _pictures.insert(key, png);
    return png;
}

bool DemoServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    const QString path = request.url().path();
    auto json = [&](const QByteArray &body) { responder.write(body, {{"Content-Type", "application/json"}}); };

    if (path.endsWith(QLatin1String("/player_api.php"))) {
        const QUrlQuery query(request.url());
        const QString user = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
        const QString password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
        if (user != QLatin1String(kUsername) || password != QLatin1String(kPassword)) {
            json(R"({"user_info":{"auth":0}})");
            return true;
        }
        const QString action = query.queryItemValue(QStringLiteral("action"));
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
        else
            json("[]");
        return true;
    }

    // Pictures: /logos/<stream id>.png, /posters/<stream id>.png, /posters/s<series id>.png
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() == 2 && (parts[0] == QLatin1String("logos") || parts[0] == QLatin1String("posters"))
        && parts[1].endsWith(QLatin1String(".png"))) {
        const QString stem = parts[1].chopped(4);
        bool ok = false;
        QString name;
        if (parts[0] == QLatin1String("logos")) {
            const int id = stem.toInt(&ok);
            name = channelName(id - 1001);
        } else if (stem.startsWith(QLatin1Char('s'))) {
            const int id = stem.mid(1).toInt(&ok);
            name = seriesName(id - 5001);
        } else {
            const int id = stem.toInt(&ok);
            name = movieName(id - 20001);
        }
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
