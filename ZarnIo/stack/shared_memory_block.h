#ifndef ZARNIO_STACK_SHARED_MEMORY_BLOCK_H
#define ZARNIO_STACK_SHARED_MEMORY_BLOCK_H

#include <boost/interprocess/shared_memory_object.hpp>
#include <string>

// The steps of Zarn::SharedMemory that touch the system, one job each.
namespace Zarn::shm {

// True when `text` is 8-4-4-4-12 hexadecimal digits joined by "-" and
// nothing else. Every block name that comes from outside passes this check
// before it reaches the system, so it can name nothing but a block.
bool is_uuid_text(const std::string& text);

// The lower-case text of a fresh random version-4 UUID.
std::string new_block_name();

// Tells the block observer that `name` is being created, creates the object
// (create-only, mode 0600 whatever the umask), tells the observer that it
// exists (or that it was refused, then throws), and sets its size to `size`
// bytes, which must not be 0. Its memory is not yet allocated: SharedMemory does that when it
// maps the new block. When setting the size fails (a file-size limit), the
// name is removed again and the system's error is thrown as
// boost::interprocess::interprocess_exception.
boost::interprocess::shared_memory_object create_block_object(const std::string& name,
                                                              unsigned int size);

// Removes the name of a block this process created and, when it was still
// there, tells the block observer.
void remove_created(const std::string& name);

}  // namespace Zarn::shm

#endif
