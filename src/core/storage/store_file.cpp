/*
 * Keeps a key-value store in one append-only log and mirrors it in memory as an index from key to
 * the offset and length of its newest frame. open() takes the lock, settles a leftover compaction
 * file, replays the log and fills the index; append() and compact() need that open handle and
 * index. Both change the file first and the index, _end and _obsolete afterwards, so a failed
 * write leaves memory describing what is still in the file. _obsolete counts superseded frames,
 * and compactIfNeeded() uses it to decide when copying the live frames into a new log pays off.
 */
#include "store_file.h"

#include "durable_file.h"
#include "storage_error.h"
#include "value_codec.h"

#include <QDir>
#include <QLoggingCategory>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <vector>

namespace velora {

Q_LOGGING_CATEGORY(lcStore, "velora.store")

namespace {

// Converts to the path form the durable functions take: wide text on Windows, elsewhere the same
// encoded bytes QFile uses, so both sides name the same file.
std::filesystem::path nativePath(const QString &path)
{
#ifdef _WIN32
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString describe(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

// The default rename step. It turns the error code into the bool-and-message shape of
// RenameFunction; error may be null when the caller wants no text.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    const std::error_code ec = durable::replaceFile(nativePath(from), nativePath(to));
    if (ec && error)
        *error = describe(ec);
    return !ec;
}

} // namespace

// Touches no file; open() does that. The name is lower-cased, so "Library" and "library" share one
// log, library.vlog.
StoreFile::StoreFile(QString directory, QString name)
    : _directory(std::move(directory)), _name(std::move(name).toLower()), _rename(replaceFile)
{
}

StoreFile::~StoreFile()
{
    close();
}

void StoreFile::setRenameFunction(RenameFunction rename)
{
    // Like the constructor, this leaves _rename callable, which open() and compact() rely on when
    // they call it unchecked.
    _rename = rename ? std::move(rename) : RenameFunction(replaceFile);
}

QString StoreFile::logPath() const
{
    return QDir(_directory).filePath(_name + QLatin1String(kLogExtension));
}

// Lies in the same folder as the log, so the rename that ends a compaction stays within one
// directory.
QString StoreFile::compactionPath() const
{
    return QDir(_directory).filePath(_name + QLatin1String(kCompactionExtension));
}

QString StoreFile::lockPath() const
{
    return QDir(_directory).filePath(_name + QLatin1String(kLockExtension));
}

void StoreFile::fail(const QString &what) const
{
    throw StorageError(what);
}

void StoreFile::openLogHandle()
{
    // Unbuffered, so a write reaches the system inside append() and its failure shows there, not
    // at some later flush.
    _log.setFileName(logPath());
    if (!_log.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        fail(QStringLiteral("Could not open the store file: %1").arg(_log.errorString()));
}

void StoreFile::truncateTo(qint64 size)
{
    _log.resize(size);
    _end = size;
}

QHash<QString, Value> StoreFile::open()
{
    close();
    if (!QDir().mkpath(_directory))
        fail(QStringLiteral("Could not create the folder of the store."));

    // The lock comes first: while another instance holds the store, a
    // compaction file next to the log is that instance's work in progress.
    _lock.acquire(lockPath(), QByteArray(kLockContent));
    try {
        const QString log = logPath();
        const QString compaction = compactionPath();
        if (QFile::exists(log)) {
            QFile::remove(compaction);
        } else if (QFile::exists(compaction)) {
            // A compaction finished writing its output but not the rename.
            QString error;
            if (!_rename(compaction, log, &error))
                fail(QStringLiteral("Could not restore the compacted store: %1").arg(error));
            // Best effort: the store opens either way, and the next compaction syncs again.
            (void)durable::syncFolder(nativePath(_directory));
        }
        openLogHandle();
    } catch (...) {
        // The lock is already held here; without this release a failed opening would keep other
        // instances out until close() or destruction.
        _lock.release();
        throw;
    }

    const qint64 size = _log.size();
    _index.clear();
    _obsolete = 0;
    _recovered = false;
    _end = 0;

    QHash<QString, Value> entries;
    if (size == 0)
        return entries;

    // Mapping avoids copying the whole log into memory. Where it fails, the file is read into
    // fallback, which must outlive every use of data.
    uchar *mapped = _log.map(0, size);
    QByteArray fallback;
    const char *data = reinterpret_cast<const char *>(mapped);
    if (!mapped) {
        _log.seek(0);
        fallback = _log.readAll();
        data = fallback.constData();
    }

    // First pass: validate frames and find the newest frame of each key. Keys
    // stay views into the file until they are known to survive.
    struct Pending
    {
        FrameRef frame;
        qint64 valueOffset;
        QString key;
    };
    // The views point into the mapped or fallback bytes, so the log may be unmapped only after the
    // second pass has copied keys and values out.
    QHash<QByteArrayView, Pending> live;
    qint64 pos = 0;
    try {
        // A frame is a four-byte little-endian length counting the whole frame, a key type byte,
        // the key, the value bytes and a four-byte checksum of all before it. A break means a torn
        // or damaged tail, which is cut off below; fail() means the checksum holds but the content
        // cannot be read, and then the file is left uncut.
        while (pos < size) {
            if (size - pos < 4)
                break;
            const quint32 length = qFromLittleEndian<quint32>(data + pos);
            // Eight bytes are the length and checksum alone. Checking both bounds first keeps the
            // checksum read and its calculation inside the file.
            if (length < 8 || qint64(length) > size - pos)
                break;
            const quint32 stored = qFromLittleEndian<quint32>(data + pos + length - 4);
            if (stored != codec::crc32Of(data + pos, qsizetype(length) - 4))
                break;

            const char *frame = data + pos;
            const qint64 bodyEnd = qint64(length) - 4;
            if (bodyEnd < 5)
                fail(QStringLiteral("Unsupported key type. Frame might be corrupted."));
            // Type 0 is a four-byte integer key, type 1 a length byte followed by that many UTF-8
            // bytes. For the text key "ab" the cursor ends at 5 + 1 + 2 = 8.
            const quint8 keyType = quint8(frame[4]);
            qint64 cursor = 5;
            if (keyType == 0) {
                cursor += 4;
            } else if (keyType == 1) {
                if (bodyEnd - cursor < 1)
                    fail(QStringLiteral("Not enough bytes available. Frame might be corrupted."));
                cursor += 1 + quint8(frame[cursor]);
            } else {
                fail(QStringLiteral("Unsupported key type. Frame might be corrupted."));
            }
            if (cursor > bodyEnd)
                fail(QStringLiteral("Not enough bytes available. Frame might be corrupted."));
            // The key type byte is part of the identity: integer key 7 is not text key "7".
            const QByteArrayView keyBytes(frame + 4, cursor - 4);

            // No bytes between key and checksum mark a deletion: with key "ab", a frame of length
            // 12 has bodyEnd 8, equal to the cursor. A null value is therefore not the same as a
            // deletion.
            const bool deletion = cursor == bodyEnd;
            if (deletion) {
                if (live.remove(keyBytes))
                    ++_obsolete;
            } else if (const auto existing = live.find(keyBytes); existing != live.end()) {
                // The older frame of this key is now dead weight. The map keeps its first key
                // view, whose bytes equal the new ones.
                ++_obsolete;
                existing->frame = {pos, length};
                existing->valueOffset = cursor;
            } else {
                live.insert(keyBytes, Pending{{pos, length}, cursor, {}});
            }
            pos += length;
        }

        // Second pass: decode only the keys and values that survive.
        entries.reserve(live.size());
        _index.reserve(live.size());
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const QByteArrayView keyBytes = it.key();
            // Skips the type byte, and for text also the length byte. An integer key is handed out
            // as decimal text, so 7 becomes "7".
            const QString key = keyBytes.front() == 0
                                    ? QString::number(qFromLittleEndian<quint32>(keyBytes.data() + 1))
                                    : QString::fromUtf8(keyBytes.data() + 2, keyBytes.size() - 2);
            const Pending &p = it.value();
            const char *frame = data + p.frame.offset;
            entries.insert(key, codec::decodeValue(frame + p.valueOffset, p.frame.length - 4 - p.valueOffset));
            _index.insert(key, p.frame);
        }
    } catch (...) {
        // Undoes everything open() acquired, so the object is closed again and another open() can
        // be tried.
        if (mapped)
            _log.unmap(mapped);
        _index.clear();
        _log.close();
        _lock.release();
        throw;
    }
    // Must come before the truncation below, as Windows refuses to shorten a file while it is
    // mapped.
    if (mapped)
        _log.unmap(mapped);

    // pos is the start of the first frame that failed its checks. Everything from there on is
    // dropped, since a bad length gives no way to find the next frame.
    if (pos < size) {
        qCWarning(lcStore, "Recovering corrupted box.");
        _recovered = true;
        truncateTo(pos);
    }
    _end = pos;
    return entries;
}

// May be called repeatedly; open() and the destructor both do. The log is closed before the lock
// goes, so no other instance can get the lock while this one still has the file open. _end and
// _obsolete keep their last values until the next open().
void StoreFile::close()
{
    if (_log.isOpen())
        _log.close();
    _lock.release();
    _index.clear();
}

void StoreFile::append(const QList<Change> &changes)
{
    if (!_log.isOpen())
        fail(QStringLiteral("The store file is not open."));

    // Encode everything first: a value that cannot be encoded fails before
    // anything reaches the file.
    QByteArray buffer;
    struct Placed
    {
        QString key;
        bool deletion;
        qint64 offset;
        qint64 length;
    };
    std::vector<Placed> placed;
    // Presence of a key as the earlier changes of this batch leave it.
    QHash<QString, bool> batchPresence;
    // The batch's own changes outrank the index. For an absent key, a put followed by a delete
    // writes both frames; a lone delete writes none.
    auto isPresent = [&](const QString &key) {
        const auto it = batchPresence.constFind(key);
        return it != batchPresence.cend() ? it.value() : _index.contains(key);
    };
    for (const Change &change : changes) {
        if (!change.second && !isPresent(change.first))
            continue;
        const QByteArray frame = codec::encodeFrame(change.first, change.second);
        // The offset is taken before the frame joins the buffer: with _end at 100, frames of 20
        // and 30 bytes land at 100 and 120.
        placed.push_back({change.first, !change.second.has_value(), _end + buffer.size(), frame.size()});
        buffer.append(frame);
        batchPresence.insert(change.first, change.second.has_value());
    }
    if (buffer.isEmpty())
        return;

    const qint64 start = _end;
    bool ok = _log.seek(start);
    if (ok)
        ok = _log.write(buffer) == buffer.size();
    if (!ok) {
        // Read the message before resize() and seek(), which can replace it.
        const QString error = _log.errorString();
        _log.resize(start);
        _log.seek(start);
        fail(QStringLiteral("Could not write to the store file: %1").arg(error));
    }
    _end = start + buffer.size();

    // Runs only after the whole write succeeded, in batch order, so the last change of a key wins.
    // A put and a delete of the same new key end with no index entry and one more obsolete frame.
    for (const Placed &p : placed) {
        if (p.deletion) {
            if (_index.remove(p.key))
                ++_obsolete;
        } else if (const auto existing = _index.find(p.key); existing != _index.end()) {
            ++_obsolete;
            *existing = {p.offset, p.length};
        } else {
            _index.insert(p.key, {p.offset, p.length});
        }
    }
}

bool StoreFile::compactIfNeeded()
{
    if (_compacting)
        return false;
    // Both limits must be exceeded. With 61 obsolete frames, 400 live keys give 0.1525 and
    // compact, while 500 give 0.122 and wait. With no live keys the ratio counts as infinite.
    if (_obsolete <= kCompactionMinObsolete)
        return false;
    const double ratio = _index.isEmpty() ? std::numeric_limits<double>::infinity() : double(_obsolete) / double(_index.size());
    if (ratio <= kCompactionRatio)
        return false;
    // Something may hold the log open for a while (a virus scanner, a sync
    // tool); trying again at every write would copy the whole log each time.
    if (_failedCompactions > 0 && _obsolete < _compactionRetryAt)
        return false;
    try {
        compact();
    } catch (const std::exception &e) {
        if (_failedCompactions == 0)
            qCWarning(lcStore, "The store could not be compacted; it keeps working and tries again later. %s", e.what());
        ++_failedCompactions;
        // A first failure at 61 obsolete frames sets the next try at 61 + 60 = 121, a second one
        // there at 121 + 120 = 241. The cap limits the wait to 60 << 6 = 3840 more frames.
        const int doublings = std::min(_failedCompactions - 1, kCompactionRetryMaxDoublings);
        _compactionRetryAt = _obsolete + (kCompactionRetryStep << doublings);
        return false;
    }
    _failedCompactions = 0;
    return true;
}

void StoreFile::compact()
{
    if (_compacting || !_log.isOpen())
        return;
    _compacting = true;
    // Clears the flag on every way out, exceptions included; otherwise one failure would block all
    // later compactions.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{_compacting};

    std::vector<std::pair<QString, FrameRef>> frames;
    frames.reserve(size_t(_index.size()));
    for (auto it = _index.cbegin(); it != _index.cend(); ++it)
        frames.emplace_back(it.key(), it.value());
    // Copies in file order, so the log is read front to back. The new offsets below are running
    // sums and depend on this same order.
    std::sort(frames.begin(), frames.end(), [](const auto &a, const auto &b) { return a.second.offset < b.second.offset; });

    const QString compaction = compactionPath();
    QFile out(compaction);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Could not compact box: %1").arg(out.errorString()));

    // Does not return, because fail() throws. The file is closed before removal, as Windows does
    // not delete a file that is still open this way.
    auto abandon = [&](const QString &message) {
        out.close();
        QFile::remove(compaction);
        fail(message);
    };

    QByteArray buffer(kCopyBufferSize, Qt::Uninitialized);
    for (const auto &[key, frame] : frames) {
        if (!_log.seek(frame.offset))
            abandon(QStringLiteral("Could not compact box: Unexpected EOF."));
        qint64 remaining = frame.length;
        // A frame larger than the buffer goes in pieces: 150000 bytes take 64000, 64000 and 22000
        // when the reads come back full. Frames are copied unchanged, so their checksums stay
        // valid.
        while (remaining > 0) {
            const qint64 chunk = std::min<qint64>(remaining, kCopyBufferSize);
            const qint64 got = _log.read(buffer.data(), chunk);
            if (got <= 0)
                abandon(QStringLiteral("Could not compact box: Unexpected EOF."));
            if (out.write(buffer.constData(), got) != got)
                abandon(QStringLiteral("Could not compact box: %1").arg(out.errorString()));
            remaining -= got;
        }
    }
    // Hands QFile's own buffer to the system first; syncing the handle covers only what has
    // arrived there.
    if (!out.flush())
        abandon(QStringLiteral("Could not compact box: %1").arg(out.errorString()));
    // The new log must be on the disk before it takes the old one's name: after
    // a power cut a renamed but unwritten log would fail its first checksum and
    // the next opening would truncate the whole store.
    if (const std::error_code ec = durable::syncFile(out.handle()))
        abandon(QStringLiteral("Could not compact box: %1").arg(describe(ec)));
    out.close();
    // Windows does not replace a file held open like this, and elsewhere the old handle would go
    // on pointing at the replaced log.
    _log.close();

    QString error;
    if (!_rename(compaction, logPath(), &error)) {
        QFile::remove(compaction);
        // The old log is still in place, so the index offsets fit it and the store can go on once
        // the handle is back.
        openLogHandle();
        fail(QStringLiteral("Could not compact box: %1").arg(error));
    }

    openLogHandle();
    qint64 offset = 0;
    // Live frames of 20 bytes at 0 and 30 bytes at 50 now start at 0 and 20, and _end becomes 50.
    for (const auto &[key, frame] : frames) {
        _index[key] = {offset, frame.length};
        offset += frame.length;
    }
    _end = offset;
    _obsolete = 0;

    // The rename itself must reach the disk as well. The store above is
    // already the compacted one, so a failure here is not a failed compaction.
    if (const std::error_code ec = durable::syncFolder(nativePath(_directory)))
        qCWarning(lcStore, "The compacted store's folder could not be synced: %s", qPrintable(describe(ec)));
}

} // namespace velora
