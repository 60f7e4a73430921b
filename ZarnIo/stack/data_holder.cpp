#include "ZarnIo/stack/data_holder.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstring>
#include <stdexcept>

#include "ZarnIo/ZarnSharedMemory.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/page_pieces.h"

namespace Zarn {
namespace stack {

ZStackDataHolder::ZStackDataHolder() : buffer_(boost::make_shared<Buffer>()) {}

ZStackDataHolder::ZStackDataHolder(const std::string& name)
    : block_(boost::make_shared<SharedMemory>(name))
{
}

ZStackDataHolder::ZStackDataHolder(const std::string& name, std::uint64_t needed_bytes)
    : ZStackDataHolder(name)
{
    if (block_->size() < needed_bytes)
        raise_error("Shared memory block is smaller than the stack!");
}

ZStackDataHolder::ZStackDataHolder(const ZStackDataHolder& other, const std::string& name,
                                   std::uint64_t needed_bytes)
{
    {
        std::lock_guard<std::mutex> lock(other.mutex_);
        if (other.block_ && name == other.block_->id())
            block_ = other.block_;
    }
    if (!block_)
        block_ = boost::make_shared<SharedMemory>(name);
    if (block_->size() < needed_bytes)
        raise_error("Shared memory block is smaller than the stack!");
}

ZStackDataHolder::ZStackDataHolder(const ZStackDataHolder& other)
{
    std::lock_guard<std::mutex> lock(other.mutex_);
    buffer_ = other.buffer_;
    block_ = other.block_;
}

unsigned char* ZStackDataHolder::data()
{
    return const_cast<unsigned char*>(static_cast<const ZStackDataHolder*>(this)->data());
}

const unsigned char* ZStackDataHolder::data() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_)
        return static_cast<const unsigned char*>(block_->data());
    return buffer_->empty() ? nullptr : reinterpret_cast<const unsigned char*>(buffer_->data());
}

bool ZStackDataHolder::is_shared() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return block_ != nullptr;
}

boost::shared_ptr<SharedMemory> ZStackDataHolder::block_named(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_ && name == block_->id())
        return block_;
    return nullptr;
}

unsigned int ZStackDataHolder::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return block_ ? block_->size() : static_cast<unsigned int>(buffer_->size());
}

void ZStackDataHolder::resize(unsigned int bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_)
        throw std::runtime_error("Cannot resize shared data");
    if (buffer_.use_count() == 1) {
        buffer_->resize(bytes, 0);  // keeps the capacity; strong guarantee
        return;
    }
    // Another holder still reads this array at its old length: copy out.
    const std::size_t kept = std::min<std::size_t>(bytes, buffer_->size());
    buffer_ = copied_out(bytes, kept, true);
}

void ZStackDataHolder::reserve(unsigned int bytes, bool zero_new)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_)
        throw std::runtime_error("Cannot resize shared data");
    const std::size_t wanted = std::max<std::size_t>(bytes, buffer_->size());
    if (buffer_.use_count() == 1) {
        // Strong guarantee. Bytes kept in the capacity from earlier samples
        // count as new: zeroed unless the caller overwrites them.
        if (zero_new)
            buffer_->resize(wanted, 0);
        else
            buffer_->resize(wanted);
        return;
    }
    // Another holder reads this array: the bytes move to one of our own.
    buffer_ = copied_out(wanted, buffer_->size(), zero_new);
}

boost::shared_ptr<ZStackDataHolder::Buffer> ZStackDataHolder::copied_out(std::size_t bytes, std::size_t kept,
                                                                         bool zero_new) const
{
    auto own = boost::make_shared<Buffer>(bytes);
    if (kept != 0)
        std::memcpy(own->data(), buffer_->data(), kept);
    if (zero_new && bytes > kept)
        std::memset(own->data() + kept, 0, bytes - kept);
    return own;
}

void ZStackDataHolder::shrink(unsigned int bytes) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (buffer_ && buffer_.use_count() == 1 && bytes < buffer_->size())
        buffer_->resize(bytes);  // shortening never reallocates
}

void ZStackDataHolder::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (buffer_ && buffer_.use_count() == 1) {
        buffer_->clear();  // keeps the capacity for the next resize
        return;
    }
    // A block, or an array that other holders still read: let go of it.
    buffer_ = boost::make_shared<Buffer>();
    block_.reset();
}

void ZStackDataHolder::place_in_block(unsigned int bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_)
        throw std::runtime_error("Cannot resize shared data");
    block_ = boost::make_shared<SharedMemory>(bytes);
    buffer_.reset();
}

const char* ZStackDataHolder::share()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block_)
        return block_->id();
    const std::size_t bytes = buffer_->size();
    auto block = boost::make_shared<SharedMemory>(static_cast<unsigned int>(bytes));
    copy_pieces(block->data(), buffer_->data(), bytes);
    // An array no other holder reads is freed now: its pages go back to the
    // system on several threads first, which frees a large one much sooner.
    if (buffer_.use_count() == 1)
        drop_pages(buffer_->data(), bytes);
    block_ = std::move(block);
    buffer_.reset();
    return block_->id();
}

}  // namespace stack
}  // namespace Zarn
