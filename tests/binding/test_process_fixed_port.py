"""A script's process around a connection: exiting while the host fires
callbacks or while a daemon thread waits in run, forked children that exit
normally leave the parent's connection working, and Ctrl-C ends run's wait
at once."""
import contextlib
import os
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


EXITING = r"""
import sys, time
import korpy
k = korpy.Korvel()
runs = []
def on_begin():
    runs.append(1)
class Handler:
    def on_end(self):
        runs.append(2)
handler = Handler()
k.connect_begin(on_begin, 0)
k.connect_end(handler.on_end, 0)
print("ready", flush=True)
while len(runs) < 4:
    time.sleep(0.001)
"""


def test_exit_with_a_live_connection(remote):
    env = dict(os.environ)
    for run in range(10):
        child = subprocess.Popen([sys.executable, "-c", EXITING], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 env=env)
        assert child.stdout.readline() == b"ready\n"
        stop = threading.Event()

        def fire():
            while not stop.is_set():
                remote.fake.command("fire", event="begin")
                remote.fake.command("fire", event="end")
                time.sleep(0.003)

        firing = threading.Thread(target=fire)
        firing.start()
        try:
            _, err = child.communicate(timeout=60)
        finally:
            stop.set()
            firing.join()
        assert child.returncode == 0, err.decode(errors="replace")
        assert b"Fatal Python error" not in err


# The runs are the test module's, whose hook wakes them: registered before
# the module's own exit hook, this one runs after it, so the waiting thread
# comes back from its released wait while the interpreter ends.
WAITING_IN_A_THREAD = r"""
import atexit, sys, threading
atexit.register(lambda: testing.wake_runs())
import _korpy_testing as testing
k = testing.Korvel()
m = k.active_measurement()
threading.Thread(target=k.run, args=(m,), daemon=True).start()
sys.stdin.read()
"""


def test_exit_while_a_daemon_thread_waits_in_run(remote):
    """A daemon thread that comes back from run's wait as the interpreter
    ends stops there, and the script ends as it would."""
    def starts():
        return sum(m.get("method") == "Korvel.start" for m in remote.fake.messages())

    remote.auto_fire(False)
    for run in range(3):
        before = starts()
        child = subprocess.Popen([sys.executable, "-c", WAITING_IN_A_THREAD], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # Its thread waits in run once the host has the start.
            remote.fake.wait_for(lambda e: starts() > before)
            _, err = child.communicate(input=b"", timeout=60)
        finally:
            if child.poll() is None:
                child.kill()
                child.communicate()
        assert child.returncode == 0, err.decode(errors="replace")
        assert b"terminate" not in err
