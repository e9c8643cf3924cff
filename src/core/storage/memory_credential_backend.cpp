/*
 * Serves credential operations from a hash, or throws SecureStoreError for each of them while a
 * failure message is set.
 */
#include "memory_credential_backend.h"

namespace velora {

QCoro::Task<std::optional<QString>> MemoryCredentialBackend::read(QString key)
{
    if (!_failure.isEmpty())
        throw SecureStoreError(_failure);
    const auto it = _entries.constFind(key);
    co_return it == _entries.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> MemoryCredentialBackend::write(QString key, QString value)
{
    // Tested before the insert, so a failed write leaves the entries as they were.
    if (!_failure.isEmpty())
        throw SecureStoreError(_failure);
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryCredentialBackend::remove(QString key)
{
    if (!_failure.isEmpty())
        throw SecureStoreError(_failure);
    _entries.remove(key);
    co_return;
}

} // namespace velora
