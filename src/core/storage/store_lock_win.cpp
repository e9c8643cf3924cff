/*
 * Holds the store's lock as an exclusive lock on the first byte of a file whose handle stays open
 * from acquire() to release(). The content is written after locking, through the owning handle,
 * since Windows denies other handles access to the locked byte. A null _handle means no lock is
 * held.
 */
#include "store_lock.h"

#include "storage_error.h"

#include <windows.h>

namespace velora {

StoreLock::~StoreLock()
{
    release();
}

void StoreLock::acquire(const QString &path, const QByteArray &content)
{
    release();
    // Sharing lets a second instance open the file too, so it gets as far as LockFileEx and its
    // refusal.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw StorageError(QStringLiteral("Could not open the store's lock file."));
    OVERLAPPED overlapped = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
        CloseHandle(h);
        throw StorageError(QStringLiteral("The store is already open in another running instance of Velora Player."));
    }
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    if (!WriteFile(h, content.constData(), DWORD(content.size()), &written, nullptr) || !FlushFileBuffers(h)) {
        CloseHandle(h);
        throw StorageError(QStringLiteral("Could not write the store's lock file."));
    }
    _handle = h;
}

void StoreLock::release()
{
    if (_handle) {
        OVERLAPPED overlapped = {};
        // Must name the same range acquire() locked: one byte at offset 0.
        UnlockFileEx(static_cast<HANDLE>(_handle), 0, 1, 0, &overlapped);
        CloseHandle(static_cast<HANDLE>(_handle));
        _handle = nullptr;
    }
}

bool StoreLock::isHeld() const
{
    return _handle != nullptr;
}

} // namespace velora
