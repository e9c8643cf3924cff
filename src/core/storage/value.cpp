/*
 * Implements the store's value type and its ordered map. A Value holds one variant whose index is
 * its type; the checked accessors compare that type first and throw through typeMismatch()
 * otherwise. A ValueMap is a plain list of entries, so lookups go through the linear scan in
 * indexOf() and order is simply list position.
 */
#include "value.h"

namespace velora {

// Goes through insert(), so a repeated key keeps its first place and its last value: a=1, b=2, a=3
// gives a=3, b=2.
ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    for (const auto &entry : entries)
        insert(entry.first, entry.second);
}

qsizetype ValueMap::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].first == key)
            return i;
    }
    return -1;
}

// An absent key and a stored null look alike here; find() tells them apart.
Value ValueMap::value(const QString &key) const
{
    const Value *found = find(key);
    return found ? *found : Value();
}

// The pointer leads into the map's own entries and holds only until the map is changed or
// destroyed.
const Value *ValueMap::find(const QString &key) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &_entries[i].second;
}

void ValueMap::insert(const QString &key, Value value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0)
        _entries[i].second = std::move(value);
    else
        _entries.append({key, std::move(value)});
}

// A key added twice would stay twice, and find() would see only the first entry.
void ValueMap::appendUnique(const QString &key, Value value)
{
    _entries.append({key, std::move(value)});
}

bool ValueMap::remove(const QString &key)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        return false;
    _entries.removeAt(i);
    return true;
}

QStringList ValueMap::keys() const
{
    QStringList result;
    result.reserve(_entries.size());
    for (const auto &entry : _entries)
        result.append(entry.first);
    return result;
}

// Order counts: a=1, b=2 does not equal b=2, a=1.
bool ValueMap::operator==(const ValueMap &other) const
{
    if (_entries.size() != other._entries.size())
        return false;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].first != other._entries[i].first || _entries[i].second != other._entries[i].second)
            return false;
    }
    return true;
}

Value::Value(const QStringList &v)
{
    ValueList list;
    list.reserve(v.size());
    for (const QString &s : v)
        list.append(Value(s));
    _data = std::make_shared<const ValueList>(std::move(list));
}

Value::Value(ValueList v, bool isSet) : _data(std::make_shared<const ValueList>(std::move(v))), _set(isSet) {}

Value::Value(ValueMap v) : _data(std::make_shared<const ValueMap>(std::move(v))) {}

Value Value::bytes(QByteArray v)
{
    Value result;
    result._data = std::move(v);
    return result;
}

const char *Value::typeName(Type type)
{
    switch (type) {
    case Type::Null: return "null";
    case Type::Int: return "integer";
    case Type::Double: return "floating-point number";
    case Type::Bool: return "boolean";
    case Type::String: return "text";
    case Type::Bytes: return "byte list";
    case Type::List: return "list";
    case Type::Map: return "map";
    }
    return "unknown";
}

void Value::typeMismatch(Type expected) const
{
    throw ValueTypeError(std::string("Expected a stored ") + typeName(expected) + " but found a "
                         + typeName(type()) + ".");
}

qint64 Value::toInt() const
{
    if (!isInt())
        typeMismatch(Type::Int);
    return std::get<qint64>(_data);
}

// Integers beyond 2^53 may be rounded, as a double cannot hold them all exactly.
double Value::toDouble() const
{
    if (isInt())
        return double(std::get<qint64>(_data));
    if (!isDouble())
        typeMismatch(Type::Double);
    return std::get<double>(_data);
}

bool Value::toBool() const
{
    if (!isBool())
        typeMismatch(Type::Bool);
    return std::get<bool>(_data);
}

const QString &Value::toString() const
{
    if (!isString())
        typeMismatch(Type::String);
    return std::get<QString>(_data);
}

const QByteArray &Value::toBytes() const
{
    if (!isBytes())
        typeMismatch(Type::Bytes);
    return std::get<QByteArray>(_data);
}

// Refers to the shared list itself, without a copy; the reference is good while some Value still
// holds that list.
const ValueList &Value::toList() const
{
    if (!isList())
        typeMismatch(Type::List);
    return *std::get<std::shared_ptr<const ValueList>>(_data);
}

const ValueMap &Value::toMap() const
{
    if (!isMap())
        typeMismatch(Type::Map);
    return *std::get<std::shared_ptr<const ValueMap>>(_data);
}

// Strict: the first element that is not text raises the error, and nothing is converted or
// skipped. An empty list gives an empty result.
QStringList Value::toStringList() const
{
    const ValueList &list = toList();
    QStringList result;
    result.reserve(list.size());
    for (const Value &element : list) {
        if (!element.isString())
            throw ValueTypeError("Expected a stored list of texts but an element is a "
                                 + std::string(typeName(element.type())) + ".");
        result.append(std::get<QString>(element._data));
    }
    return result;
}

bool Value::operator==(const Value &other) const
{
    if (type() != other.type())
        return false;
    // Lists and maps are compared by content, because comparing the variants would compare only
    // the shared pointers. A list flagged as a set differs from a plain one, and two sets still
    // compare in order.
    switch (type()) {
    case Type::List: return _set == other._set && toList() == other.toList();
    case Type::Map: return toMap() == other.toMap();
    default: return _data == other._data;
    }
}

} // namespace velora
