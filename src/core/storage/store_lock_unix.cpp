/*
 * Holds the store's lock through flock on a descriptor that stays open from acquire() to
 * release(). The lock belongs to that open file, so the system drops it when the process ends, and
 * a leftover lock file alone blocks nobody. A descriptor of -1 means no lock is held.
 */
#include "store_lock.h"

#include "storage_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velora {

StoreLock::~StoreLock()
{
    release();
}

void StoreLock::acquire(const QString &path, const QByteArray &content)
{
    release();
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps programs started by this process from inheriting the descriptor, which would
    // keep the lock alive.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw StorageError(QStringLiteral("Could not open the store's lock file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The lock file says what kind of lock it is; write it before locking, as
    // every instance writes the same text.
    if (::ftruncate(fd, 0) != 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size()
        || ::fsync(fd) != 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        throw StorageError(QStringLiteral("Could not write the store's lock file: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw StorageError(QStringLiteral("The store is already open in another running instance of Velora Player."));
        throw StorageError(QStringLiteral("Could not lock the store: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    _fd = fd;
}

void StoreLock::release()
{
    if (_fd >= 0) {
        ::flock(_fd, LOCK_UN);
        ::close(_fd);
        _fd = -1;
    }
}

bool StoreLock::isHeld() const
{
    return _fd >= 0;
}

} // namespace velora
