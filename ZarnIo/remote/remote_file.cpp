// Remote::File: ZBF files for the Python module, reading into and writing
// from Remote::Stack objects.
#include <sys/mman.h>

#include <cstdint>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/error/raise.h"

namespace Remote {

File::File(const std::string& path, Mode mode)
{
    ZPropstring wide;
    wide.from_strict(path, ZPropstring::system_codepage);
    file_ = ZBFFile(wide, ZFile::mode(mode)).shared();
}

File::~File()
{
    try {
        file_->close();
    } catch (...) {
        // A file that cannot be finished stays as far as it got.
    }
}

void File::close()
{
    file_->close();
}

std::size_t File::number_of_stacks() const
{
    return file_->number_of_stacks();
}

Stack::Shared File::read(std::size_t position) const
{
    // Checked here in full width: a position beyond 32 bits must not be cut
    // to the index of another stack, nor printed as one.
    if (position >= file_->number_of_stacks())
        Zarn::raise_error_code(-4, "Invalid stack index %zu!", position);
    // The samples land in the shared-memory block numpy will see, read into
    // once.
    auto& file = dynamic_cast<ZBFFileImp&>(*file_);
    return Stack::Shared(new StackObject(file.read_stack_in_block(unsigned(position))));
}

void File::write(Stack::Shared stack, bool compression)
{
    if (!stack)
        Zarn::raise_error("No stack given!");
    file_->set_compression(compression ? 1 : 0, 1);
    // The stack's block, mapped by name or lent by a stack of this process
    // that holds it; the samples are not copied.
    const ZStackImp mapped(*stack);
    // A fresh mapping would otherwise take one fault per page while the file
    // is written; one call fills its page table (a kernel without it just
    // faults as before). A lent one is in the page table already, and
    // walking it again would cost as much as the faults.
    const unsigned char* data = mapped.get_data_ptr();
    const auto* object = dynamic_cast<const StackObject*>(stack.get());
    const bool lent =
        object != nullptr && static_cast<const ZStackInterface&>(*object->stack()).get_data_ptr() == data;
    if (data != nullptr && !lent)
        ::madvise(const_cast<unsigned char*>(data), mapped.get_size(0), MADV_POPULATE_READ);
    file_->write_stack(&mapped, 0);
}

std::string File::description() const
{
    std::string out;
    file_->description(out);
    return out;
}

void File::set_description(const std::string& to)
{
    file_->set_description(to);
}

}  // namespace Remote
