#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>

namespace velora {

// The process-wide cache of decoded pictures (logos, posters, covers), bounded
// by a number of images and a number of bytes; the least recently used go first.
class ImageCache
{
public:
    static constexpr int kDefaultMaxImages = 1500;
    static constexpr qint64 kDefaultMaxBytes = 134217728; // 128 MiB

    static ImageCache &instance();

    ImageCache(int maxImages = kDefaultMaxImages, qint64 maxBytes = kDefaultMaxBytes);

    void setLimits(int maxImages, qint64 maxBytes);
    int maxImages() const;
    qint64 maxBytes() const;

    // A hit moves the picture to the most recently used end.
    QImage find(const QString &key);
    void insert(const QString &key, const QImage &image);
    void clear();

    int count() const;
    qint64 bytes() const;

private:
    struct Entry
    {
        QString key;
        QImage image;
        qint64 size;
    };
    void trimLocked();

    mutable QMutex _mutex;
    std::list<Entry> _lru; // front: most recent
    QHash<QString, std::list<Entry>::iterator> _index;
    int _maxImages;
    qint64 _maxBytes;
    qint64 _bytes = 0;
};

} // namespace velora
