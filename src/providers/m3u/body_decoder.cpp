/*
 * Unpacks a body piece by piece and passes the plain bytes to a sink. Input goes through feed and
 * then finish; the first six bytes are held back to choose the format, after which decode runs
 * each piece through zlib, lzma or straight to deliver. The library state lives on between calls,
 * so a compressed stream may be split at any byte. One flag, _stopped, ends the work for good,
 * whether the sink refused more or an error was set. Without finish, a very short body is not
 * delivered and a truncated one is not noticed.
 */
#include "providers/m3u/body_decoder.h"

#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace velora::m3u {

namespace {

// Also the largest piece the sink gets from compressed data; plain pieces keep the size they were
// fed in.
constexpr size_t kOutput = 256 * 1024;
// An xz stream that needs more memory than this makes lzma_code fail, which decode reports with
// the same text as damaged data.
constexpr uint64_t kXzMemoryLimit = 256ull * 1024 * 1024;
const char kXzMagic[] = "\xFD\x37\x7A\x58\x5A\x00";

} // namespace

// Holds the library state and the shared output buffer; it is created only for a compressed body
// and owned by the decoder. The open flags make sure that only a stream whose setup succeeded is
// closed.
struct BodyDecoder::Streams
{
    // Must be zeroed: inflateInit2 reads the allocator fields, and null there selects zlib's own.
    z_stream zlib{};
    bool zlibOpen = false;
    lzma_stream xz = LZMA_STREAM_INIT;
    bool xzOpen = false;
    std::vector<unsigned char> out = std::vector<unsigned char>(kOutput);

    ~Streams()
    {
        if (zlibOpen)
            inflateEnd(&zlib);
        if (xzOpen)
            lzma_end(&xz);
    }
};

BodyDecoder::BodyDecoder(std::function<bool(QByteArrayView)> sink) : _sink(std::move(sink))
{
}

BodyDecoder::~BodyDecoder()
{
    delete _streams;
}

BodyDecoder::Format BodyDecoder::detect(QByteArrayView head)
{
    if (head.size() >= 2 && uchar(head[0]) == 0x1f && uchar(head[1]) == 0x8b)
        return Format::Gzip;
    // Compared by length, not as a string, because the last of the six bytes is zero.
    if (head.size() >= 6 && std::memcmp(head.data(), kXzMagic, 6) == 0)
        return Format::Xz;
    return Format::Plain;
}

bool BodyDecoder::deliver(QByteArrayView bytes)
{
    if (bytes.isEmpty() || _stopped)
        return !_stopped;
    // Counted before the sink answers, so the piece it refuses is included.
    _plainBytes += bytes.size();
    if (!_sink(bytes))
        _stopped = true;
    return !_stopped;
}

void BodyDecoder::start(Format format)
{
    _format = format;
    if (format == Format::Plain)
        return;
    _streams = new Streams;
    if (format == Format::Gzip) {
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its
        // own wrapper.
        if (inflateInit2(&_streams->zlib, 16 + MAX_WBITS) != Z_OK) {
            _error = QStringLiteral("The gzip data could not be unpacked.");
            _stopped = true;
            return;
        }
        _streams->zlibOpen = true;
    } else {
        // LZMA_CONCATENATED accepts several xz streams in a row. With it the end is reported only
        // once LZMA_FINISH is passed, which is why finish must reach decode.
        if (lzma_stream_decoder(&_streams->xz, kXzMemoryLimit, LZMA_CONCATENATED) != LZMA_OK) {
            _error = QStringLiteral("The xz data could not be unpacked.");
            _stopped = true;
            return;
        }
        _streams->xzOpen = true;
    }
}

void BodyDecoder::feed(QByteArrayView bytes)
{
    if (_stopped || bytes.isEmpty())
        return;
    if (_format == Format::Unknown) {
        _head.append(bytes);
        // Fewer than six bytes could still be the start of an xz signature. A four-byte body stays
        // in _head until finish sends it on.
        if (_head.size() < 6)
            return;
        start(detect(_head));
        // The local copy keeps the bytes alive during decode. It already contains the piece just
        // fed, so that piece must not be decoded again.
        const QByteArray head = std::exchange(_head, QByteArray());
        decode(head, false);
        return;
    }
    decode(bytes, false);
}

void BodyDecoder::finish()
{
    if (_format == Format::Unknown) {
        start(detect(_head));
        const QByteArray head = std::exchange(_head, QByteArray());
        decode(head, true);
        return;
    }
    decode({}, true);
}

void BodyDecoder::decode(QByteArrayView bytes, bool last)
{
    if (_stopped)
        return;
    if (_format == Format::Plain) {
        deliver(bytes);
        return;
    }
    std::vector<unsigned char> &out = _streams->out;
    if (_format == Format::Gzip) {
        z_stream &z = _streams->zlib;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        while (z.avail_in > 0) {
            // The reset waits until more input is there. A body that stops exactly at a member's
            // end therefore keeps _ended true and passes the check in finish.
            if (_ended) {
                // Another gzip member follows the first.
                inflateReset(&z);
                _ended = false;
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            if (!deliver(QByteArrayView(reinterpret_cast<const char *>(out.data()), qsizetype(out.size() - z.avail_out))))
                return;
            if (status == Z_STREAM_END) {
                _ended = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                // Z_BUF_ERROR is not damage; it only says that this call could make no progress.
                _error = QStringLiteral("The gzip data is damaged.");
                _stopped = true;
                return;
            } else if (status == Z_BUF_ERROR && z.avail_in == 0) {
                break;
            }
        }
        // Output still held inside zlib when the input ran out.
        while (!_ended) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(out.size() - z.avail_out);
            if (!deliver(QByteArrayView(reinterpret_cast<const char *>(out.data()), produced)))
                return;
            if (status == Z_STREAM_END)
                _ended = true;
            else if (status != Z_OK && status != Z_BUF_ERROR) {
                _error = QStringLiteral("The gzip data is damaged.");
                _stopped = true;
                return;
            }
            // An empty round means zlib needs more input before it can go on.
            if (produced == 0)
                break;
        }
        if (last && !_ended) {
            _error = QStringLiteral("The gzip data ends early: the download was cut short.");
            _stopped = true;
        }
        return;
    }
    lzma_stream &x = _streams->xz;
    x.next_in = reinterpret_cast<const uint8_t *>(bytes.data());
    x.avail_in = size_t(bytes.size());
    const lzma_action action = last ? LZMA_FINISH : LZMA_RUN;
    for (;;) {
        x.next_out = out.data();
        x.avail_out = out.size();
        const lzma_ret status = lzma_code(&x, action);
        const qsizetype produced = qsizetype(out.size() - x.avail_out);
        if (!deliver(QByteArrayView(reinterpret_cast<const char *>(out.data()), produced)))
            return;
        if (status == LZMA_STREAM_END) {
            _ended = true;
            return;
        }
        // All input was given with LZMA_FINISH, so being stuck now means the end of the stream is
        // missing.
        if (status == LZMA_BUF_ERROR && last) {
            _error = QStringLiteral("The xz data ends early: the download was cut short.");
            _stopped = true;
            return;
        }
        if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
            _error = QStringLiteral("The xz data is damaged.");
            _stopped = true;
            return;
        }
        if (x.avail_in == 0 && produced == 0 && !last)
            return;
        // Room left in the buffer shows that lzma holds no more output. A full buffer may hide
        // some, so the loop then goes round again even without input.
        if (x.avail_in == 0 && x.avail_out != 0 && !last)
            return;
    }
}

} // namespace velora::m3u
