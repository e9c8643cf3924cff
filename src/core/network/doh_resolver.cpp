/*
 * Resolves a host name to IPv4 addresses by posting a binary DNS query over HTTPS. resolveA drives
 * a lookup: it builds the query, posts it to the endpoint picked for the provider, suspends until
 * the reply finishes, checks the status and hands the body to the parser. Provider texts are first
 * reduced to one of three keys, which also index a process-wide table of replacement endpoints
 * that is consulted before the built-in ones. The parser walks the bytes with one running offset,
 * so every skip must land exactly on the next field.
 */
#include "doh_resolver.h"

#include "core/format_error.h"
#include "core/network/api_client.h"
#include "core/network/http_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <QCoroNetworkReply>

#include <memory>

#ifndef VELORA_DOH_CLOUDFLARE
// Each endpoint can be set by the build; the value must be a string literal, since it is pasted
// into QStringLiteral below.
#define VELORA_DOH_CLOUDFLARE "https://cloudflare-dns.com/dns-query"
#endif
#ifndef VELORA_DOH_GOOGLE
#define VELORA_DOH_GOOGLE "https://dns.google/dns-query"
#endif
#ifndef VELORA_DOH_QUAD9
#define VELORA_DOH_QUAD9 "https://dns.quad9.net/dns-query"
#endif

namespace velora {

namespace {

QHash<QString, QUrl> &overrides()
{
    static QHash<QString, QUrl> map;
    return map;
}

// Storing and looking up both go through this key, so " Google " and "google" share an entry. Any
// unknown text becomes "cloudflare", and an override set under such a name therefore replaces that
// service's endpoint.
QString serviceKey(const QString &provider)
{
    const QString p = provider.trimmed().toLower();
    return p == QLatin1String("google") || p == QLatin1String("quad9") ? p : QStringLiteral("cloudflare");
}

// Skips one (possibly compressed) name starting at offset; returns the offset after it.
qsizetype skipName(const QByteArray &bytes, qsizetype offset)
{
    for (;;) {
        if (offset >= bytes.size())
            throw FormatError(QStringLiteral("Invalid DNS name."));
        const quint8 length = quint8(bytes[offset]);
        // A length byte of 192 or more starts a two-byte pointer, which ends the name. Its target
        // is not followed, so the offset only grows and the loop ends. Example: 3, "www", 192, 12
        // starting at offset 20 moves to 24, then returns 26.
        if (length >= 192) {
            if (offset + 1 >= bytes.size())
                throw FormatError(QStringLiteral("Invalid compressed DNS name."));
            return offset + 2;
        }
        if (length == 0)
            return offset + 1;
        offset += 1 + length;
    }
}

// Reads a big-endian number without a bounds check: the caller must already know that offset + 1
// lies inside the bytes.
quint16 u16(const QByteArray &bytes, qsizetype offset)
{
    return quint16((quint8(bytes[offset]) << 8) | quint8(bytes[offset + 1]));
}

} // namespace

void DohResolver::setEndpointForTesting(const QString &provider, const QUrl &endpoint)
{
    if (endpoint.isEmpty())
        overrides().remove(serviceKey(provider));
    else
        overrides().insert(serviceKey(provider), endpoint);
}

QUrl DohResolver::_endpoint(const QString &provider)
{
    const QString key = serviceKey(provider);
    if (const auto it = overrides().constFind(key); it != overrides().cend())
        return *it;
    if (key == QLatin1String("google"))
        return QUrl(QStringLiteral(VELORA_DOH_GOOGLE));
    if (key == QLatin1String("quad9"))
        return QUrl(QStringLiteral(VELORA_DOH_QUAD9));
    return QUrl(QStringLiteral(VELORA_DOH_CLOUDFLARE));
}

QByteArray DohResolver::_buildQuery(const QString &host, std::optional<quint16> id)
{
    const quint16 queryId = id.value_or(quint16(QRandomGenerator::system()->bounded(65536)));
    QByteArray query;
    query.append(char(queryId >> 8)).append(char(queryId & 0xFF));
    query.append(char(0x01)).append(char(0x00));
    // One question and no other records. The explicit length is needed because the literal
    // contains zero bytes.
    query.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
    // Each label is written as its length and bytes: "a.bc" becomes 1, "a", 2, "bc". An empty
    // label, as in "a..b" or after a trailing dot, is refused because a zero length would end the
    // name early.
    for (const QString &label : host.split(QLatin1Char('.'))) {
        const QByteArray bytes = label.toUtf8();
        if (bytes.isEmpty() || bytes.size() > 63)
            throw FormatError(QStringLiteral("Invalid DNS name."));
        query.append(char(bytes.size())).append(bytes);
    }
    // The zero that ends the name, then type 1 (A) and class 1 (IN).
    query.append("\x00\x00\x01\x00\x01", 5);
    return query;
}

QStringList DohResolver::_parseAResponse(const QByteArray &bytes)
{
    if (bytes.size() < 12)
        throw FormatError(QStringLiteral("Secure DNS response was too short."));
    // A non-zero response code, such as 3 for an unknown name, gives an empty list, just like an
    // answer without A records.
    if ((quint8(bytes[3]) & 0x0F) != 0)
        return {};
    const int questions = u16(bytes, 4);
    const int answers = u16(bytes, 6);
    qsizetype offset = 12;
    for (int i = 0; i < questions; ++i) {
        offset = skipName(bytes, offset) + 4;
        if (offset > bytes.size())
            throw FormatError(QStringLiteral("Secure DNS question was truncated."));
    }
    QStringList addresses;
    for (int i = 0; i < answers; ++i) {
        offset = skipName(bytes, offset);
        // A record cut short ends the walk but keeps the addresses found so far, unlike a
        // truncated question, which raises.
        if (bytes.size() - offset < 10)
            break;
        const quint16 type = u16(bytes, offset);
        const quint16 length = u16(bytes, offset + 8);
        offset += 10;
        if (offset + length > bytes.size())
            break;
        // Other record types, such as the CNAMEs ahead of an address, are stepped over by their
        // length.
        if (type == 1 && length == 4) {
            const QString address = QStringLiteral("%1.%2.%3.%4")
                                        .arg(quint8(bytes[offset]))
                                        .arg(quint8(bytes[offset + 1]))
                                        .arg(quint8(bytes[offset + 2]))
                                        .arg(quint8(bytes[offset + 3]));
            if (!addresses.contains(address))
                addresses.append(address);
        }
        offset += length;
    }
    return addresses;
}

QCoro::Task<QStringList> DohResolver::resolveA(QString host, QString provider)
{
    const QByteArray query = _buildQuery(host);
    // Its own client: DoH never goes through the user's proxy nor the system's.
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(_endpoint(provider));
    request.setTransferTimeout(int(std::chrono::milliseconds(kTimeout).count()));
    request.setRawHeader("accept", "application/dns-message");
    request.setRawHeader("content-type", "application/dns-message");
    QNetworkReply *reply = network->post(request, query);
    co_await reply;
    // Declared after network so that it is destroyed first; the manager is the reply's parent and
    // would otherwise delete it before this pointer does.
    std::unique_ptr<QNetworkReply> owned(reply);
    requireSuccessStatus(httpStatusOrThrow(*reply, "Secure DNS request failed"), "Secure DNS service");
    co_return _parseAResponse(reply->readAll());
}

} // namespace velora
