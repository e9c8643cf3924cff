/*
 * Checks StoreFile through its log on disk: tests place raw frames there or append them, open the
 * store, and compare the entries, counters and file bytes. Opening replays the frames in order, so
 * a later frame for a key replaces an earlier one and a frame without a value deletes the key.
 * Compaction writes the live frames to a second file, which then takes the log's name by a rename.
 * An open store holds a lock, so tests that reopen a store close the first StoreFile before
 * opening the next.
 */
#include "core/storage/storage_error.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "support/temp_store.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace velora;
using velora::test::TempStore;

class TestStoreFile : public QObject
{
    Q_OBJECT

private:
    static QByteArray frame(const char *key, const Value &value) { return codec::encodeFrame(QLatin1String(key), value); }

    // Three frames a, b, c; returns the offsets where each ends.
    static QList<qsizetype> writeThreeFrames(const TempStore &store)
    {
        // The returned ends double as starts: b begins at ends[0] and c at ends[1], which lets the
        // tests cut or change bytes at known places inside a frame.
        const QByteArray a = frame("a", Value(QStringLiteral("first")));
        const QByteArray b = frame("b", Value(42));
        const QByteArray c = frame("c", Value(QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        store.writeLog(a + b + c);
        return {a.size(), a.size() + b.size(), a.size() + b.size() + c.size()};
    }

private slots:
    void createsEmptyLogAndLockFile()
    {
        TempStore store;
        // The mixed-case name is deliberate: the log must be named in lower case, as the last
        // check shows.
        StoreFile file(store.path(), QStringLiteral("Velora-Player"));
        QVERIFY(file.open().isEmpty());
        QVERIFY(QFile::exists(store.logPath()));
        QFile lock(file.lockPath());
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), QByteArray("{\"isolated\":false}"));
        QVERIFY(file.logPath().endsWith(QLatin1String("velora-player.vlog")));
    }

    void secondOpenerFailsOnTheLock()
    {
        TempStore store;
        StoreFile first(store.path(), QStringLiteral("velora-player"));
        first.open();
        // Both openers live in one process, so the lock must also exclude a second StoreFile here,
        // not just another process.
        StoreFile second(store.path(), QStringLiteral("velora-player"));
        try {
            second.open();
            QFAIL("a second opener must fail");
        } catch (const StorageError &e) {
            QVERIFY(e.message().contains(QLatin1String("already open")));
        }
        first.close();
        // Uses the object whose open() failed before, so a refused open must leave it fit for
        // another attempt.
        second.open(); // free again once the first closes
    }

    void secondOpenerLeavesTheRunningCompactionAlone()
    {
        TempStore store;
        StoreFile running(store.path(), QStringLiteral("velora-player"));
        running.open();
        running.append({{QStringLiteral("a"), Value(1)}});
        // The running instance is halfway through writing its compaction.
        const QByteArray output = frame("a", Value(1));
        QFile inProgress(running.compactionPath());
        QVERIFY(inProgress.open(QIODevice::WriteOnly));
        inProgress.write(output);
        // Moves Qt's buffered bytes into the file while it stays open, otherwise the later
        // comparison could find it empty.
        inProgress.flush();

        StoreFile second(store.path(), QStringLiteral("velora-player"));
        // The lock must be taken before any cleaning up. An opener that holds it deletes a
        // leftover compaction file, and doing so here would destroy the running instance's output.
        QVERIFY_THROWS_EXCEPTION(StorageError, second.open());
        QVERIFY(QFile::exists(running.compactionPath()));
        QFile check(running.compactionPath());
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), output);
    }

    void cutLogKeepsCompleteFrames_data()
    {
        QTest::addColumn<int>("cutInto"); // bytes of the last frame that survive
        // Frame c is 26 bytes: length 4, key type 1, key length 1, key 1, value 15, checksum 4. So
        // 1 and 3 cut the length field, 4 leaves just that field, 7 ends right before the value, 9
        // falls in the list count, and 15 in the first text's length. 0 is a clean end between
        // frames.
        for (int n : {0, 1, 3, 4, 7, 9, 15})
            QTest::addRow("%d bytes of the last frame", n) << n;
    }

    void cutLogKeepsCompleteFrames()
    {
        QFETCH(int, cutInto);
        TempStore store;
        const auto ends = writeThreeFrames(store);
        const QByteArray full = store.logBytes();
        QVERIFY(cutInto < ends[2] - ends[1]);
        store.writeLog(full.left(ends[1] + cutInto));

        StoreFile file(store.path(), QStringLiteral("velora-player"));
        // An expected message that does not arrive fails the test, so it is announced only for the
        // rows where a partial frame is left.
        if (cutInto > 0)
            QTest::ignoreMessage(QtWarningMsg, "Recovering corrupted box.");
        const auto entries = file.open();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.value(QStringLiteral("a")), Value(QStringLiteral("first")));
        QCOMPARE(entries.value(QStringLiteral("b")), Value(42));
        QCOMPARE(file.recoveredAtOpen(), cutInto > 0);
        // Opening itself shortens the file to the last complete frame. Otherwise the next append
        // would land behind the torn bytes and be lost at a later opening.
        QCOMPARE(QFile(store.logPath()).size(), qint64(ends[1]));

        // Appending continues right after the last good frame.
        file.append({{QStringLiteral("c"), Value(7)}});
        file.close();
        StoreFile again(store.path(), QStringLiteral("velora-player"));
        QCOMPARE(again.open().value(QStringLiteral("c")), Value(7));
        QVERIFY(!again.recoveredAtOpen());
    }

    void changedByteDropsThatFrameAndAllAfter()
    {
        TempStore store;
        const auto ends = writeThreeFrames(store);
        QByteArray bytes = store.logBytes();
        // In b's frame the value starts at offset 7 with its type byte, and the eight number bytes
        // follow from 8, so offset 9 is the second of them. The length field stays valid and only
        // the checksum can reveal the change.
        bytes[ends[0] + 9] = char(bytes[ends[0] + 9] ^ 0x01); // inside b's value
        store.writeLog(bytes);

        StoreFile file(store.path(), QStringLiteral("velora-player"));
        QTest::ignoreMessage(QtWarningMsg, "Recovering corrupted box.");
        const auto entries = file.open();
        QCOMPARE(entries.keys(), QList<QString>{QStringLiteral("a")});
        // Frame c was intact, yet it goes too: reading stops at the first damaged frame and the
        // file is cut where that frame began.
        QCOMPARE(QFile(store.logPath()).size(), qint64(ends[0]));
    }

    void unknownKeyTypeWithGoodChecksumRefusesToOpen()
    {
        TempStore store;
        QByteArray bad = frame("a", Value(1));
        // Offset 4 is the key type, right after the four-byte length. The tests here use 0 for
        // integer keys and 1 for text keys, so 7 is neither.
        bad[4] = char(7);
        // Recomputed over all but the last four bytes so that the checksum matches. With the old
        // one the frame would count as damaged and be cut off instead of refused.
        qToLittleEndian(codec::crc32Of(bad.constData(), bad.size() - 4), bad.data() + bad.size() - 4);
        store.writeLog(frame("z", Value(0)) + bad);

        StoreFile file(store.path(), QStringLiteral("velora-player"));
        try {
            file.open();
            QFAIL("must refuse to open");
        } catch (const StorageError &e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported key type. Frame might be corrupted."));
        }
        // Nothing was cut off: the file is left for a newer build to read.
        QCOMPARE(store.logBytes().size(), frame("z", Value(0)).size() + bad.size());
    }

    void integerKeysReadAsTheirDecimalText()
    {
        TempStore store;
        // Built by hand, because encodeFrame() takes text keys. The first four bytes hold the
        // place of the length, which is known only once the value has been added.
        QByteArray f;
        f.append(QByteArray(4, 0));
        f.append(char(0));
        char key[4];
        qToLittleEndian(quint32(77), key);
        f.append(key, 4);
        codec::appendValue(f, Value(true));
        // The length includes the checksum that is still to come: 4 + 1 + 4 + 2 bytes so far plus
        // 4 makes 15. It must be filled in before the checksum is computed, as the checksum covers
        // it.
        qToLittleEndian(quint32(f.size() + 4), f.data());
        char crc[4];
        qToLittleEndian(codec::crc32Of(f.constData(), f.size()), crc);
        f.append(crc, 4);
        store.writeLog(f);
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        QCOMPARE(file.open().value(QStringLiteral("77")), Value(true));
    }

    void deletingAnAbsentKeyWritesNothing()
    {
        TempStore store;
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        file.open();
        file.append({{QStringLiteral("a"), Value(1)}});
        const qint64 size = file.fileSize();
        file.append({{QStringLiteral("missing"), std::nullopt}});
        QCOMPARE(file.fileSize(), size);
        QCOMPARE(QFile(store.logPath()).size(), size);
        file.append({{QStringLiteral("a"), std::nullopt}});
        QVERIFY(file.fileSize() > size);
        // The deletion makes the earlier value frame obsolete, which counts as one. The deletion
        // frame itself is not counted, although it made the file grow.
        QCOMPARE(file.obsoleteCount(), 1);
        QCOMPARE(file.liveCount(), 0);
    }

    void obsoleteCountIncludesFramesReadAtOpening()
    {
        TempStore store;
        store.writeLog(frame("a", Value(1)) + frame("a", Value(2)) + codec::encodeFrame(QStringLiteral("a"), std::nullopt)
                       + codec::encodeFrame(QStringLiteral("never"), std::nullopt) + frame("b", Value(3)));
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        const auto entries = file.open();
        QCOMPARE(entries.size(), 1);
        // The second write makes the first obsolete and the deletion makes the second obsolete.
        // Deleting "never", which had no value, adds nothing, and b is live.
        QCOMPARE(file.obsoleteCount(), 2);
    }

    void repeatedWritesCompactToOneFramePerKey()
    {
        TempStore store;
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        file.open();
        for (int k = 0; k < 10; ++k)
            file.append({{QStringLiteral("key%1").arg(k), Value(k)}});
        int compactions = 0;
        for (int i = 0; i < 100; ++i) {
            file.append({{QStringLiteral("key3"), Value(1000 + i)}});
            if (file.compactIfNeeded()) {
                ++compactions;
                // Each replacement of key3 leaves one obsolete frame, so with 10 live keys 60 of
                // them are still tolerated and the 61st triggers compaction.
                QCOMPARE(i, 60); // the 61st replacement crosses the threshold
            }
        }
        QCOMPARE(compactions, 1);
        // Compaction resets the count, and the replacements from i = 61 to 99 leave 39 obsolete
        // frames, too few for a second one.
        QCOMPARE(file.obsoleteCount(), 100 - 61);

        // Force the final state and check the file holds exactly the live frames.
        file.compact();
        // Adds up one frame per key with its newest value, where key3 holds 1000 + 99. Each frame
        // is 23 bytes, so 230 in all; a stale or deletion frame left in the log would make it
        // longer.
        qint64 expected = 0;
        for (int k = 0; k < 10; ++k)
            expected += codec::encodeFrame(QStringLiteral("key%1").arg(k), Value(k == 3 ? 1099 : k)).size();
        QCOMPARE(QFile(store.logPath()).size(), expected);
        QVERIFY(!QFile::exists(file.compactionPath()));

        // Offsets were rewritten: appends and a reopen see every value.
        file.append({{QStringLiteral("key0"), Value(-1)}});
        file.close();
        StoreFile again(store.path(), QStringLiteral("velora-player"));
        const auto entries = again.open();
        QCOMPARE(entries.size(), 10);
        QCOMPARE(entries.value(QStringLiteral("key3")), Value(1099));
        QCOMPARE(entries.value(QStringLiteral("key0")), Value(-1));
        QCOMPARE(entries.value(QStringLiteral("key9")), Value(9));
    }

    void leftoverCompactionFileIsDeleted()
    {
        TempStore store;
        store.writeLog(frame("a", Value(1)));
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        QFile leftover(file.compactionPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        // A valid frame with a different value, so reading 1 below proves that an existing log
        // wins over the compaction file, even a readable one.
        leftover.write(frame("a", Value(2)));
        leftover.close();
        QCOMPARE(file.open().value(QStringLiteral("a")), Value(1));
        QVERIFY(!QFile::exists(file.compactionPath()));
    }

    void compactionFileWithoutLogBecomesTheStore()
    {
        TempStore store;
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        // With no log present, the compaction file holds the remaining data. Opening must move it
        // to the log's name, not delete it as a leftover.
        QFile output(file.compactionPath());
        QVERIFY(output.open(QIODevice::WriteOnly));
        output.write(frame("a", Value(2)));
        output.close();
        QCOMPARE(file.open().value(QStringLiteral("a")), Value(2));
        QVERIFY(!QFile::exists(file.compactionPath()));
        QVERIFY(QFile::exists(file.logPath()));
    }

    void failedRenameKeepsTheLog()
    {
        TempStore store;
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        file.open();
        for (int i = 0; i < 5; ++i)
            file.append({{QStringLiteral("a"), Value(i)}});
        const QByteArray before = store.logBytes();
        // Replaces the rename step with one that touches no file and reports its own text, which
        // must reappear after the "Could not compact box: " prefix.
        file.setRenameFunction([](const QString &, const QString &, QString *error) {
            *error = QStringLiteral("disk says no");
            return false;
        });
        try {
            file.compact();
            QFAIL("compaction must fail");
        } catch (const StorageError &e) {
            QCOMPARE(e.message(), QStringLiteral("Could not compact box: disk says no"));
        }
        QCOMPARE(store.logBytes(), before);
        QVERIFY(!QFile::exists(file.compactionPath()));
        // Five writes of one key leave four obsolete frames. The failed attempt must not reset the
        // count, or the store would believe that the log had been compacted.
        QCOMPARE(file.obsoleteCount(), 4);
        // The store must stay usable after the failure: this append has to go to the old log,
        // which the reopening below reads.
        file.append({{QStringLiteral("b"), Value(true)}});
        file.close();
        StoreFile again(store.path(), QStringLiteral("velora-player"));
        const auto entries = again.open();
        QCOMPARE(entries.value(QStringLiteral("a")), Value(4));
        QCOMPARE(entries.value(QStringLiteral("b")), Value(true));
    }

    void logShorterThanIndexFailsCompaction()
    {
        TempStore store;
        StoreFile file(store.path(), QStringLiteral("velora-player"));
        file.open();
        file.append({{QStringLiteral("a"), Value(QString(100, QLatin1Char('x')))}});
        // The frame takes 116 bytes by the store's own index, but 10 remain. Copying the live
        // frame must notice the short read instead of writing a partial frame to the new log.
        QFile::resize(store.logPath(), 10); // something else cut the file behind our back
        try {
            file.compact();
            QFAIL("compaction must fail");
        } catch (const StorageError &e) {
            QCOMPARE(e.message(), QStringLiteral("Could not compact box: Unexpected EOF."));
        }
        QVERIFY(!QFile::exists(file.compactionPath()));
    }
};

QTEST_GUILESS_MAIN(TestStoreFile)
#include "tst_store_file.moc"
