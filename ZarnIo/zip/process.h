#ifndef ZARNIO_ZIP_PROCESS_H
#define ZARNIO_ZIP_PROCESS_H

#include "ZarnIo/ZProcessToken.h"

namespace Zarn {
namespace zip {

// What a process opens or makes remembers its ZProcessToken::current(), so
// that a forked child, or a descendant of it that the system gave the same
// process id, can tell that it is not the owner.

// Whether owner (an empty token for none) is a process other than this one.
bool foreign_process(const ZProcessToken& owner);

// Throws ZarnError (-1) "The file belongs to the process that opened it!"
// when foreign_process(owner): the one error of every call on a stack file,
// its stacks, a zipped segment or a batch of compression jobs that another
// process opened or made.
void require_process(const ZProcessToken& owner);

}  // namespace zip
}  // namespace Zarn

#endif
