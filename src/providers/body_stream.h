#pragma once

#include "core/network/api_client.h"

#include <QByteArrayView>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// Takes the plain pieces of a body on the provider pool; false stops the reading.
using PieceConsumer = std::function<bool(QByteArrayView)>;

// How one reading of a body went.
struct BodyReading
{
    qint64 bytes = 0;  // bytes handed to the consumer
    int pieces = 0;    // pieces handed to the consumer
    bool stopped = false; // the consumer wanted no more
    // Set when the body stopped arriving before its end ("The guide stopped
    // arriving before its end."); the pieces before that were handed over.
    std::optional<QString> cut;
};

// A local file (an absolute path or a file: URL) rather than a network address.
bool isLocalAddress(const QString &address);

// Reads the body at address (http/https through client, or a local file) and
// hands it to consume on providerWorkPool() as it arrives: one piece at a time,
// in order, never the whole body at once. Completes once the consumer has seen
// the last piece. At most a few MiB wait for the consumer; past that the
// connection is left to wait, so a body of any size costs flat memory. Raises
// ProviderException naming what ("playlist", "guide"), never the address, when
// no body can be read: "Could not reach the guide address.", "The guide
// address returned HTTP 404.", "The guide file could not be opened.".
// headers: extra request headers (a pinned host's Host).
QCoro::Task<BodyReading> readBodyInPieces(QString address, std::shared_ptr<ApiClient> client, QString what, PieceConsumer consume,
                                          HeaderItems headers = {});

} // namespace velora
