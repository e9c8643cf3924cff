#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace velora {

// A set of identifiers that remembers the order they were added in: favourites
// and hidden ids are shown and written in that order, and looked up by hash.
class OrderedIdSet
{
public:
    OrderedIdSet() = default;
    // The first occurrence of each id keeps its position.
    explicit OrderedIdSet(const QStringList &ids)
    {
        for (const QString &id : ids)
            insert(id);
    }

    bool contains(const QString &id) const { return _lookup.contains(id); }
    qsizetype size() const { return _ids.size(); }
    bool isEmpty() const { return _ids.isEmpty(); }
    const QStringList &values() const { return _ids; }
    const QSet<QString> &lookup() const { return _lookup; }

    // False when the id was already there (its position stays).
    bool insert(const QString &id)
    {
        if (_lookup.contains(id))
            return false;
        _lookup.insert(id);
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
    QSet<QString> _lookup;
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
