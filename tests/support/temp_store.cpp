/*
 * Reads and replaces the store's log file directly on disk, and opens a real AppStorage on the
 * same folder.
 */
#include "temp_store.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

namespace velora::test {

QString TempStore::logPath() const
{
    return dir.filePath(QStringLiteral("velora-player") + QLatin1String(StoreFile::kLogExtension));
}

QByteArray TempStore::logBytes() const
{
    QFile file(logPath());
    // A log that can't be opened reads as empty, just like an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TempStore::writeLog(const QByteArray &bytes) const
{
    QFile file(logPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test log");
    file.write(bytes);
}

std::unique_ptr<AppStorage> TempStore::open() const
{
    auto storage = std::make_unique<AppStorage>(dir.path());
    // Initialisation is awaited before the storage is handed over.
    await(storage->initialize());
    return storage;
}

} // namespace velora::test
