#pragma once

#include <stdexcept>
#include <string_view>

class QNetworkReply;

namespace velora {

// The request never got an HTTP answer: refused, timed out, TLS failure, proxy failure.
class TransportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The HTTP status of a finished reply. A reply without one raises TransportError with
// "FAILURE: " and the kind of network error (e.g. "ConnectionRefusedError"). Only the
// kind is named: Qt's error texts repeat the address, and addresses carry credentials.
int httpStatusOrThrow(const QNetworkReply &reply, std::string_view failure);

// Raises TransportError "SERVER returned HTTP CODE." for a status outside 200–299.
void requireSuccessStatus(int status, std::string_view server);

} // namespace velora
