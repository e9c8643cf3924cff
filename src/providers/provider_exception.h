#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace velora {

// The error of every provider operation. message is what the user sees;
// cause describes the underlying failure (never shown, and free of credentials).
class ProviderException : public std::runtime_error
{
public:
    explicit ProviderException(const QString &message, std::optional<QString> cause = std::nullopt)
        : std::runtime_error(("ProviderException: " + message).toStdString()), _message(message), _cause(std::move(cause))
    {
    }

    const QString &message() const { return _message; }
    const std::optional<QString> &cause() const { return _cause; }
    QString toString() const { return QStringLiteral("ProviderException: ") + _message; }

private:
    QString _message;
    std::optional<QString> _cause;
};

} // namespace velora
