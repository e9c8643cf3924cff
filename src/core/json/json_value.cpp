/*
 * Wraps simdjson's DOM in views that answer a wrong type with a default instead of an exception,
 * and builds the lenient field rules on them. JsonDocument::parse puts text and parser into one
 * shared State, and the views point into that parser's memory. A lookup through JsonObject gives
 * an optional that goes straight into text, nullableInt or asBool, where absent and null count the
 * same. Kinds those rules don't take directly are read through textForm. Malformed UTF-8 makes
 * parse throw, so lenientUtf8 has to run before it.
 */
#include "json_value.h"

#include "lenient.h"

#include <limits>

namespace velora::json {

using simdjson::dom::element_type;

JsonValue::Kind JsonValue::kind() const
{
    // A default-constructed element has no document behind it, so asking for its type would follow
    // a null pointer.
    if (!_valid)
        return Kind::Null;
    switch (_element.type()) {
    case element_type::NULL_VALUE: return Kind::Null;
    case element_type::BOOL: return Kind::Bool;
    case element_type::INT64: return Kind::Int;
    case element_type::UINT64: return Kind::UInt;
    case element_type::DOUBLE: return Kind::Double;
    case element_type::STRING: return Kind::String;
    case element_type::ARRAY: return Kind::Array;
    case element_type::OBJECT: return Kind::Object;
    }
    return Kind::Null;
}

bool JsonValue::isNumber() const
{
    const Kind k = kind();
    return k == Kind::Int || k == Kind::UInt || k == Kind::Double;
}

bool JsonValue::toBool() const
{
    bool v = false;
    return _valid && _element.get_bool().get(v) == simdjson::SUCCESS && v;
}

double JsonValue::toDouble() const
{
    switch (kind()) {
    // The cast has to match the stored type, or simdjson throws. Integers beyond 2^53 may round:
    // 9007199254740993 becomes 9007199254740992.
    case Kind::Int: return double(int64_t(_element));
    case Kind::UInt: return double(uint64_t(_element));
    case Kind::Double: return double(_element);
    default: return 0;
    }
}

std::string_view JsonValue::stringView() const
{
    std::string_view v;
    if (!_valid || _element.get_string().get(v) != simdjson::SUCCESS)
        return {};
    // Points into the parser's string buffer, so it must not outlive the document; toQString makes
    // a copy.
    return v;
}

QString JsonValue::toQString() const
{
    const std::string_view v = stringView();
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

JsonObject JsonValue::toObject() const
{
    simdjson::dom::object object;
    if (!_valid || _element.get_object().get(object) != simdjson::SUCCESS)
        return {};
    return JsonObject(object);
}

JsonArray JsonValue::toArray() const
{
    simdjson::dom::array array;
    if (!_valid || _element.get_array().get(array) != simdjson::SUCCESS)
        return {};
    return JsonArray(array);
}

std::optional<JsonValue> JsonObject::value(std::string_view key) const
{
    if (!_valid)
        return std::nullopt;
    simdjson::dom::element element;
    // A linear scan with case-sensitive comparison; of duplicate keys the first one wins.
    if (_object.at_key(key).get(element) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(element);
}

std::optional<JsonValue> JsonObject::first(std::initializer_list<std::string_view> keys) const
{
    for (std::string_view key : keys) {
        // A null doesn't end the search: in {"a":null,"b":3} the keys a, b give 3.
        auto v = value(key);
        if (v && !v->isNull())
            return v;
    }
    return std::nullopt;
}

// Shared by all copies of a document and kept on the heap, so moving a document leaves its views
// intact. Parsing again with this parser would overwrite the tree under them.
struct JsonDocument::State
{
    QByteArray bytes;
    simdjson::dom::parser parser;
};

JsonDocument::JsonDocument(std::shared_ptr<State> state, JsonValue root) : _state(std::move(state)), _root(root) {}

JsonDocument::JsonDocument()
{
    // Parsed once, on first use; parse builds its result with the private constructor, so this
    // does not call itself.
    static const JsonDocument nullDocument = parse(QByteArrayLiteral("null"));
    _state = nullDocument._state;
    _root = nullDocument._root;
}

JsonDocument JsonDocument::parse(QByteArray bytes)
{
    auto state = std::make_shared<State>();
    // simdjson reads a little past the end; give it the padding in place.
    const qsizetype size = bytes.size();
    bytes.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
    state->bytes = std::move(bytes);
    simdjson::dom::element root;
    // The false tells simdjson not to copy the text into a padded buffer of its own, which is
    // allowed only because of the reserve above; the length passed leaves the padding out.
    const auto error = state->parser.parse(state->bytes.constData(), size_t(size), false).get(root);
    if (error != simdjson::SUCCESS)
        throw JsonParseError(simdjson::error_message(error));
    return JsonDocument(std::move(state), JsonValue(root));
}

QByteArray lenientUtf8(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3); // moves the start, no copy
    if (simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

QString textForm(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null: return QStringLiteral("null");
    case JsonValue::Kind::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValue::Kind::Int: return QString::number(int64_t(value.raw()));
    case JsonValue::Kind::UInt: return QString::number(uint64_t(value.raw()));
    case JsonValue::Kind::Double: return formatDouble(double(value.raw()));
    case JsonValue::Kind::String: return value.toQString();
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object: {
        const std::string text = simdjson::minify(value.raw());
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    }
    return {};
}

QString text(const std::optional<JsonValue> &value, const QString &fallback)
{
    if (!value || value->isNull())
        return fallback;
    return textForm(*value);
}

std::optional<QString> trimmedText(const std::optional<JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    QString t = textForm(*value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> catalogueText(const std::optional<JsonValue> &value)
{
    auto t = trimmedText(value);
    if (t && t->compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return t;
}

std::optional<qint64> nullableInt(const std::optional<JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    if (value->kind() == JsonValue::Kind::Int)
        return int64_t(value->raw());
    if (value->kind() == JsonValue::Kind::UInt) {
        const uint64_t v = uint64_t(value->raw());
        // The cast would wrap 9223372036854775808 to a negative number, so anything above the
        // signed maximum is none.
        if (v > uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    // The string " 42 " gives 42. A double arrives as "5.0" and gives none, since the parser
    // accepts no fraction; true gives none too.
    return parseIntText(textForm(*value));
}

std::optional<double> nullableDouble(const std::optional<JsonValue> &value)
{
    if (!value || value->isNull())
        return std::nullopt;
    if (value->isNumber())
        return value->toDouble();
    return parseDoubleText(textForm(*value));
}

bool asBool(const std::optional<JsonValue> &value)
{
    if (!value || value->isNull())
        return false;
    if (value->isBool())
        return value->toBool();
    if (value->isNumber())
        return value->toDouble() != 0;
    // Only three words count here, so the string "2" is false although the number 2 is true.
    const QString t = textForm(*value).trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
}

} // namespace velora::json
