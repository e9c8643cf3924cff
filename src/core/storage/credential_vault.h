#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velora {

// A failure of the operating system's secure store: not available, locked,
// refused, or unreadable. The message says what happened and never carries a
// stored secret.
class SecureStoreError : public std::runtime_error
{
public:
    explicit SecureStoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Where the secure store's entries actually live.
class CredentialBackend
{
public:
    virtual ~CredentialBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The per-user secure store for playlist credentials and the proxy record.
// Stateless: every instance sees the same entries.
class CredentialVault
{
public:
    // Uses the platform's backend, or the one installed by setDefaultBackend.
    CredentialVault();
    explicit CredentialVault(std::shared_ptr<CredentialBackend> backend);

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;
    QCoro::Task<void> remove(QString key) const;

    // The backend new vaults use; tests install an in-memory one. Null restores
    // the platform's.
    static void setDefaultBackend(std::shared_ptr<CredentialBackend> backend);
    static std::shared_ptr<CredentialBackend> platformBackend();

private:
    std::shared_ptr<CredentialBackend> _backend;
};

} // namespace velora
