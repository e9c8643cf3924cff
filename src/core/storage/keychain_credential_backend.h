#pragma once

#include "credential_vault.h"

#include <chrono>

namespace velora {

// The Secret Service (GNOME Keyring, KWallet's Secret Service, ...) through
// QtKeychain. Never falls back to a plain file: when no Secret Service is on
// the session bus every operation fails at once with SecureStoreError.
class KeychainCredentialBackend : public CredentialBackend
{
public:
    static constexpr const char *kServiceName = "velora-player";

    // timeout bounds each operation, the check for the service included; an
    // operation may wait for the user to unlock the keyring.
    explicit KeychainCredentialBackend(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Whether a Secret Service is running or can be started on the session bus.
    // Asks the bus without blocking; false when the bus does not answer in time.
    static QCoro::Task<bool> serviceAvailable(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    std::chrono::milliseconds _timeout;
};

} // namespace velora
