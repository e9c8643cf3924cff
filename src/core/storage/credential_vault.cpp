/*
 * Forwards each vault operation to a backend held by shared pointer. The process-wide default is
 * created when a vault first needs it, and installedDefault() may only be touched while
 * defaultMutex() is held.
 */
#include "credential_vault.h"

#include <QMutex>

namespace velora {

namespace {

// Function-local so it is built on first use, not during static initialisation.
QMutex &defaultMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<CredentialBackend> &installedDefault()
{
    static std::shared_ptr<CredentialBackend> backend;
    return backend;
}

std::shared_ptr<CredentialBackend> defaultBackend()
{
    QMutexLocker lock(&defaultMutex());
    // Also true after a null was installed, so the next default-constructed vault builds the
    // platform's backend again.
    if (!installedDefault())
        installedDefault() = CredentialVault::platformBackend();
    return installedDefault();
}

} // namespace

// The pointer is taken once: a later setDefaultBackend does not affect this vault.
CredentialVault::CredentialVault() : _backend(defaultBackend()) {}

CredentialVault::CredentialVault(std::shared_ptr<CredentialBackend> backend) : _backend(std::move(backend)) {}

void CredentialVault::setDefaultBackend(std::shared_ptr<CredentialBackend> backend)
{
    QMutexLocker lock(&defaultMutex());
    installedDefault() = std::move(backend);
}

QCoro::Task<std::optional<QString>> CredentialVault::read(QString key) const
{
    return _backend->read(std::move(key));
}

QCoro::Task<void> CredentialVault::write(QString key, QString value) const
{
    return _backend->write(std::move(key), std::move(value));
}

QCoro::Task<void> CredentialVault::remove(QString key) const
{
    return _backend->remove(std::move(key));
}

} // namespace velora
