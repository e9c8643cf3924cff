#pragma once

#include "core/error_message.h"

#include <QString>

#include <optional>

namespace velora {

// The error of every provider operation. message is what the user sees;
// cause describes the underlying failure (never shown, and free of credentials).
class ProviderException : public FixedMessageError
{
public:
    explicit ProviderException(const QString &message, std::optional<QString> cause = std::nullopt)
        : FixedMessageError(message, ("ProviderException: " + message).toStdString()), _cause(std::move(cause))
    {
    }

    const std::optional<QString> &cause() const { return _cause; }
    QString toString() const { return QStringLiteral("ProviderException: ") + message(); }

private:
    std::optional<QString> _cause;
};

} // namespace velora
