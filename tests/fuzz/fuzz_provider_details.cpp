// Movie and series details: read leniently from any JSON answer.

#include "fuzz_support.h"
#include "models/catalogue.h"
#include "models/details.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answer = fuzz::providerAnswer(data, size);
    if (!answer)
        return 0;
    // Both readers get the same root, whatever shape it has, with default-made library records to
    // fall back on; an exception that leaves either one ends the run.
    const MovieDetails movie = MovieDetails::fromXtreamResponse(answer->root(), Movie{});
    const SeriesDetails series = SeriesDetails::fromXtreamResponse(answer->root(), Series{});
    (void)movie;
    (void)series;
    return 0;
}
