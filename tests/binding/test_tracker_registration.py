"""How korpy keeps Python's resource tracker told of its blocks: processes
killed at any moment while making small stacks leave no name behind, empty
ones included, and a block that the system refuses leaves the tracker
nothing (each name is registered before it exists, and unregistered when it
cannot be made); a script that closes korpy's descriptor of the tracker's
pipe and opens a file under its number gets no tracker lines in that file,
nor in a pipe of its own under the number of Python's descriptor, and its
blocks are registered again through the pipe taken anew where Python's
descriptor is intact; and a failure to take the pipe is reported once, and
registering goes on at the next block."""
import json
import subprocess
import sys

import pytest

from shm_blocks import gone_else_removed, own_shm_missing, own_shm_options

# Starts threads that make and drop stacks of the given sizes for good.
CHURN = r"""
import sys, threading, numpy, korpy
def churn(sizes, threads):
    def loop():
        while True:
            korpy.Stack(numpy.uint8, sizes)
    for _ in range(threads):
        threading.Thread(target=loop, daemon=True).start()
"""

# Forks children that make and drop small stacks (32 x 32 on three
# threads, or 4 KiB on one) and kills each with SIGKILL at a random moment
# once they make them; the children share this script's tracker. Then
# makes such stacks itself, prints "ready" and waits to be killed.
KILLING = CHURN + r"""
import os, random, signal, time
shapes = [([32, 32], 3), ([4096], 1)]
korpy.Stack(numpy.uint8, [1])
for n in range(int(sys.argv[1])):
    sizes, threads = shapes[n % 2]
    making, made = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(making)
        churn(sizes, threads)
        os.write(made, b"x")
        threading.Event().wait()
    os.close(made)
    os.read(making, 1)
    os.close(making)
    time.sleep(random.uniform(0, 0.01))
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
churn(*shapes[0])
print("ready", flush=True)
threading.Event().wait()
"""

# Holds stacks until /dev/shm has no inode left and a block is refused,
# drops one and makes another in its room; prints "ready" and waits to be
# killed.
FILLING = r"""
import sys, numpy, korpy
held = []
try:
    while True:
        held.append(korpy.Stack(numpy.uint8, [64]))
except RuntimeError as e:
    assert "No space left" in str(e), e
held.pop()
held.append(korpy.Stack(numpy.uint8, [64]))
print("ready", flush=True)
sys.stdin.read()
"""

# Runs as root of a mount namespace of its own: mounts a new tmpfs on
# /dev/shm, runs KILLING a few times, each killed at a random moment once
# ready, and waits for each one's tracker to end (its standard error closes
# with the tracker's); notes what is left. Then mounts one with room for two
# blocks, runs FILLING and kills it the same way. Prints what was left and
# the trackers' words as JSON.
PRIVATE_SHM = r"""
import json, os, random, subprocess, sys, time
scripts, children, killing, filling = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def mount(options):
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", "/dev/shm"], check=True)
def kill_when_ready(*command):
    script = subprocess.Popen([sys.executable, "-c", *command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    ready = script.stdout.readline() == b"ready\n"
    time.sleep(random.uniform(0, 0.05))
    script.kill()
    return ready, script.communicate()[1].decode(errors="replace")
mount("size=64m")
found = {"killed": [], "words": []}
for _ in range(scripts):
    ready, words = kill_when_ready(killing, children)
    found["killed"].append(ready)
    found["words"].append(words)
found["left by kills"] = os.listdir("/dev/shm")
mount("size=1m,nr_inodes=3")
ready, words = kill_when_ready(filling)
found["killed"].append(ready)
found["words after refusal"] = words
found["left after refusal"] = os.listdir("/dev/shm")
print(json.dumps(found))
"""


def test_killed_processes_and_refused_blocks_leave_no_name():
    """A kill between the creation of a name and its registration would
    leave an empty block that nothing removes: in a /dev/shm of their own,
    nothing may be left once the trackers have ended. A block refused for
    want of room was unregistered again: the tracker has no name to remove
    that never came to be."""
    missing = own_shm_missing()
    if missing is not None:
        pytest.skip(missing)
    done = subprocess.run(["unshare", *own_shm_options(), sys.executable, "-c", PRIVATE_SHM, "3", "20", KILLING, FILLING],
                          capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    found = json.loads(done.stdout)
    assert all(found["killed"]), found["words"]
    assert found["left by kills"] == [], "names left in /dev/shm"
    assert found["left after refusal"] == []
    assert "No such file" not in found["words after refusal"], found["words after refusal"]


def run_until_printed(command, ending):
    """Runs command until it printed a line, then kills it (ending "kill")
    or closes its input. Returns the line's words and its standard error
    (whose end waits for the tracker's)."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = child.stdout.readline().decode().split()
        if ending == "kill":
            child.kill()
        _, err = child.communicate(input=b"", timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    return line, err.decode(errors="replace")


# Holds a stack; then the script takes the number of korpy's descriptor of
# the tracker's pipe for a log file as the mode says (and that of Python's
# for a pipe of its own), makes stacks and drops some; prints the names of
# those it holds and waits for its end.
TAKEN = r"""
import os, sys, numpy, korpy
from multiprocessing import resource_tracker
mode, log_path = sys.argv[1], sys.argv[2]
first = korpy.Stack(numpy.uint8, [64])
pythons = resource_tracker._resource_tracker._fd
pipe = f"pipe:[{os.fstat(pythons).st_ino}]"
def target(fd):
    try:
        return os.readlink(f"/proc/self/fd/{fd}")
    except OSError:
        return ""
korpys = [int(fd) for fd in os.listdir("/proc/self/fd") if int(fd) != pythons and target(fd) == pipe]
assert len(korpys) == 1, korpys
if mode.startswith("every descriptor closed"):
    # A daemon's first step; the files it opens then take the lowest numbers.
    os.closerange(3, 1024)
    while os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND) != korpys[0]:
        pass
    if mode.endswith("a pipe under Python's number"):
        while pythons not in (ends := os.pipe()):
            pass
else:
    os.dup2(os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND), korpys[0])
held = [korpy.Stack(numpy.uint8, [64]) for _ in range(3)]
for _ in range(3):
    korpy.Stack(numpy.uint8, [64])
held.pop()
if mode.endswith("a pipe under Python's number"):
    # Still open, and holding only what the script wrote.
    os.set_blocking(ends[0], False)
    os.write(ends[1], b"mine")
    assert os.read(ends[0], 4096) == b"mine"
print(" ".join(stack.share() for stack in held), flush=True)
sys.stdin.read()
"""


@pytest.mark.parametrize("mode, ending", [
    # Python's own descriptor is gone too: its tracker is lost for this
    # process, which korpy says once; the script's exit removes the blocks.
    ("every descriptor closed", "exit"),
    ("every descriptor closed, a pipe under Python's number", "exit"),
    # Python's descriptor is intact: korpy takes the pipe again and
    # registers what it holds, so the tracker removes it after a kill.
    ("korpy's descriptor replaced", "kill"),
])
def test_a_file_that_takes_the_pipes_number_gets_no_tracker_lines(tmp_path, mode, ending):
    log = tmp_path / "log"
    names, err = run_until_printed([sys.executable, "-c", TAKEN, mode, str(log)], ending)
    assert len(names) == 2, err
    assert log.read_text() == "", "tracker lines in the script's file"
    assert gone_else_removed(names)
    assert err.count("Exception ignored") <= 1, err


# Fails to take the tracker's pipe at a first stack as the mode says; then
# makes stacks that it holds and one that it drops. Prints the names of
# those it holds and waits to be killed.
FAILING = r"""
import os, signal, sys, numpy, korpy
mode = sys.argv[1]
if mode == "warning raised as an error":
    # The tracker dies: the next stack finds its pipe broken, and the one
    # after that has Python warn that it starts the tracker again, which
    # -W error makes an exception.
    from multiprocessing import resource_tracker
    held = [korpy.Stack(numpy.uint8, [64])]
    tracker = resource_tracker._resource_tracker._pid
    os.kill(tracker, signal.SIGKILL)
    os.waitpid(tracker, 0)
    held += [korpy.Stack(numpy.uint8, [64]), korpy.Stack(numpy.uint8, [64])]
else:
    # multiprocessing fails to import (as for want of a descriptor) when
    # the first stack asks what program the tracker would run.
    import multiprocessing.process, multiprocessing.util
    sys.modules["multiprocessing.spawn"] = None
    held = [korpy.Stack(numpy.uint8, [64])]
    del sys.modules["multiprocessing.spawn"]
held += [korpy.Stack(numpy.uint8, [64]) for _ in range(5)]
korpy.Stack(numpy.uint8, [64])
print(" ".join(stack.share() for stack in held), flush=True)
sys.stdin.read()
"""


@pytest.mark.parametrize("mode, flags", [
    ("warning raised as an error", ["-W", "error"]),
    ("import failing", []),
])
def test_a_failure_to_take_the_pipe_ends_no_registering(mode, flags):
    names, err = run_until_printed([sys.executable, *flags, "-c", FAILING, mode], "kill")
    assert len(names) >= 6, err
    assert gone_else_removed(names), "blocks left after the kill"
    assert err.count("Exception ignored in: 'korpy: registering") == 1, err
    # The dropped stack was unregistered: the tracker found nothing gone.
    assert "No such file" not in err, err
