#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace velora {

// An error whose message is a fixed text written for the user (a format error,
// a provider error): screens show that message as it is.
class FixedMessageError : public std::runtime_error
{
public:
    explicit FixedMessageError(const QString &message) : FixedMessageError(message, message.toStdString()) {}
    // what() may differ from the message, as a provider error's text form does.
    FixedMessageError(const QString &message, const std::string &text) : std::runtime_error(text), _message(message) {}

    const QString &message() const { return _message; }

private:
    QString _message;
};

// What a screen shows for a failed operation: the message of a
// FixedMessageError as it is, any other error as prefix + its text form. The
// one place where an error becomes text for the user.
inline QString userMessage(const std::exception &error, const QString &prefix)
{
    if (const auto *fixed = dynamic_cast<const FixedMessageError *>(&error))
        return fixed->message();
    return prefix + QString::fromUtf8(error.what());
}

// For the texts that put their prefix before every failure, a provider's included:
// prefix + the error's text form.
inline QString prefixedMessage(const std::exception &error, const QString &prefix)
{
    return prefix + QString::fromUtf8(error.what());
}

} // namespace velora
