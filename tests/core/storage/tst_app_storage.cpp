/*
 * Runs AppStorage against real files to pin down what is in memory, what reaches the log and what
 * a later run reads back. Tests that need a store create their own TempStore; most open it, write
 * through awaited tasks, then read from the same instance or from a new one. An instance must be
 * closed before the next one opens the same path. Two helpers change process-wide state for the
 * length of a scope: one caps the file size to force failed appends, the other intercepts log
 * messages. The last tests cover list conversion and the exact form of keys.
 */
#include "core/storage/app_storage.h"
#include "core/storage/storage_error.h"
#include "core/storage/storage_keys.h"
#include "core/storage/storage_lists.h"
#include "core/storage/store_file.h"
#include "support/temp_store.h"

#include <QCoroTask>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

using namespace velora;
using velora::test::TempStore;
using velora::test::await;


namespace {

// Limits the size of files this process may write, so the next append fails
// the way a full disk makes it fail.
class FileSizeLimit
{
public:
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default, so the signal is
    // ignored before the limit is set; the write then fails with an error instead. Only the soft
    // limit changes: with the hard limit untouched, the destructor may raise it again without
    // privileges. The signal stays ignored afterwards.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_saved);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_saved); }

private:
    rlimit _saved{};
};

// Counts the warnings of the store's logging category and keeps their text.
class StoreWarnings
{
public:
    // Qt takes a plain function as its message handler, so the handler and all it collects are
    // static. The count and text are not reset by a new instance: they add up over the whole
    // process.
    StoreWarnings() { _previous = qInstallMessageHandler(&StoreWarnings::handle); }
    ~StoreWarnings() { qInstallMessageHandler(_previous); }

    static int count() { return _count; }
    static QString text()
    {
        // Messages can be logged from any thread, so the text is copied under the same lock that
        // guards appending.
        QMutexLocker lock(&mutex());
        return collected();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Matching warnings are swallowed after being recorded. Everything else goes on to the
        // previous handler, so the test output stays complete.
        if (type == QtWarningMsg && qstrcmp(context.category, "velora.store") == 0) {
            ++_count;
            QMutexLocker lock(&mutex());
            collected() += message + QLatin1Char('\n');
            return;
        }
        _previous(type, context, message);
    }

    static inline QtMessageHandler _previous = nullptr;
    static inline std::atomic<int> _count{0};
    // Function-local statics: built on first use, not during static initialisation.
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QString &collected()
    {
        static QString t;
        return t;
    }
};

} // namespace

class TestAppStorage : public QObject
{
    Q_OBJECT

private slots:
    void everyOperationFailsBeforeInitialize()
    {
        TempStore store;
        // Constructing the object with a path does not open the store, which is what leaves it in
        // the state tested here.
        AppStorage storage(store.path());
        const QString message = QStringLiteral("AppStorage.initialize() must be called before use.");
        try {
            storage.read(QStringLiteral("a"));
            QFAIL("read must fail");
        } catch (const StorageStateError &e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY_THROWS_EXCEPTION(StorageStateError, await(storage.write(QStringLiteral("a"), Value(1))));
        QVERIFY_THROWS_EXCEPTION(StorageStateError, await(storage.remove(QStringLiteral("a"))));
    }

    void valueWrittenByOneRunIsReadByTheNext()
    {
        TempStore store;
        {
            // The inner scope destroys this instance before the path is opened again; while it
            // lived, the second open would fail, and the reads below would not prove that the file
            // was used.
            auto storage = store.open();
            const ValueMap map{{QStringLiteral("z"), Value(1)}, {QStringLiteral("a"), Value(2.5)}};
            await(storage->write(QStringLiteral("map"), Value(map)));
            await(storage->write(QStringLiteral("list"), Value(QStringList{QStringLiteral("x")})));
        }
        auto storage = store.open();
        const ValueMap map = *storage->readMap(QStringLiteral("map"));
        // The keys come back as z, a: a stored map keeps its insertion order and is not sorted.
        QCOMPARE(map.keys(), (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
        QCOMPARE(map.value(QStringLiteral("a")), Value(2.5));
        QCOMPARE(*storage->readStringList(QStringLiteral("list")), QStringList{QStringLiteral("x")});
        QCOMPARE(storage->read(QStringLiteral("absent")), Value());
        QVERIFY(!storage->readString(QStringLiteral("absent")));
    }

    void readSeesAnUnawaitedWriteAtOnce()
    {
        TempStore store;
        auto storage = store.open();
        // The task is kept and not awaited yet, so the read below can succeed only if write
        // changes the in-memory value during the call itself.
        auto task = storage->write(QStringLiteral("k"), Value(QStringLiteral("new")));
        QCOMPARE(storage->read(QStringLiteral("k")), Value(QStringLiteral("new")));
        auto removal = storage->remove(QStringLiteral("k"));
        QVERIFY(!storage->contains(QStringLiteral("k")));
        await(std::move(task));
        await(std::move(removal));
        // Checked again after both tasks have finished: completing the older write must not bring
        // the removed key back.
        QVERIFY(!storage->contains(QStringLiteral("k")));
    }

    void appendsFollowCallOrder()
    {
        TempStore store;
        {
            auto storage = store.open();
            std::vector<QCoro::Task<void>> tasks;
            for (int i = 0; i < 300; ++i)
                tasks.push_back(storage->write(QStringLiteral("k%1").arg(i % 7), Value(i)));
            for (auto &task : tasks)
                await(std::move(task));
            // The last write of each key wins: 294 for k0 ... 299 for k5, 293 for k6.
            for (int k = 0; k < 7; ++k)
                QCOMPARE(storage->read(QStringLiteral("k%1").arg(k)), Value(k == 6 ? 293 : 294 + k));
        }
        // The first run's checks see memory. Reopening replays the log, so these pass only if the
        // appends also reached the file in call order, with 294 for k0 written after 287.
        auto storage = store.open();
        QCOMPARE(storage->read(QStringLiteral("k0")), Value(294));
        QCOMPARE(storage->read(QStringLiteral("k5")), Value(299));
        QCOMPARE(storage->read(QStringLiteral("k6")), Value(293));
    }

    void failedAppendRollsBackAndReachesTheCaller()
    {
        TempStore store;
        auto storage = store.open();
        await(storage->write(QStringLiteral("k"), Value(QStringLiteral("old"))));
        // Taken after the awaited write, so it is the exact length to which the log must return.
        const qint64 size = QFile(store.logPath()).size();
        QSignalSpy failed(storage.get(), &AppStorage::writeFailed);
        {
            // The limit leaves 16 bytes of room while the new value has 1024 characters, so the
            // append cannot complete. The await has to stay inside this scope, or the append could
            // run after the limit was lifted.
            FileSizeLimit limit(rlim_t(size + 16));
            auto task = storage->write(QStringLiteral("k"), Value(QString(1024, QLatin1Char('n'))));
            QVERIFY_THROWS_EXCEPTION(StorageError, await(std::move(task)));
        }
        // Memory had already taken the new value when write was called, so a failed append must
        // put the old one back.
        QCOMPARE(storage->read(QStringLiteral("k")), Value(QStringLiteral("old")));
        QCOMPARE(failed.count(), 1);
        // An unchanged length shows that no partial frame is left at the end, where later appends
        // would follow it.
        QCOMPARE(QFile(store.logPath()).size(), size);

        // The store keeps working after the failure.
        await(storage->write(QStringLiteral("k"), Value(QStringLiteral("after"))));
        storage.reset();
        QCOMPARE(store.open()->read(QStringLiteral("k")), Value(QStringLiteral("after")));
    }

    // Something holds the log open (a virus scanner, a sync tool), so every
    // compaction fails: each write is still stored and reported as stored, the
    // compaction is tried again only after more writes, and the failure is
    // reported once.
    void compactionThatKeepsFailingLeavesWritesStored()
    {
        TempStore store;
        StoreWarnings warnings;
        auto storage = store.open();
        std::atomic<int> attempts{0};
        // The replacement stands in for the final step of a compaction and fails it each time. The
        // counter is atomic so that the store may call this from another thread.
        storage->storeFileForTesting()->setRenameFunction([&attempts](const QString &, const QString &, QString *error) {
            ++attempts;
            *error = QStringLiteral("The file is being used by another process.");
            return false;
        });
        const QString secret = QStringLiteral("value-not-for-the-log");
        for (int k = 0; k < 10; ++k)
            await(storage->write(QStringLiteral("key%1").arg(k), Value(secret)));

        // The 61st replacement asks for a compaction; it fails.
        for (int i = 1; i <= 100; ++i)
            await(storage->write(QStringLiteral("key3"), Value(secret + QString::number(i))));
        // Replacements 62 to 100 pass without a second attempt. Retrying on each write would
        // rewrite the log every time while it is held open.
        QCOMPARE(attempts.load(), 1);
        // Tried again once as many obsolete frames have gathered again.
        for (int i = 101; i <= 121; ++i)
            await(storage->write(QStringLiteral("key3"), Value(secret + QString::number(i))));
        // Replacements 62 to 121 add 60 obsolete frames to those left by the failed attempt, which
        // is enough for the next one.
        QCOMPARE(attempts.load(), 2);
        QCOMPARE(warnings.count(), 1);
        QVERIFY(warnings.text().contains(QLatin1String("being used by another process")));
        // Warnings may carry the system's error text but no stored value, since values can be
        // private.
        QVERIFY(!warnings.text().contains(secret));
        QCOMPARE(storage->read(QStringLiteral("key3")), Value(secret + QStringLiteral("121")));

        // Once the log is free, the next retry compacts it.
        storage->storeFileForTesting()->setRenameFunction({});
        // With appends alone, the next 120 writes could only make the log longer, so a smaller
        // size at the end proves that a compaction replaced it.
        const qint64 grown = QFile(store.logPath()).size();
        for (int i = 122; i <= 241; ++i)
            await(storage->write(QStringLiteral("key3"), Value(secret + QString::number(i))));
        QVERIFY(QFile(store.logPath()).size() < grown);
        QCOMPARE(warnings.count(), 1);

        storage.reset();
        auto reopened = store.open();
        QCOMPARE(reopened->read(QStringLiteral("key3")), Value(secret + QStringLiteral("241")));
        // key9 was written once and never replaced, so it shows that compaction carries over live
        // values besides the busy key.
        QCOMPARE(reopened->read(QStringLiteral("key9")), Value(secret));
    }

    void deletingAnAbsentKeyLeavesTheFileUntouched()
    {
        TempStore store;
        auto storage = store.open();
        await(storage->write(QStringLiteral("a"), Value(1)));
        const QByteArray before = store.logBytes();
        await(storage->remove(QStringLiteral("never-written")));
        // Comparing bytes, not just values, shows that no removal frame is appended for a key that
        // was never there.
        QCOMPARE(store.logBytes(), before);
    }

    void typedReadOfAnotherTypeIsAClearError()
    {
        TempStore store;
        auto storage = store.open();
        await(storage->write(QStringLiteral("n"), Value(5)));
        // One element that is not text makes readStringList refuse the whole list; it neither
        // skips nor converts it.
        await(storage->write(QStringLiteral("mixed"), Value(ValueList{Value(QStringLiteral("a")), Value(1)})));
        try {
            storage->readString(QStringLiteral("n"));
            QFAIL("must fail");
        } catch (const ValueTypeError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Expected a stored text but found a integer."));
        }
        QVERIFY_THROWS_EXCEPTION(ValueTypeError, storage->readStringList(QStringLiteral("mixed")));
        QVERIFY_THROWS_EXCEPTION(ValueTypeError, storage->readMap(QStringLiteral("n")));
        // An integer may be read as a double, the one conversion this test finds accepted.
        QCOMPARE(*storage->readDouble(QStringLiteral("n")), 5.0);
    }

    void longKeysAreShortenedButKeepTheirData()
    {
        TempStore store;
        // Two scopes of very long names that differ only at the very end.
        const QString base = QStringLiteral("live-tv.favourites.") + velora::playlistScope(QString(300, QChar(0x00E9)));
        const QString a = base + QStringLiteral("A");
        const QString b = base + QStringLiteral("B");
        // The scope encodes 600 UTF-8 bytes as 800 characters; with the 19-character prefix and
        // the final letter the key has 820 bytes. Both keys share the first 819, so simply cutting
        // at 255 would make them collide.
        QVERIFY(a.toUtf8().size() > 255);
        for (const QString &key : {a, b}) {
            const QByteArray stored = AppStorage::storedKey(key).toUtf8();
            QVERIFY(stored.size() <= 255);
            QCOMPARE(QString::fromUtf8(stored).toUtf8(), stored); // valid UTF-8
        }
        QVERIFY(AppStorage::storedKey(a) != AppStorage::storedKey(b));
        QCOMPARE(AppStorage::storedKey(QStringLiteral("settings.v1")), QStringLiteral("settings.v1"));

        // A multi-byte character straddling the cut is not split.
        const QString accented = QString(94, QLatin1Char('a')) + QString(200, QChar(0x00E9));
        // After 94 one-byte letters come two-byte ones, so characters start at even byte offsets
        // from there on and a cut at an odd offset would fall inside one.
        QCOMPARE(QString::fromUtf8(AppStorage::storedKey(accented).toUtf8()).toUtf8(), AppStorage::storedKey(accented).toUtf8());

        {
            auto storage = store.open();
            await(storage->write(a, Value(QStringList{QStringLiteral("1")})));
            await(storage->write(b, Value(QStringList{QStringLiteral("2")})));
        }
        auto storage = store.open();
        QCOMPARE(*storage->readStringList(a), QStringList{QStringLiteral("1")});
        QCOMPARE(*storage->readStringList(b), QStringList{QStringLiteral("2")});
    }

    void secondInstanceFailsToInitialize()
    {
        TempStore store;
        // Has to stay alive during the second initialize, because its hold on the store is what
        // makes that fail.
        auto first = store.open();
        AppStorage second(store.path());
        QVERIFY_THROWS_EXCEPTION(StorageError, await(second.initialize()));
        QVERIFY(!second.isOpen());
    }

    void mutableStringList_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QStringList>("expected");
        // Blank and empty texts are dropped and the number 3 becomes "3". The next row shows that
        // trimming serves only to detect blanks: " b " keeps its spaces.
        QTest::newRow("mixed list") << Value(ValueList{Value(QStringLiteral("a")), Value(QStringLiteral("  ")), Value(3), Value(QString())})
                                    << QStringList{QStringLiteral("a"), QStringLiteral("3")};
        QTest::newRow("kept untrimmed") << Value(QStringList{QStringLiteral(" b ")}) << QStringList{QStringLiteral(" b ")};
        QTest::newRow("double element") << Value(ValueList{Value(5.0)}) << QStringList{QStringLiteral("5.0")};
        // A value that is not a list gives an empty list instead of an error, unlike
        // readStringList.
        QTest::newRow("single text") << Value(QStringLiteral("a")) << QStringList{};
        QTest::newRow("null") << Value() << QStringList{};
        QTest::newRow("map") << Value(ValueMap{{QStringLiteral("a"), Value(1)}}) << QStringList{};
    }

    void mutableStringList()
    {
        QFETCH(Value, value);
        QFETCH(QStringList, expected);
        QStringList list = mutableStringListFromStorage(value);
        QCOMPARE(list, expected);
        list.append(QStringLiteral("growable"));
    }

    void playlistScope_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("scope");
        // The name is trimmed and lower-cased, then its UTF-8 bytes are encoded as base64 with
        // padding, so this row and the next share one scope.
        QTest::newRow("plain") << QStringLiteral("My TV") << QStringLiteral("bXkgdHY=");
        QTest::newRow("case and spaces") << QStringLiteral("  MY tv ") << QStringLiteral("bXkgdHY=");
        QTest::newRow("url-safe alphabet") << QStringLiteral("?" "?>") << QStringLiteral("Pz8-");
        QTest::newRow("non-ascii") << QStringLiteral("Ünï") << QStringLiteral("w7xuw68=");
    }

    void playlistScope()
    {
        QFETCH(QString, name);
        QFETCH(QString, scope);
        // The qualifier is needed: inside this class the bare name would find the test method, not
        // the function under test.
        QCOMPARE(velora::playlistScope(name), scope);
    }

    void perPlaylistKeysEndWithTheScope()
    {
        const QString scope = velora::playlistScope(QStringLiteral("Home"));
        // Key texts are compared literally because they address data already on disk; a changed
        // spelling would leave earlier values unreachable.
        QCOMPARE(keys::liveFavourites(scope), QStringLiteral("live-tv.favourites.aG9tZQ=="));
        QCOMPARE(keys::hiddenCategories(QStringLiteral("movies"), scope), QStringLiteral("content-order.movies.hidden-categories.aG9tZQ=="));
        QCOMPARE(keys::channelOrder(QLatin1String(keys::kAllChannelsOrderKey), scope),
                 QStringLiteral("content-order.live.channel-order.__all__.aG9tZQ=="));
        QCOMPARE(keys::profilePassword(QStringLiteral("17")), QStringLiteral("xtream.17.password"));
    }
};

QTEST_GUILESS_MAIN(TestAppStorage)
#include "tst_app_storage.moc"
