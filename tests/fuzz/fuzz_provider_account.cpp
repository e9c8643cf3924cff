// The account answer of the player API: read leniently from any JSON answer.

#include "fuzz_support.h"
#include "models/xtream_account.h"

using namespace velora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answer = fuzz::providerAnswer(data, size);
    if (!answer)
        return 0;
    const XtreamAccount account = XtreamAccount::fromJson(answer->root());
    (void)account;
    return 0;
}
