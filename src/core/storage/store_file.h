#pragma once

#include "store_lock.h"
#include "value.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velora {

// The append-only frame log behind the local store: one frame per write,
// checksummed, later frames overriding earlier ones, with torn-tail recovery
// and compaction. Synchronous; AppStorage runs it on one worker thread, so
// every call on one instance happens in order and never concurrently.
class StoreFile
{
public:
    static constexpr const char *kLogExtension = ".vlog";
    static constexpr const char *kCompactionExtension = ".vcompact";
    static constexpr const char *kLockExtension = ".lock";
    static constexpr const char *kLockContent = "{\"isolated\":false}";
    static constexpr qsizetype kCopyBufferSize = 64000;
    static constexpr int kCompactionMinObsolete = 60;
    static constexpr double kCompactionRatio = 0.15;
    // After a failed compaction the next attempt waits for this many more
    // obsolete frames, doubled with each further failure up to the cap.
    static constexpr int kCompactionRetryStep = kCompactionMinObsolete;
    static constexpr int kCompactionRetryMaxDoublings = 6;

    // One change of a write: a key and its new value, or no value to delete it.
    using Change = std::pair<QString, std::optional<Value>>;

    // Replaces the rename step of compaction; tests use it to make it fail.
    // An empty function restores the real, durable rename.
    using RenameFunction = std::function<bool(const QString &from, const QString &to, QString *error)>;

    StoreFile(QString directory, QString name);
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    // Opens (creating when needed) the log, takes the lock and reads every frame.
    // Raises StorageError when the store is locked elsewhere, a file cannot be
    // used, or a frame with a correct checksum cannot be read.
    QHash<QString, Value> open();
    void close();

    // Appends the frames of the changes with one write at the end of the log.
    // Deletions of absent keys write nothing. On failure the file is cut back to
    // where the append started and StorageError is raised.
    void append(const QList<Change> &changes);

    // Compacts when enough of the log is obsolete. A failed compaction leaves
    // the log as it was, is reported once in the log and is tried again only
    // after more writes (see kCompactionRetryStep). Never raises; returns
    // whether it compacted.
    bool compactIfNeeded();
    // Rewrites the log with only its live frames, on the disk before it
    // replaces the old log. Raises StorageError when that fails.
    void compact();

    QString logPath() const;
    QString compactionPath() const;
    QString lockPath() const;

    int obsoleteCount() const { return _obsolete; }
    int liveCount() const { return int(_index.size()); }
    bool recoveredAtOpen() const { return _recovered; }
    qint64 fileSize() const { return _end; }

    void setRenameFunction(RenameFunction rename);

private:
    struct FrameRef
    {
        qint64 offset = 0;
        qint64 length = 0;
    };

    void openLogHandle();
    void truncateTo(qint64 size);
    [[noreturn]] void fail(const QString &what) const;

    QString _directory;
    QString _name;
    QFile _log;
    StoreLock _lock;
    QHash<QString, FrameRef> _index;
    qint64 _end = 0;
    int _obsolete = 0;
    bool _recovered = false;
    bool _compacting = false;
    // Failed compactions since the last one that worked, and the obsolete
    // count at which the next one may be tried.
    int _failedCompactions = 0;
    int _compactionRetryAt = 0;
    RenameFunction _rename;
};

} // namespace velora
