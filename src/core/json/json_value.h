#pragma once

#include <QByteArray>
#include <QString>

#include <simdjson.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

// Provider JSON, parsed with simdjson. A JsonDocument owns the parsed tree;
// JsonValue, JsonObject and JsonArray are views that live as long as it does.
namespace velora::json {

class JsonParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class JsonObject;
class JsonArray;

class JsonValue
{
public:
    enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };

    // A default value is JSON null.
    JsonValue() = default;
    explicit JsonValue(simdjson::dom::element element) : _element(element), _valid(true) {}

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const;
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    bool toBool() const;                 // a boolean, else false
    double toDouble() const;             // a number, else 0
    std::string_view stringView() const; // a string, else empty
    QString toQString() const;           // a string, else empty
    JsonObject toObject() const;         // an object, else an empty one
    JsonArray toArray() const;           // an array, else an empty one

    const simdjson::dom::element &raw() const { return _element; }

private:
    simdjson::dom::element _element;
    bool _valid = false;
};

class JsonObject
{
public:
    JsonObject() = default;
    explicit JsonObject(simdjson::dom::object object) : _object(object), _valid(true) {}

    bool isEmpty() const { return size() == 0; }
    size_t size() const { return _valid ? _object.size() : 0; }

    // The value under key, also when it is null; none when the key is absent.
    std::optional<JsonValue> value(std::string_view key) const;
    // The first of keys whose value is present and not null.
    std::optional<JsonValue> first(std::initializer_list<std::string_view> keys) const;

    template<typename Fn>
    void forEach(Fn &&fn) const
    {
        if (!_valid)
            return;
        for (auto field : _object)
            fn(field.key, JsonValue(field.value));
    }

private:
    simdjson::dom::object _object;
    bool _valid = false;
};

class JsonArray
{
public:
    JsonArray() = default;
    explicit JsonArray(simdjson::dom::array array) : _array(array), _valid(true) {}

    size_t size() const { return _valid ? _array.size() : 0; }

    template<typename Fn>
    void forEach(Fn &&fn) const
    {
        if (!_valid)
            return;
        for (auto element : _array)
            fn(JsonValue(element));
    }

private:
    simdjson::dom::array _array;
    bool _valid = false;
};

class JsonDocument
{
public:
    // The JSON null document.
    JsonDocument();

    // Parses UTF-8 JSON text; raises JsonParseError when it is not JSON.
    static JsonDocument parse(QByteArray bytes);

    JsonValue root() const { return _root; }

private:
    struct State;
    JsonDocument(std::shared_ptr<State> state, JsonValue root);

    std::shared_ptr<State> _state;
    JsonValue _root;
};

// Bytes to read as UTF-8 JSON text: a leading byte-order mark is dropped and
// malformed sequences become U+FFFD. Valid UTF-8 comes back as it was, uncopied.
QByteArray lenientUtf8(QByteArray bytes);

// The lenient field rules shared by every record read from provider JSON.

// Text form: a string is itself, numbers in decimal (5.0 stays "5.0"),
// booleans "true"/"false", null "null", arrays and objects as JSON text.
QString textForm(const JsonValue &value);
// Text form, or fallback when the value is absent (or null).
QString text(const std::optional<JsonValue> &value, const QString &fallback = {});
// Trimmed text form; none for null or blank.
std::optional<QString> trimmedText(const std::optional<JsonValue> &value);
// As trimmedText, and "null" in any letter case is none too.
std::optional<QString> catalogueText(const std::optional<JsonValue> &value);
// An integer, or the trimmed text form parsed as a decimal integer.
std::optional<qint64> nullableInt(const std::optional<JsonValue> &value);
// A number, or the text form parsed as a decimal number.
std::optional<double> nullableDouble(const std::optional<JsonValue> &value);
// A boolean; a non-zero number; or "1", "true", "yes" as trimmed, lower-cased text.
bool asBool(const std::optional<JsonValue> &value);

} // namespace velora::json
