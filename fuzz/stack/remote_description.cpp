// A host's stack as arbitrary bytes: sizes, type, lengths, offsets and the
// OME image element as JSON text. Describing it, and changing the sizes,
// lengths and offsets afterwards, must give a clear error or a description,
// never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/JsonReader.h"
#include "ZarnIo/ZarnError.h"
// The fake host stack and the description with reachable setters that the
// stack tests use.
#include "tests/stack/support/info_support.h"

namespace {

constexpr int codes[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x1000, 0x40000080, 0x3, 0};

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t next() { return n ? (--n, *p++) : 0; }
    // Mostly small; axes 0 and 1 may be wide. (Every Z, C and T index gets
    // a plane element of its own, so wide further axes only measure that.)
    size_t size(size_t axis)
    {
        const uint8_t b = next();
        return b == 0xff && axis < 2 ? 65535 : b % 6;
    }
    double value() { return double(int8_t(next())) / 4; }
};

Json::Object meta_data_of(const char* begin, const char* end)
{
    Json::Reader reader;
    try {
        if (reader.read(begin, end))
            return reader.object();
    } catch (const Json::Reader::Unexpected&) {
    }
    return Json::Object();
}

void describe(const FakeRemoteStack& remote, Bytes& in)
{
    TestInfo info(remote);
    info.set_len(remote.lengths_);
    info.set_off(remote.offsets_);
    std::vector<unsigned> sizes(in.next() % 6);
    for (size_t k = 0; k < sizes.size(); ++k)
        sizes[k] = unsigned(in.size(k));
    info.set_sizes(sizes);
    for (unsigned axis = 0; axis < info.get_rank(); ++axis)
        info.get_col_positions(axis);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    FakeRemoteStack remote;
    remote.type_ = codes[in.next() % (sizeof codes / sizeof codes[0])];
    const size_t rank = in.next() % 7;
    remote.sizes_.assign(rank, 0);
    remote.lengths_.assign(rank, 0.0);
    remote.offsets_.assign(rank, 0.0);
    remote.labels_.assign(rank, "");
    for (size_t k = 0; k < rank; ++k) {
        remote.sizes_[k] = in.size(k);
        remote.lengths_[k] = in.value();
        remote.offsets_[k] = in.value();
        remote.labels_[k] = std::string(1, "XYZTC?"[k % 6]);
    }
    const char* text = reinterpret_cast<const char*>(in.p);
    remote.meta_ = meta_data_of(text, text + in.n);
    try {
        describe(remote, in);
    } catch (const ZarnError&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::bad_cast&) {
    }
    return 0;
}
