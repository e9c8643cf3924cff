#pragma once

#include "models/catalogue.h"
#include "providers/m3u/catchup_address.h"
#include "providers/m3u/text_arena.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>
#include <utility>

// An M3U playlist read into one compact table: the texts of every entry sit in
// one byte arena (UTF-8) and each entry is a row of references into it, so a
// list of 600,000 channels costs less memory than its own text. Records
// (Channel, ContentCategory) are built from a row when a caller asks for them.
namespace velora::m3u {

// What an entry's address points at: provider-made playlists put films under
// /movie/ and episodes under /series/.
enum class EntryKind : quint8 { Live, Movie, Series };

struct M3uEntry
{
    TextRef id;            // stable: tvg-id, else the address; repeats get "#2", "#3", …
    TextRef name;
    TextRef tvgId;
    TextRef tvgName;
    TextRef logo;
    TextRef url;           // without a "|Header=…" tail
    TextRef catchupSource;
    TextRef headers;       // "Name\tValue\n" lines handed to the player
    TextRef kodiProps;     // the entry's #KODIPROP lines, "key=value\n"
    TextRef drmSystem;     // set when the entry needs a DRM licence
    quint32 category = 0;  // index into categories(); kNoCategory when none
    qint32 shiftSeconds = 0; // tvg-shift
    quint16 catchupDays = 0;
    CatchupMode catchupMode = CatchupMode::None;
    EntryKind kind = EntryKind::Live;

    static constexpr quint32 kNoCategory = 0xffffffffu;
};

struct M3uCategory
{
    TextRef title; // the group-title as written; also its id
    EntryKind kind = EntryKind::Live;
};

class M3uPlaylist
{
public:
    qsizetype size() const { return _entries.size(); }
    const M3uEntry &entry(qsizetype index) const { return _entries[index]; }
    const QList<M3uCategory> &categoryTable() const { return _categories; }

    QByteArrayView bytes(TextRef ref) const { return _arena.view(ref); }
    QString text(TextRef ref) const { return QString::fromUtf8(bytes(ref)); }
    std::optional<QString> optionalText(TextRef ref) const;

    // The entry as the catalogue record the screens show.
    Channel channel(qsizetype index) const;
    // Categories of one kind in playlist order (group-title is name and id).
    QList<ContentCategory> categories(EntryKind kind) const;
    // The player's request headers for an entry (User-Agent, Referer, Origin, …).
    QList<std::pair<QByteArray, QByteArray>> headers(qsizetype index) const;
    // An entry the player cannot open (DRM) carries the reason; playable entries none.
    std::optional<QString> notPlayableReason(qsizetype index) const;
    // The catch-up address of a programme on this entry, when it has catch-up.
    std::optional<QString> catchupAddress(qsizetype index, const QDateTime &start, const QDateTime &end, const QDateTime &now,
                                          const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    // Guide addresses from the header (url-tvg / x-tvg-url, comma separated).
    const QStringList &guideAddresses() const { return _guideAddresses; }
    // Entries that could not be read (no address, an address the player cannot open, a line too long).
    int unreadable() const { return _unreadable; }
    // "N entries could not be read", or empty when every entry was read.
    QString unreadableMessage() const;
    // Set when the body is not a playlist at all (an HTML page, JSON), or too large to keep.
    const std::optional<QString> &error() const { return _error; }
    // Bytes held by the table (arena and rows), for memory figures.
    qsizetype memoryBytes() const;

    static QString unreadableMessage(int count);

private:
    friend class M3uReader;
    TextArena _arena;
    BlockList<M3uEntry> _entries;
    QList<M3uCategory> _categories;
    QStringList _guideAddresses;
    int _unreadable = 0;
    std::optional<QString> _error;
};

// Reads a playlist from consecutive pieces of its body (any split, CRLF or LF,
// with or without a byte-order mark). Use: feed() each piece, then finish().
class M3uReader
{
public:
    // A large playlist is read in parts of partBytes on several threads, each part
    // starting right after an address line, once headBytes have been read on the
    // calling thread; partBytes 0 reads it all on the calling thread.
    explicit M3uReader(qsizetype partBytes = defaultPartBytes(), qsizetype headBytes = kHeadBytes);
    ~M3uReader();
    M3uReader(const M3uReader &) = delete;
    M3uReader &operator=(const M3uReader &) = delete;

    void feed(QByteArrayView piece);
    M3uPlaylist finish();
    // The body is no playlist (a web page, JSON): further pieces are ignored.
    bool stopped() const;

    static M3uPlaylist read(QByteArrayView body);
    // Parts handed to other threads since this reader was made.
    int partsSent() const { return _partsSent; }

    // Longest line kept; a longer one is dropped and its entry counted as unreadable.
    static constexpr qsizetype kMaxLine = 1 << 20;
    static constexpr qsizetype kPartBytes = qsizetype(16) << 20;
    // kPartBytes where the machine has cores to spare for it, else 0.
    static qsizetype defaultPartBytes();
    // Read on the calling thread before the parts begin: the header and the first entries.
    static constexpr qsizetype kHeadBytes = qsizetype(64) << 10;
    // A NUL in the first bytes, or MPEG-TS packets: a stream or binary data, not a playlist.
    static constexpr qsizetype kSniffBytes = qsizetype(64) << 10;
    // This many bytes without an #EXTINF or an address line: not a playlist.
    static constexpr qsizetype kProbeBytes = qsizetype(4) << 20;

private:
    struct State;
    class PartBytes;
    struct Part;
    void _sniff(QByteArrayView piece);
    void _probe();
    void _reject();
    void _take(QByteArrayView piece);
    void _feedLines(QByteArrayView piece);
    void _sendPart();
    void _send(std::shared_ptr<PartBytes> part);
    void _mergeParts(std::size_t keep);

    State *_state;
    qsizetype _partBytes;
    qsizetype _headBytes;
    qsizetype _headRead = 0;                 // bytes read on this thread so far
    std::shared_ptr<PartBytes> _buffer;      // the part being filled; none before the parts begin
    std::vector<Part> _inFlight;             // parts sent, in playlist order
    int _partsSent = 0;
    qsizetype _fed = 0;  // bytes fed so far
    bool _probed = false; // checked for an entry after kProbeBytes
    bool _rejected = false; // binary, a stream, or text without entries
    static constexpr qsizetype kTsProbe = 3 * 188 + 1;
    QByteArray _head; // the first bytes, until three packets' starts are seen
};

} // namespace velora::m3u
