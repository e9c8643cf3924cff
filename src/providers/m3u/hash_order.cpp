#include "providers/m3u/hash_order.h"

#include <array>
#include <memory>

namespace velora::m3u {

void sortByHash(std::vector<HashedRow> &rows)
{
    if (rows.size() < 2)
        return;
    std::vector<HashedRow> scratch(rows.size());
    auto counts = std::make_unique<std::array<size_t, 65536>>();
    std::vector<HashedRow> *from = &rows;
    std::vector<HashedRow> *to = &scratch;
    for (int shift = 32; shift < 64; shift += 16) {
        std::array<size_t, 65536> &count = *counts;
        count.fill(0);
        for (const HashedRow &r : *from)
            ++count[(r.hash >> shift) & 0xffff];
        size_t next = 0;
        for (size_t &c : count) {
            const size_t n = c;
            c = next;
            next += n;
        }
        HashedRow *out = to->data();
        for (const HashedRow &r : *from)
            out[count[(r.hash >> shift) & 0xffff]++] = r;
        std::swap(from, to);
    }
    // Two passes end where they began: the sorted rows are in rows.
}

} // namespace velora::m3u
