#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace velora {

class Value;

// A map with text keys that keeps insertion order. Replacing the value of an
// existing key keeps its position; order matters for settings and progress maps.
class ValueMap
{
public:
    using Entry = std::pair<QString, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    qsizetype indexOf(const QString &key) const;

    // The value under key, or null when absent.
    Value value(const QString &key) const;
    const Value *find(const QString &key) const;

    void insert(const QString &key, Value value);
    // Adds an entry without looking for the key: for callers whose keys are
    // already unique (building a map from another map), where insert would
    // cost a scan per entry.
    void appendUnique(const QString &key, Value value);
    void reserve(qsizetype size) { _entries.reserve(size); }
    bool remove(const QString &key);
    QStringList keys() const;

    const QList<Entry> &entries() const { return _entries; }
    QList<Entry>::const_iterator begin() const { return _entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return _entries.cend(); }

    bool operator==(const ValueMap &other) const;

private:
    QList<Entry> _entries;
};

using ValueList = QList<Value>;

// Raised when a stored value is read as a type it does not hold.
class ValueTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One value as the local store holds it: null, integer, double, boolean, text,
// bytes, lists (optionally flagged as sets) and ordered maps. Immutable and
// cheap to copy: lists and maps are shared.
class Value
{
public:
    enum class Type { Null, Int, Double, Bool, String, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : _data(qint64(v)) {}
    Value(qint64 v) : _data(v) {}
    Value(double v) : _data(v) {}
    Value(bool v) : _data(v) {}
    Value(const QString &v) : _data(v) {}
    Value(QString &&v) : _data(std::move(v)) {}
    Value(const char *v) : _data(QString::fromUtf8(v)) {}
    Value(const QStringList &v);
    Value(ValueList v, bool isSet = false);
    Value(ValueMap v);

    static Value bytes(QByteArray v);

    Type type() const { return Type(_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }
    bool isSet() const { return isList() && _set; }

    // Checked accessors: a value of another type raises ValueTypeError.
    qint64 toInt() const;
    double toDouble() const; // integers convert
    bool toBool() const;
    const QString &toString() const;
    const QByteArray &toBytes() const;
    const ValueList &toList() const;
    const ValueMap &toMap() const;
    QStringList toStringList() const; // a list whose every element is text

    static const char *typeName(Type type);

    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

private:
    [[noreturn]] void typeMismatch(Type expected) const;

    // The alternatives are in the order of Type.
    std::variant<std::monostate, qint64, double, bool, QString, QByteArray, std::shared_ptr<const ValueList>,
                 std::shared_ptr<const ValueMap>>
        _data;
    bool _set = false;
};

} // namespace velora

Q_DECLARE_METATYPE(velora::Value)
