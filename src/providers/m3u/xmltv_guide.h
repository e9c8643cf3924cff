#pragma once

#include "models/epg_programme.h"
#include "providers/m3u/text_arena.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// An XMLTV guide read as a stream for the channels of one playlist: only
// programmes of channels the playlist has, within a window of time, are kept,
// in a compact table; EpgProgramme records are built per channel on request.
namespace velora::m3u {

// A playlist channel as the guide is matched against it.
// Texts in UTF-8: a playlist's channels hand over their own text without a copy
// (600,000 channels would otherwise be 1.8 million strings made to be read once).
struct XmltvChannel
{
    QByteArray tvgId;   // matched case-insensitively with the guide's channel id
    QByteArray name;    // then with its display names
    QByteArray tvgName; // (tvg-name as well)
    qint32 shiftSeconds = 0; // tvg-shift, added to the guide's times

    XmltvChannel() = default;
    XmltvChannel(QByteArray id, QByteArray displayName, QByteArray tvgDisplayName, qint32 shift)
        : tvgId(std::move(id)), name(std::move(displayName)), tvgName(std::move(tvgDisplayName)), shiftSeconds(shift)
    {
    }
    XmltvChannel(const QString &id, const QString &displayName, const QString &tvgDisplayName, qint32 shift)
        : tvgId(id.toUtf8()), name(displayName.toUtf8()), tvgName(tvgDisplayName.toUtf8()), shiftSeconds(shift)
    {
    }
};

class XmltvGuide
{
public:
    // The channel's programmes (index into the channels given to the reader), by start.
    QList<EpgProgramme> programmesFor(qsizetype channel) const;
    // The channel's programmes still on at `at` (Unix seconds on the programmes' own
    // clock, tvg-shift applied) and those after it, at most limit, found by a binary
    // search of the channel's table: only the records returned are built. A programme
    // without a stop ends where the next one starts, at most kOpenEndSeconds later; one
    // that starts while the one before still runs cuts that one short; of two starting
    // together the first listed stays; one without length is left out.
    QList<EpgProgramme> upcomingFor(qsizetype channel, qint64 at, qsizetype limit) const;
    static constexpr qint64 kOpenEndSeconds = 3 * 60 * 60;
    qsizetype programmeCount() const { return qsizetype(_programmes.size()); }
    // The channel has programmes in this guide.
    bool hasProgrammes(qsizetype channel) const
    {
        if (!hasChannel(channel))
            return false;
        const size_t slot = size_t(_channelSlot[size_t(channel)]);
        return slot + 1 < _slotBegin.size() && _slotBegin[slot + 1] > _slotBegin[slot];
    }
    int matchedChannels() const { return _matched; }
    // The playlist channel (index into the channels given to the reader) has a guide channel here.
    bool hasChannel(qsizetype channel) const
    {
        return channel >= 0 && size_t(channel) < _channelSlot.size() && _channelSlot[size_t(channel)] >= 0;
    }
    int totalChannels() const { return int(_channelSlot.size()); }
    // "Guide matched N of M channels"
    QString matchMessage() const;
    // Set when the guide could not be read to its end; the programmes before the fault are kept.
    const std::optional<QString> &error() const { return _error; }
    // Bytes the reader mended so that the guide could be read on (a bare "&",
    // bytes that are not UTF-8, control characters). After a fault it counts up to
    // the end of the piece the fault came in.
    qint64 repairs() const { return _repairs; }
    qsizetype memoryBytes() const;

private:
    friend class XmltvReader;
    struct Programme
    {
        qint64 start;
        qint64 stop; // kNoTime when the guide gives none
        quint32 slot;
        qint32 zone; // the start's written offset from UTC, seconds
        TextRef title;
        TextRef desc;
    };
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
    EpgProgramme record(const Programme &programme, qint32 shift) const;

    TextArena _arena;
    std::vector<Programme> _programmes; // by slot, then start
    std::vector<quint32> _slotBegin;    // _programmes of slot s: [_slotBegin[s], _slotBegin[s + 1])
    std::vector<int> _channelSlot;      // playlist channel -> slot, -1 when unmatched
    std::vector<qint32> _channelShift;
    int _matched = 0;
    qint64 _repairs = 0;
    std::optional<QString> _error;
};

// Reads a guide body (plain, gzip or xz, detected from its first bytes) as it
// arrives. External entities are never loaded and entity expansion is bounded.
class XmltvReader
{
public:
    // Keeps programmes that overlap [windowStart, windowEnd) (Unix seconds).
    XmltvReader(const QList<XmltvChannel> &channels, qint64 windowStart, qint64 windowEnd);
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    void feed(QByteArrayView body);
    XmltvGuide finish();
    // The reader has stopped (a fault); further bytes are ignored.
    bool stopped() const;
    // The body was cut off before its end: stops with this error, keeping the
    // programmes read so far (unless an earlier fault already stopped the reading).
    void stop(const QString &message);

    static XmltvGuide read(QByteArrayView body, const QList<XmltvChannel> &channels, qint64 windowStart, qint64 windowEnd);

    // An XMLTV time, "YYYYMMDDhhmmss +hhmm" (seconds, minutes and the zone may be
    // left out; no zone means UTC), as Unix seconds.
    // zoneSeconds: the written offset (0 without one).
    static std::optional<qint64> parseTime(QByteArrayView text, qint32 *zoneSeconds = nullptr);

    static constexpr qsizetype kMaxTitle = 1024;
    static constexpr qsizetype kMaxDescription = 8192;
    static constexpr int kMaxEntities = 64;
    static constexpr int kMaxEntityValue = 1024;
    // XMLTV nests a few levels; a guide nested deeper is not one.
    static constexpr int kMaxDepth = 32;
    // What expat may hold of one unfinished element (a start tag and its attributes).
    static constexpr qint64 kMaxElementBytes = qint64(16) << 20;

private:
    struct Parser;
    Parser *_parser;
};

} // namespace velora::m3u
