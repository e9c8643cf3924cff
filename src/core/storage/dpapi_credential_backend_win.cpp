/*
 * Keeps the vault's entries in one DPAPI file under the application's data folder. Keys and values
 * cross to the file as UTF-8 strings, and its SecretFileError becomes the SecureStoreError that
 * vault callers expect.
 */
#include "credential_vault.h"
#include "dpapi_secret_file_win.h"

#include <QDir>
#include <QStandardPaths>

namespace velora {

namespace {

// Adapts the DPAPI file to the vault. Each operation is short and local.
class DpapiCredentialBackend : public CredentialBackend
{
public:
    DpapiCredentialBackend()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // writableLocation only names the folder, which may not exist yet on a first run.
        QDir().mkpath(folder);
        _file = std::make_unique<win::DpapiSecretFile>(QDir(folder).filePath(QStringLiteral("secure-store.dat")).toStdWString());
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        try {
            const auto value = _file->read(key.toStdString());
            // An absent key gives none, which differs from a stored empty string.
            co_return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
        } catch (const SecretFileError &e) {
            throw SecureStoreError(QString::fromUtf8(e.what()));
        }
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        try {
            _file->write(key.toStdString(), value.toStdString());
        } catch (const SecretFileError &e) {
            throw SecureStoreError(QString::fromUtf8(e.what()));
        }
        // Makes the function a coroutine, so an error is kept in the task and raised when the
        // caller awaits it.
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        try {
            _file->remove(key.toStdString());
        } catch (const SecretFileError &e) {
            throw SecureStoreError(QString::fromUtf8(e.what()));
        }
        co_return;
    }

private:
    std::unique_ptr<win::DpapiSecretFile> _file;
};

} // namespace

std::shared_ptr<CredentialBackend> CredentialVault::platformBackend()
{
    return std::make_shared<DpapiCredentialBackend>();
}

} // namespace velora
