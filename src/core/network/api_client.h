#pragma once

#include "core/network/http_reply.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

namespace velora {

using QueryItems = QList<std::pair<QString, QString>>;
using HeaderItems = QList<std::pair<QByteArray, QByteArray>>;

// A response that came with a status.
struct ApiResponse
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    HeaderItems headers;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// No response with a status: refused, reset, unresolved, TLS, timeout.

// Takes a streamed body piece by piece, on the client's thread.
class BodySink
{
public:
    virtual ~BodySink() = default;
    // One piece of a 2xx answer's body, in order. False: nothing more is wanted
    // and the transfer ends.
    virtual bool take(QByteArray piece) = 0;
    // Whether more can be taken now. While not, the client leaves further bytes
    // with the connection (the server is slowed down, nothing piles up here)
    // until the wake-up call is made.
    virtual bool ready() const = 0;
    // The client's wake-up call, given before the first piece. The sink makes
    // it, from any thread, once it is ready again; after the transfer it does nothing.
    virtual void setWake(std::function<void()> wake) = 0;
};

// A streamed answer: its status; the body went to the sink.
struct StreamedResponse
{
    int status = 0;
    QByteArray contentType;
    qint64 bodyBytes = 0; // handed to the sink
    bool stoppedBySink = false;
    // Set when a 2xx body stopped before its end (a stall past the timeout, a lost
    // connection): the kind of network error. The pieces before it were handed over.
    std::optional<std::string> cut;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// A response body grew past the client's limit (or announced that it would).
class ResponseTooLargeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The HTTP client behind every provider call: one timeout for connecting,
// sending and each piece of the answer, two default headers, redirects
// followed, and optionally an HTTP proxy with Basic credentials.
class ApiClient
{
public:
    static constexpr std::chrono::seconds kDefaultTimeout{30};
    static constexpr const char *kUserAgent = "VeloraPlayer/0.8.6";
    // Far above the largest catalogue list (100,000 movies are about 35 MB); see the design notes.
    static constexpr qint64 kMaxBodyBytes = qint64(512) * 1024 * 1024;

    explicit ApiClient(std::optional<QUrl> proxyUri = std::nullopt,
                       std::chrono::milliseconds timeout = kDefaultTimeout,
                       qint64 maxBodyBytes = kMaxBodyBytes);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // GET url with the query (in order, form-encoded) and extra headers.
    // Raises TransportError when no status arrives, ResponseTooLargeError when
    // the body is longer than the limit.
    QCoro::Task<ApiResponse> get(QUrl url, QueryItems query = {}, HeaderItems headers = {}) const;

    // GET url, handing a 2xx answer's body to sink as it arrives instead of
    // keeping it: no limit on its size, the timeout bounds each wait between
    // pieces. The body comes as sent (gzip is asked for by name and not
    // inflated here). Raises TransportError when no status arrives.
    QCoro::Task<StreamedResponse> getStreamed(QUrl url, std::shared_ptr<BodySink> sink, HeaderItems headers = {}) const;

    // The proxy in use, when one was given and usable.
    std::optional<QUrl> proxyUri() const { return _proxyUri; }
    std::chrono::milliseconds timeout() const { return _timeout; }

    // Form encoding of one query key or value: space as "+", everything but
    // letters, digits and "-._~" as %XX of its UTF-8 bytes.
    static QByteArray formEncode(const QString &text);
    static QByteArray encodeQuery(const QueryItems &query);

private:
    std::shared_ptr<QNetworkAccessManager> _network;
    std::optional<QUrl> _proxyUri;
    std::chrono::milliseconds _timeout;
    qint64 _maxBodyBytes;
};

} // namespace velora
