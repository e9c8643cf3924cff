// Catalogue lists from the provider: categories, channels, movies and series
// are read leniently from any JSON; only a refused answer may fail.

#include "fuzz_support.h"
#include "models/catalogue.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answer = fuzz::providerAnswer(data, size);
    if (!answer)
        return 0;
    fuzz::forEachRecord(answer->root(), [](const json::JsonObject &object) {
        const ContentCategory category = ContentCategory::fromJson(object);
        const Channel channel = Channel::fromJson(object);
        const Movie movie = Movie::fromJson(object);
        const Series series = Series::fromJson(object);
        fuzz::check(!channel.name.isEmpty() && !movie.name.isEmpty() && !series.name.isEmpty(),
                    "a record without a name has no fallback name");
        (void)category;
    });
    return 0;
}
