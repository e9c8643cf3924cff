#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// Turns a downloaded body into its plain bytes as it arrives, whatever it was
// sent as: plain, gzip (one or more members) or xz, told apart by the first
// bytes, never by a file name or a Content-Type.
namespace velora::m3u {

class BodyDecoder
{
public:
    enum class Format { Unknown, Plain, Gzip, Xz };

    // sink receives the plain bytes in order; it returns false to stop decoding.
    explicit BodyDecoder(std::function<bool(QByteArrayView)> sink);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    void feed(QByteArrayView bytes);
    // The body has ended: flushes what is left and checks that the compressed
    // stream was complete.
    void finish();

    Format format() const { return _format; }
    // Set when the compressed data is damaged or ends early; the bytes handed to
    // the sink before that stay valid.
    const std::optional<QString> &error() const { return _error; }
    qint64 plainBytes() const { return _plainBytes; }

    static Format detect(QByteArrayView head);

private:
    struct Streams;
    void start(Format format);
    void decode(QByteArrayView bytes, bool last);
    bool deliver(QByteArrayView bytes);

    std::function<bool(QByteArrayView)> _sink;
    Format _format = Format::Unknown;
    QByteArray _head; // the first bytes, until the format is known
    Streams *_streams = nullptr;
    bool _stopped = false;
    bool _ended = false; // the compressed stream reached its proper end
    qint64 _plainBytes = 0;
    std::optional<QString> _error;
};

} // namespace velora::m3u
