"""A script's process around a connection: forked children that exit
normally leave the parent's connection working, and Ctrl-C ends run's wait
at once."""
import contextlib
import signal
import subprocess
import sys
import threading
import time

from hosts import remote  # noqa: F401 - fixture


@contextlib.contextmanager
def script(text, timeout=120):
    """A Python child running text; killed when it has not ended within
    timeout (a hang fails the test instead of stalling it)."""
    child = subprocess.Popen([sys.executable, "-c", text], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    killer = threading.Timer(timeout, child.kill)
    killer.start()
    try:
        yield child
    finally:
        killer.cancel()
        if child.poll() is None:
            child.kill()
        child.communicate()


FORKING = r"""
import os, sys, threading
import korpy
k = korpy.Korvel()
entered, release = threading.Event(), threading.Event()
def on_begin():
    entered.set()
    release.wait()
k.connect_begin(on_begin, 0)
def child_exits():
    pid = os.fork()
    if pid == 0:
        try:
            k.version()
            code = 3
        except RuntimeError as error:
            code = 0 if "belongs to the process" in str(error) else 4
        sys.exit(code)  # a normal exit: atexit hooks, then k goes
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
print("between calls", child_exits(), flush=True)
print("ready", flush=True)
entered.wait()
print("inside a callback", child_exits(), flush=True)
release.set()
print(k.version(), flush=True)
"""


def test_forked_children_leave_the_connection_alone(remote):
    """A child that exits normally, forked between calls or while a callback
    runs on the notifier thread, neither hangs nor breaks the parent's
    connection."""
    with script(FORKING) as child:
        assert child.stdout.readline() == b"between calls 0\n"
        assert child.stdout.readline() == b"ready\n"
        remote.fire("begin")
        out, err = child.communicate()
    assert child.returncode == 0, err.decode(errors="replace")
    assert out == b"inside a callback 0\nKorvel fake host 1.0\n"


RUNNING = r"""
import korpy
k = korpy.Korvel()
m = k.active_measurement()
print("ready", flush=True)
try:
    k.run(m)
    print("returned", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_run_answers_ctrl_c(remote):
    remote.auto_fire(False)
    with script(RUNNING) as child:
        assert child.stdout.readline() == b"ready\n"
        remote.fake.wait_for(lambda e: e["event"] == "message" and e["message"].get("method") == "Korvel.start")
        signalled = time.monotonic()
        child.send_signal(signal.SIGINT)
        assert child.stdout.readline() == b"interrupted\n"
        # Within a second, with room for a loaded machine.
        assert time.monotonic() - signalled < 10
        out, err = child.communicate()
    assert child.returncode == 0, err.decode(errors="replace")
    # The end slot went with the run; the measurement goes on at the host.
    remote.fake.wait_for(lambda e: e["event"] == "message" and e["message"].get("method") == "Korvel.disconnect_end")
