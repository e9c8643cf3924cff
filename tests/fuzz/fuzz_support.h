#pragma once

// Shared pieces of the fuzz targets: every target reads bytes that come from
// outside the program and checks what must hold for any input.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace velora::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken property is a finding: abort so libFuzzer saves the input.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

} // namespace velora::fuzz

#include "core/network/api_client.h"
#include "core/json/json_value.h"
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"

#include <optional>

namespace velora::fuzz {

// A provider answer as the provider reads it: the first byte picks whether the
// body is labelled JSON, the rest is the body. Only ProviderException may
// escape the decoding; it means the answer is refused, which is fine.
inline std::optional<json::JsonDocument> providerAnswer(const uint8_t *data, size_t size)
{
    if (size == 0)
        return std::nullopt;
    ApiResponse response;
    response.status = 200;
    response.contentType = (data[0] & 1) ? QByteArrayLiteral("application/json; charset=utf-8") : QByteArrayLiteral("text/html");
    response.body = bytes(data + 1, size - 1);
    try {
        return decodeProviderResponse(response);
    } catch (const ProviderException &) {
        return std::nullopt;
    }
}

// Calls fn with every object of the answer: the root's elements when it is an
// array, the elements under any key holding an array, or the root itself.
template<typename Fn>
void forEachRecord(const json::JsonValue &root, Fn &&fn)
{
    auto visitArray = [&](const json::JsonValue &array) {
        array.toArray().forEach([&](const json::JsonValue &element) {
            if (element.isObject())
                fn(element.toObject());
        });
    };
    if (root.isArray()) {
        visitArray(root);
    } else if (root.isObject()) {
        fn(root.toObject());
        root.toObject().forEach([&](std::string_view, const json::JsonValue &value) {
            if (value.isArray())
                visitArray(value);
        });
    }
}

} // namespace velora::fuzz
