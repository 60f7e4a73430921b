// Writes ZBF files by every path of the library and dumps what the library
// reads, for the model tests. Output is one JSON object on standard output;
// texts and bytes are hex, doubles their 64-bit patterns, so nothing needs
// escaping and every bit compares.
//
//   zbf_tool dump FILE OFFSET
//     attaches FILE at OFFSET for reading and prints the file and every
//     stack as read: {"ok":1,"version":..,"description":..,"map":[[k,v]..],
//     "stacks":[..]} or {"ok":0,"message":..,"code":..}.
//   zbf_tool touch FILE
//     opens FILE for appending and closes it, which writes its map anew;
//     prints {"ok":1} or {"ok":0,"message":..,"code":..}.
//   zbf_tool write SCENARIO FILE
//     writes FILE by the scenario and prints what it put in, in the same
//     form (the file part without its map). Scenarios: whole, pieces,
//     growing, dataless, conversion, imaginary, attach, append, behind.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnError.h"

namespace {

// Builds the text through chained calls. Beside the text the only state is first_, true where the
// next item needs no comma. Nothing checks that brackets match or that a value follows its key, so
// callers must keep that order: open('{').key("ok").num(1).key("code").num(5) gives
// {"ok":1,"code":5 and still needs close('}').
class Json {
public:
    // k goes in unescaped, so it must hold no quote or backslash. Setting first_ back to true
    // keeps a comma from landing between the colon and the value.
    Json& key(const char* k)
    {
        comma();
        text_ += '"';
        text_ += k;
        text_ += "\":";
        first_ = true;
        return *this;
    }
    Json& open(char c)
    {
        comma();
        text_ += c;
        first_ = true;
        return *this;
    }
    // The bracket takes no comma itself, and first_ turns false even after an empty list, so the
    // next sibling gets one: [] followed by 7 gives [],7.
    Json& close(char c)
    {
        text_ += c;
        first_ = false;
        return *this;
    }
    // Works by count, not by terminator, so zero bytes survive; the byte 0x4f becomes 4f, high
    // half first.
    Json& hex(const void* data, size_t n)
    {
        comma();
        static const char digits[] = "0123456789abcdef";
        text_ += '"';
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            text_ += digits[p[i] >> 4];
            text_ += digits[p[i] & 15];
        }
        text_ += '"';
        first_ = false;
        return *this;
    }
    Json& hex(const std::string& s) { return hex(s.data(), s.size()); }
    Json& num(long long v)
    {
        comma();
        text_ += std::to_string(v);
        first_ = false;
        return *this;
    }
    // Copies the pattern with memcpy, since reading a double through an integer pointer would be
    // undefined. 1.0 prints as 4607182418800017408 and -0.0 as 9223372036854775808, so a reader
    // must parse full 64-bit unsigned integers, not round them through a double.
    Json& bits(double d)
    {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        comma();
        text_ += std::to_string(b);
        first_ = false;
        return *this;
    }
    Json& null()
    {
        comma();
        text_ += "null";
        first_ = false;
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    void comma()
    {
        if (!first_)
            text_ += ',';
        first_ = false;
    }
    std::string text_;
    bool first_ = true;
};

// Gives one flat list: numerator and denominator of each exponent in turn, then the bits of the
// factor last.
void unit(Json& j, const si::value& u)
{
    j.open('[');
    for (const si::fraction& f : u.exponents)
        j.num(f.numerator).num(f.denominator);
    j.bits(u.factor).close(']');
}

// One stack: its description, tags, compression and the stored samples.
void describe(Json& j, ZBFStackInterface& s, const std::string& samples, const std::string& sample_error)
{
    // The samples come from the caller, not from s: dump passes what it read, write passes what it
    // put in, and both print through this one function so that the two outputs can be compared as
    // they are.
    const unsigned rank = s.get_rank();
    j.open('{');
    j.key("rank").num(rank);
    j.key("type").num(s.get_dt());
    j.key("sizes").open('[');
    for (unsigned v : s.get_sizes())
        j.num(v);
    j.close(']');
    j.key("lengths").open('[');
    for (double v : s.get_lengths())
        j.bits(v);
    j.close(']');
    j.key("offsets").open('[');
    for (double v : s.get_offsets())
        j.bits(v);
    j.close(']');
    j.key("name").hex(s.get_name());
    j.key("description").hex(s.get_description());
    j.key("labels").open('[');
    for (unsigned i = 0; i < rank; ++i)
        j.hex(s.get_label(i));
    j.close(']');
    j.key("units").open('[');
    for (unsigned i = 0; i < rank; ++i)
        unit(j, s.get_units(i));
    j.close(']');
    j.key("data_unit");
    unit(j, s.get_data_units());
    j.key("col_positions").open('[');
    for (unsigned i = 0; i < rank; ++i) {
        // The null holds the place of a dimension without a list, so that the index in
        // col_positions stays the dimension number. A dimension of size 0 is settled here too,
        // before its positions are asked for.
        if (s.is_equidistant(i) || s.get_dimension_size(i) == 0) {
            j.null();
            continue;
        }
        j.open('[');
        for (double v : s.get_col_positions(i))
            j.bits(v);
        j.close(']');
    }
    j.close(']');
    j.key("col_labels").open('[');
    for (unsigned i = 0; i < rank; ++i) {
        if (s.get_col_labels(i).empty() || s.get_dimension_size(i) == 0) {
            j.null();
            continue;
        }
        j.open('[');
        for (const std::string& v : s.get_col_labels(i))
            j.hex(v);
        j.close(']');
    }
    j.close(']');
    j.key("meta").hex(s.get_meta_data_string());
    j.key("tags").open('[');
    // Tags are a list of pairs instead of an object, which keeps the order of tag_keys visible in
    // the output.
    for (const std::string& k : s.tag_keys())
        j.open('[').hex(k).hex(s.tag_string(k)).close(']');
    j.close(']');
    int type = 0, level = 0;
    s.compression(type, level);
    j.key("compression").num(type);
    j.key("level").num(level);
    // An empty sample_error means the samples are good, even when they are empty themselves;
    // otherwise the message takes their place, and no partly read data is printed.
    if (sample_error.empty())
        j.key("samples").hex(samples);
    else
        j.key("sample_error").hex(sample_error);
    j.close('}');
}

// Asks for the stack's own type, so the bytes come back without conversion. The string is sized
// first because read_all fills it in place; for a stack of no bytes a null pointer is passed
// instead of the address of a first character.
std::string read_samples(ZBFStackInterface& s)
{
    std::string out(size_t(s.get_size(0)), '\0');
    s.read_all(s.get_dt(), out.empty() ? nullptr : &out[0], nullptr);
    return out;
}

// Failure to open or seek returns 2 with nothing printed. Library errors count as a result: they
// are printed with "ok":0 and the exit status stays 0.
int dump(const char* path, long offset)
{
    // The descriptor belongs to this function: the file object only attaches to it from the
    // current position, hence the seek beforehand, and it is gone by the time the descriptor is
    // closed, also after an exception.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, offset, SEEK_SET) != offset)
        return 2;
    Json j;
    j.open('{');
    try {
        ZBFFileImp file;
        file.attach(fd, ZFile::read_mode);
        j.key("ok").num(1);
        j.key("version").num(file.format_version());
        std::string description;
        file.description(description);
        j.key("description").hex(description);
        j.key("map").open('[');
        for (const auto& e : file.string_map())
            j.open('[').hex(e.first).hex(e.second).close(']');
        j.close(']');
        j.key("stacks").open('[');
        for (unsigned i = 0; i < file.number_of_stacks(); ++i) {
            const auto s = file.stack(i);
            std::string samples;
            std::string error;
            // An error in reading samples is kept per stack, so one unreadable stack still gets
            // its description printed and the later ones are still visited. Errors from file.stack
            // or describe end the whole dump instead.
            try {
                samples = read_samples(*s);
            } catch (const ZarnError& e) {
                error = e.get_msg();
            }
            describe(j, *s, samples, error);
        }
        j.close(']');
        file.detach();
    } catch (const ZarnError& e) {
        // By now j may hold half a document, so it is thrown away and begun anew. The closing
        // brace after the try block serves both outcomes.
        j = Json();
        j.open('{').key("ok").num(0).key("message").hex(e.get_msg()).key("code").num(e.get_id());
    }
    j.close('}');
    std::puts(j.text().c_str());
    ::close(fd);
    return 0;
}

// Success is noted only after close has returned, because the writing happens there. No key is
// written before that point, so the error branch can go on with the same Json, unlike dump.
int touch(const char* path)
{
    Json j;
    j.open('{');
    try {
        ZBFFileImp file;
        file.open(ZPropstring(path, ZPropstring::utf8), ZFile::append_mode);
        file.close();
        j.key("ok").num(1);
    } catch (const ZarnError& e) {
        j.key("ok").num(0).key("message").hex(e.get_msg()).key("code").num(e.get_id());
    }
    j.close('}');
    std::puts(j.text().c_str());
    return 0;
}

// The samples of a stack made for writing: bytes 0, 7, 14, ... of its size.
std::string pattern(size_t bytes, unsigned seed)
{
    std::string s(bytes, '\0');
    // The factor 7 alone would repeat every 256 bytes; i >> 9 shifts the values by one every 512
    // bytes, so exchanged blocks show up. With seed 3, byte 0 is 39, byte 1 is 46 and byte 512 is
    // 3584 + 39 + 1, which is 40 modulo 256.
    for (size_t i = 0; i < bytes; ++i)
        s[i] = char((i * 7 + seed * 13 + (i >> 9)) & 0xFF);
    return s;
}

// Gives each dimension its own label, length, offset and unit factor, so that mixed-up dimensions
// show in a comparison. It asks the stack for its rank and sizes, so create must come first.
void decorate(ZStackInfoInterface& s, const std::string& name)
{
    s.set_name(name);
    s.set_description("about " + name);
    for (unsigned i = 0; i < s.get_rank(); ++i) {
        s.set_label(i, "axis" + std::to_string(i));
        s.set_len(i, 10.0 + i);
        // For dimension 0 this passes -0.0, whose bits differ from those of 0.0.
        s.set_off(i, -1.5 * i);
        si::value u;
        u.exponents[0] = {1, 1};
        u.exponents[2] = {-1, 2};
        u.factor = 1e-6 * (i + 1);
        s.set_units(i, u);
    }
    si::value volts;
    volts.exponents[1] = {1, 1};
    volts.exponents[3] = {-1, 1};
    s.set_data_units(volts);
    // Only dimension 1 gets columns, which leaves the others to test the null case in describe.
    // The positions 0, 0.5, 2, 4.5 have growing steps, so they cannot be taken for an evenly
    // spaced axis.
    if (s.get_rank() > 1 && s.get_dimension_size(1) != 0) {
        std::vector<double> positions;
        std::vector<std::string> labels;
        for (unsigned k = 0; k < s.get_dimension_size(1); ++k) {
            positions.push_back(k * k * 0.5);
            labels.push_back("c" + std::to_string(k));
        }
        s.set_col_positions(1, positions);
        s.set_col_labels(1, labels);
    }
}

// Pairs a stack with the bytes a reader should get back from it. The shared pointer keeps the
// stack object alive until write describes it, after the file object is gone.
struct Written {
    boost::shared_ptr<ZBFStackInterface> stack;
    std::string samples;  // in the stored type
};

// Writes a whole stack in runs of at most piece elements; piece must be above 0, or the loop never
// advances. The seed picks both the sample pattern and the name, so stacks with different seeds
// can be told apart.
Written write_pieces(ZBFFileInterface& file, int type, const std::vector<unsigned>& sizes, unsigned piece,
                     unsigned seed, bool tags)
{
    Written w;
    w.stack = file.new_stack(false);
    w.stack->create(sizes, type);
    decorate(*w.stack, "stack" + std::to_string(seed));
    if (tags) {
        w.stack->set_tag_string("b", "second");
        // The explicit length 6 keeps the zero byte and the "st" behind it, which a plain literal
        // would lose. The key "b" is set before "a", so the order of insertion differs from the
        // sorted one.
        w.stack->set_tag_string("a", std::string("fir\0st", 6));
        const double d = 0.25 * seed;
        w.stack->set_tag("value", ZARN_DT_DOUBLE, &d);
    }
    const unsigned size = unsigned(zarn_dt_get_size(type));
    w.samples = pattern(size_t(w.stack->get_number_of_elements()) * size, seed);
    const unsigned n = w.stack->get_number_of_elements();
    // at counts elements, while the pointer moves by at times size bytes. The 33 x 9 stack has 297
    // elements, so with piece 50 it takes five writes of 50 and one of 47.
    for (unsigned at = 0; at < n;) {
        const unsigned count = std::min(piece, n - at);
        w.stack->write(type, w.samples.data() + size_t(at) * size, nullptr, count);
        at += count;
    }
    // With no elements the loop makes no write at all, so the stack is finished by hand.
    if (n == 0)
        w.stack->commit(0);
    return w;
}

// Returns 0 after printing the expected content, 1 for a library error, 2 for an unknown scenario
// or a failed prefix write, and 3 or 4 when a check within "behind" fails.
int write(const std::string& scenario, const char* path)
{
    std::vector<Written> stacks;
    std::string description = "file of " + scenario;
    const ZPropstring wide(path, ZPropstring::utf8);
    try {
        if (scenario == "attach" || scenario == "append") {
            const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            // In "attach" ten foreign bytes come first and the ZBF data starts behind them, so
            // dump needs offset 10 for this file; in "append" it starts at 0.
            if (scenario == "attach" && ::write(fd, "0123456789", 10) != 10)
                return 2;
            ZBFFileImp file;
            file.attach(fd, ZFile::write_mode);
            file.set_description(description);
            file.set_compression(1, 3);
            stacks.push_back(write_pieces(file, ZARN_DT_INT16, {33, 9}, 50, 1, true));
            file.detach();
            ::close(fd);
            // The file is opened a second time by name, after the first object has detached and
            // the descriptor is closed. The new stack uses other compression settings than the
            // first, so one file holds both kinds.
            if (scenario == "append") {
                ZBFFileImp more;
                more.open(wide, ZFile::append_mode);
                more.set_compression(0, 0);
                stacks.push_back(write_pieces(more, ZARN_DT_DOUBLE, {5, 4, 3}, 7, 2, true));
                more.close();
            }
        } else {
            ZBFFileImp file;
            file.open(wide, ZFile::write_mode);
            file.set_description(description);
            file.set_compression(1, 1);
            if (scenario == "whole") {
                for (int type : {ZARN_DT_UINT16, ZARN_DT_SINGLE | ZARN_DT_COMPLEX}) {
                    boost::shared_ptr<ZStackImp> source(new ZStackImp(0u));
                    source->create({20, 10, 3}, type);
                    decorate(*source, "whole");
                    const std::string bytes = pattern(source->get_size(0), unsigned(type));
                    std::memcpy(source->get_data_ptr(), bytes.data(), bytes.size());
                    file.write_stack(source.get(), 0);
                    // The stack is fetched back from the file by the last index, so describe later
                    // shows the file's stack and not the source, while bytes keeps the samples
                    // after source is gone.
                    stacks.push_back({file.stack(file.number_of_stacks() - 1), bytes});
                    file.set_compression(0, 0);
                }
            } else if (scenario == "pieces") {
                // Large enough for flush points: 512 x 512 uint16 in two blocks.
                stacks.push_back(write_pieces(file, ZARN_DT_UINT16, {512, 512}, 40000, 3, true));
                file.set_compression(0, 0);
                stacks.push_back(write_pieces(file, ZARN_DT_UINT8, {300, 300}, 70001, 4, false));
            } else if (scenario == "growing") {
                Written w;
                w.stack = file.new_stack(false);
                // The last size 0 leaves the number of planes open. Each write below adds one
                // plane of 64 x 64 = 4096 elements, or 8192 bytes; since the stack cannot tell
                // which is the last, commit ends it.
                w.stack->create({64, 64, 0}, ZARN_DT_UINT16);
                decorate(*w.stack, "growing");
                w.samples = pattern(64 * 64 * 2 * 5, 5);
                for (unsigned plane = 0; plane < 5; ++plane)
                    w.stack->write(ZARN_DT_UINT16, w.samples.data() + plane * 8192, nullptr, 4096);
                w.stack->commit(0);
                stacks.push_back(w);
            } else if (scenario == "dataless") {
                Written w;
                w.stack = file.new_stack(true);
                w.stack->create({6, 5}, ZARN_DT_INT32);
                decorate(*w.stack, "empty");
                w.stack->set_tag_string("only", "tags");
                w.stack->commit(0);
                // No samples are ever written, and a reader is expected to get zeros: 6 x 5
                // elements of 4 bytes make 120.
                w.samples.assign(120, '\0');
                stacks.push_back(w);
            } else if (scenario == "conversion") {
                Written w;
                w.stack = file.new_stack(false);
                w.stack->create({17, 13}, ZARN_DT_DOUBLE);
                const std::string source = pattern(17 * 13 * 2, 6);
                w.samples.assign(17 * 13 * 8, '\0');
                // The expected doubles are converted here in one go, while the stack is handed the
                // uint16 source and must convert by itself.
                zarn_dt_convert(ZARN_DT_UINT16, ZARN_DT_DOUBLE, source.data(), &w.samples[0], 17 * 13, nullptr,
                                nullptr);
                // The count is far beyond the 221 values in source, so this relies on write
                // stopping at the size of the stack.
                w.stack->write(ZARN_DT_UINT16, source.data(), nullptr, 0xFFFFFFFFu);
                stacks.push_back(w);
            } else if (scenario == "imaginary") {
                Written w;
                w.stack = file.new_stack(false);
                // Created with type 0, yet the samples expected back are complex singles, 36 x 8 =
                // 288 bytes, joined from separate real and imaginary arrays. The two writes of 20
                // and 16 elements cover the 36; the second starts at byte 80, which is 20 x 4.
                w.stack->create({9, 4}, 0);
                const std::string re = pattern(36 * 4, 7), im = pattern(36 * 4, 8);
                w.samples.assign(36 * 8, '\0');
                zarn_dt_convert(ZARN_DT_SINGLE, ZARN_DT_SINGLE | ZARN_DT_COMPLEX, re.data(), &w.samples[0], 36,
                                im.data(), nullptr);
                w.stack->write(ZARN_DT_SINGLE, re.data(), im.data(), 20);
                w.stack->write(ZARN_DT_SINGLE, re.data() + 80, im.data() + 80, 16);
                stacks.push_back(w);
            } else if (scenario == "behind") {
                // Small stored pieces wait in the writer's buffer: a chunk
                // size the planes do not divide, so that it fills and empties
                // mid-stream; a read of the first stack between planes; a
                // cancelled plane; and the growing stack finished by close.
                file.set_compression(0, 0);
                file.set_chunk_size(3000);
                stacks.push_back(write_pieces(file, ZARN_DT_UINT8, {50, 40}, 700, 9, false));
                Written w;
                w.stack = file.new_stack(false);
                w.stack->create({20, 30, 0}, ZARN_DT_UINT8);
                decorate(*w.stack, "behind");
                const unsigned plane = 600, planes = 13;
                w.samples = pattern(plane * planes, 10);
                int calls = 0;
                // Returns 0, which cancels, on the seventh call and 1 on the others. The lambda
                // captures nothing, so the counter reaches it through the user pointer.
                const ZBFProgressCallback seventh_cancels = [](uint32_t, void* user) {
                    return int(++*static_cast<int*>(user) != 7);
                };
                for (unsigned k = 0; k < planes; ++k) {
                    file.set_progress_callback(seventh_cancels, &calls);
                    try {
                        w.stack->write(ZARN_DT_UINT8, w.samples.data() + k * plane, nullptr, plane);
                    } catch (const ZarnError& e) {
                        // Only the cancellation, id -11, is swallowed; other errors go on to the
                        // outer handler. The plane is not written again although the expected
                        // samples contain it, so a cancelled write must still have taken its data.
                        if (e.get_id() != -11)
                            throw;
                    }
                    // Cleared before the read, so that only the writes of planes can add to calls;
                    // the check after the loop expects 13 in total, one per plane.
                    file.set_progress_callback(nullptr, nullptr);
                    const auto first = file.read_stack(0, 0);
                    if (std::memcmp(first->get_data_ptr(), stacks[0].samples.data(), stacks[0].samples.size()) != 0)
                        return 3;
                }
                if (calls != int(planes))
                    return 4;
                stacks.push_back(w);
            } else {
                return 2;
            }
            file.close();
        }
    } catch (const ZarnError& e) {
        std::fprintf(stderr, "%s (%d)\n", e.get_msg().c_str(), e.get_id());
        return 1;
    }
    Json j;
    // The version is a fixed 2, not asked from the file, so a comparison with dump also checks the
    // format version written.
    j.open('{').key("ok").num(1).key("version").num(2).key("description").hex(description);
    j.key("stacks").open('[');
    for (Written& w : stacks)
        describe(j, *w.stack, w.samples, "");
    j.close(']').close('}');
    std::puts(j.text().c_str());
    return 0;
}

}  // namespace

// The argument count is checked before argv is used. atol gives 0 for text that is no number,
// which makes dump start at the beginning of the file.
int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "dump")
        return dump(argv[2], std::atol(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "touch")
        return touch(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "write")
        return write(argv[2], argv[3]);
    std::fprintf(stderr, "usage: zbf_tool dump FILE OFFSET | touch FILE | write SCENARIO FILE\n");
    return 2;
}
