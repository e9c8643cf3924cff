#include "name_index.h"

#include <algorithm>
#include <string_view>

namespace velora {

namespace {
// Never part of a folded name or query, so no match can run from one name into the next.
constexpr QChar kSeparator = QChar(0);
}

QString NameIndex::fold(QStringView text)
{
    QString folded = text.toString().toLower();
    folded.remove(kSeparator);
    return folded;
}

NameIndex NameIndex::ofChannels(const ChannelList &channels)
{
    QStringList names;
    names.reserve(channels.size());
    for (qsizetype i = 0; i < channels.size(); ++i)
        names.append(channels.nameAt(i));
    return NameIndex(names);
}

NameIndex::NameIndex(const QStringList &names)
{
    qsizetype total = 0;
    for (const QString &name : names)
        total += name.size() + 1;
    _text.reserve(total);
    _starts.reserve(names.size());
    for (const QString &name : names) {
        _starts.append(_text.size());
        _text.append(fold(name).toUtf8());
        _text.append('\0');
    }
}

QList<qsizetype> NameIndex::matches(QStringView query, qsizetype limit) const
{
    QList<qsizetype> found;
    if (limit == 0)
        return found;
    const QString needle = fold(query.trimmed());
    if (needle.isEmpty()) {
        const qsizetype count = limit < 0 ? size() : std::min(limit, size());
        found.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            found.append(i);
        return found;
    }
    const QByteArray bytes = needle.toUtf8();
    const std::string_view text(_text.constData(), size_t(_text.size()));
    const std::string_view pattern(bytes.constData(), size_t(bytes.size()));
    const qsizetype count = size();
    qsizetype item = 0;
    qsizetype from = 0;
    while (true) {
        const size_t hit = text.find(pattern, size_t(from));
        if (hit == std::string_view::npos)
            break;
        const auto at = qsizetype(hit);
        // The name holding the hit: hits only move forward, so the names are walked
        // once over the whole scan, which beats a binary search per hit when most
        // names match.
        while (item + 1 < count && _starts[item + 1] <= at)
            ++item;
        found.append(item);
        if (limit > 0 && found.size() >= limit)
            break;
        // Go on from the next name: one hit per name is enough.
        if (item + 1 >= count)
            break;
        from = _starts[++item];
    }
    return found;
}

QList<int> NameIndex::matchesAmong(const QList<int> &candidates, QStringView query) const
{
    QList<int> found;
    const QString needle = fold(query.trimmed());
    const QByteArray bytes = needle.toUtf8();
    const std::string_view pattern(bytes.constData(), size_t(bytes.size()));
    const qsizetype count = size();
    for (const int position : candidates) {
        if (position < 0 || position >= count)
            continue;
        const qsizetype begin = _starts[position];
        // Each name ends at its separator.
        const qsizetype end = (position + 1 < count ? _starts[position + 1] : _text.size()) - 1;
        const std::string_view name(_text.constData() + begin, size_t(end - begin));
        if (pattern.empty() || name.find(pattern) != std::string_view::npos)
            found.append(position);
    }
    return found;
}

} // namespace velora
