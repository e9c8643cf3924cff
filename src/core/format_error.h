#pragma once

#include "core/error_message.h"

#include <QString>

namespace velora {

// Input that cannot be used (a server address, a proxy, a remote document, a
// DNS name). The message is fixed and shown to the user as it is.
class FormatError : public FixedMessageError
{
public:
    explicit FormatError(const QString &message) : FixedMessageError(message) {}
};

} // namespace velora
