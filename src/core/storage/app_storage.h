#pragma once

#include "value.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velora {

class StoreFile;

// The local key-value store "velora-player". Reads come from memory at once;
// writes and deletions change the in-memory view inside the call and are then
// appended to the log on one worker thread, in call order. A failed append
// rolls the view back and reaches the caller.
class AppStorage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppStorage is created at start-up")

public:
    static constexpr const char *kStoreName = "velora-player";

    // directory: where the store's files live; empty means the user's Documents folder.
    explicit AppStorage(QString directory = {}, QObject *parent = nullptr);
    ~AppStorage() override;

    QCoro::Task<void> initialize();
    bool isOpen() const { return _open; }
    QString directory() const { return _directory; }

    // The stored value, or null when the key is absent.
    Value read(const QString &key) const;
    bool contains(const QString &key) const;

    // Typed reads: none when absent; a value of another type raises ValueTypeError.
    std::optional<QString> readString(const QString &key) const;
    std::optional<QStringList> readStringList(const QString &key) const;
    std::optional<ValueMap> readMap(const QString &key) const;
    std::optional<ValueList> readList(const QString &key) const;
    std::optional<bool> readBool(const QString &key) const;
    std::optional<qint64> readInt(const QString &key) const;
    std::optional<double> readDouble(const QString &key) const;

    QCoro::Task<void> write(QString key, Value value);
    // Named remove because delete is a keyword; deleting an absent key writes nothing.
    QCoro::Task<void> remove(QString key);

    // The key as it is kept in the file: keys over 255 UTF-8 bytes are
    // shortened to a prefix and a digest of the whole key.
    static QString storedKey(const QString &key);

    // For tests: the store file on the worker thread. Only call while no write is pending.
    StoreFile *storeFileForTesting() const { return _file.get(); }
    // For tests and benchmarks: waits until every queued append has finished.
    void waitForPendingWritesForTesting();

signals:
    // A write or deletion failed after the in-memory view had changed.
    void writeFailed(const QString &key, const QString &message);

private:
    struct PendingOp
    {
        quint64 id;
        std::optional<Value> value;
    };

    void ensureOpen() const;
    std::optional<Value> current(const QString &storedKey) const;
    QCoro::Task<void> submit(QString storedKey, std::optional<Value> value);

    QString _directory;
    bool _open = false;
    QHash<QString, Value> _committed;
    QHash<QString, QList<PendingOp>> _pending;
    quint64 _nextOp = 1;
    std::shared_ptr<StoreFile> _file;
    QThreadPool _worker;
};

} // namespace velora
