"""The interpreter ends while daemon threads are inside korpy's file calls:
the process ends with the script's own status, without an abort, its
blocks removed, and the stacks it completed before readable."""
import random
import subprocess
import sys

import numpy as np
import pytest

import korpy
from shm_blocks import in_own_shm, left_in, own_shm_missing

# Two daemon threads write stacks compressed, each to its own file, again
# and again, and print "<file> <count>" after each; the main thread ends
# once both have written one, so they are inside a call (or about to take
# the interpreter lock back) when the interpreter ends. Every stack holds
# its number modulo 251.
WRITING = r"""
import sys, threading, numpy, korpy
path, size, source, status = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
def next_stack(n, stack):
    if source == "new" or stack is None:
        stack = korpy.Stack(numpy.uint8, [size])
    elif source == "read":
        stack = korpy.File(path + ".source", korpy.File.Read).read(0)
    stack.data()[...] = n % 251
    return stack
def write_forever(k, written):
    target = korpy.File(path + str(k), korpy.File.Write)
    stack = None
    n = 0
    while True:
        stack = next_stack(n, stack)
        target.write(stack, True)
        n += 1
        sys.stdout.write(f"{k} {n}\n")
        sys.stdout.flush()
        written.set()
source_file = korpy.File(path + ".source", korpy.File.Write)
source_file.write(korpy.Stack(numpy.uint8, [size]))
del source_file
for k in range(2):
    written = threading.Event()
    threading.Thread(target=write_forever, args=(k, written), daemon=True).start()
    written.wait()
sys.exit(status)
"""


def check_written(path, count, size):
    """The first count stacks of the file hold their numbers."""
    f = korpy.File(path, korpy.File.Read)
    assert f.number_of_stacks() >= count
    for n in range(count):
        samples = f.read(n).data()
        assert samples.shape == (size,) and (samples == n % 251).all()


# The stack each write takes: the same one again, a new one, one just read.
@pytest.mark.parametrize("source,status", [("same", 0), ("new", 0), ("read", 3)])
def test_daemon_threads_inside_file_calls_at_exit(tmp_path, source, status):
    # The threads make blocks until the very end, so the script cannot name
    # them all: it runs with a /dev/shm of its own, where every block is its
    # own. Where the system gives it none, its blocks go unchecked.
    missing = own_shm_missing()
    for run in range(3):
        size = random.randrange(1 << 20, 1 << 21)
        path = str(tmp_path / f"{run}.zbf")
        report = tmp_path / f"{run}.left"
        writing = [sys.executable, "-c", WRITING, path, str(size), source, str(status)]
        done = subprocess.run(writing if missing else in_own_shm(writing, report), capture_output=True, timeout=300)
        err = done.stderr.decode(errors="replace")
        assert done.returncode == status, err
        assert "terminate" not in err and "Fatal" not in err, err
        assert missing or left_in(report) == []
        counts = {}
        for line in done.stdout.decode().splitlines():
            k, n = line.split()
            counts[k] = int(n)
        assert sorted(counts) == ["0", "1"]
        for k, count in counts.items():
            check_written(path + k, count, size)
