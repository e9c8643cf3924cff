#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace velora {

// A failure of the local store: a file that cannot be opened, locked, read or
// written, or a frame whose content this build cannot read.
class StorageError : public std::runtime_error
{
public:
    explicit StorageError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Use of the store before it is open.
class StorageStateError : public std::logic_error
{
public:
    StorageStateError() : std::logic_error("AppStorage.initialize() must be called before use.") {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace velora
