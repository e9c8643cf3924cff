// The guide's text readers on their own: date texts (ISO 8601 and the
// provider's "yyyy-MM-dd HH:mm:ss" forms) and Base64 titles and descriptions.

#include "fuzz_support.h"
#include "core/json/iso_date_time.h"
#include "models/epg_programme.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto parsed = EpgProgramme::parseIsoDateTime(text))
        fuzz::check(parsed->isValid(), "a date text read as an invalid time");
    if (const auto parsed = json::parseIso8601(text))
        fuzz::check(parsed->isValid(), "an ISO text read as an invalid time");
    const QString fallback = QStringLiteral("fallback");
    const QString decoded = EpgProgramme::decodeText(text, fallback);
    if (text.trimmed().isEmpty())
        fuzz::check(decoded == fallback || decoded == text, "a blank text decoded to something else");
    return 0;
}
