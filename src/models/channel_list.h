#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <iterator>
#include <memory>

namespace velora {

struct Channel;

// The channels of a playlist, read-only and cheap to share. A list holds its
// channels either as records (an Xtream answer, already a list of records) or
// as rows of a compact table that build a record when one is asked for: a
// playlist of 600,000 entries kept as records would cost several times its own
// text. A list can also be a pick of another list's rows in a given order (a
// category, an organised order) without copying a record.
//
// at() and the iterators hand out records by value; passes over every row that
// need one field use idAt(), nameAt(), categoryIdAt(), tvArchiveAt(),
// tvArchiveDurationAt().
class ChannelList
{
public:
    // A table whose rows become records on request. Read from any thread.
    class Rows
    {
    public:
        virtual ~Rows() = default;
        virtual qsizetype size() const = 0;
        virtual Channel channel(qsizetype row) const = 0;
        virtual QString id(qsizetype row) const;
        virtual QString name(qsizetype row) const;
        virtual QString categoryId(qsizetype row) const;
        virtual bool tvArchive(qsizetype row) const;
        virtual qint64 tvArchiveDuration(qsizetype row) const;
        // Whether the row's id is this one, given in UTF-8 as well.
        virtual bool hasId(qsizetype row, const QString &id, QByteArrayView utf8) const;
    };

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Channel;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Channel;

        const_iterator() = default;
        const_iterator(const ChannelList *list, qsizetype at) : _list(list), _at(at) {}
        Channel operator*() const;
        Channel operator[](difference_type n) const;
        const_iterator &operator++() { ++_at; return *this; }
        const_iterator operator++(int) { const_iterator before = *this; ++_at; return before; }
        const_iterator &operator--() { --_at; return *this; }
        const_iterator operator--(int) { const_iterator before = *this; --_at; return before; }
        const_iterator &operator+=(difference_type n) { _at += n; return *this; }
        const_iterator &operator-=(difference_type n) { _at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a._at - b._at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a._at == b._at; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a._at <=> b._at; }

    private:
        const ChannelList *_list = nullptr;
        qsizetype _at = 0;
    };

    ChannelList();
    // Implicit: a list of records is a channel list.
    ChannelList(QList<Channel> records);
    explicit ChannelList(std::shared_ptr<const Rows> rows);
    // The rows of base at these positions, in this order.
    ChannelList(const ChannelList &base, QList<int> positions);

    qsizetype size() const { return _picks ? _picks->size() : _baseSize(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    Channel at(qsizetype i) const;
    Channel operator[](qsizetype i) const;
    Channel first() const;
    Channel constFirst() const;

    QString idAt(qsizetype i) const;
    QString nameAt(qsizetype i) const;
    QString categoryIdAt(qsizetype i) const;
    bool tvArchiveAt(qsizetype i) const;
    qint64 tvArchiveDurationAt(qsizetype i) const;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Where among positions (rows of this list) the channel with this id is, or -1;
    // no string is made per row.
    qsizetype indexOfId(const QString &id, const QList<int> &positions) const;

    // Every channel as a record (tests and small lists).
    QList<Channel> toList() const;

    // Same channels in the same order.
    bool operator==(const ChannelList &other) const;

private:
    qsizetype _baseSize() const;
    qsizetype _row(qsizetype i) const { return _picks ? (*_picks)[i] : i; }
    // One field of the channel at i, from the rows or from the record.
    template<typename Value>
    Value _field(qsizetype i, Value (Rows::*fromRows)(qsizetype) const, Value Channel::*fromRecord) const;

    std::shared_ptr<const QList<Channel>> _records;
    std::shared_ptr<const Rows> _rows;
    std::shared_ptr<const QList<int>> _picks; // none: every row in base order
};

} // namespace velora
