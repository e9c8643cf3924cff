/*
 * Serves channels from one of two stores, a list of ready records or a table whose rows build a
 * record on request. An accessor first maps its index through the picks, if there are any, then
 * reads the table when one is set and the records otherwise. The constructors that start a new
 * list set exactly one of the two stores. Copies and picks share that store by pointer, so
 * filtering or reordering costs only a list of positions.
 */
#include "channel_list.h"

#include "catalogue.h"

namespace velora {

// The field readers of Rows build the whole record to return one field; a table that can reach the
// field directly overrides them.
QString ChannelList::Rows::id(qsizetype row) const
{
    return channel(row).id;
}

QString ChannelList::Rows::name(qsizetype row) const
{
    return channel(row).name;
}

QString ChannelList::Rows::categoryId(qsizetype row) const
{
    return channel(row).categoryId;
}

bool ChannelList::Rows::tvArchive(qsizetype row) const
{
    return channel(row).tvArchive;
}

qint64 ChannelList::Rows::tvArchiveDuration(qsizetype row) const
{
    return channel(row).tvArchiveDuration;
}

// Goes through the virtual id(), so a table that overrides only id() is still matched correctly;
// the UTF-8 form is for overrides that compare raw bytes.
bool ChannelList::Rows::hasId(qsizetype row, const QString &id, QByteArrayView) const
{
    return this->id(row) == id;
}

// The iterator keeps a plain pointer to its list, so the list must outlive it.
Channel ChannelList::const_iterator::operator*() const
{
    return _list->at(_at);
}

Channel ChannelList::const_iterator::operator[](difference_type n) const
{
    return _list->at(_at + n);
}

ChannelList::ChannelList()
    : _records(std::make_shared<const QList<Channel>>())
{
}

ChannelList::ChannelList(QList<Channel> records)
    : _records(std::make_shared<const QList<Channel>>(std::move(records)))
{
}

ChannelList::ChannelList(std::shared_ptr<const Rows> rows)
    : _rows(std::move(rows))
{
    // A null table becomes an empty list, because _baseSize() reads _records whenever there is no
    // table.
    if (!_rows)
        _records = std::make_shared<const QList<Channel>>();
}

ChannelList::ChannelList(const ChannelList &base, QList<int> positions)
    : _records(base._records),
      _rows(base._rows)
{
    // A pick of a pick reads the first list's rows directly.
    if (base._picks) {
        // With base picks {4, 7, 9}, positions {2, 0} become {9, 4}. Each position must be a valid
        // index of base.
        for (int &position : positions)
            position = (*base._picks)[position];
    }
    // Set even when positions is empty: without picks, size() would report the whole base instead
    // of 0.
    _picks = std::make_shared<const QList<int>>(std::move(positions));
}

qsizetype ChannelList::_baseSize() const
{
    return _rows ? _rows->size() : _records->size();
}

Channel ChannelList::at(qsizetype i) const
{
    const qsizetype row = _row(i);
    return _rows ? _rows->channel(row) : (*_records)[row];
}

Channel ChannelList::operator[](qsizetype i) const
{
    return at(i);
}

Channel ChannelList::first() const
{
    return at(0);
}

Channel ChannelList::constFirst() const
{
    return at(0);
}

// The call through fromRows is still virtual, so a table's own override runs and no record is
// built for it.
template<typename Value>
Value ChannelList::_field(qsizetype i, Value (Rows::*fromRows)(qsizetype) const, Value Channel::*fromRecord) const
{
    const qsizetype row = _row(i);
    return _rows ? ((*_rows).*fromRows)(row) : (*_records)[row].*fromRecord;
}

QString ChannelList::idAt(qsizetype i) const
{
    return _field(i, &Rows::id, &Channel::id);
}

QString ChannelList::nameAt(qsizetype i) const
{
    return _field(i, &Rows::name, &Channel::name);
}

QString ChannelList::categoryIdAt(qsizetype i) const
{
    return _field(i, &Rows::categoryId, &Channel::categoryId);
}

bool ChannelList::tvArchiveAt(qsizetype i) const
{
    return _field(i, &Rows::tvArchive, &Channel::tvArchive);
}

qint64 ChannelList::tvArchiveDurationAt(qsizetype i) const
{
    return _field(i, &Rows::tvArchiveDuration, &Channel::tvArchiveDuration);
}

// The result indexes positions, not the list: with positions {5, 2, 8} and the id in row 2 it is
// 1. The first match wins when ids repeat.
qsizetype ChannelList::indexOfId(const QString &id, const QList<int> &positions) const
{
    if (id.isEmpty())
        return -1;
    if (!_rows) {
        for (qsizetype i = 0; i < positions.size(); ++i) {
            if ((*_records)[_row(positions[i])].id == id)
                return i;
        }
        return -1;
    }
    // Encoded once before the loop, so a table can compare bytes without converting the id for
    // each row.
    const QByteArray utf8 = id.toUtf8();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        if (_rows->hasId(_row(positions[i]), id, utf8))
            return i;
    }
    return -1;
}

QList<Channel> ChannelList::toList() const
{
    // QList is implicitly shared, so this return copies no record.
    if (!_rows && !_picks)
        return *_records;
    QList<Channel> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

// Compares built records, so a table, a pick and a plain list are equal when they yield the same
// channels.
bool ChannelList::operator==(const ChannelList &other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i) != other.at(i))
            return false;
    }
    return true;
}

} // namespace velora
