#pragma once

#include "value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velora::codec {

// Type bytes of the stored value encoding.
enum TypeId : quint8 {
    NullType = 0,
    IntType = 1,
    DoubleType = 2,
    BoolType = 3,
    StringType = 4,
    ByteListType = 5,
    IntListType = 6,
    DoubleListType = 7,
    BoolListType = 8,
    StringListType = 9,
    ListType = 10,
    MapType = 11,
    IntSetType = 13,
    DoubleSetType = 14,
    StringSetType = 15,
    SetType = 19,
    ExtensionType = 21,
};

constexpr int kMaxKeyBytes = 255;
constexpr int kFrameOverhead = 4 + 1 + 4; // length, key type, checksum

// Appends the typed encoding of value to out.
void appendValue(QByteArray &out, const Value &value);

// One whole frame for a text key: the value, or a deletion frame when value is
// empty. Raises StorageError when the key is longer than 255 UTF-8 bytes.
QByteArray encodeFrame(const QString &key, const std::optional<Value> &value);

quint32 crc32Of(const char *data, qsizetype size);

// Decodes one typed value from [data, data + size). Raises StorageError on an
// unknown type byte, an extension type, or a value running past the end.
Value decodeValue(const char *data, qsizetype size);

} // namespace velora::codec
