#pragma once

// The Windows secure store: one JSON object of all entries in a single file,
// encrypted with DPAPI for the current user. Free of Qt so it can be checked
// with a plain MinGW compiler.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace velora::win {

class DpapiError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class DpapiSecretFile
{
public:
    explicit DpapiSecretFile(std::wstring path);

    // Each call is one read-modify-write of the whole file, serialised across
    // processes by a named mutex. A file that cannot be decrypted or parsed is
    // deleted and the operation fails with DpapiError.
    std::optional<std::string> read(const std::string &key) const;
    void write(const std::string &key, const std::string &value) const;
    void remove(const std::string &key) const;

    // The flat JSON object form of the entries, and its reader.
    static std::string encodeJson(const std::map<std::string, std::string> &entries);
    static bool decodeJson(const std::string &text, std::map<std::string, std::string> &entries);

private:
    std::map<std::string, std::string> load() const;
    void save(const std::map<std::string, std::string> &entries) const;

    std::wstring _path;
};

} // namespace velora::win
