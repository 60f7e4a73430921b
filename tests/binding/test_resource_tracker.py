"""The blocks of a script's own stacks and Python's resource tracker: a
script killed by a signal, at any moment of making or reading a stack,
leaves none of them behind; a normal exit leaves none and prints nothing; a
forked child leaves its parent's alone and never hangs on the tracker,
whatever the parent's threads do; multiprocessing workers under every start
method share one tracker and remove their blocks when they end; a tracker
that dies takes no script with it; and where the tracker would start
another program nothing is registered."""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np
import pytest

import korpy
from korpy import _korpy
from shm_blocks import gone_else_removed, in_own_shm, left_in, own_shm_missing

# children(naming) counts this process's child processes whose command line
# holds naming, found by the parent in each /proc/<pid>/stat: a child's entry
# stays while the child runs, whichever thread started it. (The lists of
# children that /proc keeps per thread go with their thread when it ends,
# as a pool's threads do at any moment, and its children move to another
# thread's list.) A process that ends during the walk is not counted.
CHILDREN = r"""
import os
def children(naming=b""):
    me, count = str(os.getpid()).encode(), 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                parent = stat.read().rsplit(b")", 1)[1].split()[1]
            if parent == me:
                with open(f"/proc/{entry}/cmdline", "rb") as command:
                    count += naming in command.read()
        except (OSError, IndexError):
            pass
    return count
"""

# Holds a new stack and a stack read from a file, after making and dropping
# a few others on the way; prints the two names, whether a block made
# before a forked child's normal exit is still there, and its count of
# child processes (the tracker is one); then waits for its end.
KEEPING = CHILDREN + r"""
import sys, numpy, korpy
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
print(new.share(), read.share(), kept, children(), flush=True)
sys.stdin.read()
"""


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
    assert gone_else_removed(names)
    assert kept and children == 1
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
    assert gone_else_removed(names) and status == 0 and err == ""


def run_script(script, args, timeout=300):
    """Runs script with args to its end; returns its status, output and
    standard error (whose end waits for the tracker's)."""
    done = subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode(), done.stderr.decode(errors="replace")


# Two threads make and drop small stacks while the main thread forks
# children that each make one: a child not done within 10 s is stuck (and
# killed). Then a fork pool of one task per worker maps its tasks beside
# those threads. Prints the stuck children, the tasks' sum (0 when they did
# not end) and the children that waited on the sanitizer instead.
#
# GCC 12's AddressSanitizer does not take its allocator's locks around
# fork: a child forked while another thread held one waits for it for good,
# whatever korpy does (never so without the sanitizer). Such a child waits
# on a futex in the allocator's table of size classes, which lies right
# past the allocator's space at 0x640000000000; it is counted apart.
FORKING = r"""
import multiprocessing, os, signal, sys, threading, time, numpy, korpy
def waits_on_sanitizer(pid):
    try:
        with open(f"/proc/{pid}/syscall") as state:
            call, address = state.read().split()[:2]
        return call == "202" and 0x640000000000 <= int(address, 16) < 0x640000100000
    except (OSError, ValueError):
        return False
stop = threading.Event()
def churn():
    while not stop.is_set():
        korpy.Stack(numpy.uint8, [64]).data()
threads = [threading.Thread(target=churn, daemon=True) for _ in range(2)]
for thread in threads:
    thread.start()
stuck = on_sanitizer = 0
for _ in range(int(sys.argv[1])):
    pid = os.fork()
    if pid == 0:
        korpy.Stack(numpy.uint8, [64]).data()
        os._exit(0)
    deadline = time.monotonic() + 10
    while os.waitpid(pid, os.WNOHANG)[0] == 0:
        if time.monotonic() > deadline:
            if waits_on_sanitizer(pid):
                on_sanitizer += 1
            else:
                stuck += 1
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            break
        time.sleep(0.002)
def task(n):
    return int(korpy.Stack(numpy.uint8, [64 + n]).data().size)
total = 0
with multiprocessing.get_context("fork").Pool(2, maxtasksperchild=1) as pool:
    mapped = pool.map_async(task, range(8))
    mapped.wait(120)
    if mapped.ready():
        total = sum(mapped.get())
    elif any(waits_on_sanitizer(worker.pid) for worker in multiprocessing.active_children()):
        on_sanitizer += 1
    else:
        stuck += 1
stop.set()
for thread in threads:
    thread.join()
print(stuck, total, on_sanitizer)
"""


def test_children_forked_beside_threads_making_stacks_never_hang():
    status, out, err = run_script(FORKING, [80], timeout=600)
    assert status == 0, err
    stuck, total, on_sanitizer = map(int, out.split())
    assert stuck == 0, err
    if on_sanitizer == 0 or total != 0:
        assert total == sum(64 + n for n in range(8)), err
    assert err == ""


# Makes or reads stacks of size bytes in a loop: on the main thread until a
# signal ends it, or on two daemon threads until the main thread leaves
# with os._exit after the given seconds. Prints "ready" and its process id
# once looping.
LOOPING = r"""
import os, sys, threading, time, numpy, korpy
path, size, what, threads, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
def loop(k):
    source = f"{path}.{k}"
    if what == "read":
        target = korpy.File(source, korpy.File.Write)
        target.write(korpy.Stack(numpy.uint8, [size]), False)
        del target
    while True:
        if what == "make":
            stack = korpy.Stack(numpy.uint8, [size])
            stack.data()[::4096] = 1
        else:
            stack = korpy.File(source, korpy.File.Read).read(0)
        del stack
if threads == 0:
    print("ready", os.getpid(), flush=True)
    loop(0)
for k in range(threads):
    threading.Thread(target=loop, args=(k,), daemon=True).start()
print("ready", os.getpid(), flush=True)
time.sleep(seconds)
os._exit(0)
"""


@pytest.mark.parametrize("what", ["make", "read"])
@pytest.mark.parametrize("ending", [signal.SIGKILL, signal.SIGTERM, "os._exit"], ids=["SIGKILL", "SIGTERM", "os._exit"])
def test_a_script_ended_while_making_or_reading_stacks_leaves_no_block(tmp_path, what, ending):
    """Each block is registered as soon as it exists, not once it is
    filled: however late the end comes, the tracker removes what is left.
    A block exists before the script can tell its name, so the script runs
    with a /dev/shm of its own, where every block is its own."""
    missing = own_shm_missing()
    if missing is not None:
        pytest.skip(missing)
    left = []
    for run in range(4):
        size = random.randrange(48 << 20, 64 << 20)
        seconds = random.uniform(0.05, 1.0)
        threads = 2 if ending == "os._exit" else 0
        report = tmp_path / f"{run}.left"
        # The files read hold up to 64 MiB each: they go after each run.
        with tempfile.TemporaryDirectory(dir=tmp_path) as folder:
            looping = [sys.executable, "-c", LOOPING, os.path.join(folder, "s.zbf"), str(size), what, str(threads),
                       str(seconds)]
            # A session of its own: a failed run ends the script and its
            # tracker with the wrapper.
            child = subprocess.Popen(in_own_shm(looping, report), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
            try:
                line = child.stdout.readline().split()
                assert len(line) == 2 and line[0] == b"ready"
                if ending != "os._exit":
                    time.sleep(seconds)
                    os.kill(int(line[1]), ending)
                child.communicate(timeout=120)
            finally:
                if child.poll() is None:
                    os.killpg(child.pid, signal.SIGKILL)
                    child.communicate()
        if left_in(report):
            left.append(run)
    assert left == [], "runs that left a block"


# A pool of the start method: tasks make stacks (the size from the
# environment plus the task's number), fill them and drop them, but one
# that a worker keeps in a global; a stack made when the module is imported
# (in a worker too, but under fork) stays as well, its name added to the
# file IMPORT_NAMES by each process that imports the module, those that run
# no task included. Each task returns its block's name, the import's and
# the trackers its process started. After closing and joining, prints the
# count of the workers' blocks still in /dev/shm, and the trackers started
# by the workers and by this process; then the names of the tasks' blocks.
POOLING = CHILDREN + r"""
import concurrent.futures, multiprocessing, os, sys, numpy, korpy
kept = []
at_import = korpy.Stack(numpy.uint8, [int(os.environ["BLOCK_SIZE"]) - 1])
with open(os.environ["IMPORT_NAMES"], "a") as import_names:
    import_names.write(at_import.share() + "\n")
def trackers_started():
    return children(b"resource_tracker")
def task(n):
    stack = korpy.Stack(numpy.uint8, [int(os.environ["BLOCK_SIZE"]) + n])
    stack.data()[...] = n
    if n == 3:
        kept.append(stack)
    return stack.share(), at_import.share(), trackers_started()
def report_task(queue, n):
    queue.put(task(n))
if __name__ == "__main__":
    context = multiprocessing.get_context(sys.argv[1])
    if sys.argv[2] == "Pool":
        with context.Pool(2, maxtasksperchild=2) as pool:
            results = pool.map(task, range(8))
            pool.close()
            pool.join()
    elif sys.argv[2] == "ProcessPoolExecutor":
        with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as executor:
            results = list(executor.map(task, range(8)))
    else:
        queue = context.SimpleQueue()
        results = []
        for n in (3, 4):
            process = context.Process(target=report_task, args=(queue, n))
            process.start()
            results.append(queue.get())
            process.join()
            assert process.exitcode == 0
    names = {name for name, _, _ in results} | {name for _, name, _ in results} - {at_import.share()}
    left = [name for name in names if os.path.exists("/dev/shm/" + name)]
    print(len(left), sum(started for _, _, started in results), trackers_started())
    print(*(name for name, _, _ in results))
"""


@pytest.mark.parametrize("method", ["fork", "forkserver", "spawn"])
@pytest.mark.parametrize("kind", ["Pool", "ProcessPoolExecutor", "Process"])
def test_workers_remove_their_blocks_and_share_one_tracker(tmp_path, method, kind):
    script = tmp_path / "pooling.py"
    script.write_text(POOLING)
    import_names = tmp_path / "import_names"
    import_names.touch()
    size = random.randrange(1 << 16, 1 << 17)
    done = subprocess.run([sys.executable, str(script), method, kind], capture_output=True, timeout=300,
                          env=dict(os.environ, BLOCK_SIZE=str(size), IMPORT_NAMES=str(import_names)))
    err = done.stderr.decode(errors="replace")
    assert done.returncode == 0, err
    counts, task_names = done.stdout.decode().splitlines()
    assert gone_else_removed(task_names.split() + import_names.read_text().split()), "a block outlived the script"
    left, by_workers, by_script = map(int, counts.split())
    assert left == 0, "a worker's block outlived the worker"
    assert (by_workers, by_script) == (0, 1), "the workers share the script's tracker"
    assert err == "", "the tracker warned"


# The tracker dies (killed) under a script that holds a stack and has put
# SIGPIPE back to its default: the next block korpy makes meets the dead
# tracker's pipe, which must not end the script; with SIGPIPE ignored again
# (as Python has it: its own check of the tracker writes to the pipe too),
# the next stack starts a tracker again, which then knows every block still
# held. Prints the blocks' names.
LOSING = r"""
import os, signal, sys, numpy, korpy
from multiprocessing import resource_tracker
size = int(sys.argv[1])
kept = korpy.Stack(numpy.uint8, [size])
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
tracker = resource_tracker._resource_tracker._pid
os.kill(tracker, signal.SIGKILL)
os.waitpid(tracker, 0)
met = korpy.Stack(numpy.uint8, [size])
signal.signal(signal.SIGPIPE, signal.SIG_IGN)
dropped = korpy.Stack(numpy.uint8, [size])
dropped.data()
dropped_name = dropped.share()
del dropped
again = korpy.Stack(numpy.uint8, [size])
print(kept.share(), met.share(), dropped_name, again.share())
"""


def test_a_dead_tracker_ends_no_script():
    size = random.randrange(1 << 16, 1 << 17)
    status, out, err = run_script(LOSING, [size])
    assert status == 0, err
    assert len(out.split()) == 4
    assert gone_else_removed(out.split())
    # Python says that it starts the tracker again; nothing is left to it.
    assert "leaked" not in err and "Traceback" not in err, err
