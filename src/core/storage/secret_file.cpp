/*
 * Keeps string entries in one encrypted JSON file and rewrites that file whole on a change. load()
 * goes from bytes through unprotect() and the parser to a map; save() goes back through
 * encodeJson(), protect() and replaceFile(). Bytes that cannot be decrypted or parsed lead to
 * setAside(), which always throws, so no operation goes on with a half-read store. Nothing is
 * cached between calls and no lock is taken here, so of two overlapping writes one could be lost
 * unless the callers serialise them.
 */
#include "secret_file.h"

#include <cstdio>
#include <utility>

namespace velora {

namespace {

// Plain text of the store is cleared before its memory is given back.
void wipe(std::string &text)
{
    // volatile keeps the compiler from dropping these writes as dead stores to a string that is
    // about to go.
    volatile char *bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
}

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

// Picks one to four bytes by the size of cp. 0x20AC takes three: its top bits, 0x20AC >> 12, are 2
// and give E2, the middle six bits give 82 and the last six give AC.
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

// Accepts one flat object whose values are all strings; numbers, nesting and a trailing comma make
// it fail. It keeps only a reference to the text, which must outlive it, and its methods share the
// position _i.
class Parser
{
public:
    explicit Parser(const std::string &text) : _s(text) {}

    bool object(SecretEntries &entries)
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
            // A repeated key keeps its last value. Entries stored before a later syntax error stay
            // in the map, so its content counts only when the result is true.
            entries[key] = value;
            skip();
            if (eat('}'))
                return end();
            if (!eat(','))
                return false;
        }
    }

private:
    // Only white space may follow the closing brace; anything else makes the whole text invalid.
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
        // _i never passes the size, so the subtraction cannot wrap.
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

SecretFile::SecretFile(std::filesystem::path path, SecretFilePlatform &platform) : _path(std::move(path)), _platform(platform) {}

// The map iterates in key order, so equal entries give the same text; an empty map gives {}.
std::string SecretFile::encodeJson(const SecretEntries &entries)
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

bool SecretFile::decodeJson(const std::string &text, SecretEntries &entries)
{
    return Parser(text).object(entries);
}

// Tries .bad, then .bad.2 up to .bad.20. A name in use is skipped, but a failed move ends the
// search, and the file then stays where it is.
void SecretFile::setAside(const char *problem) const
{
    const std::string what = std::string("The secure store file ") + problem;
    for (int n = 1; n <= kAsideNames; ++n) {
        std::filesystem::path aside = _path;
        aside += n == 1 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (_platform.exists(aside))
            continue;
        // Kept, never deleted: a file that cannot be decrypted now (after a
        // reset account password, in a restored profile) may still be
        // recovered, and a damaged one inspected.
        if (_platform.moveAside(_path, aside))
            throw SecretFileError(what + "; it was kept as " + aside.filename().string() + " and a new one is started.");
        break;
    }
    throw SecretFileError(what + " and could not be set aside.");
}

SecretEntries SecretFile::load() const
{
    SecretEntries entries;
    const SecretFilePlatform::ReadResult file = _platform.readFile(_path);
    switch (file.status) {
    case SecretFilePlatform::ReadStatus::Missing:
        return entries;
    case SecretFilePlatform::ReadStatus::Failed:
        // A passing I/O error is not a damaged file: leave it for the next try.
        throw SecretFileError("Could not read the secure store file.");
    case SecretFilePlatform::ReadStatus::Read:
        break;
    }
    // An empty file counts as an empty store and must not reach unprotect(), where a failure could
    // have it set aside.
    if (file.bytes.empty())
        return entries;

    std::optional<std::string> text = _platform.unprotect(file.bytes);
    // setAside() does not return, so text holds a value from here on.
    if (!text)
        setAside("could not be decrypted");
    const bool parsed = decodeJson(*text, entries);
    wipe(*text);
    if (!parsed) {
        entries.clear();
        setAside("is damaged");
    }
    return entries;
}

void SecretFile::save(const SecretEntries &entries) const
{
    std::string text = encodeJson(entries);
    // Encryption finishes before the file is touched, so a failure there leaves the stored file as
    // it was.
    const std::optional<SecretBytes> bytes = _platform.protect(text);
    wipe(text);
    if (!bytes)
        throw SecretFileError("Could not encrypt the secure store.");
    if (!_platform.replaceFile(_path, *bytes))
        throw SecretFileError("Could not write the secure store file.");
}

std::optional<std::string> SecretFile::read(const std::string &key) const
{
    const SecretEntries entries = load();
    const auto it = entries.find(key);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

void SecretFile::write(const std::string &key, const std::string &value) const
{
    // If load() throws, save() is not reached, so a file that could not be read is not replaced by
    // a store holding just this entry.
    SecretEntries entries = load();
    entries[key] = value;
    save(entries);
}

void SecretFile::remove(const std::string &key) const
{
    SecretEntries entries = load();
    // An absent key causes no rewrite of the file.
    if (entries.erase(key) > 0)
        save(entries);
}

} // namespace velora
