/*
 * Turns values into tagged little-endian bytes and back, and wraps a key with an optional value in
 * a length-prefixed, checksummed frame. Writing appends to one growing buffer: a type byte, then a
 * payload, recursing for containers. Reading goes through a cursor that checks the bytes left
 * before it moves, and reports damage by throwing StorageError. The two directions are not mirror
 * images: the reader accepts typed lists and integer map keys that the writer does not produce.
 * decodeValue takes the value's bytes alone, without the frame's length, key or checksum around
 * them.
 */
#include "value_codec.h"

#include "storage_error.h"

#include <zlib.h>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace velora::codec {

namespace {

// Writes the low byte first whatever the host's byte order: 258 becomes 02 01 00 00.
void appendU32(QByteArray &out, quint32 v)
{
    char buf[4];
    qToLittleEndian(v, buf);
    out.append(buf, 4);
}

void appendDouble(QByteArray &out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char buf[8];
    qToLittleEndian(bits, buf);
    out.append(buf, 8);
}

// The prefix counts UTF-8 bytes, not characters, so it must come from the converted text: "é" is
// written with length 2.
void appendText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendU32(out, quint32(utf8.size()));
    out.append(utf8);
}

// An empty list passes for whichever type is asked, so callers that care must test for emptiness
// first.
bool allOf(const ValueList &list, Value::Type type)
{
    for (const Value &v : list) {
        if (v.type() != type)
            return false;
    }
    return true;
}

class Reader
{
public:
    Reader(const char *data, qsizetype size) : _data(data), _size(size) {}

    void need(qsizetype n) const
    {
        // Subtracting keeps the check free of overflow, which adding a huge n to _pos would not.
        if (n < 0 || _size - _pos < n)
            throw StorageError(QStringLiteral("Not enough bytes available. Frame might be corrupted."));
    }
    quint8 u8()
    {
        need(1);
        return quint8(_data[_pos++]);
    }
    quint16 u16()
    {
        need(2);
        const quint16 v = qFromLittleEndian<quint16>(_data + _pos);
        _pos += 2;
        return v;
    }
    quint32 u32()
    {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(_data + _pos);
        _pos += 4;
        return v;
    }
    double f64()
    {
        need(8);
        const quint64 bits = qFromLittleEndian<quint64>(_data + _pos);
        _pos += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    qint64 intFromDouble()
    {
        // Integers travel as doubles, so the conversion back must cover doubles no qint64 can
        // hold; casting one of those is undefined behaviour. NaN becomes 0 and values out of range
        // stick to the nearest limit.
        const double d = f64();
        if (std::isnan(d))
            return 0;
        // As a double this literal rounds up to 2^63, one past the largest qint64, so >= is needed
        // to catch that value too.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(d); // truncates towards zero
    }
    QString text()
    {
        const quint32 n = u32();
        need(qsizetype(n));
        QString s = QString::fromUtf8(_data + _pos, qsizetype(n));
        _pos += n;
        return s;
    }
    // A count is never larger than the bytes left: each element takes at least one.
    quint32 count(qsizetype minElementSize)
    {
        // Checking the count against the bytes left comes before listOf reserves memory for it. A
        // damaged count of 1000 eight-byte elements throws unless 8000 bytes remain.
        const quint32 n = u32();
        need(qsizetype(n) * minElementSize);
        return n;
    }

    Value value();

    qsizetype position() const { return _pos; }

    // Values the program stores nest a few levels; a frame nested deeper than this
    // is damaged (and reading it on would run out of stack).
    static constexpr int kMaxDepth = 64;

private:
    // Counts container levels for as long as a value() call is inside one, and the destructor
    // steps back even when an element throws. 64 levels pass, the 65th throws. Typed lists skip it
    // because their elements cannot hold containers.
    struct Nesting
    {
        Reader &reader;
        explicit Nesting(Reader &r) : reader(r)
        {
            if (++reader._depth > kMaxDepth)
                throw StorageError(QStringLiteral("Values are nested too deeply. Frame might be corrupted."));
        }
        ~Nesting() { --reader._depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    };

    ValueList listOf(quint32 n, Value (Reader::*element)())
    {
        ValueList list;
        list.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            list.append((this->*element)());
        return list;
    }
    Value intElement() { return Value(intFromDouble()); }
    Value doubleElement() { return Value(f64()); }
    Value boolElement() { return Value(u8() != 0); }
    Value textElement() { return Value(text()); }

    const char *_data;
    qsizetype _size;
    qsizetype _pos = 0;
    int _depth = 0;
};

// Integer keys become decimal text, so key 42 reads as "42" and would be written back as a string
// key.
QString mapKeyText(const Value &key)
{
    switch (key.type()) {
    case Value::Type::String: return key.toString();
    case Value::Type::Int: return QString::number(key.toInt());
    default:
        throw StorageError(QStringLiteral("Unsupported map key type. Frame might be corrupted."));
    }
}

Value Reader::value()
{
    const quint8 type = u8();
    switch (type) {
    case NullType: return Value();
    case IntType: return Value(intFromDouble());
    case DoubleType: return Value(f64());
    case BoolType: return Value(u8() != 0);
    case StringType: return Value(text());
    case ByteListType: {
        const quint32 n = count(1);
        // Copies the bytes, so the value outlives the buffer being read.
        QByteArray bytes(_data + _pos, qsizetype(n));
        _pos += n;
        return Value::bytes(std::move(bytes));
    }
    // Elements of typed lists carry no type byte of their own. The argument to count is the
    // smallest size of one element: 8 for a number, 1 for a bool, 4 for a string, whose length
    // prefix is there even when it is empty.
    case IntListType: return Value(listOf(count(8), &Reader::intElement));
    case DoubleListType: return Value(listOf(count(8), &Reader::doubleElement));
    case BoolListType: return Value(listOf(count(1), &Reader::boolElement));
    case StringListType: return Value(listOf(count(4), &Reader::textElement));
    case ListType: {
        const Nesting inside(*this);
        return Value(listOf(count(1), &Reader::value));
    }
    case MapType: {
        const Nesting inside(*this);
        const quint32 n = count(2);
        ValueMap map;
        for (quint32 i = 0; i < n; ++i) {
            // The key needs its own statement: as two arguments of one call, the key and value
            // reads could run in either order.
            const QString key = mapKeyText(value());
            map.insert(key, value());
        }
        return Value(std::move(map));
    }
    case IntSetType: return Value(listOf(count(8), &Reader::intElement), true);
    case DoubleSetType: return Value(listOf(count(8), &Reader::doubleElement), true);
    case StringSetType: return Value(listOf(count(4), &Reader::textElement), true);
    case SetType: {
        const Nesting inside(*this);
        return Value(listOf(count(1), &Reader::value), true);
    }
    case ExtensionType: {
        const quint16 custom = u16();
        throw StorageError(QStringLiteral("Cannot read custom value type %1: this build stores none.").arg(custom));
    }
    default:
        throw StorageError(QStringLiteral("Cannot read, unknown typeId: %1. Frame might be corrupted.").arg(type));
    }
}

} // namespace

// Picks the type byte from the value's content as well as its type. Nesting must stay within
// Reader::kMaxDepth for decodeValue to read the result.
void appendValue(QByteArray &out, const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        out.append(char(NullType));
        return;
    case Value::Type::Int:
        out.append(char(IntType));
        appendDouble(out, double(value.toInt()));
        return;
    case Value::Type::Double:
        out.append(char(DoubleType));
        appendDouble(out, value.toDouble());
        return;
    case Value::Type::Bool:
        out.append(char(BoolType));
        out.append(char(value.toBool() ? 1 : 0));
        return;
    case Value::Type::String:
        out.append(char(StringType));
        appendText(out, value.toString());
        return;
    case Value::Type::Bytes:
        out.append(char(ByteListType));
        appendU32(out, quint32(value.toBytes().size()));
        out.append(value.toBytes());
        return;
    case Value::Type::List: {
        const ValueList &list = value.toList();
        if (value.isSet()) {
            // Without the emptiness test an empty set would match here; instead it falls through
            // to StringSetType with count 0.
            if (!list.isEmpty() && allOf(list, Value::Type::Int)) {
                out.append(char(IntSetType));
                appendU32(out, quint32(list.size()));
                for (const Value &v : list)
                    appendDouble(out, double(v.toInt()));
            } else if (!list.isEmpty() && allOf(list, Value::Type::Double)) {
                out.append(char(DoubleSetType));
                appendU32(out, quint32(list.size()));
                for (const Value &v : list)
                    appendDouble(out, v.toDouble());
            } else if (allOf(list, Value::Type::String)) {
                out.append(char(StringSetType));
                appendU32(out, quint32(list.size()));
                for (const Value &v : list)
                    appendText(out, v.toString());
            } else {
                out.append(char(SetType));
                appendU32(out, quint32(list.size()));
                for (const Value &v : list)
                    appendValue(out, v);
            }
            return;
        }
        // Lists of numbers take the general form, with a type byte per element: the list 1, 2
        // needs 5 + 2 * 9 = 23 bytes, while the set of the same numbers needs 5 + 2 * 8 = 21.
        if (allOf(list, Value::Type::String)) {
            out.append(char(StringListType));
            appendU32(out, quint32(list.size()));
            for (const Value &v : list)
                appendText(out, v.toString());
        } else {
            out.append(char(ListType));
            appendU32(out, quint32(list.size()));
            for (const Value &v : list)
                appendValue(out, v);
        }
        return;
    }
    case Value::Type::Map: {
        const ValueMap &map = value.toMap();
        out.append(char(MapType));
        appendU32(out, quint32(map.size()));
        for (const auto &[key, v] : map) {
            out.append(char(StringType));
            appendText(out, key);
            appendValue(out, v);
        }
        return;
    }
    }
}

quint32 crc32Of(const char *data, qsizetype size)
{
    // This call yields the starting checksum, which is also the result for empty input. Each round
    // feeds the last result back in, as zlib's length argument may be narrower than qsizetype.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(size, 1 << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return quint32(crc);
}

QByteArray encodeFrame(const QString &key, const std::optional<Value> &value)
{
    const QByteArray keyBytes = key.toUtf8();
    // The key's length is stored in a single byte, so 255 is the most it can express.
    if (keyBytes.size() > kMaxKeyBytes)
        throw StorageError(QStringLiteral("Key is longer than %1 bytes.").arg(kMaxKeyBytes));
    QByteArray frame;
    frame.reserve(16 + keyBytes.size());
    appendU32(frame, 0); // length, filled in below
    frame.append(char(1));
    frame.append(char(keyBytes.size()));
    frame.append(keyBytes);
    if (value)
        appendValue(frame, *value);
    // The length covers the whole frame, itself and the checksum still to come included. Key "a"
    // with a null value gives 4 + 1 + 1 + 1 + 1 + 4 = 12; its deletion frame gives 11.
    const qint64 length = qint64(frame.size()) + 4;
    if (length > qint64(std::numeric_limits<quint32>::max()))
        throw StorageError(QStringLiteral("Value is too large to store."));
    // Must precede the checksum, which covers the length field too.
    qToLittleEndian(quint32(length), frame.data());
    appendU32(frame, crc32Of(frame.constData(), frame.size()));
    return frame;
}

Value decodeValue(const char *data, qsizetype size)
{
    Reader reader(data, size);
    Value value = reader.value();
    // A value must use up its input: the bytes 00 00 decode to null at position 1 of 2 and are
    // refused.
    if (reader.position() != size)
        throw StorageError(QStringLiteral("Unexpected bytes after a value. Frame might be corrupted."));
    return value;
}

} // namespace velora::codec
