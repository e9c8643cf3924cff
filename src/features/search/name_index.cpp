#include "name_index.h"

#include <QStringMatcher>

#include <algorithm>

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

NameIndex::NameIndex(const QStringList &names)
{
    qsizetype total = 0;
    for (const QString &name : names)
        total += name.size() + 1;
    _text.reserve(total);
    _starts.reserve(names.size());
    for (const QString &name : names) {
        _starts.append(_text.size());
        _text.append(fold(name));
        _text.append(kSeparator);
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
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = matcher.indexIn(_text, from);
        if (at < 0)
            break;
        // The name holding the hit: the last start at or before it.
        const auto next = std::upper_bound(_starts.cbegin(), _starts.cend(), at);
        const qsizetype item = (next - _starts.cbegin()) - 1;
        found.append(item);
        if (limit > 0 && found.size() >= limit)
            break;
        // Go on from the next name: one hit per name is enough.
        if (next == _starts.cend())
            break;
        from = *next;
    }
    return found;
}

} // namespace velora
