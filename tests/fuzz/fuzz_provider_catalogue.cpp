// Catalogue lists from the provider: categories, channels, movies and series
// are read leniently from any JSON; only a refused answer may fail, and no
// record reader throws. (A name sent as "" stays empty: only an absent name
// takes the fallback.)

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
        if (!object.first({"name"}))
            fuzz::check(channel.name == QLatin1String("Unknown channel") && movie.name == QLatin1String("Unknown movie")
                            && series.name == QLatin1String("Unknown series"),
                        "a record without a name has no fallback name");
        if (const auto address = channel.streamUrl)
            fuzz::check(address->scheme() == QLatin1String("http") || address->scheme() == QLatin1String("https"),
                        "a channel address that is not http or https was kept");
        (void)category;
    });
    return 0;
}
