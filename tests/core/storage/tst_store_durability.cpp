// A compacted log must be on the disk before it takes the old log's name, and
// the new name must be on the disk after: otherwise a power cut right after a
// compaction can leave a log whose blocks were never written, the next opening
// finds its first frame damaged and truncates the whole store.
//
// This test watches the real calls. It defines fsync, fdatasync and rename
// itself, which the store's code then calls instead of the C library's; each
// records what it was given and hands on to the C library.

#include "core/storage/store_file.h"
#include "support/temp_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velora;
using velora::test::TempStore;

namespace {

struct Call
{
    std::string kind; // "sync" or "rename"
    std::string path; // the synced file or folder, or the renamed file
    std::string to;   // the new name of a rename
    long long size = -1;
};

std::atomic<bool> recording{false};
std::mutex callsMutex;
// Function-local, so it exists before the first call it records.
std::vector<Call> &calls()
{
    static std::vector<Call> recorded;
    return recorded;
}

void recordSync(int fd)
{
    if (!recording)
        return;
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    struct stat info{};
    const bool known = ::fstat(fd, &info) == 0;
    std::lock_guard lock(callsMutex);
    calls().push_back({"sync", length > 0 ? std::string(target, size_t(length)) : std::string(), {},
                     known && !S_ISDIR(info.st_mode) ? (long long)info.st_size : -1});
}

template<typename Fn>
Fn real(const char *name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    recordSync(fd);
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    recordSync(fd);
    static const auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

extern "C" int rename(const char *from, const char *to)
{
    if (recording) {
        std::lock_guard lock(callsMutex);
        calls().push_back({"rename", from, to, -1});
    }
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    return next(from, to);
}

class TestStoreDurability : public QObject
{
    Q_OBJECT

private:
    // The folder part made canonical, so that names given by the store and
    // names read back from /proc compare equal.
    static QString canonical(const QString &path)
    {
        const QFileInfo info(path);
        return QDir(QFileInfo(info.absolutePath()).canonicalFilePath()).filePath(info.fileName());
    }

private slots:
    void compactedLogReachesTheDiskAroundItsRename()
    {
        TempStore store;
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        file.open();
        for (int i = 0; i < 200; ++i)
            file.append({{QStringLiteral("key%1").arg(i % 10), Value(QStringLiteral("value-%1").arg(i))}});

        {
            std::lock_guard lock(callsMutex);
            calls().clear();
        }
        recording = true;
        file.compact();
        recording = false;

        const QString log = canonical(store.logPath());
        const QString compaction = canonical(file.compactionPath());
        const QString folder = QFileInfo(store.path()).canonicalFilePath();
        const long long compactedSize = QFile(store.logPath()).size();

        QStringList seen;
        int renamed = -1, fileSynced = -1, folderSynced = -1;
        std::lock_guard lock(callsMutex);
        for (int i = 0; i < int(calls().size()); ++i) {
            const Call &call = calls()[size_t(i)];
            const QString path = canonical(QString::fromStdString(call.path));
            seen << QStringLiteral("%1 %2 %3 %4").arg(QString::fromStdString(call.kind), path, QString::fromStdString(call.to)).arg(call.size);
            if (call.kind == "rename" && path == compaction && canonical(QString::fromStdString(call.to)) == log && renamed < 0)
                renamed = i;
            // The whole compacted content, not a part of it, is synced before the rename.
            if (call.kind == "sync" && path == compaction && call.size == compactedSize && renamed < 0)
                fileSynced = i;
            if (call.kind == "sync" && QString::fromStdString(call.path) == folder && renamed >= 0 && folderSynced < 0)
                folderSynced = i;
        }
        const QByteArray trace = seen.join(QLatin1String("\n")).toUtf8();
        QVERIFY2(renamed >= 0, trace.constData());
        QVERIFY2(fileSynced >= 0 && fileSynced < renamed, trace.constData());
        QVERIFY2(folderSynced > renamed, trace.constData());
    }
};

QTEST_GUILESS_MAIN(TestStoreDurability)
#include "tst_store_durability.moc"
