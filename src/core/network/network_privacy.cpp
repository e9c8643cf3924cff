/*
 * Stores the user's proxy, runs the lookups and the proxy test, and assembles the settings that
 * connections work with. The proxy travels as JSON text through the credential vault and becomes a
 * URL only in uri(), which also decides whether it is usable. systemLookup and canReachProxy wrap
 * Qt callbacks in a promise that the coroutine awaits; a shared flag lets the first outcome settle
 * it and makes later ones return at once. Failures reach the awaiting caller as exceptions.
 */
#include "network_privacy.h"

#include "core/format_error.h"
#include "core/json/json_value.h"
#include "core/network/api_client.h"
#include "core/network/doh_resolver.h"
#include "core/storage/credential_vault.h"
#include "core/storage/storage_keys.h"

#include <QFuture>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPromise>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <QCoroFuture>

namespace velora {

namespace {

constexpr int kDefaultProxyPort = 8080;

// Encodes everything but letters, digits and "-._~", so separators inside a login cannot split the
// URL: "p@ss:1" becomes "p%40ss%3A1".
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

std::optional<QUrl> NetworkProxyCredentials::uri() const
{
    // Strict mode refuses malformed text instead of repairing it. The scheme has to be typed: in
    // "proxy.example:3128" the part before the colon is read as the scheme and no host is left, so
    // the result is none.
    const QUrl parsed(address.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || parsed.scheme().toLower() != QLatin1String("http"))
        return std::nullopt;
    // The login comes from the separate fields alone; one typed into the address is dropped, as
    // are a path and a query. A password without a user name is ignored.
    QString authority;
    const QString user = username.trimmed();
    if (!user.isEmpty()) {
        authority = percentEncoded(user);
        if (!password.isEmpty())
            authority += QLatin1Char(':') + percentEncoded(password);
        authority += QLatin1Char('@');
    }
    QString host = parsed.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets, and they must return before a port is
    // appended: "::1" becomes "[::1]".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = parsed.port(kDefaultProxyPort);
    return QUrl(QStringLiteral("http://") + authority + host + QLatin1Char(':') + QString::number(port), QUrl::StrictMode);
}

QString NetworkProxyCredentials::toJsonText() const
{
    const QJsonObject object{{QStringLiteral("address"), address}, {QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<NetworkProxyCredentials> NetworkProxyCredentials::fromJsonText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        const json::JsonDocument document = json::JsonDocument::parse(text.toUtf8());
        if (!document.root().isObject())
            return std::nullopt;
        const json::JsonObject object = document.root().toObject();
        return NetworkProxyCredentials{json::text(object.first({"address"})), json::text(object.first({"username"})),
                                       json::text(object.first({"password"}))};
    } catch (const json::JsonParseError &) {
        // Damaged text reads as no saved proxy, so loadProxy gives the same result for both.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<NetworkProxyCredentials>> NetworkPrivacyService::loadProxy(const CredentialVault &vault)
{
    QCoro::Task<std::optional<QString>> read = vault.read(QLatin1String(keys::kProxyRecord));
    const std::optional<QString> text = co_await std::move(read);
    co_return text ? NetworkProxyCredentials::fromJsonText(*text) : std::nullopt;
}

QCoro::Task<void> NetworkPrivacyService::saveProxy(const CredentialVault &vault, NetworkProxyCredentials credentials)
{
    return vault.write(QLatin1String(keys::kProxyRecord), credentials.toJsonText());
}

QCoro::Task<void> NetworkPrivacyService::clearProxy(const CredentialVault &vault)
{
    return vault.remove(QLatin1String(keys::kProxyRecord));
}

QCoro::Task<QStringList> NetworkPrivacyService::secureLookup(QString host, QString provider)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        co_return QStringList();
    QCoro::Task<QStringList> lookup = DohResolver::resolveA(trimmed, provider);
    co_return co_await std::move(lookup);
}

QCoro::Task<QStringList> NetworkPrivacyService::systemLookup(QString host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        co_return QStringList();

    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> future = promise->future();
    // Receiver of both callbacks below: once it is deleted, neither the lookup result nor the
    // timer can call in any more.
    auto *context = new QObject;
    auto settled = std::make_shared<bool>(false);
    const int lookupId = QHostInfo::lookupHost(trimmed, context, [promise, settled](const QHostInfo &info) {
        if (std::exchange(*settled, true))
            return;
        // An exception set on the promise is rethrown by the co_await below; finish() is what
        // completes the future, on success and on failure alike.
        if (info.error() != QHostInfo::NoError) {
            promise->setException(std::make_exception_ptr(TransportError("System DNS lookup failed: " + info.errorString().toStdString())));
        } else {
            QStringList addresses;
            for (const QHostAddress &address : info.addresses()) {
                // A host with only IPv6 addresses yields an empty list, not an error.
                if (address.protocol() == QAbstractSocket::IPv4Protocol && !addresses.contains(address.toString()))
                    addresses.append(address.toString());
            }
            promise->addResult(addresses);
        }
        promise->finish();
    });
    QTimer::singleShot(kSystemLookupTimeout, context, [promise, settled, lookupId] {
        if (std::exchange(*settled, true))
            return;
        // The timer won, so the lookup is cancelled; the flag set above already turns away a
        // result that still arrives.
        QHostInfo::abortHostLookup(lookupId);
        promise->setException(std::make_exception_ptr(TransportError("System DNS lookup timed out.")));
        promise->finish();
    });
    // The context has no parent, so both ways out must release it. That also drops the 30-second
    // timer when the lookup answered first.
    try {
        QStringList addresses = co_await future;
        context->deleteLater();
        co_return addresses;
    } catch (...) {
        context->deleteLater();
        throw;
    }
}

// Gives true or raises, never false. Only the TCP connection is tried, so success says nothing
// about whether the proxy accepts the login.
QCoro::Task<bool> NetworkPrivacyService::canReachProxy(QUrl proxyUri)
{
    // Connected, refused or timed out: whichever comes first settles it.
    auto socket = std::make_shared<QTcpSocket>();
    // The test must reach the proxy directly, not through a proxy set for the whole application.
    socket->setProxy(QNetworkProxy::NoProxy);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    // Copied into three callbacks, which all share one promise and one flag.
    auto settle = [promise, done = std::make_shared<bool>(false)](std::optional<std::string> error) {
        if (std::exchange(*done, true))
            return;
        if (error)
            promise->setException(std::make_exception_ptr(TransportError(*error)));
        else
            promise->addResult(true);
        promise->finish();
    };
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [settle] { settle(std::nullopt); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [settle](QAbstractSocket::SocketError error) {
        const char *kind = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
        settle(std::string("Could not connect to the proxy: ") + (kind ? kind : "unknown error"));
    });
    QTimer::singleShot(kProxyConnectTimeout, socket.get(), [settle] { settle(std::string("Could not connect to the proxy: timed out")); });
    // Started only after the signals and the timer are in place, so that no outcome is missed. The
    // port falls back to 8080, as in uri().
    socket->connectToHost(proxyUri.host(), quint16(proxyUri.port(kDefaultProxyPort)));
    const bool reached = co_await future;
    socket->abort();
    co_return reached;
}

QCoro::Task<NetworkRuntimeConfig> loadNetworkRuntimeConfig(QString mode, QString secureDnsProvider, bool preferHttps,
                                                           const CredentialVault &vault)
{
    QCoro::Task<std::optional<NetworkProxyCredentials>> load = NetworkPrivacyService::loadProxy(vault);
    const std::optional<NetworkProxyCredentials> proxy = co_await std::move(load);
    // A saved proxy with an unusable address counts as none. That raises in proxy mode only; the
    // other modes carry on without it.
    const std::optional<QUrl> proxyUri = proxy ? proxy->uri() : std::nullopt;
    if (mode == QLatin1String("proxy") && !proxyUri)
        throw FormatError(QStringLiteral(
            "Custom Proxy is selected but no valid HTTP proxy is saved. Open Connection options and configure the proxy first."));
    NetworkRuntimeConfig config;
    config.mode = mode;
    config.secureDnsProvider = secureDnsProvider;
    config.preferHttps = preferHttps;
    // Filled in whatever the mode, so a "direct" configuration can hold a proxy too; its presence
    // does not mean it is selected.
    config.proxyUri = proxyUri;
    co_return config;
}

} // namespace velora
