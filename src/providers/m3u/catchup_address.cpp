/*
 * Builds the address that replays a past programme of a channel. A playlist's mode name is mapped
 * to a CatchupMode, and catchupAddress then either expands the playlist's own template or rewrites
 * the channel address in the form that mode uses. Both ways fill in times through
 * expandCatchupTemplate, so placeholders behave alike in every mode. Nothing is kept between
 * calls; the current time and the zone are passed in. An empty result means that no address can be
 * formed.
 */
#include "providers/m3u/catchup_address.h"

#include <QUrl>

#include <algorithm>

namespace velora::m3u {

namespace {

bool sameName(QByteArrayView a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Y m d H M S of format replaced by the parts of at in zone; other characters kept.
QString formatTime(QStringView format, const QDateTime &at, const QTimeZone &zone)
{
    // The zone matters only for written-out times; placeholders that give plain seconds do not
    // depend on it.
    const QDateTime local = at.toTimeZone(zone);
    const QDate date = local.date();
    const QTime time = local.time();
    QString out;
    for (const QChar c : format) {
        switch (c.unicode()) {
        case 'Y': out += QString::number(date.year()); break;
        case 'm': out += twoDigits(date.month()); break;
        case 'd': out += twoDigits(date.day()); break;
        case 'H': out += twoDigits(time.hour()); break;
        case 'M': out += twoDigits(time.minute()); break;
        case 'S': out += twoDigits(time.second()); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

CatchupMode catchupModeFrom(QByteArrayView name)
{
    // Surrounding blanks and letter case are ignored, and an unknown or empty name gives None.
    const QByteArrayView n = name.trimmed();
    if (sameName(n, "default"))
        return CatchupMode::Default;
    if (sameName(n, "append"))
        return CatchupMode::Append;
    if (sameName(n, "shift") || sameName(n, "timeshift"))
        return CatchupMode::Shift;
    if (sameName(n, "flussonic") || sameName(n, "flussonic-hls") || sameName(n, "flussonic-ts") || sameName(n, "fs"))
        return CatchupMode::Flussonic;
    if (sameName(n, "xc"))
        return CatchupMode::Xtream;
    return CatchupMode::None;
}

QString expandCatchupTemplate(const QString &pattern, const QDateTime &start, const QDateTime &end, const QDateTime &now,
                              const QTimeZone &zone)
{
    const qint64 startSecs = start.toSecsSinceEpoch();
    const qint64 endSecs = end.toSecsSinceEpoch();
    const qint64 nowSecs = now.toSecsSinceEpoch();
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype i = 0;
    while (i < pattern.size()) {
        // Both "{utc}" and "${utc}" are placeholders. A "$" without a brace after it is copied as
        // ordinary text.
        const bool dollar = pattern[i] == QLatin1Char('$') && i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('{');
        const qsizetype open = dollar ? i + 1 : i;
        if (pattern[open] != QLatin1Char('{')) {
            out += pattern[i++];
            continue;
        }
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), open + 1);
        // A brace that is never closed is no placeholder: the rest of the pattern is copied as it
        // stands.
        if (close < 0) {
            out += QStringView(pattern).sliced(i);
            break;
        }
        const QStringView inside = QStringView(pattern).sliced(open + 1, close - open - 1);
        // Only the first colon separates, so "{utc:H:M}" has the argument "H:M" and gives "07:09"
        // for a start at nine past seven.
        const qsizetype colon = inside.indexOf(QLatin1Char(':'));
        const QStringView name = colon < 0 ? inside : inside.first(colon);
        const std::optional<QStringView> argument = colon < 0 ? std::nullopt : std::optional(inside.sliced(colon + 1));
        auto is = [&](std::initializer_list<const char *> names) {
            for (const char *n : names) {
                // Case counts here, unlike in the mode names: "{m}" is the month and "{M}" the
                // minute.
                if (name == QLatin1String(n))
                    return true;
            }
            return false;
        };
        auto divided = [&](qint64 seconds) -> std::optional<QString> {
            if (!argument)
                return QString::number(seconds);
            bool ok = false;
            // The argument is a divisor: with 5400 seconds, "{duration:60}" gives 90. Zero, a
            // negative number or other text gives no value, which also rules out a division by
            // zero.
            const qint64 divisor = argument->toLongLong(&ok);
            if (!ok || divisor <= 0)
                return std::nullopt;
            return QString::number(seconds / divisor);
        };
        // Stays empty for an unknown name. The single letters at the end of the chain refer to the
        // start time and take no argument.
        std::optional<QString> value;
        if (is({"utc", "start"}))
            value = argument ? formatTime(*argument, start, zone) : QString::number(startSecs);
        else if (is({"utcend", "end"}))
            value = argument ? formatTime(*argument, end, zone) : QString::number(endSecs);
        else if (is({"lutc", "now", "timestamp"}))
            value = argument ? formatTime(*argument, now, zone) : QString::number(nowSecs);
        else if (is({"duration"}))
            value = divided(endSecs - startSecs);
        else if (is({"offset"}))
            value = divided(nowSecs - startSecs);
        else if (!argument && name.size() == 1 && QStringLiteral("YmdHMS").contains(name[0]))
            value = formatTime(name, start, zone);
        if (value) {
            out += *value;
        } else {
            // An unknown placeholder is kept whole, with its "$" and braces, since the copy begins
            // at i and not at the brace.
            out += QStringView(pattern).sliced(i, close + 1 - i);
        }
        i = close + 1;
    }
    return out;
}

std::optional<QString> catchupAddress(CatchupMode mode, const QString &channelUrl, const QString &source, const QDateTime &start,
                                      const QDateTime &end, const QDateTime &now, const QTimeZone &zone)
{
    // Without both times neither the start nor the duration could be filled in.
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    auto expand = [&](const QString &pattern) { return expandCatchupTemplate(pattern, start, end, now, zone); };
    switch (mode) {
    case CatchupMode::None:
        return std::nullopt;
    case CatchupMode::Default:
        if (source.trimmed().isEmpty())
            return std::nullopt;
        return expand(source.trimmed());
    case CatchupMode::Append:
        if (source.trimmed().isEmpty())
            return std::nullopt;
        // Joined without a separator, so the source must bring its own "?", "&" or "/".
        return channelUrl + expand(source.trimmed());
    case CatchupMode::Shift: {
        const QString tail = source.trimmed().isEmpty() ? QStringLiteral("utc={utc}&lutc={lutc}") : source.trimmed();
        if (tail.startsWith(QLatin1Char('?')) || tail.startsWith(QLatin1Char('&')))
            return channelUrl + expand(tail);
        // The separator depends on the channel address: "&" if it already has a query, otherwise
        // "?".
        return channelUrl + (channelUrl.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + expand(tail);
    }
    case CatchupMode::Flussonic: {
        QUrl url(channelUrl);
        QString path = url.path();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (!url.isValid() || slash < 0)
            return std::nullopt;
        // The last path part decides the form. With a start of 1000 and an end of 4600,
        // "index.m3u8" becomes "index-1000-3600.m3u8" and "mpegts" becomes
        // "timeshift_abs-1000.ts"; other names give no address.
        const QString file = path.sliced(slash + 1);
        QString archive;
        if (file == QLatin1String("mpegts"))
            archive = QStringLiteral("timeshift_abs-{utc}.ts");
        else if (file.endsWith(QLatin1String(".m3u8")) && file.size() > 5)
            archive = file.chopped(5) + QStringLiteral("-{utc}-{duration}.m3u8");
        else
            return std::nullopt;
        // Only the path is replaced, so a query on the channel address, such as a token, is
        // carried over.
        url.setPath(path.first(slash + 1) + expand(archive));
        return url.toString(QUrl::FullyEncoded);
    }
    case CatchupMode::Xtream: {
        QUrl url(channelUrl);
        QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!url.isValid() || parts.size() < 3)
            return std::nullopt;
        // "/live/u/p/55.ts" and "/u/p/55" both come down to three parts: two that are copied as
        // they are, then the file. Any other shape is refused below.
        if (parts.size() == 4 && parts[0] == QLatin1String("live"))
            parts.removeFirst();
        if (parts.size() != 3)
            return std::nullopt;
        QString file = parts[2];
        if (!file.contains(QLatin1Char('.')))
            file += QStringLiteral(".ts");
        // Minutes as a panel takes them: a programme under a minute still asks for
        // one, and no request reaches past a day.
        const qint64 minutes = std::clamp<qint64>(start.secsTo(end) / 60, 1, 1440);
        // A start at 20:05 lasting 5430 seconds asks for 90 minutes, as the division drops the
        // rest, and the time part ends in ":20-05/". The single arg call fills all three places at
        // once, so a "%2" inside a part is not replaced. The file is added after the expansion,
        // which leaves braces in its name alone.
        url.setPath(QStringLiteral("/timeshift/%1/%2/%3/").arg(parts[0], parts[1], QString::number(minutes))
                    + expand(QStringLiteral("{Y}-{m}-{d}:{H}-{M}/")) + file);
        return url.toString(QUrl::FullyEncoded);
    }
    }
    // Reached only by a mode without a case above, since each case returns.
    return std::nullopt;
}

} // namespace velora::m3u
