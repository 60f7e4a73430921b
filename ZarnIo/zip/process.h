#ifndef ZARNIO_ZIP_PROCESS_H
#define ZARNIO_ZIP_PROCESS_H

#include <sys/types.h>

namespace Zarn {
namespace zip {

// The calling process's id, as getpid() gives it, without a system call per
// query (a microsecond on some virtual machines): the id is kept when the
// library loads and renewed in a forked child before fork() returns there.
// What a process opened remembers this id, so that a forked child can tell
// that it is not the owner.
pid_t this_process();

// Whether owner (a process id; 0 for none) is a process other than this one.
bool foreign_process(pid_t owner);

// Throws ZarnError (-1) "The file belongs to the process that opened it!"
// when foreign_process(owner): the one error of every call on a stack file,
// its stacks, a zipped segment or a batch of compression jobs that another
// process opened or made.
void require_process(pid_t owner);

}  // namespace zip
}  // namespace Zarn

#endif
