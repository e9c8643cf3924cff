#pragma once

// The secure store kept as one protected file holding a JSON object of all
// entries: how the file is read, protected, replaced and, when it cannot be
// used, set aside. The platform supplies the file and protection calls
// (DPAPI on Windows); this part is plain C++ so its rules are tested
// everywhere and the Windows build can be checked with a plain MinGW compiler.

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velora {

class SecretFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using SecretBytes = std::vector<unsigned char>;
using SecretEntries = std::map<std::string, std::string>;

// The platform's side of the protected file.
class SecretFilePlatform
{
public:
    enum class ReadStatus { Read, Missing, Failed };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::Failed;
        SecretBytes bytes;
    };

    virtual ~SecretFilePlatform() = default;
    // The whole file; Failed when any read fails, never a shortened content.
    virtual ReadResult readFile(const std::filesystem::path &path) = 0;
    // Replaces the file with bytes, on the disk before it returns.
    virtual bool replaceFile(const std::filesystem::path &path, const SecretBytes &bytes) = 0;
    // Renames from to to; fails when to already exists.
    virtual bool moveAside(const std::filesystem::path &from, const std::filesystem::path &to) = 0;
    virtual bool exists(const std::filesystem::path &path) = 0;
    // None when the bytes are damaged (not a protected blob); raises
    // SecretFileError when decryption fails for any other reason (the user's
    // keys not available at the moment), which must not cost the file.
    virtual std::optional<std::string> unprotect(const SecretBytes &bytes) = 0;
    virtual std::optional<SecretBytes> protect(const std::string &text) = 0;
};

class SecretFile
{
public:
    // Names tried for a file that cannot be used, in this order: path + ".bad",
    // then path + ".bad.2" and so on; an earlier one is never replaced.
    static constexpr int kAsideNames = 20;

    SecretFile(std::filesystem::path path, SecretFilePlatform &platform);

    // All entries; none when the file does not exist or is empty. A read error
    // raises SecretFileError and leaves the file alone. A file that cannot be
    // decrypted or parsed is kept under the first free ".bad" name and
    // SecretFileError is raised; the next load starts from an empty store.
    SecretEntries load() const;
    void save(const SecretEntries &entries) const;

    // The three operations, each a read-modify-write of the whole file. Callers
    // serialise them across processes.
    std::optional<std::string> read(const std::string &key) const;
    void write(const std::string &key, const std::string &value) const;
    void remove(const std::string &key) const;

    // The flat JSON object form of the entries, and its reader.
    static std::string encodeJson(const SecretEntries &entries);
    static bool decodeJson(const std::string &text, SecretEntries &entries);

private:
    [[noreturn]] void setAside(const char *problem) const;

    std::filesystem::path _path;
    SecretFilePlatform &_platform;
};

} // namespace velora
