/*
 * Turns a finished Qt reply into a status code or an exception, so that callers can test for a
 * missing answer first and for the status range second.
 */
#include "http_reply.h"

#include <QMetaEnum>
#include <QNetworkReply>

#include <string>

namespace velora {

int httpStatusOrThrow(const QNetworkReply &reply, std::string_view failure)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 returns here too, although Qt also reports an error for it.
    if (status.isValid())
        return status.toInt();
    const char *kind = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error());
    throw TransportError(std::string(failure) + ": " + (kind ? kind : "unknown"));
}

void requireSuccessStatus(int status, std::string_view server)
{
    if (status < 200 || status > 299)
        throw TransportError(std::string(server) + " returned HTTP " + std::to_string(status) + ".");
}

} // namespace velora
