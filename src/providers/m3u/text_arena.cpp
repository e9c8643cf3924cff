#include "providers/m3u/text_arena.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velora::m3u::detail {

#if defined(__linux__)

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

// Blocks are mapped directly, aligned to huge pages: they go back to the system
// as soon as the table is dropped, and the kernel may back them with 2 MiB pages.
void *allocateBlock(size_t bytes)
{
    const size_t mapped = bytes + kHugePage;
    // Not MAP_POPULATE: populating holds the process's memory map and stalls the
    // UI thread (measured: 100 ms stalls, slower reads).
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
