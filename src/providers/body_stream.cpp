// Bodies of any size read piece by piece: from the network through the client's
// streamed GET, or from a local file, into a consumer on the provider pool.
#include "providers/body_stream.h"

#include "providers/playlist_provider.h"
#include "providers/provider_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <deque>
#include <mutex>

namespace velora {

namespace {

// Bytes that may wait for the consumer before the connection is left to wait.
constexpr qint64 kQueueHigh = qint64(8) << 20;
// The connection is woken again once the queue is down to this (a streamed body
// comes in pieces of up to 2 MB: two of them still wait then).
constexpr qint64 kQueueLow = qint64(4) << 20;
// Pieces one pool job takes before it makes way for other provider work.
constexpr int kPiecesPerJob = 8;
constexpr qint64 kFilePiece = qint64(1) << 20;

// The pieces between the UI thread (the client's sink) and the consumer on the
// pool. One pool job at a time works through the queue, so the consumer sees the
// pieces in order and never two at once.
class PiecePipe final : public BodySink, public std::enable_shared_from_this<PiecePipe>
{
public:
    explicit PiecePipe(PieceConsumer consume) : _consume(std::move(consume)) {}

    bool take(QByteArray piece) override
    {
        std::lock_guard lock(_mutex);
        if (_stopped)
            return false;
        _queued += piece.size();
        ++_pieces;
        _queue.push_back(std::move(piece));
        if (!_running) {
            _running = true;
            schedule();
        }
        return true;
    }

    bool ready() const override
    {
        std::lock_guard lock(_mutex);
        if (_queued < kQueueHigh)
            return true;
        _waiting = true;
        return false;
    }

    void setWake(std::function<void()> wake) override
    {
        std::lock_guard lock(_mutex);
        _wake = std::move(wake);
    }

    // Finishes once every piece handed over so far has been consumed.
    QFuture<void> drained()
    {
        std::lock_guard lock(_mutex);
        if (!_running) {
            QPromise<void> done;
            done.start();
            done.finish();
            return done.future();
        }
        if (!_drained) {
            _drained = std::make_shared<QPromise<void>>();
            _drained->start();
        }
        return _drained->future();
    }

    int pieces() const
    {
        std::lock_guard lock(_mutex);
        return _pieces;
    }
    bool stopped() const
    {
        std::lock_guard lock(_mutex);
        return _stopped;
    }

private:
    void schedule()
    {
        std::shared_ptr<PiecePipe> self = shared_from_this();
        providerWorkPool()->start([self] { self->work(); });
    }

    void work()
    {
        for (int done = 0;; ++done) {
            QByteArray piece;
            {
                std::lock_guard lock(_mutex);
                if (_queue.empty() || done == kPiecesPerJob) {
                    if (!_queue.empty()) {
                        schedule(); // the rest in a job of its own, behind other waiting work
                        return;
                    }
                    _running = false;
                    if (_drained) {
                        _drained->finish();
                        _drained.reset();
                    }
                    return;
                }
                piece = std::move(_queue.front());
                _queue.pop_front();
            }
            const bool more = !stopped() && _consume(piece);
            std::function<void()> wake;
            {
                std::lock_guard lock(_mutex);
                _queued -= piece.size();
                if (!more) {
                    _stopped = true;
                    _queue.clear();
                    _queued = 0;
                }
                if (_waiting && _queued <= kQueueLow) {
                    _waiting = false;
                    wake = _wake;
                }
            }
            if (wake)
                wake();
        }
    }

    PieceConsumer _consume;
    mutable std::mutex _mutex;
    std::deque<QByteArray> _queue;
    qint64 _queued = 0;
    int _pieces = 0;
    bool _running = false;
    bool _stopped = false;
    mutable bool _waiting = false;
    std::function<void()> _wake;
    std::shared_ptr<QPromise<void>> _drained;
};

struct FileReading
{
    BodyReading reading;
    bool opened = false;
};

} // namespace

bool isLocalAddress(const QString &address)
{
    return address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || QDir::isAbsolutePath(address);
}

QCoro::Task<BodyReading> readBodyInPieces(QString address, std::shared_ptr<ApiClient> client, QString what, PieceConsumer consume,
                                          HeaderItems headers)
{
    if (isLocalAddress(address)) {
        const QString path = address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(address).toLocalFile() : address;
        // A file is read on the pool in pieces, as a download would arrive.
        QFuture<FileReading> job = QtConcurrent::run(providerWorkPool(), [path, consume = std::move(consume)]() {
            FileReading out;
            QFile file(path);
            if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
                return out;
            out.opened = true;
            QByteArray buffer(kFilePiece, Qt::Uninitialized);
            for (;;) {
                const qint64 n = file.read(buffer.data(), kFilePiece);
                if (n <= 0)
                    break;
                out.reading.bytes += n;
                ++out.reading.pieces;
                if (!consume(QByteArrayView(buffer.constData(), n))) {
                    out.reading.stopped = true;
                    break;
                }
            }
            return out;
        });
        FileReading read = co_await job;
        if (!read.opened)
            throw ProviderException(QStringLiteral("The %1 file could not be opened.").arg(what));
        co_return read.reading;
    }

    // Only the web is asked; the network layer would also open its own resources.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ProviderException(QStringLiteral("The %1 address is not a web address.").arg(what));
    auto pipe = std::make_shared<PiecePipe>(std::move(consume));
    StreamedResponse response;
    std::optional<QString> unreachable;
    try {
        QCoro::Task<StreamedResponse> get = client->getStreamed(url, pipe, std::move(headers));
        response = co_await std::move(get);
    } catch (const TransportError &e) {
        unreachable = QString::fromUtf8(e.what());
    }
    // The consumer is done with every piece before the caller goes on.
    QFuture<void> drained = pipe->drained();
    co_await drained;
    if (unreachable)
        throw ProviderException(QStringLiteral("Could not reach the %1 address.").arg(what), unreachable);
    if (!response.isSuccess())
        throw ProviderException(QStringLiteral("The %1 address returned HTTP %2.").arg(what).arg(response.status));
    BodyReading reading;
    reading.bytes = response.bodyBytes;
    reading.pieces = pipe->pieces();
    reading.stopped = response.stoppedBySink || pipe->stopped();
    if (response.cut && !reading.stopped)
        reading.cut = QStringLiteral("The %1 stopped arriving before its end.").arg(what);
    co_return reading;
}

} // namespace velora
