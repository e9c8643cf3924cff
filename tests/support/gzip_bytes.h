#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <zlib.h>

namespace velora::test {

// One gzip member of the bytes, as a server sends a compressed body.
inline QByteArray gzip(const QByteArray &plain)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2");
    QByteArray out(qsizetype(deflateBound(&z, uLong(plain.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate");
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace velora::test
