// The stored-value decoder: any bytes either decode to a value or raise
// StorageError, and a decoded value re-encodes to bytes that decode and
// re-encode to exactly the same bytes.

#include "core/storage/storage_error.h"
#include "core/storage/value_codec.h"
#include "fuzz_support.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Value value;
    try {
        value = codec::decodeValue(reinterpret_cast<const char *>(data), qsizetype(size));
    } catch (const StorageError &) {
        return 0;
    }
    QByteArray encoded;
    codec::appendValue(encoded, value);
    Value again;
    try {
        again = codec::decodeValue(encoded.constData(), encoded.size());
    } catch (const StorageError &) {
        fuzz::fail("an encoded value does not decode");
    }
    QByteArray reencoded;
    codec::appendValue(reencoded, again);
    fuzz::check(reencoded == encoded, "a decoded value re-encodes to other bytes");
    return 0;
}
