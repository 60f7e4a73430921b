// Proves the legacy ".dbl" files: the header's byte layout, every request
// word of the reader on float and double files, the writer's precisions,
// refusals that allocate nothing and create nothing, the locks, and the
// read-only ZBF file of one stack that every ZBF reader opens them as.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnDbl.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

// The four lengths differ, so a reader or writer that mixes up the axes changes the result. Each
// value is exact in a float, which lets the tests compare with plain equality.
const float lengths4[4] = {1.5f, 2.5f, -3.0f, 4.0f};

// Six doubles, one beyond the float range: narrowing makes it +infinity.
const std::vector<double> values = {0.5, -1.25, 3.0, 1e300, 7.75, -0.0};

// Predicts what storing as floats does to a double. Of the six in values only 1e300 exceeds the
// float range and becomes +infinity; 0.5, -1.25, 3.0, 7.75 and -0.0 are exact floats and come
// through unchanged.
std::vector<float> as_floats(const std::vector<double>& d)
{
    std::vector<float> out;
    for (double v : d)
        out.push_back(std::fabs(v) > std::numeric_limits<float>::max()
                          ? std::copysign(std::numeric_limits<float>::infinity(), float(v))
                          : float(v));
    return out;
}

// Widening is exact, so as_doubles(as_floats(x)) shows just the loss that float storage causes.
// The tests use it as the expected content of float files read back as doubles.
std::vector<double> as_doubles(const std::vector<float>& f)
{
    return std::vector<double>(f.begin(), f.end());
}

// A file of extents 3, 2, 1, 1 written with the precision.
std::string write_file(const TempDir& dir, const std::string& name, int precision)
{
    const std::string path = dir.file(name);
    const int extents[4] = {3, 2, 1, 1};
    const std::vector<float> floats = as_floats(values);
    // The writer takes an untyped pointer, so the precision alone says what lies behind it. 0 and
    // 1 pass doubles, and 1 has them stored as floats; every other value here passes floats.
    const void* data = precision == 0 || precision == 1 ? static_cast<const void*>(values.data())
                                                       : static_cast<const void*>(floats.data());
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and can't be
    // used in a function that returns a string.
    EXPECT_EQ(zarn_dbl_write(path.c_str(), extents, lengths4, data, precision), 1);
    return path;
}

// Copies the bytes out, so p may be an area of another element type, such as a vector of doubles
// that the reader filled with floats. n counts elements, and p must hold at least n of them.
template <class T>
std::vector<T> buffer_values(const void* p, size_t n)
{
    std::vector<T> out(n);
    std::memcpy(out.data(), p, n * sizeof(T));
    return out;
}

TEST(DblFiles, HeaderLayout)
{
    TempDir dir;
    const std::string path = dir.file("h.dbl");
    // 256 is 01 00 and 128 is 00 80 in big-endian bytes, so a swapped byte order or swapped axes
    // would show in the header.
    const int extents[4] = {256, 128, 1, 1};
    const std::vector<float> samples(256 * 128, 0.25f);
    ASSERT_EQ(zarn_dbl_write(path.c_str(), extents, lengths4, samples.data(), 2), 1);
    const Bytes file = read_whole_file(path);
    // 128 header bytes and 32768 floats of 4 bytes make 131200 bytes.
    ASSERT_EQ(file.size(), 128 + samples.size() * 4);
    // Four big-endian 16-bit extents in the axis order 2, 1, 0, 3: 00 01 is 1, 00 80 is 128, 01 00
    // is 256, and the last 00 01 is 1.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x00, 0x01, 0x00, 0x80, 0x01, 0x00, 0x00, 0x01}));
    float stored[4];
    std::memcpy(stored, file.data() + 8, 16);  // axes 2, 1, 0, 3
    EXPECT_EQ(std::vector<float>(stored, stored + 4), (std::vector<float>{-3.0f, 2.5f, 1.5f, 4.0f}));
    // Byte 24 is the sample flag: 1 for floats, 0 for doubles.
    EXPECT_EQ(file[24], 1);
    EXPECT_EQ(Bytes(file.begin() + 25, file.begin() + 128), Bytes(103, 0));
}

TEST(DblFiles, WriterPrecisions)
{
    TempDir dir;
    struct Case {
        int precision;
        // The expected byte 24 of the header, which also settles the sample size: 4 bytes for 1, 8
        // bytes for 0.
        unsigned char flag;
        std::vector<double> read_back;  // through request 0: always doubles
    };
    const Case cases[] = {
        {0, 0, values},
        {1, 1, as_doubles(as_floats(values))},
        {2, 1, as_doubles(as_floats(values))},
        {-7, 1, as_doubles(as_floats(values))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precision);
        // Every case writes the same path. The first leaves 128 + 48 = 176 bytes and the next 128
        // + 24 = 152, so the size check also fails if old bytes stay behind.
        const std::string path = write_file(dir, "p.dbl", c.precision);
        const Bytes file = read_whole_file(path);
        EXPECT_EQ(file.size(), 128 + 6 * (c.flag ? 4 : 8));
        EXPECT_EQ(file[24], c.flag);
        int extents[4];
        float lengths[4];
        // The request goes in as a word and comes back as the address of a buffer that the reader
        // allocated. The caller owns that buffer and releases it with free.
        std::intptr_t request = 0;
        ASSERT_EQ(zarn_dbl_read(path.c_str(), extents, lengths, &request), 1);
        EXPECT_EQ(std::vector<int>(extents, extents + 4), (std::vector<int>{3, 2, 1, 1}));
        EXPECT_EQ(std::vector<float>(lengths, lengths + 4), std::vector<float>(lengths4, lengths4 + 4));
        void* buffer = reinterpret_cast<void*>(request);
        EXPECT_EQ(buffer_values<double>(buffer, 6), c.read_back);
        std::free(buffer);
    }
}

TEST(DblFiles, EveryRequestWordOnFloatAndDoubleFiles)
{
    TempDir dir;
    const std::string float_file = write_file(dir, "f.dbl", 1);
    const std::string double_file = write_file(dir, "d.dbl", 0);
    const std::vector<double> as_stored_floats = as_doubles(as_floats(values));
    // What the buffer holds: 'f' floats, 'd' doubles, '-' no buffer.
    struct Case {
        std::intptr_t word;
        // With these words the second argument of the reader is the caller's sample buffer instead
        // of the extents array.
        bool caller_buffer;
        // The result names the precision: 2 for floats, 1 for doubles. Word 171 keeps the stored
        // one and gives 2 or 1 by file, 170 gives floats from both files, and 172 gives doubles
        // from both.
        int float_result;
        int double_result;
    };
    const Case cases[] = {
        {160, false, 2, 1}, {173, false, 2, 1}, {170, true, 2, 2},  {171, true, 2, 1},
        {172, true, 1, 1},  {174, false, 2, 2}, {175, false, 2, 1}, {0, false, 1, 1},
        {1, false, 1, 1},   {-5, false, 1, 1},
    };
    for (const Case& c : cases) {
        for (bool floats : {true, false}) {
            SCOPED_TRACE(std::to_string(c.word) + (floats ? " float file" : " double file"));
            const std::string& path = floats ? float_file : double_file;
            const int expected = floats ? c.float_result : c.double_result;
            // These two words give the header alone. The request keeps its value, so it must not
            // be taken for an address or freed.
            const bool header_only = c.word == 160 || c.word == 173;
            // A caller's buffer with room for doubles, marked to show what
            // was not written.
            std::vector<double> caller(8, 42.0);
            // The -1 marks show whether the extents were written. They must survive the words with
            // a caller's buffer, since the reader then has no place to return extents.
            int extents[4] = {-1, -1, -1, -1};
            float lengths[4] = {};
            int* second = c.caller_buffer ? reinterpret_cast<int*>(caller.data()) : extents;
            std::intptr_t request = c.word;
            ASSERT_EQ(zarn_dbl_read(path.c_str(), second, lengths, &request), expected);
            EXPECT_EQ(std::vector<float>(lengths, lengths + 4), std::vector<float>(lengths4, lengths4 + 4));
            EXPECT_EQ(std::vector<int>(extents, extents + 4),
                      c.caller_buffer ? std::vector<int>(4, -1) : (std::vector<int>{3, 2, 1, 1}));
            if (header_only) {
                EXPECT_EQ(request, c.word);
                continue;
            }
            void* buffer = reinterpret_cast<void*>(request);
            if (c.caller_buffer) {
                EXPECT_EQ(buffer, caller.data());
            }
            // A float file lost 1e300 when it was written, so even a request for doubles gets
            // +infinity from it. Only the double file can return the original value.
            const std::vector<double> source = floats ? as_stored_floats : values;
            if (expected == 2)
                EXPECT_EQ(buffer_values<float>(buffer, 6), as_floats(source));
            else
                EXPECT_EQ(buffer_values<double>(buffer, 6), source);
            if (c.caller_buffer) {
                // The stored area and the converted samples, in doubles.
                const size_t used = floats && expected == 2 ? 3 : 6;
                // Six floats kept as floats fill 24 bytes, or 3 doubles, so 5 marks remain.
                // Otherwise 6 doubles are in use and 2 marks remain. A double file read as floats
                // counts as 6 too, as its stored area is larger than the result.
                EXPECT_EQ(std::vector<double>(caller.begin() + long(used), caller.end()),
                          std::vector<double>(8 - used, 42.0));
            } else {
                // Only a buffer the reader allocated is freed here; the other one belongs to the
                // vector.
                std::free(buffer);
            }
        }
    }
}

TEST(DblFiles, ReaderRefusals)
{
    TempDir dir;
    const std::string good = write_file(dir, "g.dbl", 0);
    const Bytes whole = read_whole_file(good);
    write_whole_file(dir.file("short_header.dbl"), Bytes(whole.begin(), whole.begin() + 100));
    // The file has 128 + 48 = 176 bytes, so this copy lacks just the last byte of the last sample.
    write_whole_file(dir.file("short_samples.dbl"), Bytes(whole.begin(), whole.end() - 1));
    Bytes huge = whole;
    // All four extents become 65535. Their product is just below 2^64, and multiplying it by 8
    // bytes a sample exceeds 64 bits, so the size computation has to notice the overflow.
    huge[0] = huge[1] = huge[2] = huge[3] = huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    write_whole_file(dir.file("huge.dbl"), huge);
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a reader
    // that waits would hang the test instead of returning 0.
    ASSERT_EQ(mkfifo(dir.file("fifo.dbl").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::intptr_t word;
        // Passes null as the second argument, for the words that need a caller's buffer there.
        bool null_buffer;
    };
    const Case cases[] = {
        {dir.file("missing.dbl"), 160, false},
        {dir.path(), 0, false},
        {dir.file("fifo.dbl"), 0, false},
        {dir.file("short_header.dbl"), 160, false},
        {dir.file("short_samples.dbl"), 0, false},
        {dir.file("short_samples.dbl"), 171, false},
        {dir.file("huge.dbl"), 175, false},
        {good, 170, true},
        {good, 171, true},
        {good, 172, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.word));
        std::vector<double> caller(8);
        int extents[4];
        float lengths[4];
        int* second = c.null_buffer ? nullptr
                                    : (c.word >= 170 && c.word <= 172 ? reinterpret_cast<int*>(caller.data())
                                                                      : extents);
        std::intptr_t request = c.word;
        EXPECT_EQ(zarn_dbl_read(c.path.c_str(), second, lengths, &request), 0);
        // After a refusal the request still holds the word, so the caller has no address to use or
        // free.
        EXPECT_EQ(request, c.word);
    }
    // A short sample area still gives its header.
    int extents[4];
    float lengths[4];
    // The result is 1 because the shortened file was written from doubles: the header gives the
    // precision even without the full samples.
    std::intptr_t request = 160;
    EXPECT_EQ(zarn_dbl_read(dir.file("short_samples.dbl").c_str(), extents, lengths, &request), 1);
}

TEST(DblFiles, WriterRefusesExtentsTheHeaderCannotHoldBeforeCreating)
{
    TempDir dir;
    // Four samples are far fewer than the 65536 or 70000 that two of the cases claim, so the
    // refusal must come before any sample is read.
    const std::vector<double> samples(4, 1.0);
    // An extent has 16 bits in the header. 65536 would need a 17th and leave 0 in the field, and
    // -1 has no unsigned form. The 70000 checks that the last axis is tested as well.
    const int cases[][4] = {{65536, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 1, 70000}};
    for (const auto& extents : cases) {
        const std::string path = dir.file("e.dbl");
        EXPECT_EQ(zarn_dbl_write(path.c_str(), extents, lengths4, samples.data(), 0), 0);
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    // 65535 is the largest extent that fits. The 0 makes the product zero, so there are no
    // samples: a null pointer is accepted and the file is the 128-byte header alone.
    const int largest[4] = {65535, 0, 1, 1};
    EXPECT_EQ(zarn_dbl_write(dir.file("l.dbl").c_str(), largest, lengths4, nullptr, 0), 1);
    EXPECT_EQ(read_whole_file(dir.file("l.dbl")).size(), 128u);
}

TEST(DblFiles, LockedFiles)
{
    TempDir dir;
    const std::string path = write_file(dir, "l.dbl", 0);
    const Bytes before = read_whole_file(path);
    // A flock lock belongs to the open file description. The reader and writer open the path again
    // and get descriptions of their own, so this lock can block them within one process.
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);

    // Readers share the file; a writer waits for nobody and empties nothing.
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    int extents[4];
    float lengths[4];
    std::intptr_t request = 175;
    ASSERT_EQ(zarn_dbl_read(path.c_str(), extents, lengths, &request), 1);
    std::free(reinterpret_cast<void*>(request));
    const int e[4] = {1, 1, 1, 1};
    const double one = 1.0;
    EXPECT_EQ(zarn_dbl_write(path.c_str(), e, lengths4, &one, 0), 0);
    // The writer may empty the file only once it holds the lock. Truncating while opening would
    // destroy the contents even though the write is then refused.
    EXPECT_EQ(read_whole_file(path), before);

    // The same descriptor turns its shared lock into an exclusive one, which now keeps readers out
    // too. They return 0 at once instead of waiting.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    request = 175;
    EXPECT_EQ(zarn_dbl_read(path.c_str(), extents, lengths, &request), 0);
    // Closing the only descriptor of this description releases the lock, so the write below
    // succeeds.
    close(holder);
    EXPECT_EQ(zarn_dbl_write(path.c_str(), e, lengths4, &one, 0), 1);
}

// A ".dbl" file of these extents with float samples 0, 1, 2, ...
std::string counting_file(const TempDir& dir, const std::string& name, const std::vector<int>& extents)
{
    // An extent of 0 makes n 0, and the file then holds only its header.
    size_t n = 1;
    for (int e : extents)
        n *= size_t(e);
    std::vector<float> samples(n);
    // Floats hold whole numbers exactly up to 2^24 = 16777216. The largest file here has 512 * 512
    // * 10 = 2621440 samples, so each one equals its index.
    for (size_t i = 0; i < n; ++i)
        samples[i] = float(i);
    const std::string path = dir.file(name);
    EXPECT_EQ(zarn_dbl_write(path.c_str(), extents.data(), lengths4, samples.data(), 2), 1);
    return path;
}

TEST(DblFiles, OpenAsAZbfFileOfOneStack)
{
    TempDir dir;
    struct Case {
        std::vector<int> extents;
        // The expected sizes drop the trailing extents of 1 and keep an inner 1: {7, 1, 1, 1}
        // gives {7}, while {512, 512, 1, 10} stays whole.
        std::vector<unsigned> sizes;
    };
    const Case cases[] = {
        // The planes behind an inner extent of 1 stay part of the stack.
        {{512, 512, 1, 10}, {512, 512, 1, 10}},
        {{512, 0, 1, 1}, {512, 0}},
        {{4, 3, 1, 1}, {4, 3}},
        {{1, 5, 1, 1}, {1, 5}},
        {{7, 1, 1, 1}, {7}},
        {{2, 2, 2, 2}, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes.size());
        const std::string path = counting_file(dir, "s.dbl", c.extents);
        ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
        ASSERT_EQ(file->number_of_stacks(), 1u);
        const auto stack = file->stack(0);
        EXPECT_EQ(stack->get_sizes(), c.sizes);
        EXPECT_EQ(stack->get_dt(), 0x40);
        EXPECT_EQ(stack->state(), 0);
        EXPECT_EQ(stack->get_lengths(),
                  std::vector<double>(lengths4, lengths4 + c.sizes.size()));
        EXPECT_EQ(zarn_failure([&] { stack->set_name("x"); }).message, "Cannot set values. Object locked!");
        const unsigned n = stack->get_number_of_elements();
        std::vector<double> read(n);
        // The {512, 0} stack has no elements, and the data pointer of an empty vector may be null,
        // so nothing is read.
        if (n > 0) {
            EXPECT_EQ(stack->read_all(0x80, read.data(), nullptr), n);
        }
        // 4097 is 8 * 512 + 1, so in the 512-wide stack each probe moves on one column as well as
        // eight rows. Its 2621440 samples are checked at 640 places.
        for (unsigned i = 0; i < n; i += 4097)
            ASSERT_EQ(read[i], double(i));
        EXPECT_EQ(zarn_failure([&] { file->new_stack(false); }).message, "File not open for writing!");
    }
}

TEST(DblFiles, RemoteFilesReadThemInTheirPrecision)
{
    TempDir dir;
    const std::string floats = counting_file(dir, "f.dbl", {3, 2, 1, 1});
    const std::string doubles = write_file(dir, "d.dbl", 0);
    const Remote::Stack::Shared f = Remote::File(floats, Remote::File::Read).read(0);
    EXPECT_EQ(f->type(), Remote::type_single);
    EXPECT_EQ(f->sizes(), (std::vector<std::size_t>{3, 2}));
    const Remote::Stack::Shared d = Remote::File(doubles, Remote::File::Read).read(0);
    EXPECT_EQ(d->type(), Remote::type_double);
    // The cast to a reference throws if the object is of another class, so s is never a null
    // reference.
    const ZStackInterface& s = *dynamic_cast<Remote::StackObject&>(*d).stack();
    // 1e300 must come back as it is; a path through floats would have made it infinity.
    EXPECT_EQ(buffer_values<double>(s.get_data_ptr(), 6), values);
}

TEST(DblFiles, OpeningRefusals)
{
    TempDir dir;
    const std::string good = counting_file(dir, "g.dbl", {4, 3, 1, 1});
    const Bytes whole = read_whole_file(good);
    write_whole_file(dir.file("short.dbl"), Bytes(whole.begin(), whole.end() - 1));
    // One byte less than the 128-byte header.
    write_whole_file(dir.file("header.dbl"), Bytes(whole.begin(), whole.begin() + 127));
    write_whole_file(dir.file("upper.DBL"), whole);
    struct Case {
        std::string path;
        ZarnFailure failure;
    };
    const Case cases[] = {
        {dir.file("short.dbl"), {"Error reading .dbl file!", -4}},
        {dir.file("header.dbl"), {"Error reading .dbl file!", -4}},
        {dir.file("missing.dbl"), {"Error reading .dbl file!", -4}},
        // Only the exact lower-case ending is a ".dbl" file.
        {dir.file("upper.DBL"), {"No ZBF file header found!", -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case gets a fresh object, so no state from an earlier failure can affect the next.
        ZBFFileImp file;
        EXPECT_EQ(zarn_failure([&] { file.open(ZPropstring(c.path, ZPropstring::utf8), ZFile::read_mode); }),
                  c.failure);
        if (c.failure.message == "Error reading .dbl file!") {
            EXPECT_FALSE(file.is_open());
        }
        EXPECT_EQ(file.number_of_stacks(), 0u);
    }
    // A failed open leaves no lock behind, and writing a ".dbl" path makes a
    // ZBF file, which reads back as one.
    {
        // The block destroys the writing file before the path is opened again for reading.
        Remote::File file(dir.file("short.dbl"), Remote::File::Write);
        EXPECT_EQ(file.number_of_stacks(), 0u);
    }
    EXPECT_EQ(Remote::File(dir.file("short.dbl"), Remote::File::Read).number_of_stacks(), 0u);
    // A path that is not UTF-8 is not offered to the ".dbl" reader.
    EXPECT_EQ(zarn_failure([&] {
                  ZBFFileImp file;
                  // 0xD800 is half of a surrogate pair standing alone, which has no UTF-8 form.
                  // The path ends in .dbl, yet the general message must appear.
                  file.open(ZPropstring(u"bad\xD800.dbl"), ZFile::read_mode);
              }).message,
              "Could not open file!");
}

}  // namespace
