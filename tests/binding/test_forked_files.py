"""korpy.File in a forked child stays its parent's: a child that exits
normally, one that calls on the file and one forked while a thread of the
parent is inside a call on the same file all end at once, their calls fail
with the reason, and the parent's file, compressed or stored, reads back
with every stack. A descendant that the system gives the opener's process
id is refused the same way. A child holds none of its parent's files: a file the
parent closes while a fork pool's workers run opens again at once, there
and in the workers, and threads that write files and read them back while
another thread forks never find one locked."""
import subprocess
import sys

import pytest

NOT_OURS_TEXT = "The file belongs to the process that opened it!"

# Each script runs in a process of its own, so that its forked children can
# end the way a script ends (sys.exit, the interpreter's finalization); the
# parent waits for a child at most a minute, so a hang fails the test.
PRELUDE = r"""
import os, select, sys, threading
import numpy as np
import korpy

NOT_OURS = "The file belongs to the process that opened it!"
path, compressed = sys.argv[1], sys.argv[2] == "1"

def filled(seed):
    stack = korpy.Stack(np.uint16, [256, 256, 8])
    stack.data()[...] = np.random.default_rng(seed).integers(0, 4096, size=(8, 256, 256))
    return stack

def fork(child):
    # Runs child in a forked process that then exits normally; its exit code,
    # or "hung".
    pid = os.fork()
    if pid == 0:
        sys.exit(child() or 0)
    ended = os.pidfd_open(pid)
    if not select.select([ended], [], [], 60)[0]:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return "hung"
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])

def refused(f):
    # The child's calls on f that did not fail with the ownership error, as
    # the child's exit text.
    calls = {"number_of_stacks": f.number_of_stacks, "description": f.description,
             "set_description": lambda: f.set_description("child"), "read": lambda: f.read(0),
             "write": lambda: f.write(filled(9), compressed)}
    wrong = []
    for name, call in calls.items():
        try:
            call()
            wrong.append(name + ": no error")
        except RuntimeError as error:
            if NOT_OURS not in str(error):
                wrong.append(f"{name}: {error}")
    return "; ".join(wrong)

def position():
    # Where the offset of this process's descriptor of path stands.
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") == os.path.realpath(path):
                with open(f"/proc/self/fdinfo/{fd}") as info:
                    return int(info.readline().split()[1])
        except OSError:
            pass

def check(stacks):
    f = korpy.File(path, korpy.File.Read)
    same = f.number_of_stacks() == len(stacks)
    same = same and all(np.array_equal(f.read(i).data(), s.data()) for i, s in enumerate(stacks))
    print("read back", same, flush=True)
"""

EXITING = PRELUDE + r"""
f = korpy.File(path, korpy.File.Write)
stacks = [filled(1), filled(2)]
f.write(stacks[0], compressed)
before = os.path.getsize(path), position()
print("child", fork(lambda: None), flush=True)
print("file and offset kept", (os.path.getsize(path), position()) == before, flush=True)
f.write(stacks[1], compressed)
del f
check(stacks)
"""

CALLING_WRITER = PRELUDE + r"""
f = korpy.File(path, korpy.File.Write)
stacks = [filled(1), filled(2)]
f.write(stacks[0], compressed)
print("child", fork(lambda: refused(f)), flush=True)
f.write(stacks[1], compressed)
del f
check(stacks)
"""

CALLING_READER = PRELUDE + r"""
stacks = [filled(1), filled(2)]
f = korpy.File(path, korpy.File.Write)
for stack in stacks:
    f.write(stack, compressed)
del f
f = korpy.File(path, korpy.File.Read)
f.read(0)
before = position()
print("child", fork(lambda: refused(f)), flush=True)
print("offset kept", position() == before, flush=True)
same = all(np.array_equal(f.read(i).data(), s.data()) for i, s in enumerate(stacks))
del f
print("read back", same, flush=True)
"""

# The writing thread stops inside its call, holding the file, at a stack
# whose share() waits at a gate; the fork comes while it waits there. The
# test module's File takes its stack doubles (and its own stacks).
THREAD_WRITING = PRELUDE + r"""
import _korpy_testing as korpy
f = korpy.File(path, korpy.File.Write)
stacks = [filled(1), filled(2)]
f.write(stacks[0], compressed)
entered_r, entered_w = os.pipe()
release_r, release_w = os.pipe()
pixels = {"ID": "Pixels:0", "DimensionOrder": "XYZCT", "Type": "uint16", "SizeX": 256, "SizeY": 256, "SizeZ": 8,
          "SizeC": 1, "SizeT": 1}
meta_data = {"ID": "Image:0", "Name": "", "": {"ome:Description": "", "ome:Pixels": pixels}}
gated = korpy.stack_double(0x4, [256, 256, 8], 256 * 256 * 8, b"", meta_data, "", stacks[1].share(), entered_w,
                           release_r)

def write_gated():
    try:
        f.write(gated, compressed)
    finally:
        os.write(entered_w, b"e")  # a write that never reached the gate must not stall the script

writer = threading.Thread(target=write_gated)
writer.start()
os.read(entered_r, 1)
print("child", fork(lambda: refused(f)), flush=True)
os.write(release_w, b"x")
writer.join()
del f
check(stacks)
"""

# A fork pool starts while the file is open for writing; the file closes
# while the workers run: it opens again at once, here and in the workers
# (one task at a time: the file is open in one place at a time).
POOL = PRELUDE + r"""
import multiprocessing
def stacks_in(name):
    return korpy.File(name, korpy.File.Read).number_of_stacks()
f = korpy.File(path, korpy.File.Write)
f.write(filled(1), compressed)
with multiprocessing.get_context("fork").Pool(2) as pool:
    del f
    again = korpy.File(path, korpy.File.Read)
    print("reopened", again.number_of_stacks(), flush=True)
    del again
    print("in the workers", [pool.apply(stacks_in, (path,)) for _ in range(4)], flush=True)
"""

# Three threads write their own file and read it back, round after round,
# while the main thread forks children, one whenever a thread has closed a
# file, each living until the next is forked. Prints the rounds that failed.
#
# A child that has not ended 10 s after it was told to is killed (and
# counted on standard error): under GCC 12's AddressSanitizer, which does
# not take its own locks around fork, a child forked while another thread
# held one waits for it for good, before it runs any Python (see
# test_resource_tracker.py). Such a child closed its copies of the parent's
# files first, as every child does before fork() returns there.
FORKING = PRELUDE + r"""
import signal, time
stacks = [filled(k) for k in range(3)]
failures = []
advanced = threading.Condition()
closes = 0
writing = len(stacks)
def step(left=0):
    global closes, writing
    with advanced:
        closes += 1
        writing -= left
        advanced.notify_all()
def write_and_read(k):
    own = f"{path}.{k}"
    for _ in range(20):
        try:
            target = korpy.File(own, korpy.File.Write)
            target.write(stacks[k], compressed)
            del target
            step()
            source = korpy.File(own, korpy.File.Read)
            if not np.array_equal(source.read(0).data(), stacks[k].data()):
                failures.append("other data read back")
            del source
        except RuntimeError as error:
            failures.append(str(error).splitlines()[-1])
        step()
    step(1)
threads = [threading.Thread(target=write_and_read, args=(k,)) for k in range(len(stacks))]
for thread in threads:
    thread.start()
released = {}  # child: when it was told to end
killed = forks = 0
def reap(patience):
    global killed
    for pid, since in list(released.items()):
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            del released[pid]
        elif time.monotonic() - since > patience:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            del released[pid]
            killed += 1
def release(child):
    pid, word = child
    os.write(word, b"g")
    os.close(word)
    released[pid] = time.monotonic()
    reap(10)
previous = None
while True:
    with advanced:
        if writing == 0:
            break
        seen = closes
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.read(r, 1)
        os._exit(0)
    os.close(r)
    forks += 1
    if previous:
        release(previous)
    previous = (pid, w)
    with advanced:
        advanced.wait_for(lambda: closes != seen or writing == 0)
if previous:
    release(previous)
while released:
    time.sleep(0.01)
    reap(10)
for thread in threads:
    thread.join()
print("failures", failures, flush=True)
print("forked", forks > 0, flush=True)
print("killed", killed, file=sys.stderr)
"""

# In a pid namespace of its own (as root), the opener writes a stack, forks
# a child and ends; the child has its next child made with the opener's
# id, and that grandchild writes to the file it inherited and lets go of
# it. Prints what the grandchild was told, and the stacks the file holds.
REUSED_ID = PRELUDE + r"""
import ctypes
libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWPID = 0x20000000
reports, report_end = os.pipe()
def report(text):
    os.write(report_end, text.encode())
def in_namespace():
    if libc.unshare(CLONE_NEWPID) != 0:
        return report("skipped: no pid namespace here: " + os.strerror(ctypes.get_errno()))
    if os.fork() != 0:
        os.wait()
        return
    # Process 1 of the namespace.
    reaped, reaped_end = os.pipe()
    opener = os.fork()
    if opener == 0:
        f = korpy.File(path, korpy.File.Write)
        f.write(filled(1), compressed)
        own_id = os.getpid()
        if os.fork() == 0:
            os.read(reaped, 1)
            with open("/proc/sys/kernel/ns_last_pid", "w") as last:
                last.write(str(own_id - 1))
            descendant = os.fork()
            if descendant == 0:
                if os.getpid() != own_id:
                    report("skipped: the opener's id was not given again")
                    os._exit(0)
                try:
                    f.write(filled(2), compressed)
                    report("write: no error")
                except RuntimeError as error:
                    report(NOT_OURS if NOT_OURS in str(error) else f"write: {error}")
                del f
                os._exit(0)
            os.waitpid(descendant, 0)
        else:
            del f
        os._exit(0)
    os.waitpid(opener, 0)
    os.write(reaped_end, b"r")
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
pid = os.fork()
if pid == 0:
    in_namespace()
    os._exit(0)
os.close(report_end)
os.waitpid(pid, 0)
told = b""
while chunk := os.read(reports, 256):
    told += chunk
print(told.decode(), flush=True)
if not told.startswith(b"skipped"):
    print("stacks", korpy.File(path, korpy.File.Read).number_of_stacks(), flush=True)
"""


def run(script, path, compressed):
    done = subprocess.run([sys.executable, "-c", script, path, "1" if compressed else "0"], capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stdout, done.stderr


@pytest.mark.parametrize("compressed", [True, False])
@pytest.mark.parametrize("script, lines", [
    (EXITING, ["child 0", "file and offset kept True", "read back True"]),
    (CALLING_WRITER, ["child 0", "read back True"]),
    (CALLING_READER, ["child 0", "offset kept True", "read back True"]),
    (THREAD_WRITING, ["child 0", "read back True"]),
], ids=["exiting", "calling_writer", "calling_reader", "thread_writing"])
def test_a_forked_child_leaves_the_file_to_its_parent(tmp_path, script, lines, compressed):
    out, err = run(script, str(tmp_path / "stacks.zbf"), compressed)
    assert out.splitlines() == lines, err


# The forking threads write stored stacks: under the sanitizers each fork
# of a process with compression workers takes several times as long, and
# the files open and close the same way.
@pytest.mark.parametrize("script, lines, compressed", [
    (POOL, ["reopened 1", "in the workers [1, 1, 1, 1]"], True),
    (POOL, ["reopened 1", "in the workers [1, 1, 1, 1]"], False),
    (FORKING, ["failures []", "forked True"], False),
], ids=["pool-compressed", "pool-stored", "forking_threads"])
def test_a_forked_child_holds_none_of_its_parents_files(tmp_path, script, lines, compressed):
    out, err = run(script, str(tmp_path / "stacks.zbf"), compressed)
    assert out.splitlines() == lines, err


@pytest.mark.parametrize("compressed", [True, False])
def test_a_descendant_given_the_openers_id_cannot_use_the_file(tmp_path, compressed):
    out, err = run(REUSED_ID, str(tmp_path / "stacks.zbf"), compressed)
    if out.startswith("skipped"):
        pytest.skip(out.strip())
    assert out.splitlines() == [NOT_OURS_TEXT, "stacks 1"], err
