#include "providers/m3u/xmltv_guide.h"

#include "providers/m3u/body_decoder.h"
#include "providers/m3u/xml_repair.h"

#include <QDateTime>
#include <QTimeZone>

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace velora::m3u {

namespace {

// Guide channel ids and names are compared in lower case; ASCII, the usual
// case, without leaving bytes.
void lowerKey(const char *text, size_t size, std::string &out)
{
    out.assign(text, size);
    bool ascii = true;
    for (char &c : out) {
        if (uchar(c) >= 0x80)
            ascii = false;
        else if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    if (!ascii)
        out = QString::fromUtf8(text, qsizetype(size)).toLower().toStdString();
}

void lowerKey(const QString &text, std::string &out);

// A playlist's text in UTF-8, trimmed as the text form would be.
void lowerKey(QByteArrayView text, std::string &out)
{
    const QByteArrayView trimmed = text.trimmed();
    for (const char c : trimmed) {
        if (uchar(c) >= 0x80) {
            lowerKey(QString::fromUtf8(text), out);
            return;
        }
    }
    lowerKey(trimmed.data(), size_t(trimmed.size()), out);
}

void lowerKey(const QString &text, std::string &out)
{
    // ASCII without leaving UTF-16: no conversion for the usual ids and names.
    const QStringView trimmed = QStringView(text).trimmed();
    out.resize(size_t(trimmed.size()));
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c >= 0x80) {
            const QByteArray utf8 = trimmed.toUtf8();
            lowerKey(utf8.constData(), size_t(utf8.size()), out);
            return;
        }
        out[size_t(i)] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
    }
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

const char *attribute(const XML_Char **attributes, const char *name)
{
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    }
    return nullptr;
}

} // namespace

std::optional<qint64> XmltvReader::parseTime(QByteArrayView text, qint32 *zoneSeconds)
{
    if (zoneSeconds)
        *zoneSeconds = 0;
    text = text.trimmed();
    int digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits < 8 || digits > 14 || digits % 2 != 0)
        return std::nullopt;
    auto number = [&](int at, int count) {
        int value = 0;
        for (int i = at; i < at + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const int hour = digits >= 10 ? number(8, 2) : 0;
    const int minute = digits >= 12 ? number(10, 2) : 0;
    const int second = digits >= 14 ? number(12, 2) : 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    qint64 secs = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    QByteArrayView zone = text.sliced(digits).trimmed();
    if (zone.isEmpty() || zone == "Z" || zone == "UTC" || zone == "GMT")
        return secs;
    if ((zone[0] == '+' || zone[0] == '-') && (zone.size() == 5 || zone.size() == 3 || (zone.size() == 6 && zone[3] == ':'))) {
        const QByteArrayView hh = zone.sliced(1, 2);
        const QByteArrayView mm = zone.size() == 3 ? QByteArrayView("00") : zone.sliced(zone.size() - 2);
        bool okH = false, okM = false;
        const int h = hh.toInt(&okH), m = mm.toInt(&okM);
        if (!okH || !okM || h > 14 || m > 59)
            return std::nullopt;
        const qint64 offset = h * 3600 + m * 60;
        if (zoneSeconds)
            *zoneSeconds = qint32(zone[0] == '+' ? offset : -offset);
        return zone[0] == '+' ? secs - offset : secs + offset;
    }
    return std::nullopt;
}

struct XmltvReader::Parser
{
    XML_Parser xml = nullptr;
    BodyDecoder decoder;
    XmlRepair repair;
    XmltvGuide guide;
    qint64 windowStart, windowEnd;
    bool stopped = false;
    bool sawRoot = false;

    // The playlist's channels. They are matched against the guide's channels once,
    // when the first programme arrives (XMLTV lists its channels first): one pass
    // over the playlist with look-ups in the guide's small tables, instead of
    // tables of every playlist channel. Channels a guide declares late, and
    // programmes of channels it never declares, use tables of the playlist built
    // on first need.
    QList<XmltvChannel> channels;
    bool resolved = false;
    // Guide channels: lower-cased id -> slot; lower-cased display name -> slot.
    std::unordered_map<std::string, int> guideIds;
    std::unordered_map<std::string, int> guideNames;
    std::vector<char> wanted;      // slot -> some playlist channel takes its programmes
    std::vector<char> byTvgIdSlot; // playlist channel -> its slot came from its tvg-id
    int slotCount = 0;
    bool playlistIndexed = false;
    std::unordered_map<std::string, std::vector<int>> byTvgId;
    std::unordered_map<std::string, std::vector<int>> byName;

    // Reading state.
    std::string key;
    std::string lastChannelAttribute;
    int lastSlot = -1;
    enum class In { Nothing, Channel, Programme } in = In::Nothing;
    std::string channelId;
    std::vector<std::string> displayNames;
    bool collecting = false;
    std::string *target = nullptr;
    qsizetype targetLimit = 0;
    std::string text;
    std::string title;
    std::string desc;
    bool haveTitle = false, haveDesc = false;
    XmltvGuide::Programme current{};
    bool keep = false;
    int entities = 0;
    int depth = 0;
    // Bytes handed to expat, and where the last element began or ended: expat holds
    // an unfinished element whole, so the distance between the two is bounded.
    qint64 fed = 0;
    qint64 lastElementAt = 0;

    Parser(const QList<XmltvChannel> &playlist, qint64 from, qint64 to)
        : decoder([this](QByteArrayView bytes) { return repair.feed(bytes); }),
          repair([this](QByteArrayView bytes) { return parse(bytes, false); }), windowStart(from), windowEnd(to), channels(playlist)
    {
        guide._channelSlot.assign(size_t(playlist.size()), -1);
        guide._channelShift.resize(size_t(playlist.size()));
        byTvgIdSlot.assign(size_t(playlist.size()), 0);
        for (qsizetype i = 0; i < playlist.size(); ++i)
            guide._channelShift[size_t(i)] = playlist[i].shiftSeconds;
        xml = XML_ParserCreate("UTF-8");
        XML_SetUserData(xml, this);
        XML_SetElementHandler(xml, &Parser::onStart, &Parser::onEnd);
        XML_SetEntityDeclHandler(xml, &Parser::onEntity);
        // No DTD is fetched and no external entity is read: no handler for them.
        XML_SetParamEntityParsing(xml, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(xml, 16.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(xml, 1024 * 1024);
    }

    ~Parser() { XML_ParserFree(xml); }

    void fail(const QString &message)
    {
        if (!guide._error)
            guide._error = message;
        stopped = true;
    }

    bool parse(QByteArrayView bytes, bool last)
    {
        if (stopped)
            return false;
        // expat takes int lengths, and may be handed no more than the bound on one
        // element allows from where the last one began or ended: a large piece goes
        // in parts, and the bound is met at the same byte however the body was split.
        constexpr qsizetype kPart = qsizetype(1) << 24;
        do {
            const qint64 room = lastElementAt + kMaxElementBytes - fed;
            if (room <= 0 && !bytes.isEmpty()) {
                fail(QStringLiteral("The guide holds an element too large to read (over %1 MB).").arg(kMaxElementBytes >> 20));
                return false;
            }
            const QByteArrayView part = bytes.first(std::min<qint64>({bytes.size(), kPart, std::max<qint64>(room, 0)}));
            bytes = bytes.sliced(part.size());
            fed += part.size();
            if (!expat(part, last && bytes.isEmpty()))
                return false;
        } while (!bytes.isEmpty());
        return true;
    }

    bool expat(QByteArrayView bytes, bool last)
    {
        if (XML_Parse(xml, bytes.data(), int(bytes.size()), last) == XML_STATUS_ERROR) {
            if (!stopped) {
                fail(QStringLiteral("The guide could not be read past line %1: %2.")
                         .arg(XML_GetCurrentLineNumber(xml))
                         .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(xml)))));
            }
            return false;
        }
        return true;
    }

    void assign(int channel, int slot, bool fromTvgId)
    {
        int &current = guide._channelSlot[size_t(channel)];
        // A tvg-id match wins over a name match; the first match of a kind stays.
        if (current >= 0 && (byTvgIdSlot[size_t(channel)] || !fromTvgId))
            return;
        current = slot;
        byTvgIdSlot[size_t(channel)] = fromTvgId;
        wanted[size_t(slot)] = 1;
    }

    int newSlot()
    {
        wanted.push_back(0);
        return slotCount++;
    }

    // One pass over the playlist against the guide channels declared so far.
    void resolve()
    {
        resolved = true;
        std::string lower;
        for (qsizetype i = 0; i < channels.size(); ++i) {
            const XmltvChannel &c = channels[i];
            if (!c.tvgId.isEmpty()) {
                lowerKey(QByteArrayView(c.tvgId), lower);
                if (auto it = guideIds.find(lower); it != guideIds.end()) {
                    assign(int(i), it->second, true);
                    continue;
                }
            }
            for (const QByteArray *name : {&c.name, &c.tvgName}) {
                if (name->isEmpty())
                    continue;
                lowerKey(QByteArrayView(*name), lower);
                if (auto it = guideNames.find(lower); it != guideNames.end()) {
                    assign(int(i), it->second, false);
                    break;
                }
            }
        }
    }

    void indexPlaylist()
    {
        playlistIndexed = true;
        std::string lower;
        for (qsizetype i = 0; i < channels.size(); ++i) {
            const XmltvChannel &c = channels[i];
            if (!c.tvgId.isEmpty()) {
                lowerKey(QByteArrayView(c.tvgId), lower);
                byTvgId[lower].push_back(int(i));
            }
            for (const QByteArray *name : {&c.name, &c.tvgName}) {
                if (name->isEmpty())
                    continue;
                lowerKey(QByteArrayView(*name), lower);
                std::vector<int> &list = byName[lower];
                if (list.empty() || list.back() != int(i))
                    list.push_back(int(i));
            }
        }
    }

    // The slot of a guide channel id met in a programme (lower case); -1 when no
    // playlist channel wants it.
    int slotOfProgrammeChannel(const std::string &lowerId)
    {
        if (!resolved)
            resolve();
        if (auto it = guideIds.find(lowerId); it != guideIds.end())
            return wanted[size_t(it->second)] ? it->second : -1;
        // A channel the guide never declared: playlist channels with that tvg-id take it.
        if (!playlistIndexed)
            indexPlaylist();
        const int slot = newSlot();
        guideIds.emplace(lowerId, slot);
        if (auto it = byTvgId.find(lowerId); it != byTvgId.end()) {
            for (const int channel : it->second)
                assign(channel, slot, true);
        }
        return wanted[size_t(slot)] ? slot : -1;
    }

    void channelEnded()
    {
        lowerKey(channelId.data(), channelId.size(), key);
        int slot;
        if (auto it = guideIds.find(key); it != guideIds.end()) {
            slot = it->second;
        } else {
            slot = newSlot();
            guideIds.emplace(key, slot);
        }
        // A later programme of a cached channel id must see this channel's matches.
        lastChannelAttribute.clear();
        lastSlot = -1;
        std::vector<std::string> names;
        for (const std::string &name : displayNames) {
            const QByteArrayView trimmed = QByteArrayView(name.data(), qsizetype(name.size())).trimmed();
            if (trimmed.isEmpty())
                continue;
            std::string lower;
            lowerKey(trimmed.data(), size_t(trimmed.size()), lower);
            guideNames.emplace(lower, slot); // the first channel of a name keeps it
            names.push_back(std::move(lower));
        }
        if (!resolved)
            return;
        // Declared after programmes began: match it against the playlist's tables.
        if (!playlistIndexed)
            indexPlaylist();
        if (auto it = byTvgId.find(key); it != byTvgId.end()) {
            for (const int channel : it->second)
                assign(channel, slot, true);
        }
        for (const std::string &lower : names) {
            if (auto it = byName.find(lower); it != byName.end()) {
                for (const int channel : it->second)
                    assign(channel, slot, false);
            }
        }
    }

    void startElement(const char *name, const XML_Char **attributes)
    {
        lastElementAt = XML_GetCurrentByteIndex(xml);
        // expat keeps every open element: without a bound a few hundred KB of gzip
        // nesting millions deep would take gigabytes.
        if (++depth > kMaxDepth) {
            fail(QStringLiteral("The guide nests its elements deeper than a guide can (over %1 levels).").arg(kMaxDepth));
            XML_StopParser(xml, XML_FALSE);
            return;
        }
        if (!sawRoot) {
            sawRoot = true;
            if (std::strcmp(name, "tv") != 0) {
                fail(QStringLiteral("The address did not return an XMLTV guide."));
                XML_StopParser(xml, XML_FALSE);
                return;
            }
        }
        if (in == In::Nothing) {
            if (std::strcmp(name, "programme") == 0)
                programmeStarted(attributes);
            else if (std::strcmp(name, "channel") == 0) {
                in = In::Channel;
                const char *id = attribute(attributes, "id");
                channelId = id ? id : "";
                displayNames.clear();
            }
            return;
        }
        if (in == In::Channel) {
            if (std::strcmp(name, "display-name") == 0)
                collect(&text, 512);
            return;
        }
        if (in == In::Programme && keep) {
            if (!haveTitle && std::strcmp(name, "title") == 0)
                collect(&title, kMaxTitle);
            else if (!haveDesc && std::strcmp(name, "desc") == 0)
                collect(&desc, kMaxDescription);
        }
    }

    void collect(std::string *into, qsizetype limit)
    {
        into->clear();
        target = into;
        targetLimit = limit;
        collecting = true;
        // Text is only wanted here; elsewhere expat need not call at all.
        XML_SetCharacterDataHandler(xml, &Parser::onText);
    }

    void programmeStarted(const XML_Char **attributes)
    {
        in = In::Programme;
        keep = false;
        const char *channel = attribute(attributes, "channel");
        const char *start = attribute(attributes, "start");
        if (!channel || !start)
            return;
        int slot;
        if (lastChannelAttribute == channel) {
            slot = lastSlot;
        } else {
            lowerKey(channel, std::strlen(channel), key);
            slot = slotOfProgrammeChannel(key);
            lastChannelAttribute = channel;
            lastSlot = slot;
        }
        if (slot < 0)
            return;
        qint32 zone = 0;
        const std::optional<qint64> begins = parseTime(QByteArrayView(start), &zone);
        if (!begins)
            return;
        const char *stop = attribute(attributes, "stop");
        const std::optional<qint64> ends = stop ? parseTime(QByteArrayView(stop)) : std::nullopt;
        const qint64 endsOrStart = ends ? *ends : *begins;
        if (endsOrStart < windowStart || *begins >= windowEnd)
            return;
        keep = true;
        current = XmltvGuide::Programme{*begins, ends ? *ends : XmltvGuide::kNoTime, quint32(slot), zone, {}, {}};
        haveTitle = haveDesc = false;
        title.clear();
        desc.clear();
    }

    // Guides say the same again and again (a series' description on every episode, a
    // channel's filler title all night): a text seen lately is kept once. A small cache
    // of recent texts by hash, not a table of every text, so the reading stays as fast.
    struct Recent
    {
        size_t hash = 0;
        TextRef ref;
    };
    static constexpr size_t kRecentTexts = size_t(1) << 14;
    std::vector<Recent> recent = std::vector<Recent>(kRecentTexts);

    TextRef store(const std::string &value)
    {
        const QByteArrayView bytes(value.data(), qsizetype(value.size()));
        if (bytes.isEmpty())
            return {};
        const size_t hash = qHash(bytes);
        Recent &seen = recent[hash & (kRecentTexts - 1)];
        if (seen.hash == hash && seen.ref.size == quint32(bytes.size()) && guide._arena.view(seen.ref) == bytes)
            return seen.ref;
        const TextRef ref = guide._arena.store(bytes);
        seen = {hash, ref};
        return ref;
    }

    void endElement(const char *name)
    {
        lastElementAt = XML_GetCurrentByteIndex(xml);
        --depth;
        if (collecting) {
            collecting = false;
            XML_SetCharacterDataHandler(xml, nullptr);
            if (in == In::Channel)
                displayNames.push_back(text);
            else if (target == &title)
                haveTitle = true;
            else if (target == &desc)
                haveDesc = true;
            target = nullptr;
            return;
        }
        if (in == In::Channel && std::strcmp(name, "channel") == 0) {
            channelEnded();
            in = In::Nothing;
        } else if (in == In::Programme && std::strcmp(name, "programme") == 0) {
            if (keep) {
                current.title = store(title);
                current.desc = store(desc);
                guide._programmes.push_back(current);
            }
            in = In::Nothing;
            keep = false;
        }
    }

    void characters(const XML_Char *s, int length)
    {
        if (!collecting)
            return;
        const qsizetype room = targetLimit - qsizetype(target->size());
        if (room > 0)
            target->append(s, size_t(std::min<qsizetype>(room, length)));
    }

    // Internal entities are allowed a few short plain texts; parameter entities and
    // entities that refer to others (the way expansion bombs grow) stop the reading.
    void entityDeclared(const XML_Char *value, int valueLength, bool parameter)
    {
        const bool nested = value && std::memchr(value, '&', size_t(valueLength)) != nullptr;
        if (++entities > kMaxEntities || valueLength > kMaxEntityValue || parameter || nested) {
            fail(QStringLiteral("The guide declares entities beyond what is allowed."));
            XML_StopParser(xml, XML_FALSE);
        }
    }

    static void onStart(void *self, const XML_Char *name, const XML_Char **attributes)
    {
        static_cast<Parser *>(self)->startElement(name, attributes);
    }
    static void onEnd(void *self, const XML_Char *name) { static_cast<Parser *>(self)->endElement(name); }
    static void onText(void *self, const XML_Char *s, int length) { static_cast<Parser *>(self)->characters(s, length); }
    static void onEntity(void *self, const XML_Char *, int parameter, const XML_Char *value, int valueLength, const XML_Char *,
                         const XML_Char *, const XML_Char *, const XML_Char *)
    {
        static_cast<Parser *>(self)->entityDeclared(value, valueLength, parameter != 0);
    }

    XmltvGuide finish()
    {
        decoder.finish();
        if (!stopped && !decoder.error())
            repair.finish();
        guide._repairs = repair.repairs();
        if (decoder.error())
            fail(QStringLiteral("The guide could not be read to its end: %1 Programmes before that point were kept.").arg(*decoder.error()));
        else if (!stopped)
            parse({}, true);
        if (!sawRoot && !guide._error)
            guide._error = QStringLiteral("The address did not return an XMLTV guide.");

        if (!resolved)
            resolve();
        guide._matched = int(std::count_if(guide._channelSlot.begin(), guide._channelSlot.end(), [](int s) { return s >= 0; }));

        std::stable_sort(guide._programmes.begin(), guide._programmes.end(),
                         [](const XmltvGuide::Programme &a, const XmltvGuide::Programme &b) {
                             return a.slot != b.slot ? a.slot < b.slot : a.start < b.start;
                         });
        guide._slotBegin.assign(size_t(slotCount) + 1, 0);
        for (const XmltvGuide::Programme &p : guide._programmes)
            ++guide._slotBegin[p.slot + 1];
        for (size_t s = 1; s < guide._slotBegin.size(); ++s)
            guide._slotBegin[s] += guide._slotBegin[s - 1];
        guide._programmes.shrink_to_fit();
        // The playlist's channels are let go here, on the reader's thread, not
        // wherever the reader itself ends (they can be 1.8 million strings).
        channels = QList<XmltvChannel>();
        std::unordered_map<std::string, std::vector<int>>().swap(byTvgId);
        std::unordered_map<std::string, std::vector<int>>().swap(byName);
        return std::move(guide);
    }
};

EpgProgramme XmltvGuide::record(const Programme &p, qint32 shift) const
{
    EpgProgramme e;
    e.id = QString::number(p.start);
    const QString title = QString::fromUtf8(_arena.view(p.title)).trimmed();
    if (!title.isEmpty())
        e.title = title;
    e.description = QString::fromUtf8(_arena.view(p.desc)).trimmed();
    e.start = QDateTime::fromSecsSinceEpoch(p.start + shift);
    if (p.stop != kNoTime)
        e.end = QDateTime::fromSecsSinceEpoch(p.stop + shift);
    // The start as the guide wrote it (its own wall clock): an Xtream panel's
    // archive addresses name programmes by it.
    e.startText = QDateTime::fromSecsSinceEpoch(p.start + p.zone, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return e;
}

QList<EpgProgramme> XmltvGuide::programmesFor(qsizetype channel) const
{
    QList<EpgProgramme> out;
    if (channel < 0 || size_t(channel) >= _channelSlot.size() || _channelSlot[size_t(channel)] < 0)
        return out;
    const size_t slot = size_t(_channelSlot[size_t(channel)]);
    if (slot + 1 >= _slotBegin.size())
        return out;
    const qint32 shift = _channelShift[size_t(channel)];
    out.reserve(_slotBegin[slot + 1] - _slotBegin[slot]);
    for (quint32 i = _slotBegin[slot]; i < _slotBegin[slot + 1]; ++i)
        out.append(record(_programmes[i], shift));
    return out;
}

QList<EpgProgramme> XmltvGuide::upcomingFor(qsizetype channel, qint64 at, qsizetype limit) const
{
    QList<EpgProgramme> out;
    if (limit <= 0 || channel < 0 || size_t(channel) >= _channelSlot.size() || _channelSlot[size_t(channel)] < 0)
        return out;
    const size_t slot = size_t(_channelSlot[size_t(channel)]);
    if (slot + 1 >= _slotBegin.size())
        return out;
    const qint32 shift = _channelShift[size_t(channel)];
    const qint64 t = at - shift; // on the guide's own clock
    const auto first = _programmes.begin() + _slotBegin[slot];
    const auto last = _programmes.begin() + _slotBegin[slot + 1];
    // The end a programme is given: its stop, cut at the next later start; without a
    // stop the next later start, at most kOpenEndSeconds on.
    const auto endOf = [last](std::vector<Programme>::const_iterator it) {
        const qint64 start = it->start;
        auto next = it + 1;
        while (next != last && next->start == start)
            ++next;
        if (it->stop == kNoTime)
            return next != last ? std::min(next->start, start + kOpenEndSeconds) : start + kOpenEndSeconds;
        return next != last ? std::min(it->stop, next->start) : it->stop;
    };
    // Ends so cut never pass the next start: the only programme started by t that
    // may still run is the first listed of the last start at or before t.
    auto it = std::upper_bound(first, last, t, [](qint64 value, const Programme &p) { return value < p.start; });
    if (it != first) {
        auto running = it - 1;
        while (running != first && (running - 1)->start == running->start)
            --running;
        if (endOf(running) > t)
            it = running;
    }
    for (; it != last && out.size() < limit; ++it) {
        if (it != first && (it - 1)->start == it->start)
            continue; // a second programme in the same place
        const qint64 end = endOf(it);
        if (end <= it->start)
            continue;
        EpgProgramme e = record(*it, shift);
        e.end = QDateTime::fromSecsSinceEpoch(end + shift);
        out.append(std::move(e));
    }
    return out;
}

QString XmltvGuide::matchMessage() const
{
    return QStringLiteral("Guide matched %1 of %2 channels").arg(_matched).arg(totalChannels());
}

qsizetype XmltvGuide::memoryBytes() const
{
    return _arena.memoryBytes() + qsizetype(_programmes.capacity() * sizeof(Programme) + _slotBegin.capacity() * sizeof(quint32)
                                         + _channelSlot.capacity() * sizeof(int));
}

XmltvReader::XmltvReader(const QList<XmltvChannel> &channels, qint64 windowStart, qint64 windowEnd)
    : _parser(new Parser(channels, windowStart, windowEnd))
{
}

XmltvReader::~XmltvReader()
{
    delete _parser;
}

void XmltvReader::feed(QByteArrayView body)
{
    if (!_parser->stopped)
        _parser->decoder.feed(body);
}

bool XmltvReader::stopped() const
{
    return _parser->stopped;
}

void XmltvReader::stop(const QString &message)
{
    _parser->fail(message);
}

XmltvGuide XmltvReader::finish()
{
    return _parser->finish();
}

XmltvGuide XmltvReader::read(QByteArrayView body, const QList<XmltvChannel> &channels, qint64 windowStart, qint64 windowEnd)
{
    XmltvReader reader(channels, windowStart, windowEnd);
    reader.feed(body);
    return reader.finish();
}

} // namespace velora::m3u
