// XMLTV guides (plain, gzip or xz bodies): any split of the body keeps the same
// programmes and, read to its end, mends the same bytes; kept programmes overlap the window and have texts within their
// bounds; a fault never loses what was read before it.

#include "fuzz_support.h"
#include "providers/m3u/xmltv_guide.h"

using namespace velora;
using namespace velora::m3u;

namespace {

constexpr qint64 kWindowStart = 1709856000; // 8 March 2024
constexpr qint64 kWindowEnd = 1710460800;   // 15 March 2024

const QList<XmltvChannel> &channels()
{
    static const QList<XmltvChannel> list{
        {QStringLiteral("bbc1.uk"), QStringLiteral("BBC One"), {}, 0},
        {QStringLiteral("BBC1.UK"), QStringLiteral("BBC One HD"), {}, 3600},
        {{}, QStringLiteral("Zeta"), {}, 0},
        {QStringLiteral("ch5"), QStringLiteral("Five"), {}, -1800},
    };
    return list;
}

QStringList describe(const XmltvGuide &guide)
{
    QStringList out;
    for (qsizetype c = 0; c < channels().size(); ++c) {
        for (const EpgProgramme &p : guide.programmesFor(c))
            out << QStringLiteral("%1 %2 %3 %4").arg(c).arg(p.start->toSecsSinceEpoch()).arg(p.end ? p.end->toSecsSinceEpoch() : 0).arg(p.title);
    }
    out << guide.matchMessage();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 29;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    const XmltvGuide whole = XmltvReader::read(body, channels(), kWindowStart, kWindowEnd);
    XmltvReader reader(channels(), kWindowStart, kWindowEnd);
    for (qsizetype at = 0; at < body.size(); at += piece)
        reader.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
    const XmltvGuide pieces = reader.finish();
    fuzz::check(describe(whole) == describe(pieces), "reading in pieces changed the guide");
    fuzz::check(whole.error().has_value() == pieces.error().has_value(), "reading in pieces changed the outcome");
    // A reading that stopped at a fault counts to the end of the piece it stopped in.
    if (!whole.error())
        fuzz::check(whole.repairs() == pieces.repairs(), "reading in pieces changed what was mended");

    for (qsizetype c = 0; c < channels().size(); ++c) {
        const qint64 shift = channels()[c].shiftSeconds;
        for (const EpgProgramme &p : whole.programmesFor(c)) {
            fuzz::check(p.start && p.start->isValid(), "a kept programme without a start");
            const qint64 start = p.start->toSecsSinceEpoch() - shift;
            const qint64 end = p.end ? p.end->toSecsSinceEpoch() - shift : start;
            fuzz::check(start < kWindowEnd && end >= kWindowStart, "a programme outside the window was kept");
            fuzz::check(!p.title.isEmpty(), "a programme without a title");
            fuzz::check(p.title.size() <= XmltvReader::kMaxTitle, "a title beyond its bound");
            fuzz::check(p.description.size() <= XmltvReader::kMaxDescription, "a description beyond its bound");
        }
    }
    return 0;
}
