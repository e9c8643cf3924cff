#include "dpapi_secret_file_win.h"

#include <windows.h>
#include <dpapi.h>

#include <cstdio>
#include <vector>

namespace velora::win {

namespace {

class NamedMutex
{
public:
    NamedMutex() : _handle(CreateMutexW(nullptr, FALSE, L"Local\\VeloraPlayerSecureStore"))
    {
        if (!_handle)
            throw DpapiError("Could not create the secure store's lock.");
        const DWORD wait = WaitForSingleObject(_handle, 30000);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            CloseHandle(_handle);
            throw DpapiError("The secure store is busy.");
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

void appendEscaped(std::string &out, const std::string &text)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void appendUtf8(std::string &out, unsigned long cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

class Parser
{
public:
    explicit Parser(const std::string &text) : _s(text) {}

    bool object(std::map<std::string, std::string> &entries)
    {
        skip();
        if (!eat('{'))
            return false;
        skip();
        if (eat('}'))
            return end();
        for (;;) {
            std::string key, value;
            skip();
            if (!string(key))
                return false;
            skip();
            if (!eat(':'))
                return false;
            skip();
            if (!string(value))
                return false;
            entries[key] = value;
            skip();
            if (eat('}'))
                return end();
            if (!eat(','))
                return false;
        }
    }

private:
    bool end()
    {
        skip();
        return _i == _s.size();
    }
    void skip()
    {
        while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\n' || _s[_i] == '\r' || _s[_i] == '\t'))
            ++_i;
    }
    bool eat(char c)
    {
        if (_i < _s.size() && _s[_i] == c) {
            ++_i;
            return true;
        }
        return false;
    }
    bool hex4(unsigned long &v)
    {
        if (_s.size() - _i < 4)
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = _s[_i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool string(std::string &out)
    {
        if (!eat('"'))
            return false;
        while (_i < _s.size()) {
            const char c = _s[_i++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_i >= _s.size())
                return false;
            const char e = _s[_i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long cp;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned long low;
                    if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low >= 0xE000)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    const std::string &_s;
    size_t _i = 0;
};

} // namespace

DpapiSecretFile::DpapiSecretFile(std::wstring path) : _path(std::move(path)) {}

std::string DpapiSecretFile::encodeJson(const std::map<std::string, std::string> &entries)
{
    std::string out = "{";
    bool first = true;
    for (const auto &[key, value] : entries) {
        if (!first)
            out += ',';
        first = false;
        appendEscaped(out, key);
        out += ':';
        appendEscaped(out, value);
    }
    out += '}';
    return out;
}

bool DpapiSecretFile::decodeJson(const std::string &text, std::map<std::string, std::string> &entries)
{
    return Parser(text).object(entries);
}

std::map<std::string, std::string> DpapiSecretFile::load() const
{
    std::map<std::string, std::string> entries;
    HANDLE file = CreateFileW(_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
            return entries;
        throw DpapiError("Could not read the secure store file.");
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    if (bytes.empty())
        return entries;

    DATA_BLOB in{DWORD(bytes.size()), bytes.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        DeleteFileW(_path.c_str());
        throw DpapiError("The secure store file could not be decrypted and was removed.");
    }
    const std::string text(reinterpret_cast<const char *>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    if (!decodeJson(text, entries)) {
        DeleteFileW(_path.c_str());
        throw DpapiError("The secure store file was damaged and was removed.");
    }
    return entries;
}

void DpapiSecretFile::save(const std::map<std::string, std::string> &entries) const
{
    std::string text = encodeJson(entries);
    DATA_BLOB in{DWORD(text.size()), reinterpret_cast<BYTE *>(text.data())};
    DATA_BLOB out{};
    const BOOL ok = CryptProtectData(&in, L"Velora Player", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    SecureZeroMemory(text.data(), text.size());
    if (!ok)
        throw DpapiError("Could not encrypt the secure store.");

    const std::wstring temp = _path + L".tmp";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LocalFree(out.pbData);
        throw DpapiError("Could not write the secure store file.");
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, out.pbData, out.cbData, &written, nullptr) && written == out.cbData && FlushFileBuffers(file);
    CloseHandle(file);
    LocalFree(out.pbData);
    if (!wrote || !MoveFileExW(temp.c_str(), _path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        throw DpapiError("Could not write the secure store file.");
    }
}

std::optional<std::string> DpapiSecretFile::read(const std::string &key) const
{
    NamedMutex lock;
    const auto entries = load();
    const auto it = entries.find(key);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

void DpapiSecretFile::write(const std::string &key, const std::string &value) const
{
    NamedMutex lock;
    auto entries = load();
    entries[key] = value;
    save(entries);
}

void DpapiSecretFile::remove(const std::string &key) const
{
    NamedMutex lock;
    auto entries = load();
    if (entries.erase(key) > 0)
        save(entries);
}

} // namespace velora::win
