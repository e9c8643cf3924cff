#pragma once

#include "core/storage/value.h"

#include <QString>

#include <optional>

// The lenient reading rules shared by every record read from provider JSON or
// from the stores. None of them ever fails: a malformed value gives the default.
namespace velora::json {

// The text form of a number as the provider and the stores write it: integers
// plainly, floating-point numbers always with a fraction or exponent ("5.0",
// "35.5", "1e-7", "1.5e+21"), "NaN", "Infinity".
QString formatDouble(double value);

// A value's text form: texts unchanged, numbers as above, "true"/"false",
// "null", lists as "[a, b]", maps as "{k: v}".
QString textForm(const Value &value);

// A decimal integer with optional sign and surrounding white space.
std::optional<qint64> parseIntText(const QString &text);
// A decimal number ("35.5", "1e3", "-2") with surrounding white space; NaN refused.
std::optional<double> parseDoubleText(const QString &text);
// "true", "1", "yes" / "false", "0", "no" after trimming and lower-casing.
std::optional<bool> parseBoolText(const QString &text);

// Integer rule: an integer unchanged, otherwise the text form parsed as an integer.
std::optional<qint64> intFrom(const Value &value);
// Number rule: any number as a double, otherwise the text form parsed as a number.
std::optional<double> doubleFrom(const Value &value);
// Boolean rule: a boolean unchanged, otherwise the boolean text rule.
std::optional<bool> boolFrom(const Value &value);

inline qint64 intValue(const Value &value, qint64 fallback) { return intFrom(value).value_or(fallback); }
inline double doubleValue(const Value &value, double fallback) { return doubleFrom(value).value_or(fallback); }
inline bool boolValue(const Value &value, bool fallback) { return boolFrom(value).value_or(fallback); }

} // namespace velora::json
