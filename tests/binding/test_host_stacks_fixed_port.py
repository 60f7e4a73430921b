"""Stacks of the host application through korpy: numpy arrays over the
host's own shared-memory block, host stacks written to ZBF files, and a
resource tracker that never hears of the host's blocks."""
import gc
import os

import numpy as np

import korpy
from hosts import remote  # noqa: F401 - fixture

# The resource tracker of this process is a pipe that the tests read, set
# before korpy makes its first block: korpy writes the tracker's lines to
# the pipe it finds there.
from multiprocessing import resource_tracker  # noqa: E402
tracker_lines, resource_tracker._resource_tracker._fd = os.pipe()
os.set_blocking(tracker_lines, False)


def heard():
    """The lines the tracker's pipe took since the last call."""
    text = b""
    while True:
        try:
            chunk = os.read(tracker_lines, 65536)
        except BlockingIOError:
            break
        if not chunk:
            break
        text += chunk
    return text.decode().splitlines()


def host_stack(remote, korvel):
    """A new uint16 stack of 4 x 3 on the host, and its object id."""
    m = korvel.active_measurement()
    stack = m.create_stack("uint16", [4, 3])
    stack.name()
    named = remote.fake.wait_for(lambda e: e["event"] == "message" and e["message"].get("method") == "Stack.name")
    return m, stack, named["message"]["params"][0]


def test_data_writes_reach_the_host(remote):
    korvel = remote.korvel(korpy)
    m, stack, stack_id = host_stack(remote, korvel)
    array = stack.data()
    assert array.size == 12 and array.dtype == np.uint16
    values = np.arange(100, 112, dtype=np.uint16).reshape(array.shape)
    np.copyto(array, values)
    samples = remote.fake.command("samples", stack=stack_id)["samples"]
    assert samples == array.ravel(order="K").tolist()


def test_a_host_stack_written_to_a_file_reads_back_equal(remote, tmp_path):
    korvel = remote.korvel(korpy)
    m, stack, stack_id = host_stack(remote, korvel)
    np.copyto(stack.data(), np.arange(12, dtype=np.uint16).reshape(stack.data().shape) * 7)
    path = os.fspath(tmp_path / "host.zbf")
    written = korpy.File(path, korpy.File.Write)
    written.write(stack)
    del written
    gc.collect()
    read = korpy.File(path, korpy.File.Read).read(0)
    assert read.sizes() == stack.sizes() and read.type() == stack.type()
    assert (read.data() == stack.data()).all()


def test_data_of_a_host_stack_asks_the_host_to_share_once(remote):
    korvel = remote.korvel(korpy)
    m, stack, stack_id = host_stack(remote, korvel)
    stack.data()
    # A later call marks the end: the host logs its messages in order.
    stack.set_name("after data")
    remote.fake.wait_for(lambda e: e["event"] == "message" and e["message"].get("method") == "Stack.set_name")
    shares = [msg for msg in remote.fake.messages()
              if msg.get("method") == "Stack.share" and msg.get("params") == [stack_id]]
    assert len(shares) == 1


def test_the_resource_tracker_never_hears_of_a_host_block(remote, tmp_path):
    korvel = remote.korvel(korpy)
    m, stack, stack_id = host_stack(remote, korvel)
    heard()
    stack.data()
    host_block = "/" + stack.share()
    # Written to a file and read back, its samples are in a block of ours.
    path = os.fspath(tmp_path / "host.zbf")
    written = korpy.File(path, korpy.File.Write)
    written.write(stack)
    del written
    read = korpy.File(path, korpy.File.Read).read(0)
    own_block = "/" + read.share()
    del read
    said = heard()
    assert said[-2:] == [f"REGISTER:{own_block}:shared_memory", f"UNREGISTER:{own_block}:shared_memory"]
    assert [line for line in said if host_block in line] == []
