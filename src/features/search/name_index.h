#pragma once

#include "models/channel_list.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace velora {

// The names of a list, lower-cased once and kept end to end in one UTF-8 buffer, so
// that a search at each keystroke is a single scan of contiguous bytes instead of
// lower-casing every name again (UTF-8 is half the bytes of UTF-16 for most names, and
// a valid UTF-8 needle can only match at character boundaries). A match is a name whose lower-cased form contains the lower-cased
// query as a substring, the rule of every search field of the program.
class NameIndex
{
public:
    NameIndex() = default;
    explicit NameIndex(const QStringList &names);

    // Builds the index from any list, reading each item's name through nameOf.
    template<typename List, typename NameOf>
    static NameIndex of(const List &items, NameOf nameOf)
    {
        QStringList names;
        names.reserve(items.size());
        for (const auto &item : items)
            names.append(nameOf(item));
        return NameIndex(names);
    }

    // The names of a channel list, read without building its records.
    static NameIndex ofChannels(const ChannelList &channels);

    qsizetype size() const { return _starts.size(); }

    // Positions in the list, ascending, of the names that contain query (trimmed and
    // lower-cased here); at most limit of them when limit is not negative. A blank query
    // matches every name.
    QList<qsizetype> matches(QStringView query, qsizetype limit = -1) const;
    // The positions among candidates, in their order, whose names contain query:
    // for a few candidates out of many names, cheaper than a scan of them all.
    // Positions outside the list are left out.
    QList<int> matchesAmong(const QList<int> &candidates, QStringView query) const;

    // The form in which names and queries are compared.
    static QString fold(QStringView text);

private:
    QByteArray _text;           // every folded name in UTF-8, each followed by a separator
    QList<qsizetype> _starts;   // where each name begins in _text
};

} // namespace velora
