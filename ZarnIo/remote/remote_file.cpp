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

namespace {

// A stack read for the Python module: it keeps the stored description as a
// stack read from the file does, and its samples land in the shared-memory
// block numpy will see, read into once.
class ReadStack : public ZStackImp {
public:
    ReadStack() : ZStackImp(0u) { set_stored_description(true); }
    using ZStackImp::create_in_block;
    using ZStackImp::set_stored_element_limit;
};

}  // namespace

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
    const boost::shared_ptr<ZBFStackInterface> source = file_->stack(unsigned(position));
    boost::shared_ptr<ReadStack> result(new ReadStack());
    // The result's OME lists are the stack's own, within the budget opening
    // gave them: as many elements as the stack holds build those lists again.
    const auto& image = source->meta_data();
    result->set_stored_element_limit(image.channels.size() + image.planes.size());
    result->create_in_block(source.get(), 0);
    // Every sample is written, or the exception drops the stack.
    source->read_all(result->get_dt(), result->get_data_ptr(), nullptr);
    return Stack::Shared(new StackObject(result));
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
