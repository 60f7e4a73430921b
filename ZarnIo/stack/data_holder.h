#ifndef ZARNIO_STACK_DATA_HOLDER_H
#define ZARNIO_STACK_DATA_HOLDER_H

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/stack/huge_pages.h"

namespace Zarn {
class SharedMemory;

namespace stack {

// Where a stack's samples live: a byte array of its own, or a named
// shared-memory block. Exactly one of the two is set. Copies of a holder
// share the same array or the same block; a copy that resizes or empties an
// array it shares first takes one of its own, so the others keep their bytes.
//
// Thread safety: share() moves the samples under a lock of the holder's own,
// which the reads (data, size, is_shared) and copying take too, so a stack's
// const members may share it while other threads read it. The samples'
// place changes: a pointer from data() taken before share() is stale after
// it. The resizing members need exclusive access.
class ZStackDataHolder {
public:
    // An empty array of its own.
    ZStackDataHolder();
    // The block called `name`, opened in place (see Zarn::SharedMemory for
    // what the name must look like and what opening throws).
    explicit ZStackDataHolder(const std::string& name);
    // The same, refusing with ZarnError "Shared memory block is smaller than
    // the stack!" a block of fewer than `needed_bytes` bytes.
    ZStackDataHolder(const std::string& name, std::uint64_t needed_bytes);
    // The same, but when `other` holds that very block it is shared rather
    // than mapped again: its pages are already in this process's page table,
    // where a fresh mapping would fault on each of them.
    ZStackDataHolder(const ZStackDataHolder& other, const std::string& name, std::uint64_t needed_bytes);

    // Copies share; a move copies too, so no holder is ever left without
    // its array or block.
    ZStackDataHolder(const ZStackDataHolder& other);
    ZStackDataHolder& operator=(const ZStackDataHolder&) = delete;

    // The first sample; null when there are none.
    unsigned char* data();
    const unsigned char* data() const;
    // The number of bytes: the array's length or the block's size.
    unsigned int size() const;
    bool is_shared() const;
    // The block, when the samples are in the one called `name`; else null.
    boost::shared_ptr<Zarn::SharedMemory> block_named(const std::string& name) const;

    // Resizes the array to `bytes`; leading bytes keep their values, new ones
    // are zero. Throws std::runtime_error "Cannot resize shared data" when the
    // samples are in a block, and std::bad_alloc when memory runs out; either
    // way nothing changes.
    void resize(unsigned int bytes);

    // Makes the array this holder's own and at least `bytes` long, keeping
    // every byte it holds. New ones are zero, or left unset when `zero_new`
    // is false: only for a caller that writes every one of them before
    // anyone else can see them. Throws like resize(), and then changes
    // nothing.
    void reserve(unsigned int bytes, bool zero_new = true);
    // Cuts an array of its own, after reserve(), to `bytes`. Never throws.
    void shrink(unsigned int bytes) noexcept;

    // Gives the holder a new block of `bytes` (above 0) in place of its
    // array: all its bytes zero, as the kernel hands out a new block, so
    // nothing is cleared or copied and a later share() moves nothing. For a
    // holder whose samples are about to be written or are meant to start at
    // zero. Throws what creating the block throws (also when the samples are
    // in a block already: std::runtime_error "Cannot resize shared data")
    // and then changes nothing.
    void place_in_block(unsigned int bytes);

    // Drops the samples: an array is emptied, a block is released (its
    // creator removes the name once no holder refers to it any more).
    void reset();

    // Moves the samples into a new block, once, and returns its name; later
    // calls return the same name. Throws what creating the block throws
    // (boost::interprocess::interprocess_exception, also for 0 bytes) and
    // then leaves the holder as it was.
    const char* share();

private:
    // From this size on an array is backed by huge pages.
    static constexpr std::size_t huge_array_bytes = std::size_t(32) << 20;

    // Leaves a new element unset unless it is given a value, so that the
    // members decide whether new bytes are zeroed; a large array gets huge
    // pages before anything touches it.
    template <class T>
    struct UnsetAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UnsetAllocator<U>;
        };
        UnsetAllocator() = default;
        T* allocate(std::size_t n)
        {
            T* p = std::allocator<T>::allocate(n);
            if (n * sizeof(T) >= huge_array_bytes)
                back_with_huge_pages(p, n * sizeof(T));
            return p;
        }
        template <class U>
        UnsetAllocator(const UnsetAllocator<U>&) noexcept
        {
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using Buffer = std::vector<char, UnsetAllocator<char>>;

    // A new array of `bytes` holding this one's first `kept` bytes; the rest
    // zero when `zero_new`. The caller holds the lock.
    boost::shared_ptr<Buffer> copied_out(std::size_t bytes, std::size_t kept, bool zero_new) const;

    mutable std::mutex mutex_;
    boost::shared_ptr<Buffer> buffer_;
    boost::shared_ptr<Zarn::SharedMemory> block_;
};

}  // namespace stack
}  // namespace Zarn

#endif
