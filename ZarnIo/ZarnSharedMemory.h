#ifndef ZARNIO_ZARNSHAREDMEMORY_H
#define ZARNIO_ZARNSHAREDMEMORY_H

#include <memory>
#include <string>

#include "ZarnIo/ZarnExport.h"

namespace Zarn {

// A named block of shared memory, mapped whole for reading and writing.
//
// Blocks are POSIX shared-memory objects (files in /dev/shm on Linux) named by
// the 36-character lower-case text of a random version-4 UUID. The object
// that creates a block owns its name and removes it when destroyed; objects
// that open a block by name only unmap their own view. Processes that open a
// block see the creator's bytes in place; nothing synchronises access.
//
// Not copyable; share one object through boost::shared_ptr.
//
// Thread safety: const members may run on several threads at once; nothing
// guards the block's bytes.
class ZARN_API SharedMemory {
public:
    // Creates a new block of `size` bytes, all zero, readable and writable by
    // the current user only (mode 0600), and maps it. The memory is reserved
    // at once, so a full /dev/shm is reported here rather than by a SIGBUS on
    // first touch. The object keeps no file descriptor open, here or when
    // opening by name: the mapping stands without one.
    // Throws boost::interprocess::interprocess_exception when the system
    // refuses the object or its memory, or when `size` is 0 (an empty block
    // cannot be mapped). A block that fails after it was created is removed
    // again.
    explicit SharedMemory(unsigned int size);

    // Opens the existing block called `name` and maps all of it.
    // Throws ZarnError (code -1) when `name` is not the text of a UUID
    // (8-4-4-4-12 hexadecimal digits), before the system is asked, and when
    // the block is larger than 4294967295 bytes; throws
    // boost::interprocess::interprocess_exception when there is no such block,
    // it may not be opened, it is empty or it cannot be mapped.
    explicit SharedMemory(const std::string& name);

    // Unmaps the view; removes the name when this object created the block
    // in this process.
    ~SharedMemory();

    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // The first byte of the view; null when the block is empty.
    void* data();
    // The size of the whole block in bytes, as its creator made it.
    unsigned int size() const;
    // The block's name; valid as long as this object lives.
    const char* id() const;

    // What a block observer hears of the blocks that objects of this process
    // create: `creating`, then `created` once the object exists, then
    // `removed` when its creating object removes it; a creation that the
    // system refuses is heard as `creating` and `removed` alone. New events
    // go last, so that the values of the others never change.
    enum class BlockEvent {
        created,   // the name exists; the block is not yet sized or mapped
        removed,   // the name is gone: its creating object removed it
                   // (destroyed, or its constructor failed after the name
                   // existed), or the system refused to make it
        creating,  // the name is about to be made and does not exist yet: a
                   // record that must outlive a kill of this process (a
                   // process that removes the names of the dead) holds it
                   // before the block can be left behind
    };
    // Has `observer` told of each block that a creating object makes, and of
    // its removal by that object: on the creating or destroying thread, right
    // when it happens, with whatever locks that thread holds, so it must
    // neither block for long nor call into the library. Beyond a creation
    // that the system refused, names this process did not remove (a block it
    // only opened, a name already gone, a forked child's inherited object)
    // are not told. One observer per process: returns the one it replaces,
    // which the new one may tell in turn; null ends the reports. For a
    // caller that keeps its own record of the blocks it made. Any thread.
    using BlockObserver = void (*)(BlockEvent event, const char* name) noexcept;
    static BlockObserver observe_blocks(BlockObserver observer);

private:
    // The name, the creator and the mapping.
    struct Block;
    std::unique_ptr<Block> block_;
};

}  // namespace Zarn

#endif
