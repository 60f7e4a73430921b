// The data length a stack head declares against the samples its sizes ask
// for: stored data must hold them all, compressed data at most 1,032 times
// its length (zlib's largest expansion), exactly at the bounds; and a head
// that declares more than 2^54 compressed bytes, as a sparse file can, is
// judged by that length, not by a product that wrapped.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/zbf/zbf_format.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

namespace zbf = Zarn::zbf;

// A ZBF file of one unsigned 8-bit stack without trailer (the first stack
// version), in memory: file header, stack head, then data_length bytes,
// sparse, so a length of petabytes costs nothing.
class SparseStackFile {
public:
    SparseStackFile(uint32_t compression, uint32_t size0, uint32_t size1, uint64_t data_length)
        : fd_(memfd_create("zbf", MFD_CLOEXEC))
    {
        if (fd_ < 0)
            return;
        zbf::FileHeader header;
        header.version = 1;  // no string map
        header.first_stack = zbf::file_header_size;
        unsigned char file_block[zbf::file_header_size];
        zbf::encode(header, file_block);

        zbf::StackHeader head;
        head.version = 0;
        head.rank = 2;
        head.sizes[0] = size0;
        head.sizes[1] = size1;
        head.type = ZARN_DT_UINT8;
        head.compression = compression;
        head.level = compression;
        head.data_present = 1;
        head.data_length = data_length;
        unsigned char stack_block[zbf::stack_header_size];
        zbf::encode(head, stack_block);

        made_ = pwrite(fd_, file_block, sizeof file_block, 0) == ssize_t(sizeof file_block) &&
                pwrite(fd_, stack_block, sizeof stack_block, sizeof file_block) == ssize_t(sizeof stack_block) &&
                ftruncate(fd_, off_t(sizeof file_block + sizeof stack_block + data_length)) == 0;
    }
    ~SparseStackFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    SparseStackFile(const SparseStackFile&) = delete;
    SparseStackFile& operator=(const SparseStackFile&) = delete;

    bool made() const { return made_; }
    int fd() const { return fd_; }

private:
    int fd_;
    bool made_ = false;
};

TEST(ZbfDataLengths, AHeadIsJudgedByItsDeclaredLengthWithoutWrapping)
{
    const ZarnFailure accepted{};
    const ZarnFailure too_short{"Stack data too short for its sizes!", -4};
    // Above this the length times 1,032 no longer fits 64 bits.
    const uint64_t wraps = UINT64_MAX / zbf::max_inflate_ratio + 1;
    struct Case {
        const char* what;
        uint32_t compression;
        uint32_t size0, size1;
        uint64_t data_length;
        ZarnFailure expected;
    };
    const Case cases[] = {
        {"stored, exactly the samples", 0, 1024, 1024, 1048576, accepted},
        {"stored, a byte short", 0, 1024, 1024, 1048575, too_short},
        {"zlib, samples a multiple of the ratio", 1, 1032, 2, 2, accepted},
        {"zlib, a byte short of that", 1, 1032, 2, 1, too_short},
        {"zlib, samples between multiples", 1, 1024, 1024, 1017, accepted},
        {"zlib, a byte short of those", 1, 1024, 1024, 1016, too_short},
        {"zlib, a length whose product wraps", 1, 1024, 1024, wraps, accepted},
        {"zlib, a length far above that", 1, 1024, 1024, uint64_t(1) << 60, accepted},
    };
    std::vector<const char*> unmade;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SparseStackFile image(c.compression, c.size0, c.size1, c.data_length);
        ASSERT_GE(image.fd(), 0) << "memfd_create: errno " << errno;
        if (!image.made() && errno == EFBIG && c.data_length >= wraps) {
            unmade.push_back(c.what);  // memory files cannot be that large here
            continue;
        }
        ASSERT_TRUE(image.made()) << "errno " << errno;
        ZBFFileImp file;
        EXPECT_EQ(zarn_failure([&] { file.attach(image.fd(), ZFile::read_mode); }), c.expected);
        if (c.expected == accepted) {
            ASSERT_EQ(file.number_of_stacks(), 1u);
            EXPECT_EQ(file.stack(0)->get_sizes(), (std::vector<unsigned>{c.size0, c.size1}));
        }
    }
    if (!unmade.empty())
        GTEST_SKIP() << "this system makes no file as large as for \"" << unmade.front() << "\"";
}

}  // namespace
