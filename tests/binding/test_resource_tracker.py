"""The blocks of a script's own stacks and Python's resource tracker: a
script killed by a signal leaves none of them behind, a normal exit leaves
none and prints nothing, a forked child leaves its parent's alone, and
where the tracker would start another program nothing is registered."""
import os
import random
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import korpy
from korpy import _korpy

# Holds a new stack and a stack read from a file, after making and dropping
# a few others on the way; prints the two names, whether a block made
# before a forked child's normal exit is still there, and its count of
# child processes (the tracker is one); then waits for its end.
KEEPING = r"""
import os, sys, numpy, korpy
path, size, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if mode == "inside the host":
    import bridge
if mode == "other program":
    import multiprocessing
    multiprocessing.set_executable("/opt/korvel/bin/korvel")
new = korpy.Stack(numpy.uint8, [size])
target = korpy.File(path, korpy.File.Write)
target.write(new)
del target
read = korpy.File(path, korpy.File.Read).read(0)
for _ in range(20):
    korpy.Stack(numpy.uint8, [size]).data()
kept = True
if mode == "forked child":
    pid = os.fork()
    if pid == 0:
        korpy.Stack(numpy.uint8, [size]).data()
        sys.exit(0)
    os.waitpid(pid, 0)
    kept = os.path.exists("/dev/shm/" + new.share())
children = 0
for task in os.listdir("/proc/self/task"):
    with open(f"/proc/self/task/{task}/children") as listing:
        children += len(listing.read().split())
print(new.share(), read.share(), kept, children, flush=True)
sys.stdin.read()
"""


def gone(names, within=30):
    """Whether every name has left /dev/shm, polled for a while."""
    deadline = time.monotonic() + within
    while any(os.path.exists("/dev/shm/" + name) for name in names):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def run_keeping(tmp_path, mode, ending):
    """Runs KEEPING until it printed, then ends it by ending (a signal, or
    None: its input closes). Returns its names, whether the block was kept,
    its child count, its exit status and its standard error (whose end
    waits for the tracker's, which writes there)."""
    size = random.randrange(1 << 16, 1 << 17)
    child = subprocess.Popen([sys.executable, "-c", KEEPING, str(tmp_path / "s.zbf"), str(size), mode],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = child.stdout.readline().decode().split()
        if ending is not None:
            child.send_signal(ending)
        _, err = child.communicate(input=b"", timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert len(line) == 4, err.decode(errors="replace")
    return line[:2], line[2] == "True", int(line[3]), child.returncode, err.decode(errors="replace")


@pytest.mark.parametrize("mode", ["alone", "forked child"])
@pytest.mark.parametrize("ending", [signal.SIGTERM, signal.SIGKILL, None])
def test_no_block_outlives_its_script(tmp_path, mode, ending):
    names, kept, children, status, err = run_keeping(tmp_path, mode, ending)
    assert kept and children == 1
    assert gone(names)
    if ending is None:
        assert status == 0 and err == ""
    else:
        assert status == -ending
        # The blocks dropped on the way were unregistered: the tracker had
        # nothing to remove that was gone already.
        assert "No such file" not in err and "Traceback" not in err, err


@pytest.mark.parametrize("mode", ["inside the host", "other program"])
def test_nothing_is_registered_where_the_tracker_would_start_another_program(tmp_path, mode):
    names, kept, children, status, err = run_keeping(tmp_path, mode, signal.SIGKILL)
    try:
        assert children == 0
        assert all(os.path.exists("/dev/shm/" + name) for name in names)
    finally:
        for name in names:
            if os.path.exists("/dev/shm/" + name):
                os.unlink("/dev/shm/" + name)
    assert err == ""
    # A normal exit still removes them.
    names, _, _, status, err = run_keeping(tmp_path, mode, None)
    assert status == 0 and err == "" and gone(names)
