#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

// Append-only storage for many small texts and rows, in fixed blocks that are
// never moved: growing by copying a 150 MB buffer again and again costs more
// than reading the playlist itself.
namespace velora::m3u {

// A piece of an arena; size 0 means absent.
struct TextRef
{
    quint32 offset = 0;
    quint32 size = 0;
    bool isEmpty() const { return size == 0; }
};

namespace detail {

// A block of bytes; on Linux mapped on its own, so it goes back to the system when
// freed, and backed by huge pages where the system allows, unless this thread said not.
void *allocateBlock(size_t bytes);
// Huge pages are asked for at the fault, where the kernel may compact memory for them
// while it holds the process's memory map: several threads faulting them at once made
// the UI thread wait 20-35 ms for its own allocations. A playlist, read on several
// threads, goes without.
void useHugePagesOnThisThread(bool use);
bool hugePagesOnThisThread();

// Goes without huge pages on this thread while it lives.
class WithoutHugePages
{
public:
    WithoutHugePages() : _before(hugePagesOnThisThread()) { useHugePagesOnThisThread(false); }
    ~WithoutHugePages() { useHugePagesOnThisThread(_before); }
    WithoutHugePages(const WithoutHugePages &) = delete;
    WithoutHugePages &operator=(const WithoutHugePages &) = delete;

private:
    bool _before;
};
void freeBlock(void *block, size_t bytes);

template<size_t Bytes>
struct BlockDeleter
{
    void operator()(void *block) const { freeBlock(block, Bytes); }
};

} // namespace detail

class TextArena
{
public:
    static constexpr int kBlockBits = 22; // 4 MiB
    static constexpr quint32 kBlockSize = quint32(1) << kBlockBits;
    static constexpr size_t kMaxBlocks = 1023; // offsets stay below 4 GiB

    // Copies bytes in; an empty ref for empty bytes, or when the arena is full
    // (full() tells). A text longer than a block is cut to one block.
    TextRef store(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return {};
        const quint32 size = quint32(std::min<qsizetype>(bytes.size(), kBlockSize));
        if (_blocks.empty() || _used + size > kBlockSize) {
            if (_blocks.size() >= kMaxBlocks) {
                _full = true;
                return {};
            }
            if (!_blocks.empty())
                ++_current;
            if (_current == _blocks.size())
                _blocks.emplace_back(static_cast<char *>(detail::allocateBlock(kBlockSize)));
            _used = 0;
        }
        char *at = _blocks[_current].get() + _used;
        std::memcpy(at, bytes.data(), size);
        const TextRef ref{quint32((_current << kBlockBits) + _used), size};
        _used += size;
        return ref;
    }

    QByteArrayView view(TextRef ref) const
    {
        if (ref.size == 0)
            return {};
        return QByteArrayView(_blocks[ref.offset >> kBlockBits].get() + (ref.offset & (kBlockSize - 1)), ref.size);
    }

    // Where the next text goes; rollBack(mark) forgets everything stored after it.
    quint64 mark() const { return (quint64(_current) << kBlockBits) + _used; }
    void rollBack(quint64 mark)
    {
        _current = size_t(mark >> kBlockBits);
        _used = quint32(mark & (kBlockSize - 1));
    }

    // Takes over other's texts after these, moving its blocks (nothing is copied).
    // Returns what to add to the offset of each of other's refs, or nothing when
    // both would not fit (this arena is then full).
    std::optional<quint32> absorb(TextArena &other)
    {
        if (_full)
            return std::nullopt;
        if (other._blocks.empty())
            return quint32(0);
        if (other._current == 0 && !_blocks.empty() && other._used <= kBlockSize - _used) {
            // A few texts: copied after these, so that no block is left mostly empty.
            std::memcpy(_blocks[_current].get() + _used, other._blocks[0].get(), other._used);
            const quint32 shift = quint32((_current << kBlockBits) + _used);
            _used += other._used;
            _full = _full || other._full;
            other._blocks.clear();
            other._used = 0;
            return shift;
        }
        // Blocks past the current one (left by a roll back) hold nothing, nor does an unused current one.
        const size_t base = _blocks.empty() ? 0 : _used == 0 ? _current : _current + 1;
        const size_t taken = other._current + 1;
        if (base + taken > kMaxBlocks) {
            _full = true;
            return std::nullopt;
        }
        _blocks.resize(base);
        for (size_t i = 0; i < taken; ++i)
            _blocks.push_back(std::move(other._blocks[i]));
        _current = base + other._current;
        _used = other._used;
        _full = _full || other._full;
        other._blocks.clear();
        other._current = 0;
        other._used = 0;
        return quint32(base << kBlockBits);
    }

    bool full() const { return _full; }
    qsizetype memoryBytes() const { return qsizetype(_blocks.size()) * kBlockSize; }

private:
    std::vector<std::unique_ptr<char, detail::BlockDeleter<kBlockSize>>> _blocks;
    size_t _current = 0;
    quint32 _used = 0;
    bool _full = false;
};

// Rows of T in blocks of 2^Bits, never moved once written. Blocks are not
// cleared ahead: a row is written when it is appended.
template<typename T, int Bits = 15>
class BlockList
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr qsizetype kPerBlock = qsizetype(1) << Bits;

    void append(const T &row)
    {
        if ((_size & (kPerBlock - 1)) == 0 && _size / kPerBlock == qsizetype(_blocks.size()))
            _blocks.emplace_back(static_cast<std::byte *>(detail::allocateBlock(kBlockBytes)));
        std::memcpy(slot(_size), &row, sizeof(T));
        ++_size;
    }
    T &operator[](qsizetype i) { return *std::launder(reinterpret_cast<T *>(slot(i))); }
    const T &operator[](qsizetype i) const { return *std::launder(reinterpret_cast<const T *>(slot(i))); }
    qsizetype size() const { return _size; }
    qsizetype memoryBytes() const { return qsizetype(_blocks.size()) * kPerBlock * qsizetype(sizeof(T)); }

private:
    std::byte *slot(qsizetype i) const { return _blocks[size_t(i >> Bits)].get() + size_t(i & (kPerBlock - 1)) * sizeof(T); }

    static constexpr size_t kBlockBytes = size_t(kPerBlock) * sizeof(T);
    std::vector<std::unique_ptr<std::byte, detail::BlockDeleter<kBlockBytes>>> _blocks;
    qsizetype _size = 0;
};

} // namespace velora::m3u
