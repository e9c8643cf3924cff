// Construction, addresses and the single API request of a provider.
#include "xtream_provider.h"

#include "core/format_error.h"
#include "providers/provider_exception.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velora {

namespace {

// Tests one UTF-8 byte, not a character. Bytes from 0x80 up reach the default case, so non-ASCII
// text is always escaped. The slash and the percent sign are left out on purpose: a slash within a
// segment must not split it, and a bare percent sign would read as an escape.
bool isPathCharacter(uchar c)
{
    // unreserved, sub-delims, ":" and "@"
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@':
        return true;
    default:
        return false;
    }
}

// Expects a lower-cased scheme; anything but "https" counts as port 80.
int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

bool isJsonMediaType(const QByteArray &contentType)
{
    // Parameters are cut off before comparing, so "Application/JSON; charset=utf-8" is tested as
    // "application/json".
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

} // namespace

QThreadPool *providerWorkPool()
{
    // One core stays free for the UI thread: decoding two catalogues at once on
    // a two-core machine would otherwise delay its frames.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // On a single core the subtraction gives 0, and the lower bound of 1 keeps a worker for
        // the decoding jobs.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return pool;
}

QStringList XtreamProvider::_pathSegments(const QUrl &uri)
{
    QStringList segments;
    // Splitting comes before decoding, so an escaped slash stays inside its segment: "/a%2Fb/c"
    // gives "a/b" and "c", where decoding first would give three segments.
    for (const QString &raw : uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    return segments;
}

// The server address is normalised first, so an unusable one raises before the provider exists.
// The working address starts equal to the configured one, which relies on _configuredServerUri
// being declared before _serverUri.
XtreamProvider::XtreamProvider(XtreamCredentials credentials, const QString &serverAddress, QObject *parent)
    : PlaylistProvider(parent),
      _configuredServerUri(normalizeServerUri(serverAddress)),
      _serverUri(_configuredServerUri),
      _credentials(std::move(credentials)),
      _apiClient(std::make_shared<ApiClient>())
{
}

XtreamProvider::~XtreamProvider() = default;

QUrl XtreamProvider::normalizeServerUri(const QString &input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        throw FormatError(QStringLiteral("Enter your provider server URL."));
    // This must precede parsing: without a scheme, "tv:8080" would be read as scheme "tv" with
    // path "8080".
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl parsed(text, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
        throw FormatError(QStringLiteral("Enter a valid http/https Xtream server URL."));
    // A pasted endpoint name is dropped because _send appends it again.
    QStringList segments = _pathSegments(parsed);
    if (!segments.isEmpty() && segments.last().toLower() == QLatin1String("player_api.php"))
        segments.removeLast();
    return _uriWithoutQueryOrFragment(parsed, segments);
}

QString XtreamProvider::encodePathSegment(const QString &segment)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = segment.toUtf8();
    for (const char ch : utf8) {
        // The unsigned copy matters for bytes above 0x7F: a signed char would shift to a negative
        // index into hex. "é" is the bytes C3 A9 and comes out as "%C3%A9".
        const uchar c = uchar(ch);
        if (isPathCharacter(c)) {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0xF]));
        }
    }
    return out;
}

QUrl XtreamProvider::_uriWithoutQueryOrFragment(const QUrl &uri, const QStringList &segments)
{
    QUrl result(uri);
    const QString scheme = uri.scheme().toLower();
    result.setScheme(scheme);
    if (result.port() == defaultPort(scheme))
        result.setPort(-1);
    QString path;
    for (const QString &segment : segments)
        path += QLatin1Char('/') + encodePathSegment(segment);
    // The path is already encoded. The default decoded mode would escape its percent signs again,
    // turning "%20" into "%2520".
    result.setPath(path, QUrl::StrictMode);
    result.setQuery(QString());
    result.setFragment(QString());
    return result;
}

QString XtreamProvider::_hostHeader(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    const int port = uri.port(defaultPort(scheme));
    QString host = uri.host(QUrl::FullyEncoded);
    // QUrl returns an IPv6 host without brackets, but the header needs them to tell the address
    // from the port.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if ((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443))
        return host;
    return host + QLatin1Char(':') + QString::number(port);
}

QUrl XtreamProvider::_effectiveBaseUri() const
{
    const auto &address = _networkConfig.secureResolvedIpv4;
    // Only plain http swaps the host name for the resolved address; under https the name stays,
    // since certificates are checked against it.
    if (_networkConfig.enhanced() && _serverUri.scheme() == QLatin1String("http") && address && !address->isEmpty()) {
        QUrl base(_serverUri);
        base.setHost(*address);
        return base;
    }
    return _serverUri;
}

QUrl XtreamProvider::_buildPathUri(const QStringList &segments) const
{
    const QUrl base = _effectiveBaseUri();
    return _uriWithoutQueryOrFragment(base, _pathSegments(base) + segments);
}

HeaderItems XtreamProvider::_requestHeadersFor(const QUrl &uri) const
{
    const auto &address = _networkConfig.secureResolvedIpv4;
    // A request sent to the resolved address still has to name the real host, or a server with
    // several sites could not pick the right one. Name and port come from _serverUri, such as
    // "tv:8080".
    if (_networkConfig.enhanced() && address && uri.host() == *address)
        return {{QByteArrayLiteral("Host"), _hostHeader(_serverUri).toUtf8()}};
    return {};
}

json::JsonDocument decodeProviderResponse(ApiResponse response)
{
    if (!response.isSuccess())
        throw ProviderException(QStringLiteral("Xtream server returned HTTP %1.").arg(response.status));

    // Panels send stray Latin-1 bytes in names, and some a byte-order mark,
    // also in bodies labelled JSON: one such byte must not lose a whole list.
    QByteArray text = json::lenientUtf8(std::move(response.body));
    if (isJsonMediaType(response.contentType)) {
        // An empty body is no error here; callers judge the root of the default document
        // themselves.
        if (text.isEmpty())
            return json::JsonDocument();
        try {
            return json::JsonDocument::parse(std::move(text));
        } catch (const json::JsonParseError &e) {
            throw ProviderException(QStringLiteral("Could not reach the Xtream server."), QString::fromUtf8(e.what()));
        }
    }

    // Without a JSON label the body is trimmed first, so one of blanks alone counts as empty
    // instead of failing to parse.
    text = std::move(text).trimmed();
    if (text.isEmpty())
        return json::JsonDocument();
    try {
        return json::JsonDocument::parse(std::move(text));
    } catch (const json::JsonParseError &e) {
        throw ProviderException(QStringLiteral("Xtream server returned invalid JSON."), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<ApiResponse> XtreamProvider::_send(QString action, QueryItems extraQuery) const
{
    QueryItems query{{QStringLiteral("username"), _credentials.username}, {QStringLiteral("password"), _credentials.password}};
    query.append(extraQuery);
    // Leaving the action out makes this the account call that validateAccount relies on.
    if (!action.isEmpty())
        query.append({QStringLiteral("action"), action});
    const QUrl url = _buildPathUri({QStringLiteral("player_api.php")});
    const HeaderItems headers = _requestHeadersFor(url);
    // The local share keeps the client alive during the wait, even if the provider is destroyed or
    // given another client.
    const std::shared_ptr<ApiClient> client = _apiClient;

    // Nothing below touches this provider: a failed or late call changes no state.
    try {
        QCoro::Task<ApiResponse> get = client->get(url, query, headers);
        co_return co_await std::move(get);
    } catch (const TransportError &e) {
        throw ProviderException(QStringLiteral("Could not reach the Xtream server."), QString::fromUtf8(e.what()));
    } catch (const ResponseTooLargeError &e) {
        throw ProviderException(QStringLiteral("Xtream server returned a response that is too large."), QString::fromUtf8(e.what()));
    }
}

// Uses the provider only to start _send; after the first wait everything lives in locals, so the
// provider may go away meanwhile.
QCoro::Task<json::JsonDocument> XtreamProvider::_request(QString action, QueryItems extraQuery)
{
    QCoro::Task<ApiResponse> send = _send(action, extraQuery);
    ApiResponse response = co_await std::move(send);

    // The error travels back from the pool as a value and is thrown again after the wait, so
    // callers still catch a ProviderException.
    struct Outcome
    {
        json::JsonDocument document;
        std::optional<ProviderException> error;
    };
    // The lambda is mutable so that the body can be moved on to the decoder rather than copied.
    QFuture<Outcome> job = QtConcurrent::run(providerWorkPool(), [response = std::move(response)]() mutable {
        try {
            return Outcome{decodeProviderResponse(std::move(response)), std::nullopt};
        } catch (const ProviderException &e) {
            return Outcome{json::JsonDocument(), e};
        }
    });
    Outcome outcome = co_await job;
    if (outcome.error)
        throw *outcome.error;
    co_return outcome.document;
}

} // namespace velora
