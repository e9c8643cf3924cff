/*
 * Writes the catalogue as an M3U playlist and its schedule as an XMLTV guide, and compresses bytes
 * to gzip. Both texts number channels from 1001 and use the id form "ch1001.demo", which is how a
 * player matches a playlist entry to its programmes. Titles and slot starts come from
 * demo_guide.h, so the XMLTV guide agrees with the JSON answers. The functions keep no state; the
 * playlist depends on its arguments and the catalogue names, the guide also on the current time
 * and zone.
 */
#include "demo_playlist.h"

#include "demo_guide.h"

#include <zlib.h>

#include <algorithm>

namespace velora::demo {

namespace {

// Must match the slot length in demo_guide.cpp, or titles would repeat or be skipped as the guide
// steps through time.
constexpr int kSlotSeconds = 30 * 60;
// Upper limit for the size of the guide: at 192 slots per channel it allows 200000 / 192 = 1041
// channels.
constexpr int kGuideProgrammes = 200000;

// Quotes inside a value would end it early, so they become apostrophes. The leading space lets
// calls be chained straight after "#EXTINF:-1".
QByteArray attribute(const char *name, const QString &value)
{
    QString clean = value;
    clean.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QByteArray(" ") + name + "=\"" + clean.toUtf8() + '"';
}

QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The server's wall clock with its offset, as panels write their guides: the
// same wall clock the API's "start" texts and the archive addresses use.
QByteArray xmltvTime(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is handled apart from the digits, since dividing a negative offset would put a
    // minus into both parts. An offset of -12600 seconds is 210 minutes and is written as "
    // -0330".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + (offset < 0 ? " -" : " +")
           + QByteArray::number(minutes / 60).rightJustified(2, '0') + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

// The hard cases of real playlists, written with CRLF line ends.
QByteArray extras(const PlaylistRequest &r, const QString &live)
{
    const QByteArray base = r.baseUrl.toUtf8();
    auto stream = [&](int id) { return (live + QString::number(id) + QLatin1Char('.') + r.output).toUtf8(); };
    QByteArray out;
    // Values without quotes end at a space or at the comma, and the display name has a comma of
    // its own, so splitting at the last comma would cut the name.
    out += "#EXTINF:-1 tvg-id=extra.unquoted group-title=Extras tvg-logo=" + base + "/logos/1001.png,Unquoted Values, Channel\n";
    out += stream(1001) + "\n";
    out += "#EXTINF:-1 tvg-id=\"extra.udp\" group-title=\"Extras\",Multicast UDP\nudp://@239.0.0.1:1234\n";
    // The header options stand between the entry and its address, so a parser must not take the
    // line right after #EXTINF as the address.
    out += "#EXTINF:-1 tvg-id=\"extra.headers\" group-title=\"Extras\",Needs Headers\n#EXTVLCOPT:http-user-agent=" + QByteArray(kRequiredUserAgent)
           + "\n#EXTVLCOPT:http-referrer=" + base + "/\n" + stream(1002) + "?needs=agent\n";
    // Here the headers follow a pipe in the address itself. The slash in the user agent is
    // percent-encoded and has to be decoded before use.
    out += "#EXTINF:-1 tvg-id=\"extra.pipe\" group-title=\"Extras\",Pipe Headers\n" + stream(1003) + "?needs=agent|User-Agent="
           + QByteArray(kRequiredUserAgent).replace("/", "%2F") + "&Referer=" + base + "/\n";
    // These properties come before the #EXTINF line they belong to, so a parser has to hold them
    // until the entry starts.
    out += "#KODIPROP:inputstream.adaptive.manifest_type=mpd\n#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\n"
           "#KODIPROP:inputstream.adaptive.license_key=" + base + "/licence\n";
    out += "#EXTINF:-1 tvg-id=\"extra.drm\" group-title=\"Extras\",Protected Channel\n" + base + "/live/drm/manifest.mpd\n";
    // Repeats the guide id and address of the first channel under another name, which tests how
    // duplicates are handled.
    out += "#EXTINF:-1 tvg-id=\"ch1001.demo\" group-title=\"Extras\"," + channelName(0).toUtf8() + " Copy\n" + stream(1001) + "\n";
    out += "#EXTINF:-1 tvg-id=\"extra.rtl\" group-title=\"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\",\xF0\x9F\x93\xBA \xD8\xA7\xD9\x84\xD8\xA3\xD8\xAE\xD8\xA8\xD8\xA7\xD8\xB1\n"
           + stream(1005) + "\n";
    // The placeholders in braces are sent as they are, for the player to fill in. Some use the
    // ${...} form and others plain {...}, and a divisor of 60 asks for the duration in minutes.
    out += "#EXTINF:-1 tvg-id=\"ch1009.demo\" group-title=\"Extras\" catchup=\"default\" catchup-days=\"2\" catchup-source=\"" + base + "/timeshift/"
           + r.username.toUtf8() + '/' + r.password.toUtf8() + "/{duration:60}/{Y}-{m}-{d}:{H}-{M}/1009.ts?start=${start}&now=${timestamp}\",Template Catch-up\n"
           + stream(1009) + "\n";
    out += "#EXTINF:-1 group-title=\"Extras\",Entry Without Address\n";
    // Done once at the end, so the lines above must use a bare \n; a \r\n there would come out
    // with two carriage returns.
    out.replace("\n", "\r\n");
    return out;
}

} // namespace

// Lists channels, then movies, then the extras if requested; series are not included. The main
// part ends its lines with LF and the extras with CRLF, so a playlist with extras mixes both.
QByteArray m3uPlaylist(const CatalogueSize &size, const PlaylistRequest &r)
{
    const QString credentials = r.username + QLatin1Char('/') + r.password + QLatin1Char('/');
    const QString live = r.baseUrl + QStringLiteral("/live/") + credentials;
    QByteArray out;
    // A rough 260 bytes per entry; it only saves reallocations, and longer entries still fit.
    out.reserve(qsizetype(size.channels + size.movies) * 260);
    // Both values go into one arg call, so a "%2" inside the username isn't replaced by the
    // password.
    out += "#EXTM3U" + attribute("url-tvg", r.baseUrl + QStringLiteral("/xmltv.php?username=%1&password=%2").arg(r.username, r.password))
           + "\n";
    for (int i = 0; i < size.channels; ++i) {
        const int streamId = 1001 + i;
        const bool archive = i % 4 == 0;
        const QString name = channelName(i);
        out += "#EXTINF:-1" + attribute("tvg-id", QStringLiteral("ch%1.demo").arg(streamId)) + attribute("tvg-name", name)
               + attribute("tvg-logo", r.baseUrl + QStringLiteral("/logos/%1.png").arg(streamId))
               + attribute("group-title", liveCategoryName(i, size.channels));
        // Every fourth channel has catch-up, alternating between 3 and 7 days: index 0 gets 3,
        // index 4 gets 7, index 8 gets 3 again.
        if (archive)
            out += " catchup=\"xc\" catchup-days=\"" + QByteArray(i % 8 == 0 ? "3" : "7") + '"';
        out += ',' + name.toUtf8() + '\n' + (live + QString::number(streamId) + QLatin1Char('.') + r.output).toUtf8() + '\n';
    }
    const QString movie = r.baseUrl + QStringLiteral("/movie/") + credentials;
    for (int i = 0; i < size.movies; ++i) {
        const int streamId = 20001 + i;
        const QString name = movieName(i);
        // Movies carry an empty tvg-id, as they have no programmes in the guide. The extension
        // follows the same remainder as in vodInfo.
        out += "#EXTINF:-1" + attribute("tvg-id", QString()) + attribute("tvg-name", name)
               + attribute("tvg-logo", r.baseUrl + QStringLiteral("/posters/%1.png").arg(streamId))
               + attribute("group-title", movieCategoryName(i, size.movies)) + ',' + name.toUtf8() + '\n'
               + (movie + QString::number(streamId) + (i % 3 == 0 ? QStringLiteral(".mkv") : QStringLiteral(".mp4"))).toUtf8() + '\n';
    }
    if (r.extras)
        out += extras(r, live);
    return out;
}

// Covers the same window as fullEpg, three days back and one ahead. The default 36 channels give
// 36 * 192 = 6912 programmes.
QByteArray xmltvGuide(const CatalogueSize &size, const QDateTime &now)
{
    const QDateTime first = slotStart(now).addDays(-3);
    const int slotCount = 4 * 24 * 3600 / kSlotSeconds;
    // Both loops below use this reduced count, so no programme refers to a channel that wasn't
    // declared.
    const int channels = std::min(size.channels, std::max(1, kGuideProgrammes / slotCount));
    QByteArray out;
    out.reserve(qsizetype(channels) * slotCount * 200);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"velora-demo-provider\">\n";
    for (int i = 0; i < channels; ++i)
        out += "  <channel id=\"ch" + QByteArray::number(1001 + i) + ".demo\"><display-name>" + xmlEscaped(channelName(i))
               + "</display-name></channel>\n";
    // A second loop is needed because XMLTV expects all channel elements before the first
    // programme.
    for (int i = 0; i < channels; ++i) {
        const int streamId = 1001 + i;
        for (int s = 0; s < slotCount; ++s) {
            const QDateTime start = first.addSecs(qint64(s) * kSlotSeconds);
            const QString title = programmeTitle(streamId, start);
            out += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start.addSecs(kSlotSeconds)) + "\" channel=\"ch"
                   + QByteArray::number(streamId) + ".demo\"><title lang=\"en\">" + xmlEscaped(title) + "</title><desc lang=\"en\">"
                   + xmlEscaped(QStringLiteral("%1 on %2: a programme of the Velora demo guide.").arg(title, channelName(i)))
                   + "</desc></programme>\n";
        }
    }
    return out + "</tv>\n";
}

// An empty result means failure: even empty input compresses to a gzip header and trailer.
QByteArray gzipped(const QByteArray &bytes)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest size the output can reach, so a single deflate call with
    // Z_FINISH is enough and no loop is needed.
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written; total_out is read before deflateEnd releases
    // the stream.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace velora::demo
