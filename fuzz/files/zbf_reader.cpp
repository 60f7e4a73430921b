// A ZBF file of arbitrary bytes, attached from a memory file for reading:
// opening must give a clear error or a chain of stacks, and every stack's
// description, tags and samples (in its own type, as double, and from a
// position in the middle) must read or fail cleanly, never crash, hang or
// allocate beyond what the file can hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"

namespace {

// A stack whose samples would take more than this is read in part only.
constexpr uint64_t max_read_bytes = uint64_t(64) << 20;

void read_stack(ZBFFileImp& file, unsigned index)
{
    const auto stack = file.stack(index);
    (void)stack->get_name();
    (void)stack->get_description();
    (void)stack->get_meta_data_string();
    for (unsigned axis = 0; axis < stack->get_rank(); ++axis) {
        (void)stack->get_label(axis);
        (void)stack->get_units(axis);
        (void)stack->get_col_labels(axis);
    }
    for (const std::string& key : stack->tag_keys()) {
        (void)stack->tag_string(key);
        ZProp value;
        try {
            stack->get_tag(key, ZARN_DT_CELL, &value);
        } catch (const ZarnError&) {
        }
    }
    const unsigned count = stack->get_number_of_elements();
    const int size = zarn_dt_get_size(stack->get_dt());
    if (size <= 0 || uint64_t(count) * 8 > max_read_bytes)
        return;
    std::vector<unsigned char> samples(size_t(count) * unsigned(size));
    std::vector<double> as_double(count);
    try {
        stack->read_all(stack->get_dt(), samples.data(), nullptr);
    } catch (const ZarnError&) {
    }
    try {
        stack->read_all(ZARN_DT_DOUBLE, as_double.data(), nullptr);
    } catch (const ZarnError&) {
    }
    try {
        int position = int(count / 2);
        stack->read(stack->get_dt(), samples.data(), nullptr, 3, position);
        stack->read(stack->get_dt(), samples.data(), nullptr, 3, position = -2);
    } catch (const ZarnError&) {
    }
    try {
        (void)file.read_stack(index, 0);
    } catch (const ZarnError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("zbf", MFD_CLOEXEC);
    if (fd < 0)
        abort();
    if (size > 0 && write(fd, data, size) != ssize_t(size))
        abort();
    lseek(fd, 0, SEEK_SET);
    try {
        ZBFFileImp file;
        try {
            file.attach(fd, ZFile::read_mode);
            std::string description;
            file.description(description);
            for (unsigned i = 0; i < file.number_of_stacks(); ++i)
                read_stack(file, i);
        } catch (const ZarnError&) {
        } catch (const std::bad_cast&) {
        }
        file.detach();
    } catch (const ZarnError&) {
    }
    close(fd);
    return 0;
}
