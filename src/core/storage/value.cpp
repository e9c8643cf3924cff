#include "value.h"

namespace velora {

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

Value ValueMap::value(const QString &key) const
{
    const Value *found = find(key);
    return found ? *found : Value();
}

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

Value::Value(const QStringList &v) : _type(Type::List)
{
    ValueList list;
    list.reserve(v.size());
    for (const QString &s : v)
        list.append(Value(s));
    _list = std::make_shared<const ValueList>(std::move(list));
}

Value::Value(ValueList v, bool isSet)
    : _type(Type::List), _set(isSet), _list(std::make_shared<const ValueList>(std::move(v)))
{
}

Value::Value(ValueMap v) : _type(Type::Map), _map(std::make_shared<const ValueMap>(std::move(v))) {}

Value Value::bytes(QByteArray v)
{
    Value result;
    result._type = Type::Bytes;
    result._bytes = std::move(v);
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
                         + typeName(_type) + ".");
}

qint64 Value::toInt() const
{
    if (_type != Type::Int)
        typeMismatch(Type::Int);
    return _int;
}

double Value::toDouble() const
{
    if (_type == Type::Int)
        return double(_int);
    if (_type != Type::Double)
        typeMismatch(Type::Double);
    return _double;
}

bool Value::toBool() const
{
    if (_type != Type::Bool)
        typeMismatch(Type::Bool);
    return _bool;
}

const QString &Value::toString() const
{
    if (_type != Type::String)
        typeMismatch(Type::String);
    return _string;
}

const QByteArray &Value::toBytes() const
{
    if (_type != Type::Bytes)
        typeMismatch(Type::Bytes);
    return _bytes;
}

const ValueList &Value::toList() const
{
    if (_type != Type::List)
        typeMismatch(Type::List);
    return *_list;
}

const ValueMap &Value::toMap() const
{
    if (_type != Type::Map)
        typeMismatch(Type::Map);
    return *_map;
}

QStringList Value::toStringList() const
{
    const ValueList &list = toList();
    QStringList result;
    result.reserve(list.size());
    for (const Value &element : list) {
        if (!element.isString())
            throw ValueTypeError("Expected a stored list of texts but an element is a "
                                 + std::string(typeName(element.type())) + ".");
        result.append(element._string);
    }
    return result;
}

bool Value::operator==(const Value &other) const
{
    if (_type != other._type)
        return false;
    switch (_type) {
    case Type::Null: return true;
    case Type::Int: return _int == other._int;
    case Type::Double: return _double == other._double;
    case Type::Bool: return _bool == other._bool;
    case Type::String: return _string == other._string;
    case Type::Bytes: return _bytes == other._bytes;
    case Type::List: return _set == other._set && *_list == *other._list;
    case Type::Map: return *_map == *other._map;
    }
    return false;
}

} // namespace velora
