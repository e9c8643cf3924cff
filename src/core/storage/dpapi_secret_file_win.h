#pragma once

// The Windows secure store: the protected file of secret_file.h, encrypted
// with DPAPI for the current user. Free of Qt so it can be checked with a
// plain MinGW compiler.

#include "secret_file.h"

#include <memory>
#include <optional>
#include <string>

namespace velora::win {

class DpapiSecretFile
{
public:
    explicit DpapiSecretFile(std::wstring path);
    ~DpapiSecretFile();

    // Each call is one read-modify-write of the whole file, serialised across
    // processes by a named mutex. Failures raise SecretFileError; a file that
    // cannot be decrypted or parsed is kept aside as ".bad" (see SecretFile).
    std::optional<std::string> read(const std::string &key) const;
    void write(const std::string &key, const std::string &value) const;
    void remove(const std::string &key) const;

private:
    std::unique_ptr<SecretFilePlatform> _platform;
    SecretFile _file;
};

} // namespace velora::win
