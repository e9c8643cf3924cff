#pragma once

#include "demo_catalogue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The two answers panels serve beside the Xtream API, from the same synthetic
// catalogue and guide: the M3U playlist of get.php and the XMLTV guide of
// xmltv.php.
namespace velora::demo {

struct PlaylistRequest
{
    QString baseUrl;  // "http://127.0.0.1:8787"
    QString username;
    QString password;
    QString output = QStringLiteral("ts"); // "ts" or "m3u8"
    bool extras = false; // the hard cases: unquoted values, udp, headers, DRM, CRLF, …
};

// User-Agent that the extras' header-guarded channel requires.
inline constexpr const char *kRequiredUserAgent = "VeloraDemo/1.0";

// An "m3u_plus" playlist: every live channel, then every movie.
QByteArray m3uPlaylist(const CatalogueSize &size, const PlaylistRequest &request);

// XMLTV for the live channels: three days back and one day ahead in half-hour
// slots, the titles of the Xtream guide. Large catalogues get a guide for their
// first channels only, so the document stays near 200,000 programmes.
QByteArray xmltvGuide(const CatalogueSize &size, const QDateTime &now);

// gzip of bytes (for a client that accepts it).
QByteArray gzipped(const QByteArray &bytes);

} // namespace velora::demo
