// The store's log reader over whole logs.

#include "store_log_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    velora::fuzz::checkStoreLog(velora::fuzz::bytes(data, size));
    return 0;
}
