/*
 * Turns stored lists of ids into the positions of the categories and channels to show, and writes
 * such lists back. Readers pass through _read and _stringList, which yield an empty list for a
 * value that is not a list; savers pass through _writeIds. The organising calls drop what is
 * hidden, then sort the rest by ranks taken from the stored order. Their results are positions
 * into the caller's list, so they hold only while that list stays the same.
 */
#include "content_organisation_preferences.h"

#include "core/json/lenient.h"
#include "core/storage/app_storage.h"
#include "core/storage/storage_keys.h"
#include "core/storage/storage_lists.h"
#include "core/storage/value.h"

#include <numeric>
#include <optional>
#include <vector>

namespace velora {

ContentOrganisationPreferences::ContentOrganisationPreferences(const QString &playlistName, AppStorage *storage)
    : _storage(storage), _scope(playlistScope(playlistName))
{
}

QStringList ContentOrganisationPreferences::_stringList(const Value &value)
{
    QStringList ids;
    if (!value.isList())
        return ids;
    const ValueList &list = value.toList();
    ids.reserve(list.size());
    for (const Value &element : list) {
        // Elements that are not strings go through json::textForm instead of being lost, so they
        // can still be compared with string ids.
        QString id = element.isString() ? element.toString() : json::textForm(element);
        // Stored ids are nearly always trimmed already; trimming makes a copy.
        if (!id.isEmpty() && (id.at(0).isSpace() || id.at(id.size() - 1).isSpace()))
            id = id.trimmed();
        // Repeated ids stay in the result, because the ranking of an order depends on which
        // occurrence comes last.
        if (!id.isEmpty())
            ids.append(std::move(id));
    }
    return ids;
}

// The ranks are counted, the counts summed into the first slot of each rank, and each index put
// into the next free slot of its rank. With indexes 5, 6, 7, 8, ranks 2, 0, 2, 1 and highest 2,
// starts becomes 0, 1, 2, 4 and the result is 6, 8, 5, 7. A rank outside 0..highest would reach
// outside starts or sorted.
void ContentOrganisationPreferences::_sortByRanks(IndexList &indexes, const std::vector<int> &ranks, int highest)
{
    // Counts are kept one place above their rank, so that after summing, starts[rank] is the
    // number of smaller ranks; the count of highest needs the extra slot.
    std::vector<int> starts(size_t(highest) + 2, 0);
    for (const int rank : ranks)
        ++starts[size_t(rank) + 1];
    for (size_t rank = 1; rank < starts.size(); ++rank)
        starts[rank] += starts[rank - 1];
    IndexList sorted(indexes.size());
    // Going forwards and advancing the slot after each use is what keeps equal ranks in their
    // incoming order.
    for (qsizetype i = 0; i < indexes.size(); ++i)
        sorted[starts[size_t(ranks[size_t(i)])]++] = indexes[i];
    indexes = std::move(sorted);
}

IndexList ContentOrganisationPreferences::allIndexes(qsizetype count)
{
    IndexList indexes(count);
    std::iota(indexes.begin(), indexes.end(), 0);
    return indexes;
}

Value ContentOrganisationPreferences::_read(const QString &key) const
{
    // The QPointer turns null when the store is destroyed, so a late read gives a default Value.
    return _storage ? _storage->read(key) : Value();
}

QCoro::Task<void> ContentOrganisationPreferences::_writeIds(const QString &key, const QStringList &ids, bool unique) const
{
    // Without a store the caller still gets a task, already finished, which it can await or drop
    // like a real write.
    if (!_storage)
        return []() -> QCoro::Task<void> { co_return; }();
    QStringList kept;
    kept.reserve(ids.size());
    IdIndex seen;
    for (const QString &id : ids) {
        // Only the test uses a trimmed copy: the id is written as given, and _stringList trims it
        // when it is read back.
        if (id.trimmed().isEmpty())
            continue;
        // The first occurrence stays: "a", "b", "a" is written as "a", "b" for a hidden set, while
        // an order keeps all three.
        if (unique) {
            if (seen.contains(id))
                continue;
            seen.insert(id, 0);
        }
        kept.append(id);
    }
    return _storage->write(key, Value(kept));
}

OrderedIdSet ContentOrganisationPreferences::hiddenCategories(const QString &section) const
{
    return OrderedIdSet(_stringList(_read(keys::hiddenCategories(section, _scope))));
}

QStringList ContentOrganisationPreferences::categoryOrder(const QString &section) const
{
    return _stringList(_read(keys::categoryOrder(section, _scope)));
}

OrderedIdSet ContentOrganisationPreferences::hiddenLiveChannels() const
{
    return OrderedIdSet(_stringList(_read(keys::hiddenChannels(_scope))));
}

QStringList ContentOrganisationPreferences::liveChannelOrder(const QString &orderKey) const
{
    return _stringList(_read(keys::channelOrder(orderKey, _scope)));
}

QCoro::Task<void> ContentOrganisationPreferences::saveHiddenCategories(const QString &section, const QStringList &ids) const
{
    return _writeIds(keys::hiddenCategories(section, _scope), ids, true);
}

QCoro::Task<void> ContentOrganisationPreferences::saveCategoryOrder(const QString &section, const QStringList &ids) const
{
    return _writeIds(keys::categoryOrder(section, _scope), ids, false);
}

QCoro::Task<void> ContentOrganisationPreferences::saveHiddenLiveChannels(const QStringList &ids) const
{
    return _writeIds(keys::hiddenChannels(_scope), ids, true);
}

QCoro::Task<void> ContentOrganisationPreferences::saveLiveChannelOrder(const QString &orderKey, const QStringList &ids) const
{
    return _writeIds(keys::channelOrder(orderKey, _scope), ids, false);
}

IndexList ContentOrganisationPreferences::organiseCategories(const QString &section,
                                                             const QList<ContentCategory> &categories) const
{
    // The explicit return type keeps this a reference; a deduced one would copy the string for
    // each category.
    const auto idOf = [](const ContentCategory &category) -> const QString & { return category.id; };
    // With categories a, b, c, d, b hidden and the order c, a, the kept positions 0, 2, 3 get the
    // ranks 1, 0, 2 and come out as 2, 0, 3.
    IndexList indexes = _keptUnless(categories, hiddenCategories(section), idOf);
    _orderByIds(indexes, categories, categoryOrder(section), idOf);
    return indexes;
}

namespace {

// The channels that dropped(position, id) keeps, ordered by order (the rule of
// _orderByIds), in one pass over the list: each id is read once.
template<typename Dropped>
IndexList organisedChannels(const ChannelList &channels, const QStringList &order, bool dropsAny, Dropped dropped)
{
    const qsizetype count = channels.size();
    // Nothing hidden, nothing ordered: no id need be read (M3U rows would make a string each).
    if (!dropsAny && order.isEmpty())
        return ContentOrganisationPreferences::allIndexes(count);
    // Without an order, positions stays unset; that skips both the ranks and the sort, and the
    // list's own order stands.
    const std::optional<IdPositions> positions = order.isEmpty() ? std::nullopt : std::make_optional<IdPositions>(order);
    // Bucket order.size() holds the channels never ordered.
    const int unordered = int(order.size());
    IndexList kept;
    kept.reserve(count);
    std::vector<int> ranks;
    if (positions)
        ranks.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QString id = channels.idAt(i);
        if (dropped(i, id))
            continue;
        kept.append(int(i));
        // ranks must grow in step with kept, since _sortByRanks pairs the two by place; a dropped
        // channel adds to neither.
        if (positions)
            ranks.push_back(positions->position(id, unordered));
    }
    if (positions && kept.size() >= 2)
        ContentOrganisationPreferences::_sortByRanks(kept, ranks, unordered);
    return kept;
}

} // namespace

IndexList ContentOrganisationPreferences::organiseLiveChannels(const QString &orderKey, const ChannelList &channels) const
{
    const OrderedIdSet hidden = hiddenLiveChannels();
    return organisedChannels(channels, liveChannelOrder(orderKey), !hidden.isEmpty(),
                             [&](qsizetype, const QString &id) { return hidden.contains(id); });
}

ContentOrganisationPreferences::StoredLibraryChoices ContentOrganisationPreferences::storedLibraryChoices() const
{
    // The braces fill the fields in the order they are declared. All five are Values, so two
    // swapped lines would still compile.
    return {_read(keys::hiddenCategories(QStringLiteral("live"), _scope)),
            _read(keys::hiddenCategories(QStringLiteral("movies"), _scope)),
            _read(keys::hiddenCategories(QStringLiteral("series"), _scope)), _read(keys::hiddenChannels(_scope)),
            _read(keys::channelOrder(QLatin1String(kAllChannelsOrderKey), _scope))};
}

ContentOrganisationPreferences::StoredLiveChoices ContentOrganisationPreferences::storedLiveChoices(const QString &orderKey) const
{
    // orderKey picks only the last value; the other three are the same for each live view of the
    // playlist.
    return {_read(keys::hiddenCategories(QStringLiteral("live"), _scope)), _read(keys::categoryOrder(QStringLiteral("live"), _scope)),
            _read(keys::hiddenChannels(_scope)), _read(keys::channelOrder(orderKey, _scope))};
}

IndexList ContentOrganisationPreferences::organiseLiveChannels(const ChannelList &channels,
                                                               const OrderedIdSet &hiddenCategories,
                                                               const OrderedIdSet &hiddenChannels, const QStringList &order)
{
    return organisedChannels(channels, order, !hiddenChannels.isEmpty() || !hiddenCategories.isEmpty(),
                             [&](qsizetype i, const QString &id) {
        // The emptiness checks spare a lookup, and for categories also the reading of the
        // channel's category id.
        return (!hiddenChannels.isEmpty() && hiddenChannels.contains(id))
               || (!hiddenCategories.isEmpty() && hiddenCategories.contains(channels.categoryIdAt(i)));
    });
}

QCoro::Task<void> settleWrites(QCoro::Task<void> first, std::optional<QCoro::Task<void>> second)
{
    try {
        // Each wait has its own try block, so a failed first write does not keep the second from
        // being awaited. Only exceptions derived from std::exception are dropped here.
        co_await std::move(first);
    } catch (const std::exception &) {
    }
    if (!second)
        co_return;
    try {
        co_await std::move(*second);
    } catch (const std::exception &) {
    }
}

} // namespace velora
