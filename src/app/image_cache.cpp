/*
 * Pairs a list in order of use with a hash from key to list position, so a lookup or an eviction
 * never walks the list. Public calls that touch this state hold one mutex throughout. Inserting or
 * changing the limits ends in a trim from the back of the list.
 */
#include "image_cache.h"

namespace velora {

ImageCache &ImageCache::instance()
{
    static ImageCache cache;
    return cache;
}

ImageCache::ImageCache(int maxImages, qint64 maxBytes) : _maxImages(maxImages), _maxBytes(maxBytes) {}

void ImageCache::setLimits(int maxImages, qint64 maxBytes)
{
    QMutexLocker lock(&_mutex);
    _maxImages = maxImages;
    _maxBytes = maxBytes;
    trimLocked();
}

int ImageCache::maxImages() const
{
    QMutexLocker lock(&_mutex);
    return _maxImages;
}

qint64 ImageCache::maxBytes() const
{
    QMutexLocker lock(&_mutex);
    return _maxBytes;
}

QImage ImageCache::find(const QString &key)
{
    QMutexLocker lock(&_mutex);
    const auto it = _index.constFind(key);
    if (it == _index.cend())
        return {};
    // Splicing relinks the node without copying it, so the iterator stored in _index stays valid.
    _lru.splice(_lru.begin(), _lru, *it);
    return (*it)->image;
}

void ImageCache::insert(const QString &key, const QImage &image)
{
    QMutexLocker lock(&_mutex);
    const qint64 size = image.sizeInBytes();
    if (size > _maxBytes)
        return; // would evict everything and still not fit
    if (const auto it = _index.constFind(key); it != _index.cend()) {
        _bytes -= (*it)->size;
        _lru.erase(*it);
        _index.erase(it);
    }
    _lru.push_front({key, image, size});
    _index.insert(key, _lru.begin());
    _bytes += size;
    trimLocked();
}

void ImageCache::clear()
{
    QMutexLocker lock(&_mutex);
    _lru.clear();
    _index.clear();
    _bytes = 0;
}

int ImageCache::count() const
{
    QMutexLocker lock(&_mutex);
    return int(_lru.size());
}

qint64 ImageCache::bytes() const
{
    QMutexLocker lock(&_mutex);
    return _bytes;
}

// The caller must already hold _mutex; it is not recursive, so locking again here would deadlock.
void ImageCache::trimLocked()
{
    // With limits of 2 images and 100 bytes, sizes 60, 30, 20 from the front total 110; dropping
    // the 20 leaves 2 images and 90 bytes.
    while (!_lru.empty() && (int(_lru.size()) > _maxImages || _bytes > _maxBytes)) {
        const Entry &last = _lru.back();
        _bytes -= last.size;
        // last refers into the list node, so its key is used before pop_back destroys it.
        _index.remove(last.key);
        _lru.pop_back();
    }
}

} // namespace velora
