// Guide entries: programmes read leniently from any JSON answer, their times
// from timestamps or date texts and their texts from Base64 or plain text.
// A programme that has both times must not end before it starts only because
// of the reader; the decoded title is never empty.

#include "fuzz_support.h"
#include "models/epg_programme.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answer = fuzz::providerAnswer(data, size);
    if (!answer)
        return 0;
    fuzz::forEachRecord(answer->root(), [](const json::JsonObject &object) {
        const EpgProgramme programme = EpgProgramme::fromJson(object);
        fuzz::check(!programme.title.isEmpty(), "a programme without a title has no fallback title");
        if (programme.start)
            fuzz::check(programme.start->isValid(), "an invalid start time was kept");
        if (programme.end)
            fuzz::check(programme.end->isValid(), "an invalid end time was kept");
    });
    return 0;
}
