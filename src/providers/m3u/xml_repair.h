#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <string>

// Mends the bytes that make an XML parser give up on a whole guide at the first
// fault, while the guide around them is fine: a bare "&" ("Tom & Jerry"), bytes
// that are not UTF-8 (a stray Latin-1 byte), control characters and references to
// characters XML does not allow. Providers send all of these; without the mending
// every programme after the first such byte would be lost.
//   invalid UTF-8, U+FFFE, U+FFFF, &#0; and the like  -> U+FFFD
//   "&" that does not start a reference              -> "&amp;" (not inside
//                                                       CDATA or a comment)
//   C0 controls other than tab, CR and LF             -> dropped
// The pieces may be split anywhere: the output does not depend on where.
namespace velora::m3u {

class XmlRepair
{
public:
    // sink receives the mended bytes in order; it returns false to stop.
    explicit XmlRepair(std::function<bool(QByteArrayView)> sink);

    bool feed(QByteArrayView bytes);
    // The body has ended: what was left unfinished is mended and handed over.
    bool finish();

    // How many faults were mended.
    qint64 repairs() const { return _repairs; }

    // A reference longer than this is taken for a bare "&".
    static constexpr qsizetype kMaxReference = 40;

private:
    // Mends data, handing over all of it but an unfinished character or reference
    // at its end (unless last), which is returned as a count of bytes left.
    qsizetype mend(QByteArrayView data, bool last);
    bool deliver(QByteArrayView bytes);

    std::function<bool(QByteArrayView)> _sink;
    QByteArray _carry;   // an unfinished character or reference from the last piece
    QByteArray _joined;  // the carry and the next piece, when there is a carry
    std::string _mended; // a piece that needed mending
    qint64 _repairs = 0;
    // Inside a CDATA section (']') or a comment ('-'), where "&" is a plain
    // character: the first byte of what ends it; 0 elsewhere.
    char _closing = 0;
    bool _stopped = false;
};

} // namespace velora::m3u
