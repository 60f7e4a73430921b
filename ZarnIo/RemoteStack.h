#ifndef ZARNIO_REMOTESTACK_H
#define ZARNIO_REMOTESTACK_H

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZarnExport.h"

class ZBFFileInterface;
class ZStackInterface;
namespace Zarn {
class SharedMemory;
}
namespace Proxy {
struct Data;
}

namespace Remote {

// The element type of a stack across the library boundary: the data-type
// codes of the ten pixel types. A stack may hold other numeric codes (uint64,
// int64, the complex integers) and passes them on unchanged.
enum Type : std::int32_t {
    type_uint8 = 0x1,
    type_int8 = 0x2,
    type_uint16 = 0x4,
    type_int16 = 0x8,
    type_uint32 = 0x10,
    type_int32 = 0x20,
    type_single = 0x40,
    type_double = 0x80,
    type_complex_single = 0x40000040,
    type_complex_double = 0x40000080,
};

// A stack as both the library and the Python module see it: an in-memory
// stack of the library, or a stack of the host application reached through
// the remote client. Samples never cross this interface: share() names the
// shared-memory block that holds them. Dimensions are axis indices; an
// index not below the number of dimensions fails with the implementation's
// error.
//
// Thread safety: each implementation states its own.
struct ZARN_API Stack {
    typedef boost::shared_ptr<Stack> Shared;

    // The class word of the stack's remote operations.
    static const char* type_name() { return "Stack"; }

    // Releases shared_data_.
    virtual ~Stack();

    virtual std::string name() const = 0;
    virtual void set_name(const std::string& to) = 0;
    virtual std::string description() const = 0;
    virtual void set_description(const std::string& to) = 0;
    virtual Type type() const = 0;
    virtual std::size_t number_of_elements() const = 0;
    virtual std::size_t number_of_dimensions() const = 0;
    virtual std::size_t size(int dimension) const = 0;
    virtual std::vector<std::size_t> sizes() const = 0;
    virtual std::string label(int dimension) const = 0;
    virtual void set_label(int dimension, const std::string& to) = 0;
    virtual std::vector<std::string> labels() const = 0;
    virtual void set_labels(const std::vector<std::string>& to) = 0;
    virtual double length(int dimension) const = 0;
    virtual void set_length(int dimension, double to) = 0;
    virtual std::vector<double> lengths() const = 0;
    virtual void set_lengths(const std::vector<double>& to) = 0;
    virtual double offset(int dimension) const = 0;
    virtual void set_offset(int dimension, double to) = 0;
    virtual std::vector<double> offsets() const = 0;
    virtual void set_offsets(const std::vector<double>& to) = 0;
    // The stack's OME image element.
    virtual Json::Object meta_data() const = 0;
    // The name of the shared-memory block that holds the samples.
    virtual std::string share() const = 0;

    // Shares the stack, takes its block into shared_data_ (the stack's own
    // mapping when it is a stack of this process that holds it, else mapped
    // by name; the mapping there is replaced only once the new one is open)
    // and gives the element type, the sizes and the address of the first
    // sample. Defined by the Python module, which alone calls it; throws
    // what share() and the mapping throw.
    Proxy::Data data();

    // The block data() took on the user's side, kept mapped as long as this
    // object keeps it; empty at first, shared by copies.
    boost::shared_ptr<Zarn::SharedMemory> shared_data_;
};

// A Stack over an in-memory stack of the library: every operation forwards
// to the stack it exposes. Dimensions are passed on as unsigned axis
// indices, so a negative one fails like any index not below the rank
// (ZarnError "Invalid axis specified!"); errors of the stack pass through.
//
// Thread safety: every member may be called from any number of threads at
// once; the members of an object and its copies run one at a time, so one
// thread may write a stack to a file while another renames it. Copies
// expose the same stack. Objects made apart over one stack each have a lock
// of their own: their meta_data() and the members that only read may run at
// once (the library's stacks guard what those share), but a change through
// one of them needs the others idle. Code that reaches the exposed stack
// through stack() takes its own care.
class ZARN_API StackObject : public Stack {
public:
    // Exposes stack, which must not be null.
    explicit StackObject(boost::shared_ptr<ZStackInterface> stack);
    StackObject(const StackObject&) = default;
    StackObject& operator=(const StackObject&) = default;
    ~StackObject() override;

    std::string name() const override;
    void set_name(const std::string& to) override;
    std::string description() const override;
    void set_description(const std::string& to) override;
    // Whatever element code the stack holds, a code outside Type included.
    Type type() const override;
    std::size_t number_of_elements() const override;
    std::size_t number_of_dimensions() const override;
    std::size_t size(int dimension) const override;
    std::vector<std::size_t> sizes() const override;
    std::string label(int dimension) const override;
    void set_label(int dimension, const std::string& to) override;
    std::vector<std::string> labels() const override;
    void set_labels(const std::vector<std::string>& to) override;
    double length(int dimension) const override;
    void set_length(int dimension, double to) override;
    std::vector<double> lengths() const override;
    void set_lengths(const std::vector<double>& to) override;
    double offset(int dimension) const override;
    void set_offset(int dimension, double to) override;
    std::vector<double> offsets() const override;
    void set_offsets(const std::vector<double>& to) override;
    // A copy of the stack's OME image element. A null element first becomes
    // an empty object (in the stack too); any other kind than an object
    // throws std::bad_cast. A description of the library's own that has
    // not built its channel and plane lists yet builds them into the copy
    // only (ZStackInfoImp::meta_data_copy), so the stack does not hold them
    // beside the copy.
    Json::Object meta_data() const override;
    // The first call moves the samples into a new block named by a random
    // version-4 UUID text; later calls return the same name and copy
    // nothing. A stack without samples cannot be shared (the block's
    // exception).
    std::string share() const override;

    // The exposed stack.
    const boost::shared_ptr<ZStackInterface>& stack() const { return stack_; }

    // The block `name` as the exposed stack holds it mapped, when its
    // samples are in that block: a second mapping of it would take a fault
    // on each page again. Null otherwise.
    boost::shared_ptr<Zarn::SharedMemory> mapped_block(const std::string& name) const;

private:
    boost::shared_ptr<ZStackInterface> stack_;
    boost::shared_ptr<std::mutex> mutex_;  // shared by copies
};

// A new in-memory stack of the pixel type `type` with these sizes, the
// dimension order XYZTC and zeroed samples in its own buffer, exposed by a
// new StackObject that the caller owns (delete it through Stack). Never
// null. Throws std::invalid_argument "Unsupported data type" for a code
// outside the ten of Type, and what the stack throws for sizes it cannot
// hold (ZarnError "The size increases the maximum size", "Out of memory").
ZARN_API Stack* get_stack(Type type, const std::vector<unsigned>& sizes);

// A ZBF stack file as the Python module sees it: stacks are read into new
// in-memory stacks, and any Stack, in-memory or the host's, is written
// straight from the shared-memory block its share() names. With Read, a
// path ending in ".dbl" opens a legacy raw data file as a file of one stack.
//
// Errors are ZarnError (see ZBFFile.h), passed through unchanged. The file
// belongs to the process that opened it: in a forked child every call fails
// and the destructor writes nothing (see ZBFFile.h).
//
// Thread safety: different files may be used on different threads at once;
// a file and its copies are used by one thread at a time (the caller
// serialises them). A stack being written may meanwhile be used by other
// threads as its own contract allows. Copies share one file; the first copy
// destroyed closes it for all.
class ZARN_API File {
public:
    // The values of ZFile::mode.
    enum Mode { Read = 0, Write = 1, Append = 2 };

    // path is UTF-8 (the system code page); text that does not convert
    // without loss is refused (std::invalid_argument) and opens nothing.
    File(const std::string& path, Mode mode);
    File(const File&) = default;
    File& operator=(const File&) = default;
    // Closes the file (finishing what a writer left pending); errors of the
    // close are dropped.
    ~File();

    // Closes the file for this object and its copies: finishes the pending
    // samples and writes the file-level metadata. Throws what the closing
    // throws (ZarnError), so a writer learns that its file is incomplete;
    // closing a closed file does nothing.
    void close();

    // The stacks in the file's chain; 0 once the file is closed.
    std::size_t number_of_stacks() const;
    // A new in-memory copy of the stack at position, in its stored element
    // type. A position at or beyond the number of stacks fails with
    // "Invalid stack index %d!" (-4), printing the full position.
    Stack::Shared read(std::size_t position) const;
    // Appends the stack in its own element type, zlib level 1 when
    // compression is true, else stored; the setting stays for later stacks.
    // The samples are written from the stack's shared-memory block in place;
    // a block smaller than the stack's description is refused before
    // anything is written. An empty stack fails with "No stack given!" (-1)
    // before anything changes.
    void write(Stack::Shared stack, bool compression = true);
    std::string description() const;
    // Only before the file's header is written (see ZBFFile.h).
    void set_description(const std::string& to);

private:
    boost::shared_ptr<ZBFFileInterface> file_;
};

}  // namespace Remote

#endif
