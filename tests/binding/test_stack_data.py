"""Stack.data(): numpy arrays over a stack's shared-memory block, the
lifetime of the stack and the mapping under them, and refusal of stacks
whose sizes do not fit their block (through stack doubles over blocks that
the test makes)."""
import gc
import os
import subprocess
import sys
import uuid
from multiprocessing import shared_memory

import numpy as np
import pytest

import korpy
import _korpy_testing as testing

SMALL = (RuntimeError, "ERROR\n    Shared memory block is smaller than the stack!")

# numpy type number -> the stack's element type code.
CODES = {2: 0x1, 1: 0x2, 4: 0x4, 3: 0x8, 6: 0x10, 5: 0x20, 11: 0x40, 12: 0x80, 14: 0x40000040, 15: 0x40000080}


def mappings(name):
    """How many views of the block `name` this process has mapped."""
    with open("/proc/self/maps") as maps:
        return sum(1 for line in maps if name in line)


def outcome(call, *args):
    try:
        return call(*args)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)


def test_array_over_the_samples():
    stack = korpy.Stack(np.uint16, [4, 3, 2])
    array = stack.data()
    assert type(array) is np.ndarray
    assert array.shape == (2, 3, 4) and array.dtype == np.uint16
    flags = array.flags
    assert flags.c_contiguous and flags.aligned and flags.writeable and not flags.owndata
    assert type(array.base).__name__ == "PyCapsule"
    assert not array.any()
    array[1, 2, 3] = 7
    assert stack.data()[1, 2, 3] == 7


@pytest.mark.parametrize("number", sorted(CODES))
def test_every_element_type(number):
    dtype = next(np.dtype(char) for char in np.typecodes["All"] if np.dtype(char).num == number)
    stack = korpy.Stack(dtype, [5, 2])
    array = stack.data()
    assert array.dtype.num == number and array.dtype.itemsize == dtype.itemsize
    assert array.shape == (2, 5)
    array[:] = np.arange(10).reshape(2, 5)
    assert (stack.data() == np.arange(10).reshape(2, 5)).all()


def test_arrays_keep_stack_and_mapping_alive():
    stack = korpy.Stack(np.int32, [6, 4])
    first = stack.data()
    second = stack.data()
    first[3, 5] = -9
    assert second[3, 5] == -9
    second[0, 0] = 11
    assert first[0, 0] == 11
    name = stack.share()
    assert os.path.exists("/dev/shm/" + name)
    stack.shared_data_ = None
    del stack
    gc.collect()
    first[2, 2] = 5
    assert second[2, 2] == 5 and first[3, 5] == -9
    del first
    gc.collect()
    assert os.path.exists("/dev/shm/" + name)
    assert second[0, 0] == 11
    del second
    gc.collect()
    assert not os.path.exists("/dev/shm/" + name)
    assert mappings(name) == 0


def test_second_share_copies_nothing():
    stack = korpy.Stack(np.uint8, [16])
    name = stack.share()
    array = stack.data()
    array[:] = 200
    assert stack.share() == name
    assert (stack.data() == 200).all()


def test_arguments_and_self():
    stack = korpy.Stack(np.uint8, [2])
    assert outcome(stack.data, 1) == (TypeError, "Stack_data takes no arguments")
    assert outcome(korpy.Stack.__new__(korpy.Stack).data) == (TypeError, "in method 'Stack_data', argument 1 of type 'Remote::Stack *'")
    assert korpy.Stack.data.__doc__ == "data() -> Proxy::Data"


@pytest.fixture
def block():
    """A block of 48 bytes under a UUID name, holding 0..23 as uint16."""
    name = str(uuid.uuid4())
    memory = shared_memory.SharedMemory(name=name, create=True, size=48)
    np.ndarray((24,), np.uint16, memory.buf)[:] = np.arange(24)
    memory.close()
    yield name
    try:
        memory.unlink()
    except FileNotFoundError:
        pass


def double(code, sizes, share):
    elements = int(np.prod(sizes, dtype=object))
    return testing.stack_double(code, sizes, elements & (2**64 - 1), b"", {}, "", share)


def test_exact_sizes_view_the_block(block):
    array = double(0x4, [4, 3, 2], block).data()
    assert (array == np.arange(24).reshape(2, 3, 4)).all()


@pytest.mark.parametrize("code,sizes", [
    (0x4, [5, 3, 2]),                 # one row too many
    (0x4, [25]),                      # one element too many
    (0x1, [49]),
    (0x80, [7]),                      # 56 bytes of doubles
    (0x4, [2**32, 2**32]),            # the bytes overflow 64 bits
    (0x1, [2**63, 2, 1]),
    (0x40000080, [2**60]),
])
def test_sizes_beyond_the_block_are_refused(block, code, sizes):
    stack = double(code, sizes, block)
    assert outcome(stack.data) == SMALL
    # The mapping stays, as for a type outside the table.
    assert mappings(block) == 1
    stack.shared_data_ = None
    assert mappings(block) == 0


def test_unsupported_type_after_sharing(block):
    stack = double(0x3, [4], block)
    assert outcome(stack.data) == (RuntimeError, "Unsupported stack type")
    assert mappings(block) == 1


def test_missing_block_leaves_the_mapping(block):
    stack = double(0x4, [24], block)
    stack.data()
    gc.collect()
    assert mappings(block) == 1
    shared_memory.SharedMemory(name=block).unlink()
    result = outcome(stack.data)
    assert result[0] is RuntimeError
    assert mappings(block) == 1
    stack.shared_data_ = None
    assert mappings(block) == 0
    for name in ("not-a-uuid", str(uuid.uuid4())):
        assert outcome(double(0x4, [1], name).data)[0] is RuntimeError


def test_a_cycle_of_korpy_objects_is_collected():
    s = korpy.Stack(np.uint8, [1 << 16])
    name = s.share()
    s.me = s
    chained = korpy.Stack(np.uint8, [1])
    chained.append(s)
    s.back = chained
    del s, chained
    gc.collect()
    assert not os.path.exists("/dev/shm/" + name)


# Whatever keeps a stack alive at exit, its block goes with the process; a
# block the stack did not make (the host's) stays.
EXIT_ORDERS = {
    "cycle through an array": "s.arr = s.data()",
    "global": "pass",
    "daemon thread": "threading.Thread(target=lambda: (s, threading.Event().wait()), daemon=True).start(); del s",
    "written to a file": "korpy.File(sys.argv[1], korpy.File.Write).write(s)",
}


@pytest.mark.parametrize("order", EXIT_ORDERS)
def test_no_block_of_this_process_outlives_it(tmp_path, order):
    host_block = shared_memory.SharedMemory(create=True, size=16, name=str(uuid.uuid4()))
    try:
        script = "\n".join([
            "import sys, threading, numpy, korpy",
            "s = korpy.Stack(numpy.uint8, [1 << 20])",
            "print(s.share(), flush=True)",
            EXIT_ORDERS[order],
        ])
        done = subprocess.run([sys.executable, "-c", script, str(tmp_path / "f.zbf")], capture_output=True,
                              timeout=120)
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        name = done.stdout.decode().split()[0]
        assert not os.path.exists("/dev/shm/" + name)
        assert os.path.exists("/dev/shm/" + host_block.name)
    finally:
        host_block.close()
        host_block.unlink()


def test_texts_keep_their_bytes(tmp_path):
    s = korpy.Stack(np.uint8, [2, 3])
    s.set_name(b"caf\xe9")
    s.set_labels([b"\xff", "y"])
    assert s.name() == "caf\udce9"
    assert s.labels() == ["\udcff", "y"]
    # Writing back what was read keeps the bytes, in the stack and in a file.
    s.set_name(s.name())
    path = str(tmp_path / "texts.zbf")
    f = korpy.File(path, korpy.File.Write)
    f.write(s)
    del f
    back = korpy.File(path, korpy.File.Read).read(0)
    assert back.name() == "caf\udce9" and back.labels() == ["\udcff", "y"]
    assert back.name().encode("utf-8", "surrogateescape") == b"caf\xe9"


def test_no_room_for_the_block_names_the_shared_memory():
    script = "\n".join([
        "import resource, signal, numpy, korpy",
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)",
        "resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))",
        "try:",
        "    korpy.Stack(numpy.uint8, [4 << 20])",
        "except RuntimeError as error:",
        "    print(error)",
    ])
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    assert "shared memory block in /dev/shm" in done.stdout.decode()


@pytest.mark.parametrize("made_by", ["new", "read"])
def test_a_stack_of_this_process_is_viewed_through_its_one_mapping(tmp_path, made_by):
    stack = korpy.Stack(np.uint16, [300, 200])
    if made_by == "read":
        stack.data()[...] = np.arange(60000, dtype=np.uint16).reshape(200, 300)
        path = str(tmp_path / "s.zbf")
        writer = korpy.File(path, korpy.File.Write)
        writer.write(stack, True)
        del writer
        stack = korpy.File(path, korpy.File.Read).read(0)
    # The samples start in their block: sharing names it, moving nothing,
    # and the arrays view the stack's own mapping of it.
    name = stack.share()
    assert mappings(name) == 1
    first, second = stack.data(), stack.data()
    assert mappings(name) == 1 and stack.share() == name
    if made_by == "read":
        assert (first == np.arange(60000, dtype=np.uint16).reshape(200, 300)).all()
    else:
        assert not first.any()
    first[1, 2] = 7
    assert second[1, 2] == 7
    del stack, first, second
    gc.collect()
    assert not os.path.exists("/dev/shm/" + name)


@pytest.mark.parametrize("made_by", ["new", "read"])
def test_a_block_never_shared_goes_at_exit_too(tmp_path, made_by):
    # A new stack and a stack read from a file have their block from the
    # start: kept alive at exit without ever being shared, it still goes.
    script = "\n".join([
        "import sys, numpy, korpy",
        "s = korpy.Stack(numpy.uint8, [1 << 20])",
        "if sys.argv[2] == 'read':",
        "    f = korpy.File(sys.argv[1], korpy.File.Write)",
        "    f.write(s)",
        "    del f",
        "    s = korpy.File(sys.argv[1], korpy.File.Read).read(0)",
        "maps = [line.split()[-1] for line in open('/proc/self/maps') if '/dev/shm/' in line]",
        "print(maps[-1].rsplit('/', 1)[-1], flush=True)",
        "s.me = s",
    ])
    done = subprocess.run([sys.executable, "-c", script, str(tmp_path / "f.zbf"), made_by], capture_output=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    name = done.stdout.decode().split()[0]
    assert len(name) == 36
    assert not os.path.exists("/dev/shm/" + name)
