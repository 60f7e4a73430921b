// Buffered, bounded reading of ZBF metadata.
#include "ZarnIo/zbf/zbf_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_fields.h"

namespace Zarn::zbf {

namespace {

// Large enough that the system calls vanish beside the parsing, small
// enough to cost nothing for a file of a few hundred bytes.
constexpr std::size_t buffer_size = 64 * 1024;

}  // namespace

Reader::Reader(ZFile& file, uint64_t end_of_file)
    : file_(file), end_(end_of_file), position_(file.tell()), buffer_start_(position_)
{
    buffer_.reserve(buffer_size);
}

void Reader::seek(uint64_t position)
{
    if (position > end_)
        raise_os_error(-3, EINVAL, "Failed seeking in file!");
    position_ = position;
}

void Reader::require(uint64_t count) const
{
    if (position_ > end_ || count > end_ - position_)
        raise_os_error(-3, 0, "Failed reading %u bytes from file!",
                       unsigned(std::min<uint64_t>(count, 0xFFFFFFFFu)));
}

void Reader::fill(std::size_t count)
{
    const uint64_t buffered_end = buffer_start_ + buffer_.size();
    if (position_ >= buffer_start_ && position_ + count <= buffered_end)
        return;
    // Keep the bytes still ahead, then top up from the file.
    std::size_t kept = 0;
    if (position_ >= buffer_start_ && position_ < buffered_end) {
        kept = std::size_t(buffered_end - position_);
        std::memmove(buffer_.data(), buffer_.data() + (position_ - buffer_start_), kept);
    }
    const std::size_t wanted = std::size_t(std::min<uint64_t>(buffer_size, end_ - position_));
    buffer_.resize(std::max(wanted, kept));
    buffer_start_ = position_;
    if (wanted > kept) {
        try {
            seek_to(file_, position_ + kept);
            file_.read(buffer_.data() + kept, unsigned(wanted - kept));
        } catch (...) {
            buffer_.resize(kept);
            throw;
        }
    }
}

void Reader::read(void* out, uint64_t count)
{
    require(count);
    auto* to = static_cast<unsigned char*>(out);
    // Large pieces go straight from the file once the buffered bytes are used.
    if (count > buffer_size) {
        const uint64_t buffered_end = buffer_start_ + buffer_.size();
        if (position_ >= buffer_start_ && position_ < buffered_end) {
            const std::size_t n = std::size_t(buffered_end - position_);
            std::memcpy(to, buffer_.data() + (position_ - buffer_start_), n);
            to += n;
            count -= n;
            position_ += n;
        }
        seek_to(file_, position_);
        while (count > 0) {
            const unsigned n = unsigned(std::min<uint64_t>(count, 0x40000000u));
            file_.read(to, n);
            to += n;
            count -= n;
            position_ += n;
        }
        return;
    }
    fill(std::size_t(count));
    std::memcpy(to, buffer_.data() + (position_ - buffer_start_), std::size_t(count));
    position_ += count;
}

uint32_t Reader::u32()
{
    unsigned char b[4];
    read(b, 4);
    return Take(b).u32();
}

uint64_t Reader::u64()
{
    unsigned char b[8];
    read(b, 8);
    return Take(b).u64();
}

double Reader::f64()
{
    unsigned char b[8];
    read(b, 8);
    return Take(b).f64();
}

void Reader::text(std::string& out, uint32_t length)
{
    require(length);
    out.resize(length);
    if (length != 0)
        read(&out[0], length);
}

void Reader::str(std::string& out)
{
    text(out, u32());
}

void Reader::string_map(StringMap& map)
{
    std::string key;
    std::string value;
    for (;;) {
        str(key);
        if (key.empty())
            return;
        str(value);
        // Writers store the keys in ascending order: each new key then goes
        // in at the end without a search.
        if (map.empty() || map.rbegin()->first < key)
            map.emplace_hint(map.end(), std::move(key), std::move(value));
        else
            map[key].swap(value);
    }
}

void Reader::trailer_record(TrailerRecord& record)
{
    const uint64_t start = position_;
    const uint32_t size = u32();
    if (size < 4 || size > end_ - start)
        raise_error_code(-4, "Invalid stack trailer record size %u!", size);
    // The bytes the record holds, over the defaults for the rest.
    unsigned char block[trailer_record_size];
    encode(TrailerRecord(), block);
    const unsigned stored = std::min<uint32_t>(size, trailer_record_size);
    read(block + 4, stored - 4);
    seek(start + size);
    decode(block, record);
    record.size = trailer_record_size;
}

uint64_t ome_budget(uint64_t file_size)
{
    const uint64_t most = ~uint64_t(0);
    const uint64_t bytes = file_size > most / ZARN_OME_BUDGET_RATIO ? most : file_size * ZARN_OME_BUDGET_RATIO;
    return std::max(bytes, ZARN_OME_BUDGET_FLOOR);
}

}  // namespace Zarn::zbf
