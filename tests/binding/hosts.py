"""The two hosts the remote-control tests run against, behind one face:
the fake host over TCP on port 12345 (korpy.Korvel() takes no port), and
the in-process "bridge" stand-in. Each logs the calls it receives as the
messages a proxy sends, {"method": "<Class>.<op>", "params": [id, ...]},
and answers the next calls with scripted results."""
import gc
import json
import os
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "support"))
from fake_host import FakeHost, loads  # noqa: E402

import bridge as bridge_module  # noqa: E402
import korpy  # noqa: E402

# Importing it made it look loaded: the remote host must not see it.
sys.modules.pop("bridge", None)

PORT = 12345


def result_text(result):
    return json.dumps({"result": result}, ensure_ascii=False, separators=(",", ":"))


def _is_call(message):
    """A call of an operation: the release notices and slot erasures that a
    client sends on its own are left out."""
    method = message.get("method", "")
    return "." in method and not method.endswith(".delete")


class RemoteHost:
    mode = "remote"

    def __init__(self):
        self.fake = FakeHost(port=PORT)
        self.seen = 0

    def start(self):
        sys.modules.pop("bridge", None)

    def korvel(self, module):
        # The host's log keeps the connections of earlier tests: wait for a
        # new one, or a command sent next may miss this connection.
        with self.fake.changed:
            known = {e["conn"] for e in self.fake.events if e["event"] == "connected"}
        korvel = module.Korvel()
        self.fake.wait_for(lambda e: e["event"] == "connected" and e["conn"] not in known)
        return korvel

    def script(self, *results):
        self.fake.command("script", replies=[
            '{"id":$ID,' + result_text(r)[1:] for r in results])

    def calls(self, count, wait=True):
        """The next count calls the host received since the last look."""
        deadline = time.monotonic() + (10 if wait else 0.3)
        while True:
            got = [m for m in self.fake.messages() if _is_call(m)]
            if len(got) >= self.seen + count or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        new = got[self.seen:self.seen + count]
        self.seen += len(new)
        return [(m["method"], m["params"]) for m in new]

    def nothing_sent(self):
        time.sleep(0.2)
        got = [m for m in self.fake.messages() if _is_call(m)]
        return len(got) == self.seen

    def fire(self, event):
        self.fake.command("fire", event=event)

    def auto_fire(self, on):
        self.fake.command("auto_fire", on=on)

    def settle(self):
        """Waits until the callbacks fired so far have run."""
        time.sleep(0.3)

    def close(self):
        self.fake.close()


class BridgeHost:
    mode = "bridge"

    def __init__(self):
        self.bridge = bridge_module

    def start(self):
        self.bridge.reset()
        sys.modules["bridge"] = self.bridge

    def korvel(self, module):
        return module.Korvel()

    def script(self, *results):
        for r in results:
            self.bridge.script(result_text(r).encode("utf-8", "surrogateescape"))

    def calls(self, count, wait=True):
        got = [loads(t) for t in self.bridge.log()]
        assert len(got) == count, got
        return [(m["method"], m["params"]) for m in got]

    def nothing_sent(self):
        return self.bridge.log() == []

    def fire(self, event):
        self.bridge.fire(event)

    def auto_fire(self, on):
        self.bridge.auto_fire(on)

    def settle(self):
        self.bridge.join()

    def close(self):
        self.bridge.join()
        sys.modules.pop("bridge", None)


@pytest.fixture(params=["remote", "bridge"])
def host(request):
    h = RemoteHost() if request.param == "remote" else BridgeHost()
    h.start()
    yield h
    gc.collect()
    h.close()


@pytest.fixture
def remote():
    h = RemoteHost()
    h.start()
    yield h
    gc.collect()
    h.close()


@pytest.fixture
def korvel(host):
    return host.korvel(korpy)


def outcome(call, *args):
    try:
        return call(*args)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)


def active_measurement(host, korvel, object_id=1):
    """The measurement with object_id, as the host's active one."""
    host.script(object_id)
    m = korvel.active_measurement()
    host.calls(1)
    return m
