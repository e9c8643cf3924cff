#include "api_client.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <QMetaEnum>

#include <mutex>

namespace velora {

namespace {

constexpr quint16 kDefaultProxyPort = 8080;
// At least simdjson's padding, so a parser can take the body as it is.
constexpr qsizetype kBodyPadding = 64;
constexpr qint64 kReadChunk = 512 * 1024;
// A streamed body's pieces: larger, so a fast connection is not held back by the
// hand-over between Qt's network thread and this one.
constexpr qint64 kStreamChunk = qint64(2) << 20;
// The most the body buffer grows ahead of the bytes that have arrived.
constexpr qint64 kGrowStep = 8 * 1024 * 1024;

bool isUnreserved(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// Where a sink's wake-up call lands: the reply, while its transfer runs. The
// call may come from any thread; the lock keeps the reply from going away
// between the check and the posting (an event posted to an object that is
// deleted later is dropped with it).
struct WakeTarget
{
    std::mutex mutex;
    QObject *object = nullptr;
    std::function<void()> call;

    void post()
    {
        std::lock_guard lock(mutex);
        if (object)
            QMetaObject::invokeMethod(object, call, Qt::QueuedConnection);
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        object = nullptr;
        call = nullptr;
    }
};

} // namespace

QByteArray ApiClient::formEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const uchar c = uchar(ch);
        if (isUnreserved(c)) {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

QByteArray ApiClient::encodeQuery(const QueryItems &query)
{
    QByteArray out;
    for (const auto &[key, value] : query) {
        if (!out.isEmpty())
            out.append('&');
        out.append(formEncode(key));
        out.append('=');
        out.append(formEncode(value));
    }
    return out;
}

ApiClient::ApiClient(std::optional<QUrl> proxyUri, std::chrono::milliseconds timeout, qint64 maxBodyBytes)
    : _network(std::make_shared<QNetworkAccessManager>()), _timeout(timeout), _maxBodyBytes(maxBodyBytes)
{
    _network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Never the system's proxy settings: only the proxy the user gave the program.
    _network->setProxy(QNetworkProxy::NoProxy);

    if (proxyUri && proxyUri->scheme().toLower() == QLatin1String("http") && !proxyUri->host().isEmpty()) {
        _proxyUri = proxyUri;
        const quint16 port = proxyUri->port() > 0 ? quint16(proxyUri->port()) : kDefaultProxyPort;
        _network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyUri->host(), port));

        const QString userInfo = proxyUri->userInfo(QUrl::FullyEncoded).trimmed();
        if (!userInfo.isEmpty()) {
            const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
            const QString user = QUrl::fromPercentEncoding(userInfo.left(colon < 0 ? userInfo.size() : colon).toUtf8());
            const QString password = colon < 0 ? QString() : QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
            QObject::connect(_network.get(), &QNetworkAccessManager::proxyAuthenticationRequired, _network.get(),
                             [user, password](const QNetworkProxy &, QAuthenticator *authenticator) {
                                 authenticator->setUser(user);
                                 authenticator->setPassword(password);
                             });
        }
    }
}

ApiClient::~ApiClient() = default;

QCoro::Task<ApiResponse> ApiClient::get(QUrl url, QueryItems query, HeaderItems headers) const
{
    // The manager lives as long as a request on it is in flight, even when this
    // client has been replaced meanwhile.
    std::shared_ptr<QNetworkAccessManager> network = _network;

    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(_timeout.count()));
    request.setMaximumRedirectsAllowed(5);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", kUserAgent);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = network->get(request);
    // Take the body in as it arrives. The buffer grows with what has arrived,
    // at most one bounded step ahead of it and never past the announced
    // length (plus the JSON parser's padding): a server announcing 2 GiB and
    // sending nothing costs nothing. The read buffer bound keeps each piece
    // small, so taking one in never holds the event loop for long. A body
    // past the limit ends the transfer.
    reply->setReadBufferSize(kReadChunk);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = _maxBodyBytes;
    auto refuse = [reply, body, tooLarge] {
        if (*tooLarge)
            return;
        *tooLarge = true;
        *body = QByteArray();
        // Not from inside the reply's own signal: aborting finishes the reply,
        // which resumes this coroutine at once.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto announced = [reply] { return reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(); };
    auto takeAvailable = [reply, body, tooLarge, limit, refuse, announced] {
        if (*tooLarge)
            return;
        const qint64 expected = announced();
        const qint64 available = reply->bytesAvailable();
        const qsizetype start = body->size();
        if (expected > limit || start + available > limit) {
            refuse();
            return;
        }
        if (available <= 0)
            return;
        const qsizetype needed = start + qsizetype(available) + kBodyPadding;
        if (needed > body->capacity()) {
            // Doubling, by at most one step, and not past the announced length
            // while the body still fits it (a compressed body's length counts
            // the bytes before Qt inflates them).
            qsizetype target = needed + qsizetype(std::min<qint64>(std::max<qint64>(start, kReadChunk), kGrowStep));
            if (expected > 0 && needed <= expected + kBodyPadding)
                target = std::min(target, qsizetype(expected) + kBodyPadding);
            body->reserve(target);
        }
        body->resize(start + qsizetype(available));
        const qint64 got = reply->read(body->data() + start, available);
        body->resize(start + qsizetype(std::max<qint64>(got, 0)));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [announced, limit, refuse] {
        if (announced() > limit)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, takeAvailable);
    co_await reply;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    takeAvailable();
    if (*tooLarge)
        throw ResponseTooLargeError("Response body over " + std::to_string(limit) + " bytes");

    ApiResponse response;
    response.status = httpStatusOrThrow(*reply, "Network error");
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.body = std::move(*body);
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    co_return response;
}

QCoro::Task<StreamedResponse> ApiClient::getStreamed(QUrl url, std::shared_ptr<BodySink> sink, HeaderItems headers) const
{
    std::shared_ptr<QNetworkAccessManager> network = _network;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(_timeout.count()));
    request.setMaximumRedirectsAllowed(5);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("User-Agent", kUserAgent);
    // Named here, so Qt hands the body over as sent: the reader tells gzip by
    // its first bytes, inflates it off this thread and names a body that ends early.
    request.setRawHeader("Accept-Encoding", "gzip");
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = network->get(request);
    // Pieces of at most the read buffer; while the sink is full, Qt stops
    // reading from the connection once this buffer is full.
    reply->setReadBufferSize(kStreamChunk);

    struct State
    {
        qint64 bytes = 0;
        bool stopped = false;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto success = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    };
    // Hands what has arrived to the sink while it takes more; all: also past a full sink (the end).
    auto pump = [reply, sink, state, success](bool all) {
        if (state->stopped || state->done)
            return;
        while (reply->bytesAvailable() > 0) {
            if (!success()) {
                // Not the answer (an error page): read and let go.
                reply->skip(reply->bytesAvailable());
                continue;
            }
            if (!all && !sink->ready())
                return;
            QByteArray piece = reply->read(kStreamChunk);
            if (piece.isEmpty())
                return;
            state->bytes += piece.size();
            if (!sink->take(std::move(piece))) {
                state->stopped = true;
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                return;
            }
        }
    };
    auto wake = std::make_shared<WakeTarget>();
    wake->object = reply;
    wake->call = [pump] { pump(false); };
    sink->setWake([wake] { wake->post(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [pump] { pump(false); });

    co_await reply;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    pump(true);
    state->done = true;
    wake->clear();

    StreamedResponse response;
    response.status = httpStatusOrThrow(*reply, "Network error");
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.bodyBytes = state->bytes;
    response.stoppedBySink = state->stopped;
    if (response.isSuccess() && !state->stopped && reply->error() != QNetworkReply::NoError) {
        const char *kind = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        response.cut = kind ? kind : "unknown";
    }
    co_return response;
}

} // namespace velora
