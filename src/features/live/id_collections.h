#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

// Identifiers → int, for lookups over whole catalogues. Identifiers are texts,
// but providers nearly always send decimal numbers; those are kept as integers,
// which hash and compare many times faster than text (Qt's seeded string hash
// dominates a 50,000-item lookup otherwise). "7" and "07" stay different ids.
class IdIndex
{
public:
    void reserve(qsizetype count) { _numbers.reserve(count); }
    qsizetype size() const { return _numbers.size() + _texts.size(); }
    bool isEmpty() const { return size() == 0; }

    // Inserts, or replaces the value of a known id.
    void insert(const QString &id, int value)
    {
        if (const auto number = numericKey(id))
            _numbers.insert(*number, value);
        else
            _texts.insert(id, value);
    }
    bool remove(const QString &id)
    {
        if (const auto number = numericKey(id))
            return _numbers.remove(*number);
        return _texts.remove(id);
    }
    bool contains(const QString &id) const
    {
        if (const auto number = numericKey(id))
            return _numbers.contains(*number);
        return _texts.contains(id);
    }
    // The value of id, or fallback when the id is unknown.
    int value(const QString &id, int fallback) const
    {
        if (const auto number = numericKey(id))
            return _numbers.value(*number, fallback);
        return _texts.value(id, fallback);
    }

    // The integer of a decimal number written the one way an integer prints
    // ("-12", "0"; not "+1", "012", "-0", " 1"), up to 18 digits; none otherwise.
    static std::optional<qint64> numericKey(QStringView id)
    {
        const qsizetype length = id.size();
        const bool negative = length > 0 && id[0] == QLatin1Char('-');
        const qsizetype first = negative ? 1 : 0;
        const qsizetype digits = length - first;
        if (digits < 1 || digits > 18)
            return std::nullopt;
        if (id[first] == QLatin1Char('0') && (digits > 1 || negative))
            return std::nullopt;
        qint64 number = 0;
        for (qsizetype i = first; i < length; ++i) {
            const char16_t c = id[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            number = number * 10 + (c - u'0');
        }
        return negative ? -number : number;
    }

private:
    QHash<qint64, int> _numbers;
    QHash<QString, int> _texts;
};

// Each identifier's position in a list (a repeated id counts at its last
// position), to rank a whole catalogue by a saved order. Numeric ids that lie
// close together, as stream and category ids do, are looked up in a plain
// table; others through an IdIndex.
class IdPositions
{
public:
    explicit IdPositions(const QStringList &ids)
    {
        std::vector<qint64> numbers;
        numbers.reserve(size_t(ids.size()));
        qint64 low = 0, high = 0;
        for (const QString &id : ids) {
            const auto number = IdIndex::numericKey(id);
            if (!number) {
                numbers.clear();
                break;
            }
            low = numbers.empty() ? *number : std::min(low, *number);
            high = numbers.empty() ? *number : std::max(high, *number);
            numbers.push_back(*number);
        }
        // A table at most a few times the list's size; 18 digits keep high - low in range.
        if (!numbers.empty() && high - low < 4 * qint64(numbers.size()) + 4096) {
            _base = low;
            _table.assign(size_t(high - low + 1), kNone);
            for (size_t i = 0; i < numbers.size(); ++i)
                _table[size_t(numbers[i] - low)] = int(i);
            return;
        }
        _index.reserve(ids.size());
        for (int i = 0; i < ids.size(); ++i)
            _index.insert(ids[i], i);
    }

    // The position of id, or fallback when the list does not have it.
    int position(const QString &id, int fallback) const
    {
        if (_table.empty())
            return _index.value(id, fallback);
        // Every listed id is a number here: any other id is not listed.
        const auto number = IdIndex::numericKey(id);
        if (!number || *number < _base || *number - _base >= qint64(_table.size()))
            return fallback;
        const int found = _table[size_t(*number - _base)];
        return found == kNone ? fallback : found;
    }

private:
    static constexpr int kNone = -1;
    std::vector<int> _table;
    qint64 _base = 0;
    IdIndex _index;
};

// A set of identifiers that remembers the order they were added in: favourites
// and hidden ids are shown and written in that order, and looked up by hash.
class OrderedIdSet
{
public:
    OrderedIdSet() = default;
    // The first occurrence of each id keeps its position.
    explicit OrderedIdSet(const QStringList &ids)
    {
        _lookup.reserve(ids.size());
        for (const QString &id : ids)
            insert(id);
    }

    bool contains(const QString &id) const { return _lookup.contains(id); }
    qsizetype size() const { return _ids.size(); }
    bool isEmpty() const { return _ids.isEmpty(); }
    const QStringList &values() const { return _ids; }

    // False when the id was already there (its position stays).
    bool insert(const QString &id)
    {
        if (_lookup.contains(id))
            return false;
        _lookup.insert(id, 0);
        _ids.append(id);
        return true;
    }

    bool remove(const QString &id)
    {
        if (!_lookup.remove(id))
            return false;
        _ids.removeOne(id);
        return true;
    }

    // Adds the id when absent, removes it when present; true when it is now in the set.
    bool toggle(const QString &id)
    {
        if (remove(id))
            return false;
        insert(id);
        return true;
    }

    bool operator==(const OrderedIdSet &other) const { return _ids == other._ids; }

private:
    QStringList _ids;
    IdIndex _lookup;
};

// A map from identifier to value that keeps insertion order (resume positions
// are listed in the order they were first recorded). Replacing a value keeps
// its entry's position.
template<typename T>
class OrderedMap
{
public:
    using Entry = std::pair<QString, T>;

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    bool contains(const QString &key) const { return _positions.contains(key); }
    const QList<Entry> &entries() const { return _entries; }
    auto begin() const { return _entries.cbegin(); }
    auto end() const { return _entries.cend(); }

    const T *find(const QString &key) const
    {
        const auto it = _positions.constFind(key);
        return it == _positions.cend() ? nullptr : &_entries[*it].second;
    }

    void insert(const QString &key, T value)
    {
        const auto it = _positions.constFind(key);
        if (it != _positions.cend()) {
            _entries[*it].second = std::move(value);
            return;
        }
        _positions.insert(key, _entries.size());
        _entries.append({key, std::move(value)});
    }

    bool remove(const QString &key)
    {
        const auto it = _positions.constFind(key);
        if (it == _positions.cend())
            return false;
        const qsizetype at = *it;
        _positions.erase(it);
        _entries.removeAt(at);
        for (qsizetype i = at; i < _entries.size(); ++i)
            _positions[_entries[i].first] = i;
        return true;
    }

    bool operator==(const OrderedMap &other) const { return _entries == other._entries; }

private:
    QList<Entry> _entries;
    QHash<QString, qsizetype> _positions;
};

} // namespace velora
