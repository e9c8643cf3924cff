#include "providers/m3u/m3u_playlist.h"

#include "providers/m3u/hash_order.h"

#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <QUrl>

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace velora::m3u {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What QByteArrayView::trimmed() takes off a line.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A body that starts like this is a web page or an API's answer, not a playlist.
std::optional<QString> notAPlaylist(QByteArrayView start)
{
    if (start.startsWith('<'))
        return QStringLiteral("The address returned a web page, not a playlist.");
    if (start.startsWith('{') || start.startsWith('['))
        return QStringLiteral("The address did not return a playlist.");
    return std::nullopt;
}

// Bounds of what one entry collects: hostile lines cannot make its work grow without end.
constexpr size_t kMaxEntryHeaders = 8 * 1024;
constexpr size_t kMaxEntryKodiProperties = 64 * 1024;
constexpr int kMaxAddressHeaders = 32;

bool sameName(QByteArrayView a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

bool startsWithNoCase(QByteArrayView text, const char *prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    return text.size() >= n && sameName(text.first(n), prefix);
}

// Calls fn(key, value) for each attribute of an #EXTINF or #EXTM3U line after its
// directive. A value is quoted ("…" or '…') or ends at a blank or at the comma that
// starts the display name. Returns where the display name starts, or -1 when the
// line has no comma outside quotes.
template<typename Fn>
qsizetype forEachAttribute(QByteArrayView text, Fn &&fn)
{
    const char *p = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isBlank(p[i]))
            ++i;
        if (i >= n)
            return -1;
        if (p[i] == ',')
            return i + 1;
        const qsizetype keyStart = i;
        while (i < n && p[i] != '=' && p[i] != ',' && !isBlank(p[i]))
            ++i;
        const QByteArrayView key(p + keyStart, i - keyStart);
        if (i >= n || p[i] != '=')
            continue; // a bare word (the duration)
        ++i;
        if (i < n && (p[i] == '"' || p[i] == '\'')) {
            const char quote = p[i++];
            const qsizetype valueStart = i;
            const void *close = std::memchr(p + i, quote, size_t(n - i));
            if (!close) {
                fn(key, QByteArrayView(p + valueStart, n - valueStart));
                return -1;
            }
            i = static_cast<const char *>(close) - p;
            fn(key, QByteArrayView(p + valueStart, i - valueStart));
            ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < n && p[i] != ',' && !isBlank(p[i]))
                ++i;
            fn(key, QByteArrayView(p + valueStart, i - valueStart));
        }
    }
    return -1;
}

// Schemes the player opens.
bool playableScheme(QByteArrayView url)
{
    const qsizetype colon = url.indexOf("://");
    if (colon <= 0 || colon > 8)
        return false;
    const QByteArrayView scheme = url.first(colon);
    for (const char *known : {"http", "https", "udp", "rtp", "rtmp", "rtmps", "rtmpt", "rtmpe", "rtsp", "rtsps", "mms", "mmsh", "srt"}) {
        if (sameName(scheme, known))
            return true;
    }
    return false;
}

bool validHeaderName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

bool validHeaderValue(QByteArrayView value)
{
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0' || c == '\t')
            return false;
    }
    return value.size() <= 4096;
}

// The usual spellings of the three headers players are given, in their HTTP form.
QByteArray headerName(QByteArrayView name)
{
    if (sameName(name, "user-agent") || sameName(name, "http-user-agent"))
        return QByteArrayLiteral("User-Agent");
    if (sameName(name, "referer") || sameName(name, "referrer") || sameName(name, "http-referrer") || sameName(name, "http-referer"))
        return QByteArrayLiteral("Referer");
    if (sameName(name, "origin") || sameName(name, "http-origin"))
        return QByteArrayLiteral("Origin");
    return name.toByteArray();
}

// The attributes an entry's line may carry, told apart by length and then bytes;
// names are compared without regard to letter case.
enum class Attribute { Other, TvgId, TvgName, TvgLogo, GroupTitle, TvgShift, Catchup, CatchupDays, CatchupSource };

Attribute attributeOf(QByteArrayView key)
{
    char lower[16];
    if (key.size() < 6 || key.size() > 14)
        return Attribute::Other;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    const QByteArrayView k(lower, key.size());
    switch (key.size()) {
    case 6: return k == "tvg-id" ? Attribute::TvgId : Attribute::Other;
    case 7: return k == "catchup" ? Attribute::Catchup : Attribute::Other;
    case 8: return k == "tvg-name" ? Attribute::TvgName : k == "tvg-logo" ? Attribute::TvgLogo : Attribute::Other;
    case 9: return k == "tvg-shift" ? Attribute::TvgShift : k == "timeshift" ? Attribute::CatchupDays : Attribute::Other;
    case 11: return k == "group-title" ? Attribute::GroupTitle : Attribute::Other;
    case 12: return k == "catchup-type" ? Attribute::Catchup : k == "catchup-days" ? Attribute::CatchupDays : Attribute::Other;
    case 14: return k == "catchup-source" ? Attribute::CatchupSource : Attribute::Other;
    default: return Attribute::Other;
    }
}

qint64 parseInteger(QByteArrayView text, bool *ok)
{
    text = text.trimmed();
    if (text.startsWith('+'))
        text = text.sliced(1);
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    *ok = error == std::errc() && end == text.data() + text.size() && !text.isEmpty();
    return value;
}

} // namespace

// --- M3uPlaylist -------------------------------------------------------------

std::optional<QString> M3uPlaylist::optionalText(TextRef ref) const
{
    if (ref.isEmpty())
        return std::nullopt;
    return text(ref);
}

Channel M3uPlaylist::channel(qsizetype index) const
{
    const M3uEntry &e = _entries[index];
    Channel c;
    c.id = text(e.id);
    if (!e.name.isEmpty())
        c.name = text(e.name);
    else if (!e.tvgName.isEmpty())
        c.name = text(e.tvgName);
    if (e.category != M3uEntry::kNoCategory)
        c.categoryId = text(_categories[e.category].title);
    c.logoUrl = optionalText(e.logo);
    c.epgChannelId = optionalText(e.tvgId);
    const QUrl url(text(e.url));
    if (url.isValid())
        c.streamUrl = url;
    c.tvArchive = e.catchupMode != CatchupMode::None;
    c.tvArchiveDuration = e.catchupDays;
    return c;
}

QList<ContentCategory> M3uPlaylist::categories(EntryKind kind) const
{
    QList<ContentCategory> out;
    for (const M3uCategory &category : _categories) {
        if (category.kind == kind) {
            const QString title = text(category.title);
            out.append(ContentCategory{title, title});
        }
    }
    return out;
}

QList<std::pair<QByteArray, QByteArray>> M3uPlaylist::headers(qsizetype index) const
{
    QList<std::pair<QByteArray, QByteArray>> out;
    const QByteArrayView all = bytes(_entries[index].headers);
    qsizetype at = 0;
    while (at < all.size()) {
        qsizetype end = all.indexOf('\n', at);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(at, end - at);
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            out.append({line.first(tab).toByteArray(), line.sliced(tab + 1).toByteArray()});
        at = end + 1;
    }
    return out;
}

std::optional<QString> M3uPlaylist::notPlayableReason(qsizetype index) const
{
    const M3uEntry &e = _entries[index];
    if (e.drmSystem.isEmpty())
        return std::nullopt;
    return QStringLiteral("This channel is protected by DRM (%1), which this player cannot play.").arg(text(e.drmSystem));
}

std::optional<QString> M3uPlaylist::catchupAddress(qsizetype index, const QDateTime &start, const QDateTime &end, const QDateTime &now,
                                                   const QTimeZone &zone) const
{
    const M3uEntry &e = _entries[index];
    std::optional<QString> address = m3u::catchupAddress(e.catchupMode, text(e.url), text(e.catchupSource), start, end, now, zone);
    // A catch-up template may name any address: only what a channel may be is opened
    // (no files, no player-internal schemes, no shares).
    if (address && !playableScheme(address->toUtf8()))
        return std::nullopt;
    return address;
}

QString M3uPlaylist::unreadableMessage(int count)
{
    if (count <= 0)
        return {};
    return count == 1 ? QStringLiteral("1 entry could not be read") : QStringLiteral("%1 entries could not be read").arg(count);
}

QString M3uPlaylist::unreadableMessage() const
{
    return unreadableMessage(_unreadable);
}

qsizetype M3uPlaylist::memoryBytes() const
{
    return _arena.memoryBytes() + _entries.memoryBytes() + _categories.capacity() * qsizetype(sizeof(M3uCategory));
}

// --- M3uReader ---------------------------------------------------------------

// What the #EXTM3U line gives every entry that does not say otherwise.
struct EntryDefaults
{
    CatchupMode mode = CatchupMode::None;
    quint16 days = 0;
    std::string source;
    qint32 shift = 0;
    bool operator==(const EntryDefaults &) const = default;
};

struct M3uReader::State
{
    M3uPlaylist playlist;
    QByteArray carry;
    bool skippingLongLine = false;
    bool started = false; // the first line with content was seen
    bool stopped = false; // the body is not a playlist

    // Playlist-wide defaults from the #EXTM3U line.
    EntryDefaults defaults;

    // The entry being read: its #EXTINF was seen, its address not yet.
    bool pendingInfo = false;
    quint64 entryArenaStart = 0;
    M3uEntry entry;
    std::string group;    // group-title, or #EXTGRP
    std::string groupGrp; // #EXTGRP of this entry
    std::string headers;  // "Name\tValue\n"
    std::string kodi;     // "key=value\n"
    std::string drm;

    // Category lookup, with the last one remembered: entries usually come grouped.
    std::unordered_map<std::string, quint32> categoryIndex;
    std::string categoryKey;
    std::string lastKey;
    quint32 lastCategory = M3uEntry::kNoCategory;

    // The last line read was an address: no entry is half read.
    bool afterAddress = false;
    // Set by a #EXTM3U line: its defaults may differ from those a later part was read with.
    bool sawHeader = false;
    bool sawEntry = false; // an #EXTINF line was seen

    TextRef store(QByteArrayView bytes) { return playlist._arena.store(bytes); }

    void line(QByteArrayView text);
    void lines(QByteArrayView text);
    void absorb(State &part);

    void resetEntry()
    {
        pendingInfo = false;
        entry = M3uEntry();
        group.clear();
        groupGrp.clear();
        headers.clear();
        kodi.clear();
        drm.clear();
        entryArenaStart = playlist._arena.mark();
    }

    // No entry half read: nothing collected for one whose address is still to come.
    bool clean() const { return !pendingInfo && groupGrp.empty() && headers.empty() && kodi.empty() && drm.empty(); }

    // A line longer than kMaxLine: the entry it belongs to is dropped, or it is counted itself.
    void longLine(QByteArrayView start)
    {
        afterAddress = false;
        if (!started) {
            // Still tells a web page from a playlist.
            if (start.startsWith("\xEF\xBB\xBF"))
                start = start.sliced(3);
            start = start.trimmed();
            started = true;
            if (const std::optional<QString> error = notAPlaylist(start)) {
                playlist._error = error;
                stopped = true;
                return;
            }
        }
        if (pendingInfo)
            dropEntry();
        else
            ++playlist._unreadable;
    }

    // An entry that cannot be kept: its texts are given back and it is counted.
    void dropEntry()
    {
        playlist._arena.rollBack(entryArenaStart);
        ++playlist._unreadable;
        resetEntry();
    }

    void addHeader(QByteArrayView name, QByteArrayView value)
    {
        value = value.trimmed();
        if (!validHeaderName(name) || value.isEmpty() || !validHeaderValue(value) || headers.size() >= kMaxEntryHeaders)
            return;
        const QByteArray canonical = headerName(name);
        // A later value of the same header replaces the earlier one.
        std::string key = canonical.toStdString() + '\t';
        for (size_t at = 0; at < headers.size();) {
            const size_t end = headers.find('\n', at);
            if (headers.compare(at, key.size(), key) == 0) {
                headers.erase(at, end - at + 1);
                continue;
            }
            at = end + 1;
        }
        headers += key;
        headers.append(value.data(), size_t(value.size()));
        headers += '\n';
    }

    quint32 categoryFor(QByteArrayView title, EntryKind kind)
    {
        title = title.trimmed();
        if (title.isEmpty())
            return M3uEntry::kNoCategory;
        setCategoryKey(kind, title);
        if (lastCategory != M3uEntry::kNoCategory && categoryKey == lastKey)
            return lastCategory;
        lastKey = categoryKey;
        lastCategory = categoryOfKey(kind, title, {});
        return lastCategory;
    }

    // Kind and title make a category's key; the buffer is reused, so a lookup allocates nothing.
    void setCategoryKey(EntryKind kind, QByteArrayView title)
    {
        categoryKey.assign(1, char('0' + int(kind)));
        categoryKey.append(title.data(), size_t(title.size()));
    }

    // The index of the category whose key is in categoryKey; a new one keeps its title
    // at stored, or stores it when stored is empty.
    quint32 categoryOfKey(EntryKind kind, QByteArrayView title, TextRef stored)
    {
        auto it = categoryIndex.find(categoryKey);
        if (it == categoryIndex.end()) {
            it = categoryIndex.emplace(categoryKey, quint32(playlist._categories.size())).first;
            playlist._categories.append(M3uCategory{stored.isEmpty() ? store(title) : stored, kind});
        }
        return it->second;
    }

    void addGuideAddress(const QString &address)
    {
        if (!address.isEmpty() && !playlist._guideAddresses.contains(address))
            playlist._guideAddresses.append(address);
    }

    void header(QByteArrayView rest)
    {
        sawHeader = true;
        forEachAttribute(rest, [&](QByteArrayView key, QByteArrayView value) {
            if (sameName(key, "url-tvg") || sameName(key, "x-tvg-url")) {
                for (const QByteArray &address : value.toByteArray().split(','))
                    addGuideAddress(QString::fromUtf8(address.trimmed()));
            } else if (sameName(key, "catchup") || sameName(key, "catchup-type")) {
                defaults.mode = catchupModeFrom(value);
            } else if (sameName(key, "catchup-days") || sameName(key, "timeshift")) {
                bool ok = false;
                const qint64 days = parseInteger(value, &ok);
                if (ok && days > 0)
                    defaults.days = quint16(std::min<qint64>(days, 3650));
            } else if (sameName(key, "catchup-source")) {
                defaults.source.assign(value.data(), size_t(value.size()));
            } else if (sameName(key, "tvg-shift")) {
                bool ok = false;
                const double hours = value.trimmed().toDouble(&ok);
                if (ok && hours > -25 && hours < 25)
                    defaults.shift = qint32(hours * 3600);
            }
        });
    }

    void extinf(QByteArrayView rest)
    {
        sawEntry = true;
        if (pendingInfo)
            dropEntry(); // an #EXTINF without an address
        // Options seen before the #EXTINF (KODIPROP, EXTVLCOPT) belong to this entry.
        pendingInfo = true;
        entry = M3uEntry();
        entry.shiftSeconds = defaults.shift;
        entry.catchupMode = defaults.mode;
        entry.catchupDays = defaults.days;
        bool modeGiven = false, daysGiven = false;
        QByteArrayView source(defaults.source.data(), qsizetype(defaults.source.size()));
        const qsizetype nameAt = forEachAttribute(rest, [&](QByteArrayView key, QByteArrayView value) {
            switch (attributeOf(key)) {
            case Attribute::TvgId: entry.tvgId = store(value.trimmed()); break;
            case Attribute::TvgName: entry.tvgName = store(value.trimmed()); break;
            case Attribute::TvgLogo: entry.logo = store(value.trimmed()); break;
            case Attribute::GroupTitle: group.assign(value.data(), size_t(value.size())); break;
            case Attribute::TvgShift: {
                bool ok = false;
                const double hours = value.trimmed().toDouble(&ok);
                if (ok && hours > -25 && hours < 25)
                    entry.shiftSeconds = qint32(hours * 3600);
                break;
            }
            case Attribute::Catchup:
                entry.catchupMode = catchupModeFrom(value);
                modeGiven = true;
                break;
            case Attribute::CatchupDays: {
                bool ok = false;
                const qint64 days = parseInteger(value, &ok);
                if (ok && days >= 0) {
                    entry.catchupDays = quint16(std::min<qint64>(days, 3650));
                    daysGiven = true;
                }
                break;
            }
            case Attribute::CatchupSource: source = value; break;
            case Attribute::Other: break;
            }
        });
        // Archive days without a mode: the source says how, else the server takes ?utc=.
        if (!modeGiven && daysGiven && entry.catchupDays > 0 && entry.catchupMode == CatchupMode::None)
            entry.catchupMode = source.trimmed().isEmpty() ? CatchupMode::Shift : CatchupMode::Default;
        if (daysGiven && entry.catchupDays == 0 && !modeGiven)
            entry.catchupMode = CatchupMode::None;
        if (entry.catchupMode != CatchupMode::None)
            entry.catchupSource = store(source.trimmed());
        if (nameAt >= 0) {
            const QByteArrayView name = rest.sliced(nameAt).trimmed();
            if (!entry.tvgName.isEmpty() && playlist.bytes(entry.tvgName) == name)
                entry.name = entry.tvgName;
            else
                entry.name = store(name);
        }
    }

    void option(QByteArrayView rest)
    {
        const qsizetype equals = rest.indexOf('=');
        if (equals <= 0)
            return;
        const QByteArrayView key = rest.first(equals).trimmed();
        if (sameName(key, "http-user-agent") || sameName(key, "http-referrer") || sameName(key, "http-referer") || sameName(key, "http-origin"))
            addHeader(key, rest.sliced(equals + 1));
    }

    void kodiProperty(QByteArrayView rest)
    {
        rest = rest.trimmed();
        const qsizetype equals = rest.indexOf('=');
        if (equals <= 0)
            return;
        if (kodi.size() + size_t(rest.size()) > kMaxEntryKodiProperties)
            return;
        kodi.append(rest.data(), size_t(rest.size()));
        kodi += '\n';
        const QByteArrayView key = rest.first(equals).trimmed();
        const QByteArrayView value = rest.sliced(equals + 1).trimmed();
        if (sameName(key, "inputstream.adaptive.license_type") || sameName(key, "inputstream.adaptive.drm_legacy")
            || sameName(key, "inputstream.adaptive.drm")) {
            // "com.widevine.alpha", "com.widevine.alpha|https://licence…": the system's name only.
            QByteArrayView system = value;
            if (const qsizetype bar = system.indexOf('|'); bar >= 0)
                system = system.first(bar);
            if (system.startsWith('{'))
                system = "DRM";
            drm.assign(system.data(), size_t(std::min<qsizetype>(system.size(), 64)));
        } else if (sameName(key, "inputstream.adaptive.license_key") && drm.empty()) {
            drm = "DRM";
        }
    }

    void address(QByteArrayView url)
    {
        // "address|User-Agent=…&Referer=…"
        QByteArrayView tail;
        if (const qsizetype bar = url.indexOf('|'); bar >= 0) {
            tail = url.sliced(bar + 1);
            url = url.first(bar).trimmed();
        }
        if (!playableScheme(url)) {
            if (pendingInfo)
                dropEntry();
            else {
                ++playlist._unreadable;
                resetEntry();
            }
            return;
        }
        for (int pairs = 0; !tail.isEmpty() && pairs < kMaxAddressHeaders; ++pairs) {
            qsizetype amp = tail.indexOf('&');
            const QByteArrayView pair = amp < 0 ? tail : tail.first(amp);
            tail = amp < 0 ? QByteArrayView() : tail.sliced(amp + 1);
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0)
                addHeader(pair.first(equals).trimmed(), QByteArray::fromPercentEncoding(pair.sliced(equals + 1).toByteArray()));
        }
        if (!pendingInfo) {
            // A bare address: its own name.
            entry = M3uEntry();
            entry.shiftSeconds = defaults.shift;
        }
        entry.url = store(url);
        if (entry.name.isEmpty() && entry.tvgName.isEmpty())
            entry.name = entry.url;
        entry.kind = url.contains("/movie/") ? EntryKind::Movie : url.contains("/series/") ? EntryKind::Series : EntryKind::Live;
        const std::string &title = group.empty() ? groupGrp : group;
        entry.category = categoryFor(QByteArrayView(title.data(), qsizetype(title.size())), entry.kind);
        entry.headers = store(QByteArrayView(headers.data(), qsizetype(headers.size())));
        entry.kodiProps = store(QByteArrayView(kodi.data(), qsizetype(kodi.size())));
        entry.drmSystem = store(QByteArrayView(drm.data(), qsizetype(drm.size())));
        entry.id = entry.tvgId.isEmpty() ? entry.url : entry.tvgId;
        if (playlist._arena.full()) {
            // Beyond 4 GiB of text: the rest is counted, not kept.
            dropEntry();
            return;
        }
        playlist._entries.append(entry);
        resetEntry();
    }
};


void M3uReader::State::line(QByteArrayView text)
{
    State &s = *this;
    afterAddress = false;
    if (s.stopped)
        return;
    if (!s.started && text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    text = text.trimmed(); // also the CR of CRLF
    if (!s.started) {
        if (text.isEmpty())
            return;
        s.started = true;
        if (const std::optional<QString> error = notAPlaylist(text)) {
            s.playlist._error = error;
            s.stopped = true;
            return;
        }
    }
    if (text.isEmpty())
        return;
    if (text.front() == '#') {
        if (startsWithNoCase(text, "#EXTINF:"))
            s.extinf(text.sliced(8));
        else if (startsWithNoCase(text, "#EXTVLCOPT:"))
            s.option(text.sliced(11));
        else if (startsWithNoCase(text, "#KODIPROP:"))
            s.kodiProperty(text.sliced(10));
        else if (startsWithNoCase(text, "#EXTGRP:"))
            s.groupGrp.assign(text.data() + 8, size_t(text.size() - 8));
        else if (startsWithNoCase(text, "#EXTM3U"))
            s.header(text.sliced(7));
        return;
    }
    s.address(text);
    afterAddress = true;
}

// Whole lines (the last one ends with a newline or the text).
void M3uReader::State::lines(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = newline ? newline : end;
        if (lineEnd - p > kMaxLine)
            longLine(QByteArrayView(p, kMaxLine));
        else
            line(QByteArrayView(p, lineEnd - p));
        p = newline ? newline + 1 : end;
    }
}

// Appends a part of the playlist read on its own (from a clean point, with this
// reading's defaults): its texts' blocks are taken over, not copied, and its
// rows, categories and counts join these.
void M3uReader::State::absorb(State &part)
{
    sawEntry = sawEntry || part.sawEntry;
    M3uPlaylist &from = part.playlist;
    for (const QString &address : std::as_const(from._guideAddresses))
        addGuideAddress(address);
    if (part.sawHeader)
        defaults = part.defaults;
    const std::optional<quint32> shift = playlist._arena.full() ? std::nullopt : playlist._arena.absorb(from._arena);
    if (!shift) {
        // Beyond 4 GiB of text: the rest is counted, not kept.
        playlist._unreadable += int(from._entries.size()) + from._unreadable;
        resetEntry();
        return;
    }
    const auto rebased = [&](TextRef ref) {
        if (ref.size != 0)
            ref.offset += *shift;
        return ref;
    };
    std::vector<quint32> categoryOf(size_t(from._categories.size()), M3uEntry::kNoCategory);
    for (qsizetype i = 0; i < from._categories.size(); ++i) {
        const M3uCategory &category = from._categories[i];
        const TextRef title = rebased(category.title);
        setCategoryKey(category.kind, playlist.bytes(title));
        categoryOf[size_t(i)] = categoryOfKey(category.kind, playlist.bytes(title), title);
    }
    for (qsizetype i = 0; i < from._entries.size(); ++i) {
        M3uEntry e = from._entries[i];
        for (TextRef *ref : {&e.id, &e.name, &e.tvgId, &e.tvgName, &e.logo, &e.url, &e.catchupSource, &e.headers, &e.kodiProps,
                             &e.drmSystem})
            *ref = rebased(*ref);
        if (e.category != M3uEntry::kNoCategory)
            e.category = categoryOf[e.category];
        playlist._entries.append(e);
    }
    playlist._unreadable += from._unreadable;
    // Marks taken before point into blocks that now lie further back.
    resetEntry();
}

namespace {

// Parts of large playlists are read here, beside the thread that feeds the reader
// (a pool of its own: the feeding thread may itself be a pool's, waiting on them).
// Two cores are left to the UI thread and the network: a reading that takes every
// core makes the window wait for one.
int spareCores()
{
    return QThread::idealThreadCount() - 2;
}

QThreadPool *partPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::clamp(spareCores(), 2, 8));
        made->setExpiryTimeout(10000);
        return made;
    }();
    return pool;
}

// The end of the last address line in text (just after its newline), or -1.
qsizetype afterLastAddress(QByteArrayView text)
{
    qsizetype end = text.lastIndexOf('\n');
    while (end >= 0) {
        const qsizetype start = end > 0 ? text.lastIndexOf('\n', end - 1) + 1 : 0;
        qsizetype first = start;
        while (first < end && isSpace(text[first]))
            ++first;
        if (first < end && text[first] != '#')
            return end + 1;
        end = start - 1;
    }
    return -1;
}

} // namespace

// Bytes of one part, outside the heap: tens of megabytes taken and given back
// while a playlist is read would otherwise stay with the process.
class M3uReader::PartBytes
{
public:
    explicit PartBytes(qsizetype capacity)
        : _mapped((size_t(capacity) + 4095) & ~size_t(4095)), _data(static_cast<char *>(detail::allocateBlock(_mapped))),
          _capacity(capacity)
    {
    }
    ~PartBytes() { detail::freeBlock(_data, _mapped); }
    PartBytes(const PartBytes &) = delete;
    PartBytes &operator=(const PartBytes &) = delete;

    qsizetype size() const { return _size; }
    qsizetype room() const { return _capacity - _size; }
    QByteArrayView view() const { return QByteArrayView(_data, _size); }
    void append(QByteArrayView bytes)
    {
        std::memcpy(_data + _size, bytes.data(), size_t(bytes.size()));
        _size += bytes.size();
    }
    void truncate(qsizetype size) { _size = size; }

private:
    size_t _mapped;
    char *_data;
    qsizetype _capacity;
    qsizetype _size = 0;
};

struct M3uReader::Part
{
    QFuture<void> reading;
    std::shared_ptr<State> read;
    EntryDefaults given; // what its entries were read with
    std::shared_ptr<PartBytes> bytes;
};

qsizetype M3uReader::defaultPartBytes()
{
    return spareCores() >= 2 ? kPartBytes : 0;
}

M3uReader::M3uReader(qsizetype partBytes, qsizetype headBytes)
    : _state(new State), _partBytes(partBytes), _headBytes(headBytes)
{
}

M3uReader::~M3uReader()
{
    // Parts still being read own what they read; those not begun are not begun.
    for (Part &part : _inFlight)
        part.reading.cancel();
    delete _state;
}

// What a playlist's body is not: a stream (a live channel's address given as the
// playlist's: MPEG-TS packets, each starting with 0x47), or binary data of any kind.
void M3uReader::_sniff(QByteArrayView piece)
{
    State &s = *_state;
    const auto notAPlaylist = [&] { _reject(); };
    if (_fed < kSniffBytes) {
        const QByteArrayView head = piece.first(std::min(piece.size(), kSniffBytes - _fed));
        if (std::memchr(head.data(), '\0', size_t(head.size()))) {
            notAPlaylist();
            return;
        }
        if (_head.size() < kTsProbe) {
            _head.append(head.first(std::min(head.size(), kTsProbe - _head.size())));
            if (_head.size() == kTsProbe && _head[0] == 0x47 && _head[188] == 0x47 && _head[376] == 0x47) {
                notAPlaylist();
                return;
            }
        }
    }
    _fed += piece.size();
}

// Megabytes in without an entry: text, but no playlist (a stream that never ends
// would otherwise be read line by line for as long as it runs). Once parts are
// being read an address line has been seen.
void M3uReader::_probe()
{
    State &s = *_state;
    if (_probed || _fed < kProbeBytes)
        return;
    _probed = true;
    // What the parts read so far counts too.
    _mergeParts(0);
    if (!s.sawEntry && s.playlist._entries.size() == 0 && !s.pendingInfo)
        _reject();
}

// The body is no playlist: whatever was read of it is not kept (the same
// whichever piece showed it), only the reason.
void M3uReader::_reject()
{
    _rejected = true;
    _state->playlist._error = QStringLiteral("The address did not return a playlist.");
    _state->stopped = true;
}

void M3uReader::feed(QByteArrayView piece)
{
    const detail::WithoutHugePages small;
    if (_state->stopped)
        return;
    // The check for entries is made where the probe ends, however the body is split.
    if (!_probed && _fed < kProbeBytes && piece.size() > kProbeBytes - _fed) {
        const qsizetype head = kProbeBytes - _fed;
        feed(piece.first(head));
        feed(piece.sliced(head));
        return;
    }
    _sniff(piece);
    if (_state->stopped)
        return;
    _take(piece);
    _probe();
}

void M3uReader::_take(QByteArrayView piece)
{
    while (!piece.isEmpty()) {
        if (!_buffer) {
            _feedLines(piece);
            return;
        }
        const QByteArrayView taken = piece.first(std::min(_buffer->room(), piece.size()));
        _buffer->append(taken);
        piece = piece.sliced(taken.size());
        if (_buffer->room() == 0)
            _sendPart();
    }
}

// The buffer is full: up to its last address line it goes to the pool, and what
// follows starts the next part. Without an address in it, it is read here, in order.
void M3uReader::_sendPart()
{
    std::shared_ptr<PartBytes> full = std::move(_buffer);
    const qsizetype split = afterLastAddress(full->view());
    if (split < 0) {
        _mergeParts(0);
        _feedLines(full->view());
        return;
    }
    _buffer = std::make_shared<PartBytes>(_partBytes);
    _buffer->append(full->view().sliced(split));
    full->truncate(split);
    _send(std::move(full));
}

void M3uReader::_send(std::shared_ptr<PartBytes> part)
{
    auto read = std::make_shared<State>();
    read->defaults = _state->defaults;
    read->started = true;
    read->resetEntry();
    QFuture<void> reading = QtConcurrent::run(partPool(), [read, part]() {
        const detail::WithoutHugePages small;
        read->lines(part->view());
    });
    _inFlight.push_back(Part{std::move(reading), std::move(read), _state->defaults, std::move(part)});
    ++_partsSent;
    // Bounded: as many parts wait as there are threads to read them.
    _mergeParts(std::size_t(partPool()->maxThreadCount()));
}

// Merges read parts into the playlist in order: all but keep of them, and any
// further ones already read.
void M3uReader::_mergeParts(std::size_t keep)
{
    while (!_inFlight.empty() && (_inFlight.size() > keep || _inFlight.front().reading.isFinished())) {
        _inFlight.front().reading.waitForFinished();
        Part part = std::move(_inFlight.front());
        _inFlight.erase(_inFlight.begin());
        // Read again, here, when a #EXTM3U line in an earlier part changed the defaults,
        // or when either side of the join has an entry half read.
        if (part.given == _state->defaults && _state->clean() && part.read->clean())
            _state->absorb(*part.read);
        else
            _state->lines(part.bytes->view());
    }
}

void M3uReader::_feedLines(QByteArrayView piece)
{
    State &s = *_state;
    const char *p = piece.data();
    const char *end = p + piece.size();
    while (p < end) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = newline ? newline : end;
        bool read = false; // a whole line was read
        if (s.skippingLongLine) {
            if (newline)
                s.skippingLongLine = false;
        } else if (!s.carry.isEmpty() || !newline) {
            s.carry.append(p, lineEnd - p);
            if (s.carry.size() > kMaxLine) {
                s.longLine(s.carry);
                s.carry.clear();
                s.skippingLongLine = !newline;
            } else if (newline) {
                s.line(s.carry);
                s.carry.clear();
                read = true;
            }
        } else if (lineEnd - p > kMaxLine) {
            s.longLine(QByteArrayView(p, kMaxLine));
        } else {
            s.line(QByteArrayView(p, lineEnd - p));
            read = true;
        }
        p = newline ? newline + 1 : end;
        // Far enough in and between two entries: the rest goes in parts.
        if (_partBytes > 0 && read && s.afterAddress && !s.stopped && _headRead + (p - piece.data()) >= _headBytes) {
            _buffer = std::make_shared<PartBytes>(_partBytes);
            _headRead = 0;
            _take(QByteArrayView(p, end - p));
            return;
        }
    }
    if (_partBytes > 0)
        _headRead += piece.size();
}

M3uPlaylist M3uReader::finish()
{
    const detail::WithoutHugePages small;
    if (_rejected) {
        // Parts still being read own what they read; nothing of them is wanted.
        for (Part &part : _inFlight)
            part.reading.cancel();
        _inFlight.clear();
        _buffer.reset();
        M3uPlaylist out;
        out._error = _state->playlist._error;
        delete _state;
        _state = new State;
        _headRead = 0;
        _fed = 0;
        _probed = false;
        _rejected = false;
        _head.clear();
        return out;
    }
    if (_buffer) {
        std::shared_ptr<PartBytes> tail = std::move(_buffer);
        const qsizetype split = afterLastAddress(tail->view());
        // What follows the last address (options, an entry without one) is read here, after the parts.
        const QByteArray rest = tail->view().sliced(std::max<qsizetype>(split, 0)).toByteArray();
        if (split > 0) {
            tail->truncate(split);
            _send(std::move(tail));
        }
        _mergeParts(0);
        const qsizetype partBytes = std::exchange(_partBytes, 0);
        _feedLines(rest);
        _partBytes = partBytes;
    }
    State &s = *_state;
    if (!s.carry.isEmpty()) {
        s.line(s.carry);
        s.carry.clear();
    }
    if (s.pendingInfo)
        s.dropEntry();
    M3uPlaylist &playlist = s.playlist;

    // Repeated ids (an SD and an HD copy with one tvg-id) get "#2", "#3", … in playlist
    // order, so each keeps its own favourite and position while both share the guide.
    // Sorting hashes finds the repeats without a hash table of 600,000 nodes.
    const qsizetype count = playlist._entries.size();
    std::vector<HashedRow> keys;
    keys.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        keys[size_t(i)] = {quint64(qHash(playlist.bytes(playlist._entries[i].id))), quint32(i)};
    sortByHash(keys);
    std::vector<std::pair<quint32, int>> repeats;
    for (size_t run = 0; run < keys.size();) {
        size_t end = run + 1;
        while (end < keys.size() && sortKey(keys[end].hash) == sortKey(keys[run].hash))
            ++end;
        if (end - run > 1) {
            // Equal keys: group by the ids themselves, each group in playlist order.
            std::stable_sort(keys.begin() + qsizetype(run), keys.begin() + qsizetype(end), [&](const HashedRow &a, const HashedRow &b) {
                return playlist.bytes(playlist._entries[a.row].id) < playlist.bytes(playlist._entries[b.row].id);
            });
            int n = 1;
            for (size_t k = run + 1; k < end; ++k) {
                const bool same = playlist.bytes(playlist._entries[keys[k].row].id) == playlist.bytes(playlist._entries[keys[k - 1].row].id);
                n = same ? n + 1 : 1;
                if (same)
                    repeats.emplace_back(keys[k].row, n);
            }
        }
        run = end;
    }
    for (const auto &[index, n] : repeats) {
        M3uEntry &e = playlist._entries[index];
        const QByteArray id = playlist.bytes(e.id).toByteArray() + '#' + QByteArray::number(n);
        e.id = s.store(id);
    }
    if (playlist._arena.full() && !playlist._error)
        playlist._error = QStringLiteral("The playlist is too large to keep whole.");
    M3uPlaylist out = std::move(playlist);
    delete _state;
    _state = new State;
    _headRead = 0;
    _fed = 0;
    _probed = false;
    _head.clear();
    return out;
}

bool M3uReader::stopped() const
{
    return _state->stopped;
}

M3uPlaylist M3uReader::read(QByteArrayView body)
{
    M3uReader reader;
    reader.feed(body);
    return reader.finish();
}

} // namespace velora::m3u
