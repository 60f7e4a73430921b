// A ZBF file of arbitrary bytes, attached from a memory file for reading:
// opening must give a clear error or a chain of stacks, and every stack's
// description, tags and samples (in its own type, as double, and from a
// position in the middle) must read or fail cleanly, never crash, hang or
// allocate beyond what the file can hold. The same bytes, as a file whose
// name ends in ".dbl", then open through that name (a legacy raw file of
// one stack, or the ZBF file they are when they begin with its magic, read
// the same way) and go through the raw reader with every kind of request.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnDbl.h"
#include "ZarnIo/ZarnError.h"

namespace {

// A stack whose samples would take more than this is read in part only.
constexpr uint64_t max_read_bytes = uint64_t(64) << 20;

// with_lists: also build the channel and plane lists of the stack's OME
// element, which are built only when asked for.
void read_stack(ZBFFileImp& file, unsigned index, bool with_lists)
{
    const auto stack = file.stack(index);
    (void)stack->get_name();
    (void)stack->get_description();
    (void)stack->get_meta_data_string();
    if (with_lists)
        (void)stack->meta_data().planes.size();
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

// A file named "input.dbl" in a folder of its own, made once per process
// and removed when it ends.
std::string dbl_folder = "/tmp/zarn-fuzz-XXXXXX";

const std::string& dbl_path()
{
    static const std::string path = [] {
        if (mkdtemp(&dbl_folder[0]) == nullptr)
            abort();
        std::atexit([] {
            unlink((dbl_folder + "/input.dbl").c_str());
            rmdir(dbl_folder.c_str());
        });
        return dbl_folder + "/input.dbl";
    }();
    return path;
}

// with_lists: as for read_stack; the lists of a ZBF file read already need
// not be built again.
void read_as_dbl(const uint8_t* data, size_t size, bool with_lists)
{
    const std::string& path = dbl_path();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (size > 0 && write(fd, data, size) != ssize_t(size)))
        abort();
    close(fd);

    try {
        ZBFFileImp file;
        try {
            file.open(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
            for (unsigned i = 0; i < file.number_of_stacks(); ++i)
                read_stack(file, i, with_lists);
        } catch (const ZarnError&) {
        } catch (const std::bad_cast&) {
        }
        if (file.is_open())
            file.close();
    } catch (const ZarnError&) {
    }

    // Header, allocated buffers of each kind, and a caller's buffer as large
    // as the widest result the file's samples can give.
    int extents[4];
    float lengths[4];
    for (std::intptr_t word : {160, 174, 175, 0}) {
        std::intptr_t request = word;
        if (zarn_dbl_read(path.c_str(), extents, lengths, &request) != 0 && word != 160)
            free(reinterpret_cast<void*>(request));
    }
    std::vector<double> caller(size / 2 + 1);
    for (std::intptr_t word : {170, 171, 172}) {
        std::intptr_t request = word;
        zarn_dbl_read(path.c_str(), reinterpret_cast<int*>(caller.data()), lengths, &request);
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
    bool opened = false;
    try {
        ZBFFileImp file;
        try {
            file.attach(fd, ZFile::read_mode);
            opened = true;
            std::string description;
            file.description(description);
            for (unsigned i = 0; i < file.number_of_stacks(); ++i)
                read_stack(file, i, true);
        } catch (const ZarnError&) {
        } catch (const std::bad_cast&) {
        }
        file.detach();
    } catch (const ZarnError&) {
    }
    close(fd);
    read_as_dbl(data, size, !opened);
    return 0;
}
