#include "keychain_credential_backend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

namespace velora {

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

void requireService()
{
    if (!KeychainCredentialBackend::serviceAvailable())
        throw SecureStoreError(QStringLiteral(
            "The secure store is not available: no Secret Service (such as GNOME Keyring or KWallet) is running."));
}

// Starts the job and waits for it within the timeout.
QCoro::Task<bool> run(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

SecureStoreError jobError(const QKeychain::Job *job, const char *what)
{
    return SecureStoreError(QStringLiteral("Could not %1 the secure store: %2").arg(QLatin1String(what), job->errorString()));
}

SecureStoreError timeoutError()
{
    return SecureStoreError(QStringLiteral("The secure store did not answer in time. Is the keyring locked?"));
}

} // namespace

KeychainCredentialBackend::KeychainCredentialBackend(std::chrono::milliseconds timeout) : _timeout(timeout) {}

bool KeychainCredentialBackend::serviceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretsName))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kSecretsName);
}

QCoro::Task<std::optional<QString>> KeychainCredentialBackend::read(QString key)
{
    requireService();
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(kServiceName));
    job->setKey(key);
    if (!co_await run(job, _timeout))
        throw timeoutError();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw jobError(job, "read from");
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialBackend::write(QString key, QString value)
{
    requireService();
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(kServiceName));
    job->setKey(key);
    job->setTextData(value);
    if (!co_await run(job, _timeout))
        throw timeoutError();
    if (job->error() != QKeychain::NoError)
        throw jobError(job, "write to");
}

QCoro::Task<void> KeychainCredentialBackend::remove(QString key)
{
    requireService();
    auto *job = new QKeychain::DeletePasswordJob(QLatin1String(kServiceName));
    job->setKey(key);
    if (!co_await run(job, _timeout))
        throw timeoutError();
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw jobError(job, "delete from");
}

std::shared_ptr<CredentialBackend> CredentialVault::platformBackend()
{
    return std::make_shared<KeychainCredentialBackend>();
}

} // namespace velora
