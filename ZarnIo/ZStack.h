#ifndef ZARNIO_ZSTACK_H
#define ZARNIO_ZSTACK_H

#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/ZarnExport.h"

namespace Remote {
struct Stack;
}
namespace Zarn {
class SharedMemory;
}
namespace Zarn::stack {
class ZStackDataHolder;
}

// The in-memory stack: a description plus its samples, held in a byte array
// of its own or in a named shared-memory block. The samples are
// get_number_of_elements() elements of get_dt(), axis 0 fastest, at most
// 4294967295 bytes.
//
// Description and samples always agree. The operations that re-describe the
// stack (create, copy, resize, destroy) work out the new description aside
// and then take it: one that fails (a refused OME value, a check, an
// allocation, "Cannot resize shared data") leaves the stack exactly as it
// was, description and samples.
//
// Errors of the allocation rule (ZarnError, code -1): "Unknown type of
// elements" (elements of a type without a size), "The size increases the
// maximum size" (more than 4294967295 bytes), "Out of memory"; and
// std::runtime_error "Cannot resize shared data" for a stack whose samples
// are in a block. A region copy refuses mismatched extents with "Internal
// error!" and a source outside the twenty numeric types with "Invalid
// type!".
//
// Thread safety: const members may run on several threads at once, share()
// among them (it moves the samples into a block under a lock of the stack's
// own; a pointer from get_data_ptr() taken before it is stale afterwards).
// Every other member needs exclusive access. Nothing guards the samples'
// bytes themselves.
class ZARN_API ZStackImp : public ZStackInterface, public ZStackInfoImp {
public:
    // rank axes of size 0; no samples.
    explicit ZStackImp(unsigned rank = 0);
    // The description as ZStackInfoImp makes it, and zeroed samples.
    ZStackImp(Ome::Type type, const std::vector<unsigned>& sizes, Ome::DimensionOrder order);
    // The same with the samples in a new shared-memory block from the start
    // (zero as a new block is; none: an empty array of its own), for a stack
    // that is meant to be shared: share() then moves nothing. Throws what
    // the other constructor throws and what creating the block throws.
    struct InBlock {};
    ZStackImp(Ome::Type type, const std::vector<unsigned>& sizes, Ome::DimensionOrder order, InBlock);
    // The description of the remote stack, and its samples in place in the
    // block its share() names (lent, not mapped again, by a stack of this
    // process that holds it). Throws ZarnError "Shared memory block is
    // smaller than the stack!" for a block too small for the description,
    // and what opening the block throws.
    explicit ZStackImp(const Remote::Stack& stack);
    // An independent description sharing the other's samples; resizing or
    // destroying either gives it samples of its own first.
    ZStackImp(const ZStackImp& other);
    ZStackImp& operator=(const ZStackImp&) = delete;
    ~ZStackImp() override;

    void create(const std::vector<unsigned>& sizes, int type) override;
    void create(const ZStackInfoInterface* other, int type) override;
    void create(const ZStackInfoInterface* other, const ZStackRegion& region) override;

    // This stack becomes the region of other, converted to the region's type
    // (0: other's), zero where the region lies outside other. other may be
    // this stack.
    void copy(const ZStackInterface* other, const ZStackRegion& region) override;
    void copy(const ZStackInterface* other, int type) override;
    void destroy() override;
    const unsigned char* get_data_ptr() const override;
    unsigned char* get_data_ptr() override;
    void resize(Ome::Type type, const std::vector<unsigned>& sizes) override;
    bool is_shared() const override;
    // The samples' block when it is the one called `name` (as share()
    // named it), shared with this stack; null otherwise.
    boost::shared_ptr<Zarn::SharedMemory> mapped_block(const std::string& name) const;
    // Moves the samples into a new block once (a stack without samples
    // cannot be shared: the block's exception) and returns its name.
    const char* share() const override;

protected:
    // create(other, type) for a subclass that writes every sample itself
    // before the stack can be seen, or else drops the stack: new samples are
    // left unset instead of zeroed. Fails as create() does, leaving the stack
    // as it was.
    void create_unzeroed(const ZStackInfoInterface* other, int type);
    // create(other, type) for a stack without samples yet, whose new samples
    // go into a new shared-memory block at once (see the InBlock
    // constructor); the subclass writes them before the stack can be seen,
    // or drops the stack. Fails as create() does or as creating the block
    // does, leaving the stack as it was.
    void create_in_block(const ZStackInfoInterface* other, int type);

private:
    // The allocation rule's checks for a description: the byte count of its
    // samples.
    static unsigned required_bytes(const ZStackInfoInterface& info);
    // Sizes the samples for next (keeping every byte until it is taken; new
    // ones zero unless zero_new is false), takes next as this stack's
    // description and then runs fill, which must throw only before it
    // writes; a failure of any step leaves the stack as it was (next then
    // holds what it held).
    void take_description(ZStackInfoImp& next, const std::function<void()>& fill = nullptr,
                          bool zero_new = true);
    void zero_fill();
    // Takes next as the description with its samples in a new block (an
    // empty array when it has none); a failure leaves the stack as it was.
    void take_description_in_block(ZStackInfoImp& next);

    // Never null; its own byte array or a shared-memory block.
    std::unique_ptr<Zarn::stack::ZStackDataHolder> data_;
};

#endif
