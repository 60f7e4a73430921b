// ZBF stacks: layout and state rules, writing in pieces, growing and
// data-less stacks, the flush block choice, reading at positions with
// conversion and split planes, cancelling through the progress callback,
// tags, and the refusals that keep a caller's buffer and the file safe.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

const ZarnFailure none{};
constexpr unsigned all = 0xFFFFFFFFu;

// A file being written, in a fresh folder.
struct Writer {
    TempDir dir;
    ZBFFileImp file;
    explicit Writer(int compression = 1) { open(compression); }
    void open(int compression)
    {
        file.open(dir.wide("s.zbf"), ZFile::write_mode);
        file.set_compression(compression, 1);
    }
    // Finishes the file and opens it for reading.
    ZBFFileImp& reread()
    {
        file.close();
        reader.open(dir.wide("s.zbf"), ZFile::read_mode);
        return reader;
    }
    ZBFFileImp reader;
};

std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(i);
    return v;
}

TEST(ZbfStack, LayoutAndStateRules)
{
    Writer w;
    const auto s = w.file.new_stack(false);
    EXPECT_EQ(s->state(), -1);
    EXPECT_EQ(zarn_failure([&] { s->set_flush_block_size(100); }),
              (ZarnFailure{"Flush block size can only be set before starting to write!", -1}));
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_SINGLE, nullptr, nullptr, 1); }),
              (ZarnFailure{"Stack not ready to be commited. Meta-information missing!", -1}));
    s->create({2, 3}, ZARN_DT_SINGLE);
    EXPECT_EQ(s->state(), 1);
    EXPECT_EQ(zarn_failure([&] { s->create({2, 3}, ZARN_DT_SINGLE); }), (ZarnFailure{"Cannot set data layout!", -1}));
    const std::vector<float> v = ramp(6);
    s->write(ZARN_DT_SINGLE, v.data(), nullptr, 3);
    EXPECT_EQ(s->state(), 2);
    EXPECT_EQ(zarn_failure([&] { s->set_compression(0, 0); }), (ZarnFailure{"Cannot change compression mode!", -1}));
    EXPECT_EQ(zarn_failure([&] { s->set_name("late"); }), (ZarnFailure{"Cannot set values. Object locked!", -1}));
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_SINGLE, v.data(), nullptr, 4); }),
              (ZarnFailure{"Trying to write more samples than the stack is long!", -1}));
    s->write(ZARN_DT_SINGLE, v.data() + 3, nullptr, 3);
    EXPECT_EQ(s->state(), 0);
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_SINGLE, v.data(), nullptr, 1); }),
              (ZarnFailure{"Stack is already complete. Invalid call to write()!", -1}));
    std::vector<float> back(6);
    int position = 0;
    EXPECT_EQ(s->read(ZARN_DT_SINGLE, back.data(), nullptr, all, position), 6u);
    EXPECT_EQ(back, v);

    const auto short_one = w.file.new_stack(false);
    short_one->create({4}, ZARN_DT_UINT8);
    const unsigned char three[3] = {1, 2, 3};
    short_one->write(ZARN_DT_UINT8, three, nullptr, 3);
    EXPECT_EQ(zarn_failure([&] { short_one->commit(0); }), (ZarnFailure{"Not enough samples written!", -1}));
}

TEST(ZbfStack, GrowingStacksGrowBySlicesAndCompleteOnCommit)
{
    Writer w;
    const auto s = w.file.new_stack(false);
    s->create({4, 0}, ZARN_DT_SINGLE);
    const std::vector<float> v = ramp(12);
    s->write(ZARN_DT_SINGLE, v.data(), nullptr, 8);
    EXPECT_EQ(s->get_sizes(), (std::vector<unsigned>{4, 2}));
    s->write(ZARN_DT_SINGLE, v.data() + 8, nullptr, 4);
    EXPECT_EQ(s->get_sizes(), (std::vector<unsigned>{4, 3}));
    EXPECT_EQ(s->state(), 2);
    s->write(ZARN_DT_SINGLE, v.data(), nullptr, all);  // all ones means 0: completes
    EXPECT_EQ(s->state(), 0);

    const auto odd = w.file.new_stack(false);
    odd->create({4, 0}, ZARN_DT_SINGLE);
    odd->write(ZARN_DT_SINGLE, v.data(), nullptr, 5);
    EXPECT_EQ(zarn_failure([&] { odd->commit(0); }), (ZarnFailure{"Not on sample boundary!", -1}));
    odd->write(ZARN_DT_SINGLE, v.data(), nullptr, 3);
    odd->commit(0);

    ZBFFileImp& r = w.reread();
    ASSERT_EQ(r.number_of_stacks(), 2u);
    const auto back = r.read_stack(0, 0);
    EXPECT_EQ(back->get_sizes(), (std::vector<unsigned>{4, 3}));
    EXPECT_EQ(std::memcmp(back->get_data_ptr(), v.data(), 48), 0);
    EXPECT_EQ(r.read_stack(1, 0)->get_sizes(), (std::vector<unsigned>{4, 2}));
}

TEST(ZbfStack, DataLessStacksReadAsZerosAndNeverExhaust)
{
    Writer w;
    const auto s = w.file.new_stack(true);
    s->create({3, 3}, ZARN_DT_INT16);
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_INT16, "x", nullptr, 1); }),
              (ZarnFailure{"Trying to write to empty stack!", -1}));
    s->commit(0);
    ZBFFileImp& r = w.reread();
    const auto back = r.stack(0);
    std::vector<int16_t> out(9, 7);
    int position = 0;
    EXPECT_EQ(back->read(ZARN_DT_INT16, out.data(), nullptr, all, position), 9u);
    EXPECT_EQ(out, std::vector<int16_t>(9, 0));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(samples_of(*r.read_stack(0, ZARN_DT_DOUBLE)), Bytes(72, 0));
}

TEST(ZbfStack, FlushBlockChoice)
{
    struct Case {
        std::vector<unsigned> sizes;
        int type;
        unsigned set;  // 0: not set
        uint64_t block;
    };
    const Case cases[] = {
        {{100, 100}, ZARN_DT_SINGLE, 0, 0},               // 40,000 bytes: none
        {{100, 100}, ZARN_DT_SINGLE, 4096, 0},            // also when set
        {{512, 512, 10}, ZARN_DT_UINT16, 0, 262144},      // half a plane
        {{256, 128, 4}, ZARN_DT_UINT16, 0, 65536},        // one plane
        {{300, 300, 4}, ZARN_DT_UINT8, 0, 90000},         // one plane, in range
        {{1000, 1000}, ZARN_DT_UINT8, 0, 250000},         // 1,000,000 / 4 with 1000 % 4 == 0
        {{70000, 4}, ZARN_DT_UINT8, 0, 70000},            // the first axis alone
        {{999, 999}, ZARN_DT_DOUBLE, 0, 7984008 / 37},    // the first divisor of 999 in range
        {{1021, 1021}, ZARN_DT_UINT8, 0, 1042441 / 15},   // a prime extent: the last size above 64 KiB
        {{512, 512, 10}, ZARN_DT_UINT16, 100000, 100000}, // a set size stands
    };
    for (const Case& c : cases) {
        Writer w(1);
        const auto s = w.file.new_stack(false);
        s->create(c.sizes, c.type);
        if (c.set != 0)
            s->set_flush_block_size(c.set);
        const auto data = sample_stack(c.type, c.sizes);
        s->write(c.type, data->get_data_ptr(), nullptr, all);
        ZBFFileImp& r = w.reread();
        const Bytes file = read_whole_file(w.dir.file("s.zbf"));
        const uint64_t head = u64_at(file, 14);
        const uint64_t trailer = head + 368 + u64_at(file, head + 352);
        EXPECT_EQ(u64_at(file, trailer + 1416), c.block) << c.sizes[0] << " x " << c.sizes[1];
        EXPECT_EQ(samples_of(*r.read_stack(0, 0)), samples_of(*data));
    }
}

TEST(ZbfStack, ReadingAtPositions)
{
    Writer w;
    const auto s = w.file.new_stack(false);
    s->create({100}, ZARN_DT_SINGLE);
    const std::vector<float> v = ramp(100);
    s->write(ZARN_DT_SINGLE, v.data(), nullptr, all);
    ZBFFileImp& r = w.reread();
    const auto back = r.stack(0);
    std::vector<double> out(10);
    int position = 95;
    const uint64_t before = r.tell();
    EXPECT_EQ(back->read(ZARN_DT_DOUBLE, out.data(), nullptr, 10, position), 5u);
    EXPECT_EQ(r.tell(), before);
    EXPECT_EQ(out[4], 99.0);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(zarn_failure([&] { back->read(ZARN_DT_DOUBLE, out.data(), nullptr, 10, position); }),
              (ZarnFailure{"Invalid position (-1) passed. Possible reason: Last read call exhausted data.", -1}));
    position = 30;
    back->read(ZARN_DT_DOUBLE, out.data(), nullptr, 10, position);
    EXPECT_EQ(position, 40);
    position = -2;
    back->read(ZARN_DT_DOUBLE, out.data(), nullptr, 10, position);
    EXPECT_EQ(out[0], 40.0);
    EXPECT_EQ(position, 50);

    // Positions outside the samples would put the transfer outside the
    // caller's buffer: refused, nothing touched.
    for (int bad : {-3, -1000, 101}) {
        int p = bad;
        std::vector<double> untouched(10, 5.0);
        char text[64];
        std::snprintf(text, sizeof text, "Invalid position (%d) passed.", bad);
        EXPECT_EQ(zarn_failure([&] { back->read(ZARN_DT_DOUBLE, untouched.data(), nullptr, 10, p); }),
                  (ZarnFailure{text, -1}));
        EXPECT_EQ(untouched, std::vector<double>(10, 5.0));
    }
    int at_end = 100;
    EXPECT_EQ(zarn_failure([&] { back->read(ZARN_DT_DOUBLE, out.data(), nullptr, 10, at_end); }),
              (ZarnFailure{"Invalid position in segment!", -1}));
}

TEST(ZbfStack, ComplexStacksJoinAndSplitPlanes)
{
    Writer w;
    const auto s = w.file.new_stack(false);
    s->create({2, 3}, 0);  // the type comes with the first write
    const std::vector<float> re = {1, 2, 3, 4, 5, 6};
    const std::vector<float> im = {-1, -2, -3, -4, -5, -6};
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_SINGLE | ZARN_DT_COMPLEX, re.data(), im.data(), 6); }),
              (ZarnFailure{"Imaginary block given but buffer is already complex!", -1}));
    s->write(ZARN_DT_SINGLE, re.data(), im.data(), all);
    EXPECT_EQ(s->get_dt(), ZARN_DT_SINGLE | ZARN_DT_COMPLEX);

    const auto real = w.file.new_stack(false);
    real->create({2}, ZARN_DT_SINGLE);
    EXPECT_EQ(zarn_failure([&] { real->write(ZARN_DT_SINGLE, re.data(), im.data(), 2); }),
              (ZarnFailure{"Imaginary block given but stack is not complex!", -1}));
    real->write(ZARN_DT_SINGLE, re.data(), nullptr, 2);

    ZBFFileImp& r = w.reread();
    const auto back = r.stack(0);
    std::vector<double> out_re(6), out_im(6);
    back->read_all(ZARN_DT_DOUBLE, out_re.data(), out_im.data());
    EXPECT_EQ(out_re, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(out_im, (std::vector<double>{-1, -2, -3, -4, -5, -6}));
    std::vector<std::complex<double>> joined(6);
    back->read_all(ZARN_DT_DOUBLE | ZARN_DT_COMPLEX, joined.data(), nullptr);
    EXPECT_EQ(joined[5], std::complex<double>(6, -6));
    EXPECT_EQ(zarn_failure([&] {
                  back->read_all(ZARN_DT_DOUBLE | ZARN_DT_COMPLEX, joined.data(), out_im.data());
              }),
              (ZarnFailure{"Imaginary buffer passed but buffer type is already complex!", -1}));
    EXPECT_EQ(zarn_failure([&] { r.stack(1)->read_all(ZARN_DT_DOUBLE, out_re.data(), out_im.data()); }),
              (ZarnFailure{"Imaginary buffer passed but stack is not complex!", -1}));
    EXPECT_EQ(zarn_failure([&] { back->read_all(ZARN_DT_DOUBLE, out_re.data(), nullptr); }),
              (ZarnFailure{"Invalid on-the-fly conversion from 'cplx_single' to 'double'!", -1}));
}

TEST(ZbfStack, ConversionOnWriteAndRead)
{
    Writer w;
    const auto a = sample_stack(ZARN_DT_UINT16, {16, 16}, 9);
    w.file.write_stack(a.get(), ZARN_DT_DOUBLE);
    ZBFFileImp& r = w.reread();
    EXPECT_EQ(r.read_stack(0, 0)->get_dt(), ZARN_DT_DOUBLE);
    const auto back = r.read_stack(0, ZARN_DT_UINT16);
    EXPECT_EQ(samples_of(*back), samples_of(*a));
    const auto as_single = r.read_stack(0, ZARN_DT_SINGLE);
    EXPECT_EQ(as_single->get_dt(), ZARN_DT_SINGLE);
    EXPECT_EQ(reinterpret_cast<const float*>(as_single->get_data_ptr())[3],
              float(reinterpret_cast<const uint16_t*>(a->get_data_ptr())[3]));
}

int cancel_after_two(uint32_t, void* user)
{
    int& calls = *static_cast<int*>(user);
    return ++calls < 2;
}

TEST(ZbfStack, ACancelledWriteResumesAfterItsLastChunk)
{
    Writer w(0);
    w.file.set_chunk_size(64);
    int calls = 0;
    w.file.set_progress_callback(cancel_after_two, &calls);
    const auto s = w.file.new_stack(false);
    s->create({100}, ZARN_DT_SINGLE);
    const std::vector<float> v = ramp(100);
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_SINGLE, v.data(), nullptr, all); }),
              (ZarnFailure{"Cancelled by user!", -11}));
    w.file.set_progress_callback(nullptr, nullptr);
    // Two chunks of 16 samples went down and are counted.
    s->write(ZARN_DT_SINGLE, v.data() + 32, nullptr, 68);
    ZBFFileImp& r = w.reread();
    std::vector<float> back(100);
    r.stack(0)->read_all(ZARN_DT_SINGLE, back.data(), nullptr);
    EXPECT_EQ(back, v);

    calls = 0;
    r.set_chunk_size(64);
    r.set_progress_callback(cancel_after_two, &calls);
    int position = 0;
    EXPECT_EQ(zarn_failure([&] { r.stack(0)->read(ZARN_DT_SINGLE, back.data(), nullptr, all, position); }),
              (ZarnFailure{"Cancelled by user!", -11}));
    EXPECT_EQ(position, 0);
}

// A file dropped while its growing stack cannot be finished (half a slice)
// keeps every sample written so far, and the stack left behind refuses work
// instead of reaching for the file.
TEST(ZbfStack, AFileDroppedUnfinishedKeepsItsSamples)
{
    TempDir dir;
    const std::vector<float> v = ramp(9);
    boost::shared_ptr<ZBFStackInterface> s;
    {
        ZBFFileImp file;
        file.open(dir.wide("s.zbf"), ZFile::write_mode);
        file.set_compression(0, 0);
        s = file.new_stack(false);
        s->create({4, 0}, ZARN_DT_SINGLE);
        s->write(ZARN_DT_SINGLE, v.data(), nullptr, 8);
        s->write(ZARN_DT_SINGLE, v.data() + 8, nullptr, 1);
    }
    const Bytes image = read_whole_file(dir.file("s.zbf"));
    ASSERT_GE(image.size(), 36u);
    EXPECT_EQ(std::memcmp(image.data() + image.size() - 36, v.data(), 36), 0);
    EXPECT_EQ(zarn_failure([&] { s->write(ZARN_DT_SINGLE, v.data(), nullptr, 3); }),
              (ZarnFailure{"Cannot access ZBFStack, file has been closed!", -1}));
}

// A commit the file refuses finishes nothing: the stack keeps its held
// samples and stays open, and the repeated commit writes them and its end.
TEST(ZbfStack, ARefusedCommitKeepsTheHeldSamples)
{
    Writer w(0);
    const std::vector<float> v = ramp(12);
    const auto s = w.file.new_stack(false);
    s->create({4, 0}, ZARN_DT_SINGLE);
    s->write(ZARN_DT_SINGLE, v.data(), nullptr, 12);
    {
        const FileSizeLimit limit(std::filesystem::file_size(w.dir.file("s.zbf")));
        EXPECT_EQ(zarn_failure([&] { s->commit(0); }).code, -3);
    }
    s->commit(0);
    ZBFFileImp& r = w.reread();
    std::vector<float> back(12);
    r.stack(0)->read_all(ZARN_DT_SINGLE, back.data(), nullptr);
    EXPECT_EQ(back, v);
    EXPECT_EQ(r.stack(0)->get_sizes(), (std::vector<unsigned>{4, 3}));
}

TEST(ZbfStack, WriterRefusals)
{
    struct Case {
        const char* what;
        std::vector<unsigned> sizes;
        int type;
        int compression;
        int level;
        ZarnFailure failure;
    };
    const Case cases[] = {
        {"rank 16", std::vector<unsigned>(16, 1), ZARN_DT_UINT8, 0, 0,
         {"Stack rank 16 exceeds the file format's 15 axes!", -1}},
        {"8 GB", {65535, 65535}, ZARN_DT_UINT16, 0, 0,
         {"Stack data of 8589672450 bytes exceeds 4294967295 bytes!", -1}},
        {"level 10", {4}, ZARN_DT_UINT8, 1, 10, {"Zip error (id: -2)!", -10}},
        {"compression 2", {4}, ZARN_DT_UINT8, 2, 1, {"Invalid compression type specified!", -1}},
        {"compression -1", {4}, ZARN_DT_UINT8, -1, 1, {"Invalid compression type specified!", -1}},
        {"a cell stack", {4}, ZARN_DT_CELL, 0, 0, {"Samples of type 'cell' cannot be transferred!", -1}},
    };
    for (const Case& c : cases) {
        Writer w;
        const auto s = w.file.new_stack(false);
        s->create(c.sizes, c.type);
        s->set_compression(c.compression, c.level);
        const uint64_t before = read_whole_file(w.dir.file("s.zbf")).size();
        const unsigned char byte[4] = {};
        EXPECT_EQ(zarn_failure([&] { s->write(c.type == ZARN_DT_CELL ? ZARN_DT_UINT8 : c.type, byte, nullptr, 1); }),
                  c.failure)
            << c.what;
        EXPECT_EQ(s->state(), 1) << c.what;
        EXPECT_EQ(read_whole_file(w.dir.file("s.zbf")).size(), before) << c.what;
    }
}

TEST(ZbfStack, Tags)
{
    Writer w;
    const auto s = w.file.new_stack(true);
    s->create({1}, ZARN_DT_UINT8);
    s->set_tag_string("b", "text b");
    s->set_tag_string("a", "text a");
    const double d = 2.5;
    s->set_tag("double", ZARN_DT_DOUBLE, &d);
    const std::complex<int> ci(3, -4);
    s->set_tag("complex", ZARN_DT_INT32 | ZARN_DT_COMPLEX, &ci);
    // An RGB triple has no property XML text.
    const _s_zarn_RGB rgb{1, 2, 3};
    EXPECT_EQ(zarn_failure([&] { s->set_tag("rgb", ZARN_DT_RGB, &rgb); }),
              (ZarnFailure{"Type unknown or incompatible with xml export!", -1}));
    const unsigned packed = 0x030201;
    s->set_tag("packed", ZARN_DT_RGB_PACKED, &packed);
    const bool flag = true;
    s->set_tag("flag", ZARN_DT_LOGICAL, &flag);
    ZProp tree;
    tree["x.y"] = 5;
    tree["x.z"] = ZProp("text");
    s->set_tag("tree", ZARN_DT_CELL, &tree);
    EXPECT_EQ(zarn_failure([&] { s->set_tag_string("", "lost"); }), (ZarnFailure{"Empty tag key!", -1}));
    EXPECT_EQ(zarn_failure([&] { s->set_tag("", ZARN_DT_DOUBLE, &d); }), (ZarnFailure{"Empty tag key!", -1}));
    EXPECT_EQ(zarn_failure([&] { s->set_tag("s", ZARN_DT_STRUCT, &tree); }), (ZarnFailure{"Tag type not supported!", -1}));
    s->commit(0);

    ZBFFileImp& r = w.reread();
    const auto back = r.stack(0);
    EXPECT_EQ(back->tag_keys(),
              (std::vector<std::string>{"a", "b", "complex", "double", "flag", "packed", "tree"}));
    EXPECT_EQ(back->tag_string("b"), "text b");
    double d_back = 0;
    back->get_tag("double", ZARN_DT_DOUBLE, &d_back);
    EXPECT_EQ(d_back, 2.5);
    std::complex<int> ci_back;
    back->get_tag("complex", ZARN_DT_INT32 | ZARN_DT_COMPLEX, &ci_back);
    EXPECT_EQ(ci_back, ci);
    unsigned packed_back = 0;
    back->get_tag("packed", ZARN_DT_RGB_PACKED, &packed_back);
    EXPECT_EQ(packed_back, packed);
    bool flag_back = false;
    back->get_tag("flag", ZARN_DT_LOGICAL, &flag_back);
    EXPECT_TRUE(flag_back);
    ZProp tree_back;
    back->get_tag("tree", ZARN_DT_CELL, &tree_back);
    EXPECT_TRUE(tree_back == tree);
    int wrong = 0;
    EXPECT_EQ(zarn_failure([&] { back->get_tag("double", ZARN_DT_INT32, &wrong); }),
              (ZarnFailure{"Type mismatch: found double, expected int32", -1}));
    EXPECT_EQ(zarn_failure([&] { back->tag_string("c"); }), (ZarnFailure{"Tag with key 'c' not found!", -1}));
    EXPECT_EQ(zarn_failure([&] { back->get_tag("c", ZARN_DT_INT32, &wrong); }),
              (ZarnFailure{"Tag with key 'c' not found!", -1}));
}

}  // namespace
