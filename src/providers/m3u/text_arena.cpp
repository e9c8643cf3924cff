#include "providers/m3u/text_arena.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velora::m3u::detail {

#if defined(__linux__)

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
thread_local bool tHugePages = true;
} // namespace

void useHugePagesOnThisThread(bool use)
{
    tHugePages = use;
}

bool hugePagesOnThisThread()
{
    return tHugePages;
}

// Blocks are mapped directly, so they go back to the system as soon as the table is
// dropped instead of staying in the allocator; aligned to 2 MiB with MADV_HUGEPAGE, the
// kernel may back them with huge pages, which spares tens of thousands of page faults.
// Not MAP_POPULATE: populating holds the process's memory map and stalls the UI thread
// (measured: 100 ms stalls, slower reads).
void *allocateBlock(size_t bytes)
{
    if (!tHugePages) {
        void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        return block;
    }
    const size_t mapped = bytes + kHugePage;
    void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + mapped;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void *>(aligned + bytes), end - (aligned + bytes));
    void *block = reinterpret_cast<void *>(aligned);
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void freeBlock(void *block, size_t bytes)
{
    munmap(block, bytes);
}

#else

void useHugePagesOnThisThread(bool)
{
}

bool hugePagesOnThisThread()
{
    return false;
}

void *allocateBlock(size_t bytes)
{
    void *block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void freeBlock(void *block, size_t)
{
    std::free(block);
}

#endif

} // namespace velora::m3u::detail
