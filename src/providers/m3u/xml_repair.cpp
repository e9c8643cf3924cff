#include "providers/m3u/xml_repair.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELORA_XML_REPAIR_SSE2 1
#endif

namespace velora::m3u {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr QByteArrayView kEscapedAmpersand("&amp;");

// Bytes that need a closer look. Everywhere: a control character other than tab,
// LF and CR, and any byte of a multi-byte UTF-8 sequence. In text and attributes
// also "&" and "<!" (a comment or CDATA section may begin); inside a comment or
// CDATA section, where "&" is only a character, the first byte of its end instead.
inline bool special(const char *p, const char *end, char closing)
{
    const uchar c = uchar(*p);
    if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
        return true;
    if (closing)
        return c == uchar(closing);
    // "<" as the piece's last byte may start "<!": the caller waits for the next one.
    return c == '&' || (c == '<' && (p + 1 == end || p[1] == '!'));
}

const char *nextSpecial(const char *p, const char *end, char closing)
{
#ifdef VELORA_XML_REPAIR_SSE2
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i open = _mm_set1_epi8('<');
    const __m128i bang = _mm_set1_epi8('!');
    const __m128i close = _mm_set1_epi8(closing);
    // 17 bytes in reach: "<!" is told by the byte after each one.
    for (; end - p >= 17; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed: below 0x20 holds for the controls and for every byte from 0x80 up.
        const __m128i low = _mm_cmplt_epi8(v, space);
        const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
        __m128i hit = _mm_andnot_si128(allowed, low);
        if (closing) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, close));
        } else {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, ampersand));
            hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(next, bang)));
        }
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    while (p < end && !special(p, end, closing))
        ++p;
    return p;
}

// Whether data at p starts with marker: Yes, No, or Unfinished when the piece ends
// before it could tell (and more may come).
enum class Match { Yes, No, Unfinished };
Match startsWith(const char *p, const char *end, QByteArrayView marker, bool last)
{
    const qsizetype have = std::min<qsizetype>(end - p, marker.size());
    if (QByteArrayView(p, have) != marker.first(have))
        return Match::No;
    if (have == marker.size())
        return Match::Yes;
    return last ? Match::No : Match::Unfinished;
}

// The length of the UTF-8 character at p: > 0 when it is one XML allows, 0 when
// the piece ends inside it (and more may come), -1 when it is not.
int characterLength(const uchar *p, const uchar *end, bool last)
{
    const uchar c = p[0];
    int follow;
    uchar low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        follow = 1;
    } else if (c == 0xE0) {
        follow = 2;
        low = 0xA0; // no overlong forms
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        follow = 2;
    } else if (c == 0xED) {
        follow = 2;
        high = 0x9F; // no surrogates
    } else if (c == 0xF0) {
        follow = 3;
        low = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        follow = 3;
    } else if (c == 0xF4) {
        follow = 3;
        high = 0x8F; // nothing past U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i <= follow; ++i) {
        if (p + i >= end)
            return last ? -1 : 0;
        const uchar b = p[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return -1;
    }
    // U+FFFE and U+FFFF are not characters to XML.
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
        return -1;
    return follow + 1;
}

bool xmlCharacter(quint32 c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool nameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool nameCharacter(char c)
{
    return nameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

enum class Reference { Valid, Bare, BadCharacter, Unfinished };

// What the "&" at p starts. length: the reference's bytes, for Valid and BadCharacter.
Reference readReference(const char *p, const char *end, bool last, qsizetype &length)
{
    const auto unfinished = [&] { return last ? Reference::Bare : Reference::Unfinished; };
    const char *q = p + 1;
    if (q == end)
        return unfinished();
    if (*q != '#') {
        if (!nameStart(*q))
            return Reference::Bare;
        while (++q < end && q - p < XmlRepair::kMaxReference && nameCharacter(*q)) {
        }
        if (q == end)
            return unfinished();
        if (*q != ';')
            return Reference::Bare;
        length = q + 1 - p;
        return Reference::Valid;
    }
    if (++q == end)
        return unfinished();
    const bool hex = *q == 'x';
    if (hex && ++q == end)
        return unfinished();
    quint32 value = 0;
    int digits = 0;
    for (; q < end && q - p < XmlRepair::kMaxReference; ++q) {
        const int digit = digitValue(*q, hex);
        if (digit < 0)
            break;
        value = std::min<quint32>(value * (hex ? 16 : 10) + quint32(digit), 0x110000);
        ++digits;
    }
    if (q == end)
        return unfinished();
    if (*q != ';' || digits == 0)
        return Reference::Bare;
    length = q + 1 - p;
    return xmlCharacter(value) ? Reference::Valid : Reference::BadCharacter;
}

} // namespace

XmlRepair::XmlRepair(std::function<bool(QByteArrayView)> sink) : _sink(std::move(sink)) {}

bool XmlRepair::deliver(QByteArrayView bytes)
{
    if (_stopped)
        return false;
    if (!bytes.isEmpty() && !_sink(bytes))
        _stopped = true;
    return !_stopped;
}

qsizetype XmlRepair::mend(QByteArrayView data, bool last)
{
    const char *const begin = data.data();
    const char *end = begin + data.size();
    const char *p = begin;
    const char *run = begin; // the start of the bytes not yet copied into _mended
    bool mended = false;
    qsizetype left = 0;
    const auto replace = [&](const char *at, QByteArrayView with, qsizetype skip) {
        if (!mended) {
            mended = true;
            _mended.clear();
        }
        _mended.append(run, size_t(at - run));
        _mended.append(with.data(), size_t(with.size()));
        p = at + skip;
        run = p;
        ++_repairs;
    };
    const auto unfinished = [&] {
        left = end - p;
        end = p;
    };
    for (;;) {
        p = nextSpecial(p, end, _closing);
        if (p == end)
            break;
        const uchar c = uchar(*p);
        if (_closing && c == uchar(_closing)) {
            // The end of a comment or CDATA section?
            const Match closes = startsWith(p, end, _closing == ']' ? QByteArrayView("]]>") : QByteArrayView("-->"), last);
            if (closes == Match::Unfinished) {
                unfinished();
                break;
            }
            if (closes == Match::Yes)
                _closing = 0;
            p += closes == Match::Yes ? 3 : 1;
            continue;
        }
        if (c == '<') {
            const Match cdata = startsWith(p, end, "<![CDATA[", last);
            const Match comment = startsWith(p, end, "<!--", last);
            if (cdata == Match::Unfinished || comment == Match::Unfinished) {
                unfinished();
                break;
            }
            if (cdata == Match::Yes) {
                _closing = ']';
                p += 9;
            } else if (comment == Match::Yes) {
                _closing = '-';
                p += 4;
            } else {
                p += 1;
            }
            continue;
        }
        if (c == '&') {
            qsizetype length = 0;
            const Reference reference = readReference(p, end, last, length);
            if (reference == Reference::Unfinished) {
                unfinished();
                break;
            }
            if (reference == Reference::Valid)
                p += length;
            else if (reference == Reference::Bare)
                replace(p, kEscapedAmpersand, 1);
            else
                replace(p, QByteArrayView(kReplacement), length);
            continue;
        }
        if (c < 0x80) {
            replace(p, {}, 1); // a control character
            continue;
        }
        const int length = characterLength(reinterpret_cast<const uchar *>(p), reinterpret_cast<const uchar *>(end), last);
        if (length > 0) {
            p += length;
        } else if (length == 0) {
            unfinished();
            break;
        } else {
            replace(p, QByteArrayView(kReplacement), 1);
        }
    }
    if (!mended) {
        deliver(QByteArrayView(begin, end - begin));
    } else {
        _mended.append(run, size_t(end - run));
        deliver(QByteArrayView(_mended.data(), qsizetype(_mended.size())));
    }
    return left;
}

bool XmlRepair::feed(QByteArrayView bytes)
{
    if (_stopped)
        return false;
    QByteArrayView data = bytes;
    if (!_carry.isEmpty()) {
        // Rare and short (a character or reference cut by the piece's end): joining
        // costs a copy of one piece.
        _joined = _carry;
        _joined.append(bytes.data(), bytes.size());
        _carry.clear();
        data = _joined;
    }
    const qsizetype left = mend(data, false);
    if (left > 0)
        _carry = data.last(left).toByteArray();
    _joined.clear();
    return !_stopped;
}

bool XmlRepair::finish()
{
    if (!_carry.isEmpty()) {
        const QByteArray rest = std::exchange(_carry, {});
        mend(rest, true);
    }
    return !_stopped;
}

} // namespace velora::m3u
