#pragma once

#include <QString>

#include <stdexcept>

namespace velora {

// Input that cannot be used (a server address, a proxy, a remote document, a
// DNS name). The message is fixed and shown to the user as it is.
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace velora
