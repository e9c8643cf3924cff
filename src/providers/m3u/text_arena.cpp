#include "providers/m3u/text_arena.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velora::m3u::detail {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void *allocateBlock(size_t bytes)
{
#if defined(__linux__)
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *block = std::aligned_alloc(kHugePage, rounded);
    if (!block)
        throw std::bad_alloc();
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
#else
    void *block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
#endif
}

void freeBlock(void *block)
{
    std::free(block);
}

} // namespace velora::m3u::detail
