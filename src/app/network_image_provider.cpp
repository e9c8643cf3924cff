#include "network_image_provider.h"

#include "image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <atomic>
#include <memory>
#include <QThreadPool>
#include <QUrl>

namespace velora {

class ImageLoader;

namespace {

// What a response and its download share across threads.
struct ImageTicket
{
    std::atomic<bool> cancelled{false};
};

class NetworkImageResponse : public QQuickImageResponse
{
public:
    explicit NetworkImageResponse(ImageLoader *loader) : _loader(loader) {}

    const std::shared_ptr<ImageTicket> &ticket() const { return _ticket; }

    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(_image); }
    QString errorString() const override { return _error; }
    // A view that no longer wants the picture (a list row reused for another channel
    // while scrolling) cancels it; its download stops, so a fast scroll through
    // thousands of rows does not leave thousands of downloads queued behind it.
    void cancel() override;

    void complete(const QImage &image, const QString &error)
    {
        _image = image;
        _error = error;
        emit finished();
    }

private:
    ImageLoader *_loader;
    std::shared_ptr<ImageTicket> _ticket = std::make_shared<ImageTicket>();
    QImage _image;
    QString _error;
};

} // namespace

// Lives on the UI thread and owns the network access for pictures.
class ImageLoader : public QObject
{
public:
    static inline const QString kCancelled = QStringLiteral("Cancelled.");
    // Far above any logo or poster; a download past it is not a picture.
    static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
    static constexpr const char *kTooLarge = "veloraTooLarge";

    void load(const QUrl &url, const QSize &requestedSize, const QString &key, QPointer<NetworkImageResponse> response,
              const std::shared_ptr<ImageTicket> &ticket)
    {
        // Cancelled while waiting for this thread. A cancelled response still
        // finishes: the engine cleans it up on that signal.
        if (ticket->cancelled) {
            finish(response, {}, kCancelled);
            return;
        }
        if (!_network)
            _network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply *reply = _network->get(request);
        _downloads.insert(ticket.get(), reply);
        // A logo address that is really a live stream, or a huge file, would otherwise
        // download for as long as the row stays on screen.
        connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
            if (received > kMaxPictureBytes || total > kMaxPictureBytes) {
                reply->setProperty(kTooLarge, true);
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, ticket, reply, requestedSize, key, response] {
            reply->deleteLater();
            _downloads.remove(ticket.get());
            if (ticket->cancelled) {
                finish(response, {}, kCancelled);
                return;
            }
            if (reply->property(kTooLarge).toBool()) {
                finish(response, {}, QStringLiteral("The picture is too large."));
                return;
            }
            if (reply->error() != QNetworkReply::NoError) {
                // The kind of failure only: Qt's error text repeats the address.
                const char *kind = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
                finish(response, {}, QStringLiteral("The picture could not be loaded: ") + QLatin1String(kind ? kind : "unknown"));
                return;
            }
            const QByteArray bytes = reply->readAll();
            QThreadPool::globalInstance()->start([bytes, requestedSize, key, response, ticket] {
                if (ticket->cancelled) {
                    finish(response, {}, kCancelled);
                    return;
                }
                const QImage image = NetworkImageProvider::decode(bytes, requestedSize);
                if (!image.isNull())
                    ImageCache::instance().insert(key, image);
                finish(response, image, image.isNull() ? QStringLiteral("The picture could not be decoded.") : QString());
            });
        });
    }

    static void finish(QPointer<NetworkImageResponse> response, const QImage &image, const QString &error)
    {
        if (!response)
            return;
        QMetaObject::invokeMethod(response.data(), [response, image, error] {
            if (response)
                response->complete(image, error);
        }, Qt::QueuedConnection);
    }

    // On this thread: stops the ticket's download when it runs (one still queued
    // sees the flag and never starts).
    void cancel(const std::shared_ptr<ImageTicket> &ticket)
    {
        if (QNetworkReply *reply = _downloads.take(ticket.get()))
            reply->abort();
    }

private:
    QNetworkAccessManager *_network = nullptr;
    // Keyed by the ticket, which the download's own handler keeps alive.
    QHash<const ImageTicket *, QNetworkReply *> _downloads;
};

void NetworkImageResponse::cancel()
{
    _ticket->cancelled = true;
    QMetaObject::invokeMethod(_loader, [loader = _loader, ticket = _ticket] { loader->cancel(ticket); }, Qt::QueuedConnection);
}

NetworkImageProvider::NetworkImageProvider() : _loader(new ImageLoader)
{
    _loader->moveToThread(QCoreApplication::instance()->thread());
}

NetworkImageProvider::~NetworkImageProvider()
{
    _loader->deleteLater();
}

QString NetworkImageProvider::cacheKey(const QString &address, const QSize &requestedSize)
{
    return address + QLatin1Char('@') + QString::number(requestedSize.width()) + QLatin1Char('x')
           + QString::number(requestedSize.height());
}

QImage NetworkImageProvider::decode(const QByteArray &bytes, const QSize &requestedSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && requestedSize.isValid() && !requestedSize.isEmpty()
        && (natural.width() > requestedSize.width() || natural.height() > requestedSize.height())) {
        reader.setScaledSize(natural.scaled(requestedSize, Qt::KeepAspectRatio));
    } else if (natural.isValid() && requestedSize.isValid()) {
        // One side given: scale by that side.
        if (requestedSize.width() > 0 && requestedSize.height() <= 0 && natural.width() > requestedSize.width())
            reader.setScaledSize(QSize(requestedSize.width(), natural.height() * requestedSize.width() / natural.width()));
        else if (requestedSize.height() > 0 && requestedSize.width() <= 0 && natural.height() > requestedSize.height())
            reader.setScaledSize(QSize(natural.width() * requestedSize.height() / natural.height(), requestedSize.height()));
    }
    QImage image = reader.read();
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new NetworkImageResponse(_loader);
    const QString address = QUrl::fromPercentEncoding(id.toUtf8());
    const QString key = cacheKey(address, requestedSize);
    const QImage cached = ImageCache::instance().find(key);
    QPointer<NetworkImageResponse> guard(response);
    if (!cached.isNull()) {
        ImageLoader::finish(guard, cached, {});
        return response;
    }
    const QUrl url(address);
    // Pictures come from the provider's servers: a provider-supplied file: or qrc: address
    // must not make the program read local files.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ImageLoader::finish(guard, {}, QStringLiteral("Not a picture address."));
        return response;
    }
    QMetaObject::invokeMethod(_loader, [loader = _loader, url, requestedSize, key, guard, ticket = response->ticket()] {
        loader->load(url, requestedSize, key, guard, ticket);
    }, Qt::QueuedConnection);
    return response;
}

} // namespace velora
