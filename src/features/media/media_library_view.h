#pragma once

#include "features/live/id_collections.h"
#include "features/search/name_index.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/catalogue.h"

#include <QFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velora {

// Which list a view of the movies or series screen shows.
enum class MediaViewKind { Plain, Continue, Favourites, Recent };

// The items behind one view of the movies or series screen, and the rules that
// pick the visible ones: the personal views out of the loaded list, then the
// search. The provider's list is shared, never copied: the view holds positions.
template<typename T>
class MediaLibraryView
{
public:
    // The positions of list whose category is not hidden, in list order.
    static IndexList kept(const QList<T> &list, const OrderedIdSet &hidden)
    {
        IndexList positions;
        positions.reserve(list.size());
        for (int i = 0; i < list.size(); ++i) {
            if (hidden.isEmpty() || !hidden.contains(list[i].categoryId))
                positions.append(i);
        }
        return positions;
    }

    // Whether view is every position of the list in its own order (a recent or continue
    // view can hold as many positions in another order, or the same one twice).
    bool isWholeList(const IndexList &view) const
    {
        if (view.size() != _source->size())
            return false;
        for (qsizetype i = 0; i < view.size(); ++i) {
            if (view[i] != i)
                return false;
        }
        return true;
    }

    static NameIndex namesOf(const QList<T> &list)
    {
        return NameIndex::of(list, [](const T &item) -> const QString & { return item.name; });
    }

    // Id → the first item of that id, and for each item the next one with the
    // same id (an M3U playlist can list one address twice); built once per list
    // of items, for the personal views.
    struct IdLookup
    {
        IdIndex first;
        std::vector<int> sameId;
    };
    static IdLookup lookupOf(const QList<T> &source, const IndexList &items)
    {
        IdLookup built;
        built.first.reserve(items.size());
        built.sameId.assign(size_t(source.size()), -1);
        // Walked backwards, so the first item of an id wins, as a walk of the list would find it.
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            const QString &id = source.at(*it).id;
            built.sameId[size_t(*it)] = built.first.value(id, -1);
            built.first.insert(id, *it);
        }
        return built;
    }
    // Building it for 100,000 items takes longer than a frame: done off the UI thread.
    static QFuture<IdLookup> buildLookup(SharedList<T> source, IndexList items)
    {
        return QtConcurrent::run([source, items] { return lookupOf(*source, items); });
    }
    // Whether setItems(source, items) would keep the lookup already built.
    bool hasLookupFor(const SharedList<T> &source, const IndexList &items) const
    {
        return source && source == _source && _lookupSource == _source.get()
               && (items.constData() == _items.constData() || items == _items);
    }
    // The lookup for the items just set.
    void setLookup(IdLookup lookup)
    {
        _lookup = std::move(lookup.first);
        _sameId = std::move(lookup.sameId);
        _lookupSource = _source.get();
    }

    const SharedList<T> &source() const { return _source; }
    const IndexList &items() const { return _items; }
    const T &at(int position) const { return _source->at(position); }

    void setItems(SharedList<T> source, IndexList items)
    {
        source = source ? std::move(source) : std::make_shared<const QList<T>>();
        // The personal views share one list of all items: moving between them keeps the id lookup.
        const bool same = source == _source && (items.constData() == _items.constData() || items == _items);
        _source = std::move(source);
        _items = std::move(items);
        if (!same) {
            _lookupSource = nullptr;
            _listMemo.valid = false;
            _countMemo.valid = false;
        }
    }

    // The search representation of the current list, when it is already folded.
    bool indexed() const { return _indexedSource == _source.get(); }
    bool indexedFor(const SharedList<T> &list) const { return list && _indexedSource == list.get(); }
    // Folding 100,000 names takes longer than a frame: done off the UI thread, once
    // per list the provider hands over.
    static QFuture<NameIndex> fold(SharedList<T> list)
    {
        return QtConcurrent::run([list] { return namesOf(*list); });
    }
    void setNames(NameIndex names, SharedList<T> of)
    {
        _names = std::move(names);
        _indexedSource = of.get();
        _indexedList = std::move(of);
    }

    // The view's items before the search. Continue: first the recents that are
    // in continueIds, in recents order, then the other continueIds in their order.
    // A keystroke changes none of this: the last answer is kept until the items,
    // the view or one of its id lists changes.
    IndexList viewList(MediaViewKind kind, const OrderedIdSet &favourites, const QStringList &recents,
                       const QStringList &continueIds) const
    {
        if (kind == MediaViewKind::Plain)
            return _items;
        if (!_listMemo.holds(kind, favourites, recents, continueIds)) {
            _listMemo.keep(kind, favourites, recents, continueIds);
            _listMemo.list = buildViewList(kind, favourites, recents, continueIds);
        }
        return _listMemo.list;
    }

    // The title count: the view's items without the search. Favourites and
    // continue count the items whose id is among them (every item of an id
    // that is listed twice), from the ids' side: they are few, the items many.
    // continueIds holds each id once. Kept like the view's items.
    int count(MediaViewKind kind, const OrderedIdSet &favourites, const QStringList &recents, const QStringList &continueIds) const
    {
        if (kind == MediaViewKind::Plain)
            return int(_items.size());
        if (!_countMemo.holds(kind, favourites, recents, continueIds)) {
            _countMemo.keep(kind, favourites, recents, continueIds);
            _countMemo.count = countView(kind, favourites, recents, continueIds);
        }
        return _countMemo.count;
    }

private:
    IndexList buildViewList(MediaViewKind kind, const OrderedIdSet &favourites, const QStringList &recents,
                            const QStringList &continueIds) const
    {
        IndexList list;
        switch (kind) {
        case MediaViewKind::Plain:
            return _items;
        case MediaViewKind::Favourites:
            // From the smaller side: a few favourites among 100,000 items are
            // looked up, not 100,000 items among the favourites.
            if (favourites.size() < _items.size()) {
                for (const QString &id : favourites.values())
                    appendEvery(list, id);
                // Items are in list order (kept() makes them so), and so are the favourites' positions now.
                std::sort(list.begin(), list.end());
                return list;
            }
            for (const int position : _items) {
                if (favourites.contains(at(position).id))
                    list.append(position);
            }
            return list;
        case MediaViewKind::Recent:
            for (const QString &id : recents)
                append(list, id);
            return list;
        case MediaViewKind::Continue: {
            const OrderedIdSet continuing(continueIds);
            const OrderedIdSet recent(recents);
            for (const QString &id : recents) {
                if (continuing.contains(id))
                    append(list, id);
            }
            for (const QString &id : continueIds) {
                if (!recent.contains(id))
                    append(list, id);
            }
            return list;
        }
        }
        return list;
    }

    int countView(MediaViewKind kind, const OrderedIdSet &favourites, const QStringList &recents, const QStringList &continueIds) const
    {
        int total = 0;
        switch (kind) {
        case MediaViewKind::Plain:
            return int(_items.size());
        case MediaViewKind::Favourites:
            for (const QString &id : favourites.values())
                total += itemsWithId(id);
            return total;
        case MediaViewKind::Recent:
            lookup();
            for (const QString &id : recents)
                total += _lookup.contains(id) ? 1 : 0;
            return total;
        case MediaViewKind::Continue:
            for (const QString &id : continueIds)
                total += itemsWithId(id);
            return total;
        }
        return total;
    }

public:
    // The view's items whose name contains the trimmed, lower-cased query.
    IndexList visible(const IndexList &view, const QString &query) const
    {
        if (query.trimmed().isEmpty())
            return view;
        if (!indexed()) {
            _names = namesOf(*_source);
            _indexedSource = _source.get();
            _indexedList = _source;
        }
        // A personal view holds a few of many items: only their names are read.
        if (view.size() * 8 < _source->size())
            return _names.matchesAmong(view, query);
        const QList<qsizetype> found = _names.matches(query);
        IndexList shown;
        // The whole list in its own order (no category hidden, no personal view): the matches are the answer.
        if (isWholeList(view)) {
            shown.reserve(found.size());
            for (const qsizetype position : found)
                shown.append(int(position));
            return shown;
        }
        std::vector<bool> matched(size_t(_source->size()), false);
        for (const qsizetype position : found)
            matched[size_t(position)] = true;
        for (const int position : view) {
            if (matched[size_t(position)])
                shown.append(position);
        }
        return shown;
    }

private:
    void lookup() const
    {
        if (_lookupSource == _source.get())
            return;
        IdLookup built = lookupOf(*_source, _items);
        _lookup = std::move(built.first);
        _sameId = std::move(built.sameId);
        _lookupSource = _source.get();
    }

    void append(IndexList &list, const QString &id) const
    {
        lookup();
        const int position = _lookup.value(id, -1);
        if (position >= 0)
            list.append(position);
    }

    // Every item of the id, in item order.
    void appendEvery(IndexList &list, const QString &id) const
    {
        lookup();
        for (int position = _lookup.value(id, -1); position >= 0; position = _sameId[size_t(position)])
            list.append(position);
    }

    int itemsWithId(const QString &id) const
    {
        lookup();
        int total = 0;
        for (int position = _lookup.value(id, -1); position >= 0; position = _sameId[size_t(position)])
            ++total;
        return total;
    }

    SharedList<T> _source = std::make_shared<const QList<T>>();
    IndexList _items;
    // What a personal view's answer was computed from. The lists are shallow
    // copies: while the screen's list is unchanged they share its data and
    // compare at once.
    struct MemoKey
    {
        bool valid = false;
        MediaViewKind kind = MediaViewKind::Plain;
        QStringList favourites;
        QStringList recents;
        QStringList continueIds;

        bool holds(MediaViewKind k, const OrderedIdSet &f, const QStringList &r, const QStringList &c) const
        {
            return valid && kind == k && favourites == f.values() && recents == r && continueIds == c;
        }
        void keep(MediaViewKind k, const OrderedIdSet &f, const QStringList &r, const QStringList &c)
        {
            valid = true;
            kind = k;
            favourites = f.values();
            recents = r;
            continueIds = c;
        }
    };
    struct ListMemo : MemoKey
    {
        IndexList list;
    };
    struct CountMemo : MemoKey
    {
        int count = 0;
    };

    mutable ListMemo _listMemo;
    mutable CountMemo _countMemo;
    mutable IdIndex _lookup;
    mutable std::vector<int> _sameId;
    mutable const QList<T> *_lookupSource = nullptr;
    mutable NameIndex _names;
    mutable const QList<T> *_indexedSource = nullptr;
    mutable SharedList<T> _indexedList;
};

} // namespace velora
