"""Python callbacks and run against both hosts: one slot per callable, weak
holding, printed exceptions, run's wait and its refusals, and the error
report."""
import ctypes
import gc
import sys
import threading
import time
import types

import pytest

import _korpy_testing as testing
import korpy
from hosts import PORT, BridgeHost, FakeHost, host, korvel, remote  # noqa: F401 - fixtures
from hosts import active_measurement as active


def wait_until(predicate, timeout=10):
    deadline = time.monotonic() + timeout
    while not predicate():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.01)


class Counter:
    def __init__(self):
        self.count = 0

    def bump(self):
        self.count += 1

    def __call__(self):
        self.count += 1
        return "ignored"


def test_one_slot_per_callable(host, korvel):
    counter = Counter()

    def f():
        pass

    korvel.connect_end(f, 0)
    korvel.connect_end(f, 3)
    korvel.connect_begin(counter.bump, 0)
    korvel.connect_begin(counter.bump, 0)  # a bound method fetched anew
    korvel.disconnect_end(f, 0)
    calls = host.calls(5)
    assert [c[0] for c in calls] == ["Korvel.connect_end", "Korvel.connect_end", "Korvel.connect_begin",
                                     "Korvel.connect_begin", "Korvel.disconnect_end"]
    f_id, method_id = calls[0][1][1], calls[2][1][1]
    assert calls[1][1] == [0, f_id, 3] and calls[4][1] == [0, f_id, 0]
    assert calls[3][1] == [0, method_id, 0] and method_id != f_id


def test_callbacks_run_as_the_host_calls_them(host, korvel, capfd):
    counter = Counter()
    instance = Counter()
    calls = []
    korvel.connect_begin(counter.bump, 0)
    korvel.connect_begin(instance, 0)  # called without arguments; its result ignored
    korvel.connect_end(lambda: calls.append("lambda"), 0)  # nothing else holds it
    host.calls(3)
    for _ in range(3):
        host.fire("begin")
    host.fire("end")
    wait_until(lambda: counter.count == 3 and instance.count == 3)
    host.settle()
    assert calls == []
    assert "Error" not in capfd.readouterr().err


def test_collected_object_ends_its_callbacks(host, korvel):
    counter = Counter()
    runs = []

    class Owner:
        def on_end(self):
            runs.append(self)

    owner = Owner()
    korvel.connect_end(owner.on_end, 0)
    korvel.connect_end(counter, 0)
    host.calls(2)
    host.fire("end")
    wait_until(lambda: counter.count == 1)
    assert len(runs) == 1
    runs.clear()
    del owner
    gc.collect()
    host.fire("end")
    wait_until(lambda: counter.count == 2)
    host.settle()
    assert runs == []
    if host.mode == "bridge":
        assert host.bridge.live_slots("end") == 1


def test_raising_callback_is_printed_and_runs_again(host, korvel, capfd):
    runs = []

    def fails():
        runs.append(1)
        raise ValueError("callback failed")

    def exits():
        runs.append(2)
        sys.exit(3)

    korvel.connect_end(fails, 0)
    korvel.connect_begin(exits, 0)
    host.calls(2)
    for round in range(2):
        host.fire("end")
        wait_until(lambda: len(runs) == 2 * round + 1)
        host.settle()
        host.fire("begin")
        wait_until(lambda: len(runs) == 2 * round + 2)
        host.settle()
    err = capfd.readouterr().err
    assert err.count("ValueError: callback failed") == 2 and err.count("Traceback") >= 2
    assert err.count("SystemExit: 3") == 2


def test_callback_dropping_the_last_korvel(host):
    holder = [host.korvel(korpy)]
    done = threading.Event()

    def drop():
        holder.clear()
        done.set()

    holder[0].connect_end(drop, 0)
    host.calls(1)
    host.fire("end")
    assert done.wait(10)
    host.settle()
    if host.mode == "remote":
        host.fake.wait_for(lambda e: e["event"] == "closed")
    # The process goes on and can connect again.
    again = host.korvel(korpy)
    host.script("7.1")
    assert again.version() == "7.1"


def test_run_waits_for_the_end_while_python_runs(host, korvel):
    m = active(host, korvel)
    host.auto_fire(False)
    finished = threading.Event()
    errors = []

    def run():
        try:
            korvel.run(m)
        except Exception as error:  # noqa: BLE001
            errors.append(error)
        finished.set()

    waiter = threading.Thread(target=run)
    waiter.start()
    calls = host.calls(2)
    assert [c[0] for c in calls] == ["Korvel.connect_end", "Korvel.start"]
    slot_id = calls[0][1][1]
    spins = 0
    deadline = time.monotonic() + 0.3
    while time.monotonic() < deadline:
        spins += 1  # this thread runs while run waits
    assert spins > 1000 and not finished.is_set()
    host.fire("begin")
    host.settle()
    assert not finished.is_set()
    host.fire("end")
    assert finished.wait(10)
    waiter.join()
    assert errors == []
    assert host.calls(1) == [("Korvel.disconnect_end", [0, slot_id, 0])]


def test_run_ends_after_start_fires(host, korvel):
    """In process the bridge's thread ends the measurement that start
    began; the fake host fires once it has replied."""
    m = active(host, korvel)
    korvel.run(m)
    assert [c[0] for c in host.calls(3)] == ["Korvel.connect_end", "Korvel.start", "Korvel.disconnect_end"]


def test_run_ignores_wakeups_without_a_call(host):
    k = host.korvel(testing)  # the test hook wakes the runs of its own module
    host.script(1)
    m = k.active_measurement()
    host.auto_fire(False)
    finished = threading.Event()
    waiter = threading.Thread(target=lambda: (k.run(m), finished.set()))
    waiter.start()
    host.calls(3)
    for _ in range(5):
        testing.wake_runs()
        time.sleep(0.05)
    assert not finished.is_set()
    host.fire("end")
    assert finished.wait(10)
    waiter.join()


def test_run_inside_a_callback_is_refused(host, korvel):
    m = active(host, korvel)
    host.auto_fire(False)
    outcomes = []

    def nested():
        try:
            korvel.run(m)
        except RuntimeError as error:
            outcomes.append(str(error))

    korvel.connect_begin(nested, 0)
    host.calls(1)
    host.fire("begin")
    wait_until(lambda: outcomes)
    assert "inside a korpy callback" in outcomes[0]
    assert host.nothing_sent()


def test_run_ends_when_the_connection_is_lost(remote, capfd):
    korvel = remote.korvel(korpy)
    m = active(remote, korvel)
    remote.auto_fire(False)
    outcome = []

    def run():
        try:
            korvel.run(m)
        except RuntimeError as error:
            outcome.append(str(error))

    waiter = threading.Thread(target=run)
    waiter.start()
    remote.calls(2)
    dropped = time.monotonic()
    remote.fake.command("drop")
    waiter.join(60)
    # Well before the 60 s reply limit, on a busy machine too.
    assert not waiter.is_alive() and time.monotonic() - dropped < 30
    assert outcome and "Connection lost" in outcome[0]
    assert remote.nothing_sent()


class StderrRecorder:
    """Stands in for sys.stderr. Polling capfd while the notifier thread
    prints loses text: readouterr() reads and then truncates, and a write
    in between is gone."""

    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)
        return len(text)

    def flush(self):
        pass

    def text(self):
        return "".join(self.parts)


def test_malformed_notification_is_reported_while_a_call_gets_its_reply(remote, monkeypatch):
    recorder = StderrRecorder()
    monkeypatch.setattr(sys, "stderr", recorder)
    korvel = remote.korvel(korpy)
    remote.fake.command("script", replies=['{"method":"call","params":[1]}{"id":$ID,"result":"7.1"}'])
    started = time.monotonic()
    assert korvel.version() == "7.1"
    assert time.monotonic() - started < 30  # not held back until the 60 s limit
    wait_until(lambda: "RuntimeError: Invalid notification" in recorder.text())


def test_in_process_korvel():
    h = BridgeHost()
    h.start()
    try:
        with FakeHost(port=PORT) as fake:
            k = korpy.Korvel()
            del k
            gc.collect()
            k = korpy.Korvel()  # the host's object outlives the last wrapper
            h.script("7.1")
            assert k.version() == "7.1"
            h.calls(1)
            time.sleep(0.2)
            assert not [e for e in fake.events if e["event"] == "connected"]
    finally:
        h.close()


class NotAModule:
    @staticmethod
    def get_adapter():
        raise AssertionError("not called")


class FakeModule(type(sys)):
    pass


def stand_in(get_adapter=None):
    module = FakeModule("bridge")
    if get_adapter is not None:
        module.get_adapter = get_adapter
    return module


def test_bridge_failures():
    class Failure(Exception):
        pass

    def raises():
        raise Failure("from the host")

    new_capsule = ctypes.pythonapi.PyCapsule_New
    new_capsule.restype = ctypes.py_object
    new_capsule.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    named = new_capsule(8, b"host", None)
    cases = [
        (NotAModule(), RuntimeError),
        (stand_in(), RuntimeError),
        (stand_in(5), RuntimeError),
        (stand_in(lambda: 5), RuntimeError),
        (stand_in(lambda: types.SimpleNamespace()), RuntimeError),
        (stand_in(lambda: named), RuntimeError),
        (stand_in(raises), Failure),
    ]
    try:
        for module, kind in cases:
            sys.modules["bridge"] = module
            with pytest.raises(kind) as caught:
                korpy.Korvel()
            if kind is Failure:
                assert str(caught.value) == "from the host"
    finally:
        sys.modules.pop("bridge", None)


def test_korvel_constructor(remote):
    k = korpy.Korvel("localhost")
    remote.fake.wait_for(lambda e: e["event"] == "connected")
    assert k.host() == "localhost"
    # None is the empty host name.
    outcomes = []
    for argument in (None, ""):
        try:
            outcomes.append(korpy.Korvel(argument).host())
        except RuntimeError as error:
            outcomes.append(str(error))
    assert outcomes[0] == outcomes[1]


def test_refused_connection():
    sys.modules.pop("bridge", None)
    with pytest.raises(RuntimeError) as caught:
        korpy.Korvel()
    assert str(caught.value).startswith("connect: ")


def test_chained_init_closes_both_connections(remote):
    k = korpy.Korvel()
    k.__init__()
    remote.fake.wait_for(lambda e: e["event"] == "connected" and e["conn"] != 1)
    del k
    gc.collect()
    wait_until(lambda: len([e for e in remote.fake.events if e["event"] == "closed"]) == 2)
