#pragma once

#include "credential_vault.h"

#include <QHash>

namespace velora {

// Keeps entries in memory; for tests. Can be told to fail every operation.
class MemoryCredentialBackend : public CredentialBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> entries() const { return _entries; }
    void setFailure(QString message) { _failure = std::move(message); }

private:
    QHash<QString, QString> _entries;
    QString _failure;
};

} // namespace velora
