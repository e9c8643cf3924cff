// The remote provider list document: any JSON gives 1 to 32 entries with https
// or http server addresses, or a FormatError; nothing else escapes.

#include "core/format_error.h"
#include "core/remote/remote_provider_catalog.h"
#include "fuzz_support.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    json::JsonDocument document;
    try {
        document = json::JsonDocument::parse(fuzz::bytes(data, size));
    } catch (const json::JsonParseError &) {
        return 0;
    }
    try {
        const RemoteProviderCatalog catalog = RemoteProviderCatalog::parse(document.root());
        fuzz::check(!catalog.entries().isEmpty() && catalog.entries().size() <= 32, "entry count out of range");
        for (const RemoteProviderEntry &entry : catalog.entries())
            fuzz::check(entry.serverUrl.isValid() && !entry.serverUrl.host().isEmpty(), "an entry without a usable address");
    } catch (const FormatError &) {
    }
    return 0;
}
