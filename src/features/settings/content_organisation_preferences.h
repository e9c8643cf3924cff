#pragma once

#include "core/storage/app_storage.h"
#include "core/storage/value.h"
#include "features/live/id_collections.h"
#include "models/catalogue.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include <utility>
#include <vector>

namespace velora {

// Positions into a shared library list, in the order to show them.
using IndexList = QList<int>;

// The user's hidden and ordered categories and live channels of one playlist.
// Keeps no state beyond the store and the playlist scope, so a new object sees
// what another one saved; every screen makes its own. Reads never throw on what
// is stored; saves return the store's write, which callers may leave running.
class ContentOrganisationPreferences
{
public:
    // The order key of the list of all live channels.
    static constexpr const char *kAllChannelsOrderKey = "__all__";

    ContentOrganisationPreferences(const QString &playlistName, AppStorage *storage);

    AppStorage *storage() const { return _storage; }
    const QString &scope() const { return _scope; }

    // section is "live", "movies" or "series"; orderKey a live category id or "__all__".
    OrderedIdSet hiddenCategories(const QString &section) const;
    QStringList categoryOrder(const QString &section) const;
    OrderedIdSet hiddenLiveChannels() const;
    QStringList liveChannelOrder(const QString &orderKey) const;

    // Blank ids are dropped; hidden sets are written once per id, orders as given.
    QCoro::Task<void> saveHiddenCategories(const QString &section, const QStringList &ids) const;
    QCoro::Task<void> saveCategoryOrder(const QString &section, const QStringList &ids) const;
    QCoro::Task<void> saveHiddenLiveChannels(const QStringList &ids) const;
    QCoro::Task<void> saveLiveChannelOrder(const QString &orderKey, const QStringList &ids) const;

    // The categories that are not hidden, in the user's order.
    IndexList organiseCategories(const QString &section, const QList<ContentCategory> &categories) const;
    // The channels that are not hidden, in the user's order for orderKey.
    // Hidden categories are not looked at: callers drop their channels with
    // withoutHiddenCategories.
    IndexList organiseLiveChannels(const QString &orderKey, const ChannelList &channels) const;
    // The items (channels, movies, series) whose category is not hidden in section.
    template<typename T>
    IndexList withoutHiddenCategories(const QString &section, const QList<T> &items) const
    {
        return withoutCategories(items, hiddenCategories(section));
    }

    // What organising the whole library needs, as stored. Reading it is the only part that
    // touches the store; turning it into sets and orders and applying them (the static
    // operations below) may run on another thread.
    struct StoredLibraryChoices
    {
        Value hiddenLiveCategories;
        Value hiddenMovieCategories;
        Value hiddenSeriesCategories;
        Value hiddenChannels;
        Value allChannelsOrder;

        bool operator==(const StoredLibraryChoices &) const = default;
    };
    StoredLibraryChoices storedLibraryChoices() const;
    // What organising the live lists of one view (orderKey) reads, as stored: a
    // screen keeps it to see whether the choices changed while it was covered.
    struct StoredLiveChoices
    {
        Value hiddenCategories;
        Value categoryOrder;
        Value hiddenChannels;
        Value channelOrder;

        bool operator==(const StoredLiveChoices &) const = default;
    };
    StoredLiveChoices storedLiveChoices(const QString &orderKey) const;

    // The channels that are neither hidden nor in a hidden category, in order.
    static IndexList organiseLiveChannels(const ChannelList &channels, const OrderedIdSet &hiddenCategories,
                                          const OrderedIdSet &hiddenChannels, const QStringList &order);
    // The items whose category is not in hidden, in their order.
    template<typename T>
    static IndexList withoutCategories(const QList<T> &items, const OrderedIdSet &hidden)
    {
        return _keptUnless(items, hidden, [](const T &item) -> const QString & { return item.categoryId; });
    }

    // A stored list as trimmed texts, blank ones dropped; anything else is empty.
    static QStringList _stringList(const Value &value);

    // Sorts indexes (positions into items) by each item's position in orderIds:
    // ordered items first by that position (the last occurrence of a repeated
    // id counts), then the others in the order they came. Ids that no item has
    // are ignored. Stable, and linear: a counting sort over the positions.
    template<typename List, typename IdOf>
    static void _orderByIds(IndexList &indexes, const List &items, const QStringList &orderIds, IdOf idOf)
    {
        if (orderIds.isEmpty() || indexes.size() < 2)
            return;
        const IdPositions positions(orderIds);
        // Rank orderIds.size() holds the items never ordered.
        const int unordered = int(orderIds.size());
        std::vector<int> ranks(size_t(indexes.size()));
        for (qsizetype i = 0; i < indexes.size(); ++i)
            ranks[size_t(i)] = positions.position(idOf(items[indexes[i]]), unordered);
        _sortByRanks(indexes, ranks, unordered);
    }

    // Sorts indexes by their ranks (0..highest, one per index), keeping the order of
    // equal ranks: a counting sort.
    static void _sortByRanks(IndexList &indexes, const std::vector<int> &ranks, int highest);

    // One field of every channel of a list, read without building its records:
    // for the rules above over a channel list (with sameText as the key).
    struct ChannelIds
    {
        const ChannelList &list;
        QString operator[](qsizetype i) const { return list.idAt(i); }
        qsizetype size() const { return list.size(); }
    };
    static const QString &sameText(const QString &text) { return text; }

    // All of items, ordered by orderIds (the rule above).
    template<typename List, typename IdOf>
    static IndexList _orderedByIds(const List &items, const QStringList &orderIds, IdOf idOf)
    {
        IndexList indexes = allIndexes(items.size());
        _orderByIds(indexes, items, orderIds, idOf);
        return indexes;
    }

    static IndexList allIndexes(qsizetype count);

private:
    // Positions of the items whose keyOf is not in dropped, in their order.
    template<typename List, typename KeyOf>
    static IndexList _keptUnless(const List &items, const OrderedIdSet &dropped, KeyOf keyOf)
    {
        if (dropped.isEmpty())
            return allIndexes(items.size());
        IndexList kept;
        kept.reserve(items.size());
        for (int i = 0; i < items.size(); ++i) {
            if (!dropped.contains(keyOf(items[i])))
                kept.append(i);
        }
        return kept;
    }

    Value _read(const QString &key) const;
    QCoro::Task<void> _writeIds(const QString &key, const QStringList &ids, bool unique) const;

    QPointer<AppStorage> _storage;
    QString _scope;
};

// Awaits writes already started, in turn; a failed write is let go, because
// the organising views keep showing what the user chose.
QCoro::Task<void> settleWrites(QCoro::Task<void> first, std::optional<QCoro::Task<void>> second = std::nullopt);

} // namespace velora
