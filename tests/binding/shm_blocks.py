"""Shared-memory blocks in /dev/shm as the binding's tests look for them: by
name, or by size (a size of a test's own tells the blocks of the script it
runs from any other's)."""
import os
import time

SHM = "/dev/shm"


def blocks_of_size(size):
    """The names in /dev/shm of blocks of exactly size bytes."""
    found = []
    for name in os.listdir(SHM):
        try:
            if os.stat(os.path.join(SHM, name)).st_size == size:
                found.append(name)
        except FileNotFoundError:
            pass
    return found


def _left_within(left, within):
    """Polls left() for a while; what it still finds then."""
    deadline = time.monotonic() + within
    while (found := left()) and time.monotonic() < deadline:
        time.sleep(0.02)
    return found


def gone(names, within=30):
    """Whether every name has left /dev/shm, polled for a while."""
    return not _left_within(lambda: [n for n in names if os.path.exists(os.path.join(SHM, n))], within)


def gone_by_size(size, within=10):
    """Whether every block of size bytes has left /dev/shm, polled for a
    while; one still there is removed, so that a failure leaves nothing."""
    left = _left_within(lambda: blocks_of_size(size), within)
    for name in left:
        os.unlink(os.path.join(SHM, name))
    return not left
