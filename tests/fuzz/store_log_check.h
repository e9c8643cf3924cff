#pragma once

// Writes bytes as a store log and checks what must hold when it is opened:
// either it opens (dropping a damaged tail) or raises StorageError, and what
// opened survives a compaction and a reopening byte for byte.

#include "core/storage/storage_error.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace velora::fuzz {

inline QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

inline QHash<QString, QByteArray> encoded(const QHash<QString, Value> &entries)
{
    QHash<QString, QByteArray> out;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QByteArray bytes;
        codec::appendValue(bytes, it.value());
        out.insert(it.key(), bytes);
    }
    return out;
}

inline void checkStoreLog(const QByteArray &content)
{
    const QString dir = folder().path();
    const QString name = QStringLiteral("fuzz-store");
    {
        QFile::remove(dir + QLatin1Char('/') + name + QLatin1String(StoreFile::kCompactionExtension));
        QFile log(dir + QLatin1Char('/') + name + QLatin1String(StoreFile::kLogExtension));
        check(log.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the log");
        log.write(content);
    }

    QHash<QString, QByteArray> first;
    {
        StoreFile store(dir, name);
        try {
            first = encoded(store.open());
        } catch (const StorageError &) {
            return;
        }
        check(store.liveCount() == first.size(), "live count differs from the entries read");
        try {
            store.compact();
        } catch (const StorageError &) {
            fail("compacting an opened store failed");
        }
        store.close();
    }
    StoreFile again(dir, name);
    QHash<QString, QByteArray> second;
    try {
        second = encoded(again.open());
    } catch (const StorageError &) {
        fail("a compacted store does not open");
    }
    check(!again.recoveredAtOpen(), "a compacted store needed recovery");
    check(first == second, "compaction changed the stored entries");
    again.close();
}

} // namespace velora::fuzz
