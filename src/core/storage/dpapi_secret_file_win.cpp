/*
 * Supplies the Windows calls behind the shared secret file logic and puts a lock around each
 * public operation. A read, write or remove first takes a named mutex, then hands over to
 * SecretFile, which calls back into DpapiPlatform to load, decrypt, encrypt and replace the file.
 * Platform methods report most failures in their return value; a lock that cannot be had, or a
 * decryption that fails for a reason other than bad data, raises SecretFileError.
 */
#include "dpapi_secret_file_win.h"

#include <windows.h>
#include <dpapi.h>

namespace velora::win {

namespace {

// Holds the lock from construction to destruction. Windows ties mutex ownership to a thread, so it
// must be destroyed on the thread that made it.
class NamedMutex
{
public:
    NamedMutex() : _handle(CreateMutexW(nullptr, FALSE, L"Local\\VeloraPlayerSecureStore"))
    {
        if (!_handle)
            throw SecretFileError("Could not create the secure store's lock.");
        const DWORD wait = WaitForSingleObject(_handle, 30000);
        // An abandoned mutex is owned by this thread too: its last holder ended without releasing
        // it. The handle is closed by hand before the throw because a constructor that throws gets
        // no destructor call.
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            CloseHandle(_handle);
            throw SecretFileError("The secure store is busy.");
        }
    }
    ~NamedMutex()
    {
        ReleaseMutex(_handle);
        CloseHandle(_handle);
    }
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

private:
    HANDLE _handle;
};

class DpapiPlatform : public SecretFilePlatform
{
public:
    ReadResult readFile(const std::filesystem::path &path) override
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return {ReadStatus::Missing, {}};
            return {ReadStatus::Failed, {}};
        }
        ReadResult result{ReadStatus::Read, {}};
        unsigned char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
                // Drops the bytes read so far, so that a partial file is not taken for a damaged
                // one and set aside.
                result = {ReadStatus::Failed, {}};
                break;
            }
            if (got == 0)
                break;
            result.bytes.insert(result.bytes.end(), buffer, buffer + got);
        }
        CloseHandle(file);
        return result;
    }

    bool replaceFile(const std::filesystem::path &path, const SecretBytes &bytes) override
    {
        std::filesystem::path temp = path;
        // Same folder as the target, so the final move is a rename within one volume.
        temp += L".tmp";
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // The flush must come before the move, or the new name could reach the disk ahead of its
        // data. Comparing written with the full size also catches a short write.
        const BOOL wrote = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size()
                           && FlushFileBuffers(file);
        CloseHandle(file);
        if (!wrote || !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temp.c_str());
            return false;
        }
        return true;
    }

    bool moveAside(const std::filesystem::path &from, const std::filesystem::path &to) override
    {
        // Without MOVEFILE_REPLACE_EXISTING the move fails when the target name is taken, even if
        // it appeared after the exists() check.
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    }

    bool exists(const std::filesystem::path &path) override
    {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::optional<std::string> unprotect(const SecretBytes &bytes) override
    {
        DATA_BLOB in{DWORD(bytes.size()), const_cast<BYTE *>(bytes.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            // Only damaged bytes are a reason to set the file aside; a key that
            // cannot be reached now is a failure of this operation alone.
            const DWORD error = GetLastError();
            if (error == ERROR_INVALID_DATA || error == DWORD(NTE_BAD_DATA))
                return std::nullopt;
            throw SecretFileError("Could not decrypt the secure store file.");
        }
        std::string text(reinterpret_cast<const char *>(out.pbData), out.cbData);
        // DPAPI allocates the output, so it is freed here with LocalFree, after the plain text in
        // it is cleared.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return text;
    }

    std::optional<SecretBytes> protect(const std::string &text) override
    {
        DATA_BLOB in{DWORD(text.size()), reinterpret_cast<BYTE *>(const_cast<char *>(text.data()))};
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"Velora Player", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        SecretBytes bytes(out.pbData, out.pbData + out.cbData);
        LocalFree(out.pbData);
        return bytes;
    }
};

} // namespace

// _file keeps a reference to *_platform, so _platform must stay declared before _file: members are
// built in that order and destroyed in reverse.
DpapiSecretFile::DpapiSecretFile(std::wstring path)
    : _platform(std::make_unique<DpapiPlatform>()), _file(std::filesystem::path(std::move(path)), *_platform)
{
}

DpapiSecretFile::~DpapiSecretFile() = default;

// Reading needs the lock as well, since loading may move an unusable file aside.
std::optional<std::string> DpapiSecretFile::read(const std::string &key) const
{
    NamedMutex lock;
    return _file.read(key);
}

void DpapiSecretFile::write(const std::string &key, const std::string &value) const
{
    NamedMutex lock;
    _file.write(key, value);
}

void DpapiSecretFile::remove(const std::string &key) const
{
    NamedMutex lock;
    _file.remove(key);
}

} // namespace velora::win
