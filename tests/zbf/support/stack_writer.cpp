/*
 * Writes three stacks of repeatable pseudo-random samples into one file and reports progress
 * through a descriptor. write_three_stacks opens the file, lets write_stacks fill it and closes
 * it, so three 'S' bytes and then a 'C' come out when nothing fails. The file's compression is set
 * before each stack is begun, which lets one file mix stored and compressed stacks.
 */
#include "stack_writer.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnError.h"

namespace {

void report(int fd, char what)
{
    iovec piece{&what, 1};
    (void)::writev(fd, &piece, 1);
}

// Noise that deflate cannot shrink much, so that compressed data fills
// several chunks too.
std::vector<unsigned char> noise(size_t count, unsigned seed)
{
    std::vector<unsigned char> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (unsigned char& b : bytes) {
        // The arithmetic wraps at 32 bits; the top byte is taken because the lowest bit of state
        // merely alternates.
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

void write_stacks(ZBFFileImp& file, int report_fd)
{
    file.set_chunk_size(4096);

    file.set_compression(0, 0);
    ZStackImp whole(0u);
    whole.create({64, 50}, ZARN_DT_UINT16);
    const std::vector<unsigned char> first = noise(whole.get_size(0), 1);
    std::copy(first.begin(), first.end(), whole.get_data_ptr());
    whole.set_name("stored");
    file.write_stack(&whole, 0);
    report(report_fd, 'S');

    file.set_compression(1, 1);
    const auto pieces = file.new_stack(false);
    pieces->create({64, 64, 2}, ZARN_DT_SINGLE);
    pieces->set_label(0, "x");
    pieces->set_tag_string("key", "value");
    const std::vector<unsigned char> second = noise(64 * 64 * 2 * 4, 2);
    // Counts are in samples, not bytes: 5000 of the 8192 floats go first, so the second call
    // starts at byte 20000 and brings the remaining 3192.
    pieces->write(ZARN_DT_SINGLE, second.data(), nullptr, 5000);
    pieces->write(ZARN_DT_SINGLE, second.data() + 5000 * 4, nullptr, 64 * 64 * 2 - 5000);
    report(report_fd, 'S');

    file.set_compression(0, 0);
    const auto growing = file.new_stack(false);
    // The last size of 0 leaves the number of planes open; three writes of 1024 samples add three
    // planes before commit ends the stack.
    growing->create({32, 32, 0}, ZARN_DT_UINT8);
    const std::vector<unsigned char> third = noise(32 * 32 * 3, 3);
    for (unsigned plane = 0; plane < 3; ++plane)
        growing->write(ZARN_DT_UINT8, third.data() + plane * 1024, nullptr, 1024);
    growing->commit(0);
    report(report_fd, 'S');
}

}  // namespace

int write_three_stacks(const std::string& mode, const std::string& path, int report_fd)
{
    try {
        ZBFFileImp file;
        file.open(ZPropstring(path, ZPropstring::utf8), mode == "new" ? ZFile::write_mode : ZFile::append_mode);
        write_stacks(file, report_fd);
        file.close();
        report(report_fd, 'C');
    } catch (const ZarnError&) {
        return 1;
    }
    return 0;
}
