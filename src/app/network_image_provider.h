#pragma once

#include <QQuickAsyncImageProvider>

class QNetworkAccessManager;

namespace velora {

class ImageLoader;

// Serves "image://net/<percent-encoded address>" for every picture the views
// show. Pictures are decoded at the size the view asks for, off the UI thread,
// and kept in the process-wide ImageCache.
class NetworkImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *kProviderId = "net";

    NetworkImageProvider();
    ~NetworkImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Decodes bytes, scaled to fit requestedSize (keeping the aspect ratio) when it is valid.
    static QImage decode(const QByteArray &bytes, const QSize &requestedSize);
    static QString cacheKey(const QString &address, const QSize &requestedSize);

private:
    ImageLoader *_loader;
};

} // namespace velora
