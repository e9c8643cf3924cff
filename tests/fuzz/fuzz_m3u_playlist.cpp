// M3U playlists: any bytes read in any split, and in parts on other threads, give
// the same table as read in one piece; every kept entry has an address the player opens, headers without line
// breaks, and records and catch-up addresses that can be built.

#include "fuzz_support.h"
#include "providers/m3u/m3u_playlist.h"

using namespace velora;
using namespace velora::m3u;

namespace {

QStringList describe(const M3uPlaylist &p)
{
    QStringList out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const Channel c = p.channel(i);
        const M3uEntry &e = p.entry(i);
        out << c.id + u'|' + c.name + u'|' + c.categoryId + u'|' + p.text(e.url) + u'|' + p.text(e.headers) + u'|' + p.text(e.tvgId)
                   + u'|' + p.text(e.tvgName) + u'|' + p.text(e.logo) + u'|' + p.text(e.kodiProps) + u'|' + p.text(e.drmSystem) + u'|'
                   + p.text(e.catchupSource) + u'|' + QString::number(int(e.catchupMode)) + u'|' + QString::number(e.catchupDays)
                   + u'|' + QString::number(e.shiftSeconds) + u'|' + QString::number(int(e.kind));
    }
    out << QString::number(p.unreadable()) << p.guideAddresses().join(u',') << p.error().value_or(QString());
    for (const auto kind : {EntryKind::Live, EntryKind::Movie, EntryKind::Series}) {
        for (const ContentCategory &category : p.categories(kind))
            out << category.id;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 17;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    const M3uPlaylist whole = M3uReader::read(body);
    M3uReader reader;
    for (qsizetype at = 0; at < body.size(); at += piece)
        reader.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
    const M3uPlaylist pieces = reader.finish();
    fuzz::check(describe(whole) == describe(pieces), "reading in pieces changed the playlist");
    // Read in tiny parts on other threads from the first address on: the same again.
    M3uReader parted(qsizetype(8 + data[0] % 64), 0);
    for (qsizetype at = 0; at < body.size(); at += piece)
        parted.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
    fuzz::check(describe(parted.finish()) == describe(whole), "reading in parts changed the playlist");

    const QDateTime start = QDateTime::fromSecsSinceEpoch(1710102600);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QByteArrayView url = whole.bytes(whole.entry(i).url);
        fuzz::check(url.contains("://"), "an entry without a scheme was kept");
        for (const auto &[name, value] : whole.headers(i)) {
            fuzz::check(!name.isEmpty(), "an empty header name");
            fuzz::check(!value.contains('\r') && !value.contains('\n'), "a header value with a line break");
        }
        fuzz::check(!whole.channel(i).id.isEmpty(), "an entry without an id");
        (void)whole.catchupAddress(i, start, start.addSecs(1800), start.addSecs(7200));
        (void)whole.notPlayableReason(i);
    }
    for (const auto kind : {EntryKind::Live, EntryKind::Movie, EntryKind::Series})
        (void)whole.categories(kind);
    return 0;
}
