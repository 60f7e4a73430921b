// Named shared-memory blocks: POSIX shared-memory objects under random UUID
// names, mapped whole, their pages allocated when the block is made. The
// object's descriptor is closed once the block is mapped: a mapping needs
// none, and a process holding thousands of stacks would otherwise run out
// of descriptors.
#include "ZarnIo/ZarnSharedMemory.h"
#include "ZarnIo/ZProcessToken.h"
#include "ZarnIo/ZarnLimits.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <atomic>
#include <cerrno>
#include <climits>

#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/page_pieces.h"
#include "ZarnIo/stack/shared_memory_block.h"

namespace ipc = boost::interprocess;

namespace Zarn::shm {

namespace {

std::atomic<SharedMemory::BlockObserver> block_observer{nullptr};

void tell_observer(SharedMemory::BlockEvent event, const std::string& name)
{
    if (auto* observer = block_observer.load())
        observer(event, name.c_str());
}

constexpr unsigned int kUserOnly = 0600;  // Boost's default 0644 lets every local user read
constexpr char kUuidShape[] = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Removes a block's name when a constructor fails after creating it; a full
// /dev/shm would otherwise keep the half-made block until reboot.
class NameGuard {
public:
    explicit NameGuard(const std::string& name) : name_(name) {}
    ~NameGuard()
    {
        if (armed_)
            remove_created(name_);
    }
    void release() { armed_ = false; }

    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;

private:
    const std::string& name_;
    bool armed_ = true;
};

// posix_fallocate allocates every page now (tmpfs has no lazy reservation
// otherwise); it may stop early on a signal and is simply called again.
int fallocate_all(int fd, unsigned int size)
{
    int error;
    do
        error = posix_fallocate(fd, 0, off_t(size));
    while (error == EINTR);
    return error;
}

// Allocates the pages of [begin, end) of a writable shared mapping and
// enters them into the page table, as the first write to each would. A page
// the object cannot get (a full /dev/shm) fails here with EFAULT where a
// write would raise SIGBUS.
int populate_for_writing(char* mapping, std::size_t begin, std::size_t end)
{
    int error;
    do
        error = ::madvise(mapping + begin, end - begin, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
    while (error == EINTR);
    return error;
}

// Writes a zero into every page of [begin, end) of a new object's mapping,
// whose pages are allocated (and zero) already. Where page-table changes are
// costly (a virtual machine that shadows the guest's page tables), the first
// write to each page still costs nearly a fault after MADV_POPULATE_WRITE;
// taken here on several threads, it is not taken again, one page at a time,
// by whoever fills the block.
void write_each_page(char* mapping, std::size_t begin, std::size_t end)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = begin; at < end; at += page)
        static_cast<volatile char*>(mapping)[at] = 0;
}

// Allocates every page of a new object's whole mapping, so that a full
// /dev/shm fails here and not with a SIGBUS on first touch. Faulting the
// pages in on several threads is several times faster than posix_fallocate,
// which tmpfs runs on one thread under the file's lock, followed by one
// fault per page. Any refusal (a kernel without MADV_POPULATE_WRITE says
// EINVAL, a sandbox may say something else, a full /dev/shm EFAULT) leaves
// the answer to posix_fallocate, which reports a lack of space as ENOSPC.
void reserve(const ipc::shared_memory_object& object, const ipc::mapped_region& region)
{
    char* const mapping = static_cast<char*>(region.get_address());
    int error = stack::for_each_piece(region.get_size(), [mapping](std::size_t begin, std::size_t end) {
        const int populated = populate_for_writing(mapping, begin, end);
        if (populated == 0)
            write_each_page(mapping, begin, end);
        return populated;
    });
    if (error != 0)
        error = fallocate_all(object.get_mapping_handle().handle, unsigned(region.get_size()));
    if (error != 0)
        throw ipc::interprocess_exception(ipc::error_info(error));
}

// Maps `size` bytes of the object (0: let the mapping refuse an empty one).
// Opening maps without populating, so it does not grow with the size.
ipc::mapped_region map_whole(const ipc::shared_memory_object& object, ipc::offset_t size)
{
    return ipc::mapped_region(object, ipc::read_write, 0, std::size_t(size));
}

}  // namespace

void remove_created(const std::string& name)
{
    if (ipc::shared_memory_object::remove(name.c_str()))
        tell_observer(SharedMemory::BlockEvent::removed, name);
}

bool is_uuid_text(const std::string& text)
{
    if (text.size() != sizeof kUuidShape - 1)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ok = kUuidShape[i] == '-' ? text[i] == '-' : is_hex_digit(text[i]);
        if (!ok)
            return false;
    }
    return true;
}

std::string new_block_name()
{
    // A new generator per block, seeded from the system's random source.
    boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

ipc::shared_memory_object create_block_object(const std::string& name, unsigned int size)
{
    // The observer hears of the name before it exists: a process killed
    // right after the object came to be must not leave a name that no
    // record holds.
    tell_observer(SharedMemory::BlockEvent::creating, name);
    ipc::shared_memory_object object;
    try {
        object = ipc::shared_memory_object(ipc::create_only, name.c_str(), ipc::read_write,
                                           ipc::permissions(kUserOnly));
    } catch (...) {
        tell_observer(SharedMemory::BlockEvent::removed, name);
        throw;
    }
    tell_observer(SharedMemory::BlockEvent::created, name);
    NameGuard guard(name);
    object.truncate(ipc::offset_t(size));
    guard.release();
    return object;
}

}  // namespace Zarn::shm

namespace Zarn {

struct SharedMemory::Block {
    Block(const std::string& name, bool remove_on_destroy)
        : name(name), remove_on_destroy(remove_on_destroy), creator(ZProcessToken::current())
    {
    }

    std::string name;
    bool remove_on_destroy;
    // A forked child inherits the creator's object; its name stays the
    // parent's to give up, or the child's exit would pull the block from
    // under the parent and every process it handed the name to. A
    // descendant that the system gives the creator's id is no creator
    // either.
    ZProcessToken creator;
    ipc::mapped_region region;
};

SharedMemory::SharedMemory(unsigned int size)
    : block_(std::make_unique<Block>(shm::new_block_name(), true))
{
    if (size == 0)
        throw ipc::interprocess_exception(ipc::error_info(ipc::size_error),
                                          "An empty shared memory block cannot be mapped");
    const ipc::shared_memory_object object = shm::create_block_object(block_->name, size);
    shm::NameGuard guard(block_->name);
    block_->region = shm::map_whole(object, size);
    shm::reserve(object, block_->region);
    guard.release();
}

SharedMemory::SharedMemory(const std::string& name)
    : block_(std::make_unique<Block>(name, false))
{
    if (!shm::is_uuid_text(name))
        raise_error("Shared memory block name is not a UUID text!");
    const ipc::shared_memory_object object(ipc::open_only, name.c_str(), ipc::read_write);
    ipc::offset_t size = 0;
    object.get_size(size);
    if (std::uint64_t(size) > ZARN_MAX_COUNT)
        raise_error("Shared memory block of %lld bytes is larger than %u bytes!",
                    static_cast<long long>(size), unsigned(ZARN_MAX_COUNT));
    block_->region = shm::map_whole(object, size);
}

SharedMemory::~SharedMemory()
{
    // Unmap first, then give up the name.
    ipc::mapped_region().swap(block_->region);
    if (block_->remove_on_destroy && block_->creator.is_current())
        shm::remove_created(block_->name);
}

SharedMemory::BlockObserver SharedMemory::observe_blocks(BlockObserver observer)
{
    return shm::block_observer.exchange(observer);
}

void* SharedMemory::data()
{
    const ipc::mapped_region& region = block_->region;
    return region.get_size() == 0 ? nullptr : region.get_address();
}

unsigned int SharedMemory::size() const
{
    return static_cast<unsigned int>(block_->region.get_size());
}

const char* SharedMemory::id() const
{
    return block_->name.c_str();
}

}  // namespace Zarn
