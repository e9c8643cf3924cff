#pragma once

#include <QString>

namespace velora {

// An exclusive, non-blocking lock on one file, held until release() or
// destruction. Another process that tries the same file fails at once.
class StoreLock
{
public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Writes content into the file, flushes it and takes the lock.
    // Raises StorageError when the file cannot be written or is locked.
    void acquire(const QString &path, const QByteArray &content);
    void release();
    bool isHeld() const;

private:
#ifdef _WIN32
    void *_handle = nullptr;
#else
    int _fd = -1;
#endif
};

} // namespace velora
