// Legacy ".dbl" files: the raw reader and writer, and the read-only ZBF
// file of one stack over a ".dbl" file's sample area.
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnDbl.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/huge_pages.h"
#include "ZarnIo/zbf/zbf_format.h"
#include "ZarnIo/zip/descriptor.h"

namespace {

constexpr std::size_t header_size = 128;
constexpr unsigned max_extent = 65535;
// The writer's transfer size, and the elements converted per step.
constexpr std::size_t write_chunk = std::size_t(1) << 20;
constexpr std::size_t convert_step = 4096;

// Where each axis's extent and length sit in the header: axes 2, 1, 0, 3.
constexpr int header_slot[4] = {2, 1, 0, 3};

struct Header {
    unsigned extents[4];  // axis 0 to 3
    float lengths[4];
    bool floats;
};

void decode(const unsigned char* b, Header& h)
{
    for (int axis = 0; axis < 4; ++axis) {
        const int slot = header_slot[axis];
        h.extents[axis] = unsigned(b[2 * slot]) << 8 | b[2 * slot + 1];
        const unsigned char* l = b + 8 + 4 * slot;
        const uint32_t bits = uint32_t(l[0]) | uint32_t(l[1]) << 8 | uint32_t(l[2]) << 16 | uint32_t(l[3]) << 24;
        std::memcpy(&h.lengths[axis], &bits, 4);
    }
    h.floats = b[24] == 1;
}

void encode(const Header& h, unsigned char* b)
{
    std::memset(b, 0, header_size);
    for (int axis = 0; axis < 4; ++axis) {
        const int slot = header_slot[axis];
        b[2 * slot] = static_cast<unsigned char>(h.extents[axis] >> 8);
        b[2 * slot + 1] = static_cast<unsigned char>(h.extents[axis]);
        uint32_t bits;
        std::memcpy(&bits, &h.lengths[axis], 4);
        for (int i = 0; i < 4; ++i)
            b[8 + 4 * slot + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    b[24] = h.floats ? 1 : 0;
}

// The sample bytes of these extents; false when they do not fit in memory.
bool sample_bytes(const unsigned* extents, std::size_t element, std::size_t& out)
{
    std::size_t bytes = element;
    for (int axis = 0; axis < 4; ++axis) {
        if (extents[axis] != 0 && bytes > std::numeric_limits<std::size_t>::max() / extents[axis])
            return false;
        bytes *= extents[axis];
    }
    out = bytes;
    return true;
}

// Readers share the file, a writer holds it alone and empties it once it
// holds the lock.
const Zarn::zip::OpenRequest dbl_reading{O_RDONLY, LOCK_SH, false, false};
const Zarn::zip::OpenRequest dbl_writing{O_WRONLY | O_CREAT, LOCK_EX, false, true};

// Converts count elements between float and double through the library's
// element rule (doubles beyond the float range become infinities). Works in
// place in the direction that never overwrites an element not yet read:
// narrowing front to back, widening back to front.
void convert_in_place(unsigned char* buffer, std::size_t count, bool widen)
{
    const int from = widen ? 0x40 : 0x80;
    const int to = widen ? 0x80 : 0x40;
    const std::size_t in_size = widen ? 4 : 8;
    const std::size_t out_size = widen ? 8 : 4;
    double step[convert_step];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(convert_step, count - done);
        const std::size_t first = widen ? count - done - n : done;
        zarn_dt_convert(from, to, buffer + first * in_size, step, uint32_t(n), nullptr, nullptr);
        std::memcpy(buffer + first * out_size, step, n * out_size);
        done += n;
    }
}

// True when the file begins with the ZBF magic: ZBF files are written
// under any name, ".dbl" ones included.
bool holds_zbf_file(const char* path)
{
    namespace zbf = Zarn::zbf;
    Zarn::zip::Descriptor file;
    unsigned char magic[zbf::file_magic_size];
    return file.open(path, dbl_reading) && Zarn::zip::read_all(file.fd(), magic, sizeof magic) &&
           std::memcmp(magic, zbf::file_magic, sizeof magic) == 0;
}

}  // namespace

int zarn_dbl_read(const char* path, int* data, float* lengths, std::intptr_t* request)
{
    if (path == nullptr || request == nullptr)
        return 0;
    const std::intptr_t word = *request;
    const bool header_only = word == 160 || word == 173;
    const bool caller_buffer = word == 170 || word == 171 || word == 172;
    if (caller_buffer && data == nullptr)
        return 0;

    Zarn::zip::Descriptor file;
    unsigned char block[header_size];
    if (!file.open(path, dbl_reading) || !Zarn::zip::read_all(file.fd(), block, header_size))
        return 0;
    Header h;
    decode(block, h);
    if (!caller_buffer && data != nullptr)
        for (int axis = 0; axis < 4; ++axis)
            data[axis] = int(h.extents[axis]);
    if (lengths != nullptr)
        std::memcpy(lengths, h.lengths, sizeof h.lengths);
    if (header_only)
        return h.floats ? 2 : 1;

    // What the buffer is to hold: floats (170, 174), as stored (171, 175),
    // doubles (172 and every other word).
    const bool want_floats = word == 170 || word == 174 || (h.floats && (word == 171 || word == 175));
    const std::size_t element = h.floats ? 4 : 8;
    std::size_t stored = 0;
    if (!sample_bytes(h.extents, element, stored) || stored > file.size() - header_size)
        return 0;
    const bool widen = h.floats && !want_floats;
    const std::size_t count = stored / element;
    if (widen && stored > std::numeric_limits<std::size_t>::max() / 2)
        return 0;

    unsigned char* buffer = reinterpret_cast<unsigned char*>(data);
    if (!caller_buffer) {
        const std::size_t capacity = widen ? 2 * stored : stored;
        // malloc(0) may give null; one byte keeps the result a buffer to free.
        buffer = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
        if (buffer == nullptr)
            return 0;
        Zarn::stack::back_with_huge_pages(buffer, capacity);
    }
    if (!Zarn::zip::read_all(file.fd(), buffer, stored)) {
        if (!caller_buffer)
            std::free(buffer);
        return 0;
    }
    if (widen) {
        convert_in_place(buffer, count, true);
    } else if (!h.floats && want_floats) {
        convert_in_place(buffer, count, false);
        if (!caller_buffer && count > 0) {
            // A failed shrink leaves the larger buffer, still the caller's.
            if (void* smaller = std::realloc(buffer, stored / 2))
                buffer = static_cast<unsigned char*>(smaller);
        }
    }
    *request = reinterpret_cast<std::intptr_t>(buffer);
    return want_floats ? 2 : 1;
}

int zarn_dbl_write(const char* path, const int* extents, const float* lengths, const void* data,
                   int precision)
{
    if (path == nullptr || extents == nullptr || lengths == nullptr)
        return 0;
    Header h;
    for (int axis = 0; axis < 4; ++axis) {
        if (extents[axis] < 0 || unsigned(extents[axis]) > max_extent)
            return 0;
        h.extents[axis] = unsigned(extents[axis]);
        h.lengths[axis] = lengths[axis];
    }
    h.floats = precision != 0;
    const bool narrow = precision == 1;
    std::size_t stored = 0;
    if (!sample_bytes(h.extents, h.floats ? 4 : 8, stored) || (stored > 0 && data == nullptr))
        return 0;

    Zarn::zip::Descriptor file;
    unsigned char block[header_size];
    encode(h, block);
    if (!file.open(path, dbl_writing) || !Zarn::zip::write_all(file.fd(), block, header_size))
        return 0;
    if (!narrow)
        return Zarn::zip::write_all(file.fd(), data, stored) ? 1 : 0;
    // Narrowed a chunk at a time: no copy of the whole area is needed.
    const auto* doubles = static_cast<const unsigned char*>(data);
    unsigned char chunk[write_chunk / 8];
    for (std::size_t done = 0; done < stored;) {
        const std::size_t n = std::min(sizeof chunk, stored - done);
        zarn_dt_convert(0x80, 0x40, doubles + 2 * done, chunk, uint32_t(n / 4), nullptr, nullptr);
        if (!Zarn::zip::write_all(file.fd(), chunk, n))
            return 0;
        done += n;
    }
    return 1;
}

int ZBFFileImp::open_dbl(const ZPropstring& path)
{
    static const std::u16string suffix = u".dbl";
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    std::string narrow;
    try {
        narrow = path.to_strict(ZPropstring::system_codepage);
    } catch (const std::invalid_argument&) {
        return -1;  // left to ZFile::open, which refuses it
    }
    if (holds_zbf_file(narrow.c_str()))
        return -1;

    int extents[4];
    float lengths[4];
    std::intptr_t request = 160;
    const int result = zarn_dbl_read(narrow.c_str(), extents, lengths, &request);
    if (result < 1)
        Zarn::raise_error_code(-4, "Error reading .dbl file!");
    const int type = result == 1 ? 0x80 : 0x40;
    // Every axis up to the last extent other than 1: trailing 1s add nothing,
    // inner ones keep the planes behind them.
    unsigned rank = 4;
    while (rank > 0 && extents[rank - 1] == 1)
        --rank;
    std::vector<unsigned> sizes(extents, extents + rank);
    std::vector<double> axis_lengths(lengths, lengths + rank);
    uint64_t bytes = uint64_t(zarn_dt_get_size(type));
    for (int axis = 0; axis < 4; ++axis)
        bytes *= unsigned(extents[axis]);

    ZFile::open(path, ZFile::read_mode);
    const uint64_t end = ZFile::seek(~uint64_t(0));
    if (end < header_size || end - header_size < bytes) {
        ZFile::close();
        Zarn::raise_error_code(-4, "Error reading .dbl file!");
    }
    ZFile::seek(0);
    opened_by_path_ = true;
    writable_ = false;
    header_pending_ = false;
    release_stacks();

    boost::shared_ptr<ZBFStackImp> stack(new ZBFStackImp(this));
    try {
        stack->create(sizes, type);
    } catch (...) {
        ZFile::close();
        throw;
    }
    // A 0 as the last extent is an empty stack here, not a growing one.
    stack->growing_ = false;
    stack->slice_size_ = 1;
    stack->set_len(axis_lengths);
    stack->data_start_ = header_size;
    stack->data_length_ = bytes;
    stack->compression_type_ = 0;
    stack->data_less_ = bytes == 0;
    stack->flush_block_size_ = 0;
    stack->end_ = header_size + bytes;
    stack->state_ = 0;
    stack->committed_ = true;
    stack->set_locked(true);
    stacks_.push_back(stack);
    return 0;
}
