#ifndef ZARNIO_ZIP_HELD_DESCRIPTORS_H
#define ZARNIO_ZIP_HELD_DESCRIPTORS_H

// The descriptors of the files this process holds, which no forked child
// keeps. A stack file's lock (flock) belongs to its open file description,
// which a child's copy of the descriptor shares: a child that kept the copy
// would keep the file locked after its parent closed it, for as long as the
// child lived. So every descriptor of a file opened here is recorded from
// the moment it exists until it is closed, and so is every descriptor
// handed in (attached), which its owner keeps. A forked child, before
// fork() returns there, closes its copies of the opened ones with close(),
// never by unlocking (which would unlock the parent's too), and sets every
// recorded holder to -1, so that nothing of the parent's touches these
// numbers there again. The parent's fork() returns once the child has done
// so (or has ended, or after ZARN_FORK_RELEASE_WAIT_MS), so a file the
// parent closes after its fork() returned opens again at once.
//
// A holder is the place where a descriptor's number is kept (a ZFile's
// handle, a Descriptor's own); records name holders, not numbers.

namespace Zarn::zip {

// One change to the record: opening or closing a descriptor together with
// its record, handing it to another holder, attaching or detaching one.
// Forks wait while changes run, so that no child copies a descriptor that
// is not recorded yet or is no longer recorded. Changes on different
// threads run at once; one thread never holds two, and never forks while
// it holds one.
//
// Thread safety: one object on one thread.
class DescriptorChange {
public:
    // Waits while a fork is prepared.
    DescriptorChange();
    ~DescriptorChange();
    DescriptorChange(const DescriptorChange&) = delete;
    DescriptorChange& operator=(const DescriptorChange&) = delete;

    // Makes room for the record of one more descriptor; false when there is
    // no memory for it. Called before the descriptor is opened, so that
    // hold() cannot fail.
    bool reserve() noexcept;
    // Records the descriptor in holder (after a reserve() of this change);
    // owned: opened here, and closed in a forked child.
    void hold(int& holder, bool owned) noexcept;
    // The record of holder now names to (which takes from's number).
    void hand_over(int& from, int& to) noexcept;
    // Ends the record of holder (nothing when it has none).
    void forget(int& holder) noexcept;

private:
    bool reserved_ = false;
};

}  // namespace Zarn::zip

#endif
