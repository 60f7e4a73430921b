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

}  // namespace zip
}  // namespace Zarn

#endif
