// The store's frame reader, one frame at a time: the input is a frame's key
// type, key and value, given a correct length and checksum here so that every
// run reaches the key and value decoding instead of stopping at the checksum.

#include "store_log_check.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace velora;
    if (size > 1 << 20)
        return 0;
    QByteArray frame(4, '\0');
    frame.append(fuzz::bytes(data, size));
    qToLittleEndian<quint32>(quint32(frame.size() + 4), frame.data());
    QByteArray crc(4, '\0');
    qToLittleEndian<quint32>(codec::crc32Of(frame.constData(), frame.size()), crc.data());
    fuzz::checkStoreLog(frame + crc);
    return 0;
}
