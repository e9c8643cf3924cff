#include "app_storage.h"

#include "storage_error.h"
#include "store_file.h"
#include "value_codec.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velora {

namespace {

// The outcome of a job on the worker thread; exceptions do not cross threads.
struct Outcome
{
    bool ok = true;
    QString error;
};

template<typename Fn>
Outcome guarded(Fn &&fn)
{
    try {
        fn();
        return {};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

constexpr int kDigestHexChars = 64;

} // namespace

AppStorage::AppStorage(QString directory, QObject *parent) : QObject(parent), _directory(std::move(directory))
{
    _worker.setMaxThreadCount(1);
    _worker.setExpiryTimeout(-1);
}

AppStorage::~AppStorage()
{
    _worker.waitForDone();
}

QString AppStorage::storedKey(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    if (utf8.size() <= codec::kMaxKeyBytes)
        return key;
    // prefix + "~" + SHA-256 in hex fits in 255 bytes; cut the prefix on a
    // character boundary so it stays valid UTF-8.
    qsizetype cut = codec::kMaxKeyBytes - 1 - kDigestHexChars;
    while (cut > 0 && (quint8(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
    return QString::fromUtf8(utf8.left(cut)) + QLatin1Char('~') + QString::fromLatin1(digest);
}

QCoro::Task<void> AppStorage::initialize()
{
    if (_open)
        co_return;
    if (_directory.isEmpty())
        _directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Opened on the calling thread: it happens once, before any window exists,
    // and the values decoded here are then allocated where they are used (on a
    // fresh worker thread's heap arena the same open is several times slower).
    auto file = std::make_shared<StoreFile>(_directory, QString::fromLatin1(kStoreName));
    _committed = file->open();
    _file = std::move(file);
    _open = true;
    co_return;
}

void AppStorage::ensureOpen() const
{
    if (!_open)
        throw StorageStateError();
}

std::optional<Value> AppStorage::current(const QString &key) const
{
    const auto pending = _pending.constFind(key);
    if (pending != _pending.cend() && !pending->isEmpty())
        return pending->last().value;
    const auto committed = _committed.constFind(key);
    if (committed != _committed.cend())
        return *committed;
    return std::nullopt;
}

Value AppStorage::read(const QString &key) const
{
    ensureOpen();
    return current(storedKey(key)).value_or(Value());
}

bool AppStorage::contains(const QString &key) const
{
    ensureOpen();
    return current(storedKey(key)).has_value();
}

// Each typed read is none for an absent key and raises ValueTypeError for a
// stored value of another type.
#define VELORA_TYPED_READ(Name, Type, Get)                                                                             \
    std::optional<Type> AppStorage::Name(const QString &key) const                                                     \
    {                                                                                                                  \
        const Value value = read(key);                                                                                 \
        if (value.isNull())                                                                                            \
            return std::nullopt;                                                                                       \
        return value.Get();                                                                                            \
    }

VELORA_TYPED_READ(readString, QString, toString)
VELORA_TYPED_READ(readStringList, QStringList, toStringList)
VELORA_TYPED_READ(readMap, ValueMap, toMap)
VELORA_TYPED_READ(readList, ValueList, toList)
VELORA_TYPED_READ(readBool, bool, toBool)
VELORA_TYPED_READ(readInt, qint64, toInt)
VELORA_TYPED_READ(readDouble, double, toDouble)

#undef VELORA_TYPED_READ

QCoro::Task<void> AppStorage::write(QString key, Value value)
{
    ensureOpen();
    return submit(storedKey(key), std::move(value));
}

QCoro::Task<void> AppStorage::remove(QString key)
{
    ensureOpen();
    const QString stored = storedKey(key);
    if (!current(stored))
        return []() -> QCoro::Task<void> { co_return; }();
    return submit(stored, std::nullopt);
}

QCoro::Task<void> AppStorage::submit(QString key, std::optional<Value> value)
{
    // The view changes now, inside the call; the append follows in call order.
    const quint64 id = _nextOp++;
    _pending[key].append(PendingOp{id, value});

    std::shared_ptr<StoreFile> file = _file;
    QPointer<AppStorage> self(this);
    QFuture<Outcome> job = QtConcurrent::run(&_worker, [file, key, value] {
        Outcome result = guarded([&] { file->append({{key, value}}); });
        // The record is in the file now: a compaction that fails changes
        // nothing the caller wrote, so it is the store's own concern.
        if (result.ok)
            file->compactIfNeeded();
        return result;
    });
    const Outcome outcome = co_await job;
    if (!self)
        co_return;

    QList<PendingOp> &ops = _pending[key];
    const auto it = std::find_if(ops.cbegin(), ops.cend(), [id](const PendingOp &op) { return op.id == id; });
    if (it != ops.cend()) {
        if (outcome.ok) {
            if (it->value)
                _committed.insert(key, *it->value);
            else
                _committed.remove(key);
        }
        ops.erase(it);
    }
    if (ops.isEmpty())
        _pending.remove(key);

    if (!outcome.ok) {
        emit writeFailed(key, outcome.error);
        throw StorageError(outcome.error);
    }
}

void AppStorage::waitForPendingWritesForTesting()
{
    _worker.waitForDone();
}

} // namespace velora
