/*
 * Turns values into text and text back into values. intFrom, doubleFrom and boolFrom return a
 * value of the right type directly, give none for null, and send everything else through textForm
 * into the parser for the wanted type. Parsing is all or nothing: leftover characters mean none,
 * not a partial result. The JSON side calls formatDouble and the number parsers too, so a double
 * is spelled the same whichever source it came from.
 */
#include "lenient.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velora::json {

QString formatDouble(double value)
{
    // NaN and the infinities must leave before the layout code below, which splits at an 'e' that
    // to_chars does not write for them.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole numbers get all their exact digits: 5 gives "5.0", 1e20 gives
    // "100000000000000000000.0". That is at most 21 digits and a sign, well within the buffer.
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        char buf[64];
        const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
        QString text = QString::fromLatin1(buf, result.ptr - buf);
        if (value == 0 && std::signbit(value) && !text.startsWith(QLatin1Char('-')))
            text.prepend(QLatin1Char('-'));
        return text + QStringLiteral(".0");
    }

    // Shortest digits that read back to the same double, laid out with an
    // exponent only when it is below -6 or at least 21.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, result.ptr);
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    // Reading the exponent as a number drops its plus and zero padding. 35.5 arrives as
    // "3.55e+01", so digits are 355 and the exponent is 1: two digits go before the point.
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    std::string out;
    if (exponent < -6 || exponent >= 21) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "e";
        out += exponent >= 0 ? "+" : "-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        // 0.00035 has exponent -4 and digits 35, so three zeros come first.
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t intDigits = size_t(exponent) + 1;
        if (digits.size() <= intDigits)
            out = digits + std::string(intDigits - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
    if (negative)
        out.insert(0, "-");
    return QString::fromStdString(out);
}

QString textForm(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null: return QStringLiteral("null");
    case Value::Type::Int: return QString::number(value.toInt());
    case Value::Type::Double: return formatDouble(value.toDouble());
    case Value::Type::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Type::String: return value.toString();
    case Value::Type::Bytes: {
        // Bytes go through quint8 because char may be signed: 0xFF is written 255, not -1.
        QStringList parts;
        for (char c : value.toBytes())
            parts.append(QString::number(quint8(c)));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Value::Type::List: {
        QStringList parts;
        // Elements are neither quoted nor escaped, so the text can't be read back: the single text
        // "a, b" and the two texts "a" and "b" both give [a, b].
        for (const Value &element : value.toList())
            parts.append(textForm(element));
        const QString body = parts.join(QStringLiteral(", "));
        return value.isSet() ? QLatin1Char('{') + body + QLatin1Char('}') : QLatin1Char('[') + body + QLatin1Char(']');
    }
    case Value::Type::Map: {
        QStringList parts;
        for (const auto &[key, element] : value.toMap())
            parts.append(key + QStringLiteral(": ") + textForm(element));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

std::optional<qint64> parseIntText(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty())
        return std::nullopt;
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // from_chars accepts a minus but no leading plus.
    if (*begin == '+')
        ++begin;
    qint64 result = 0;
    const auto parsed = std::from_chars(begin, end, result, 10);
    // Leftover characters or overflow refuse the whole text: "5.0", "12px" and
    // "9223372036854775808" all give none.
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return std::nullopt;
    return result;
}

std::optional<double> parseDoubleText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QByteArray latin = trimmed.toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    if (*begin == '+')
        ++begin;
    // Must come before from_chars, which would also read these words as infinity, only for the
    // check below to refuse it.
    if (latin == "Infinity" || latin == "+Infinity")
        return std::numeric_limits<double>::infinity();
    if (latin == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    double result = 0;
    const auto parsed = std::from_chars(begin, end, result, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != end || std::isnan(result) || std::isinf(result))
        return std::nullopt;
    return result;
}

std::optional<bool> parseBoolText(const QString &text)
{
    // Unknown words give none rather than false, so boolValue can use its fallback.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
        return false;
    return std::nullopt;
}

std::optional<qint64> intFrom(const Value &value)
{
    if (value.isInt())
        return value.toInt();
    if (value.isNull())
        return std::nullopt;
    return parseIntText(textForm(value));
}

std::optional<double> doubleFrom(const Value &value)
{
    if (value.isNumber()) {
        const double d = value.toDouble();
        // NaN counts as missing, so doubleValue gives its fallback; infinity passes.
        if (std::isnan(d))
            return std::nullopt;
        return d;
    }
    if (value.isNull())
        return std::nullopt;
    return parseDoubleText(textForm(value));
}

std::optional<bool> boolFrom(const Value &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isNull())
        return std::nullopt;
    // The integer 1 becomes "1" and gives true; 2 gives none, and so does the double 1.0, written
    // "1.0".
    return parseBoolText(textForm(value));
}

} // namespace velora::json
