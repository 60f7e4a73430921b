"""korpy.File: ZBF files written and read from Python, the file lock on
opening a path twice, paths beyond ASCII, argument rules, and errors of the
closing reported instead of lost."""
import errno
import gc
import os
import struct
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import korpy

sys.path.insert(0, os.path.join(os.environ["ZARN_SOURCE_DIR"], "tests", "support"))
import zbf_model  # noqa: E402

WRITE_TEXT = ("Wrong number or type of arguments for overloaded function 'File_write'.\n"
              "  Possible C/C++ prototypes are:\n"
              "    Remote::File::write(Remote::Stack::Shared,bool const)\n"
              "    Remote::File::write(Remote::Stack::Shared)\n")


def zarn(text):
    return RuntimeError, "ERROR\n    " + text


def open_refused(error):
    """A refused open: the message and the system's reason."""
    return RuntimeError, f"ERROR\n    Could not open file!\n    os_error({error}): {os.strerror(error)}"


def outcome(call, *args, **keywords):
    try:
        return call(*args, **keywords)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)


def method_error(method, argument, text):
    return f"in method 'File_{method}', argument {argument} of type '{text}'"


def filled(dtype, sizes, seed=0):
    stack = korpy.Stack(dtype, sizes)
    values = np.random.default_rng(seed).integers(0, 100, size=sizes[::-1])
    stack.data()[...] = values.astype(dtype)
    return stack


@pytest.fixture
def path(tmp_path):
    """A file's path; the file (some tests write tens of MiB) goes after the
    test, passed or failed."""
    path = tmp_path / "stacks.zbf"
    yield str(path)
    path.unlink(missing_ok=True)


def test_written_stacks_read_back(path):
    first = filled(np.uint16, [4, 3, 2], 1)
    first.set_labels(["x", "y", "z"])
    first.set_name("first")
    second = filled(np.float32, [5, 6], 2)
    expected = [first.data().copy(), second.data().copy()]
    target = korpy.File(path, korpy.File.Write)
    target.set_description("two stacks")
    target.write(first)
    target.write(second, False)
    del target
    source = korpy.File(path, korpy.File.Read)
    assert source.number_of_stacks() == 2 and source.description() == "two stacks"
    stacks = [source.read(0), source.read(1)]
    del source
    gc.collect()
    for stack, written, samples in zip(stacks, (first, second), expected):
        assert stack.type() is written.type() and stack.sizes() == written.sizes()
        assert stack.labels() == written.labels()
        assert np.array_equal(stack.data(), samples)
    assert stacks[0].name() == "first"
    # The read stack is independent of the file and of the written stack.
    stacks[0].data()[0, 0, 0] = 99
    assert first.data()[0, 0, 0] == expected[0][0, 0, 0]


def test_sample_written_through_array_lands_at_its_index(path):
    stack = korpy.Stack(np.uint16, [4, 3, 2])
    stack.data()[1, 2, 3] = 7
    target = korpy.File(path, korpy.File.Write)
    target.write(stack)
    del target
    array = korpy.File(path, korpy.File.Read).read(0).data()
    assert array[1, 2, 3] == 7 and array.sum() == 7


@pytest.mark.parametrize("compressed", [True, False])
def test_compressed_and_stored_files_agree(tmp_path, compressed):
    stack = filled(np.uint16, [64, 64, 4], 3)
    path = str(tmp_path / "s.zbf")
    target = korpy.File(path, korpy.File.Write)
    target.write(stack, compressed)
    del target
    assert np.array_equal(korpy.File(path, korpy.File.Read).read(0).data(), stack.data())
    stored_size = 64 * 64 * 4 * 2
    assert (os.path.getsize(path) < stored_size) == compressed


def test_writing_shares_a_never_shared_stack(path):
    stack = filled(np.int16, [8, 8], 4)
    target = korpy.File(path, korpy.File.Write)
    target.write(stack)
    name = stack.share()
    assert os.path.exists("/dev/shm/" + name)
    target.write(stack)
    assert stack.share() == name


def test_append_adds_a_stack(path):
    target = korpy.File(path, korpy.File.Write)
    target.write(filled(np.uint8, [3], 5))
    del target
    appending = korpy.File(path, korpy.File.Append)
    assert appending.number_of_stacks() == 1
    appending.write(filled(np.uint8, [5], 6), False)
    del appending
    source = korpy.File(path, korpy.File.Read)
    assert source.number_of_stacks() == 2 and source.read(1).sizes() == [5]


def test_a_path_open_once_at_a_time(path):
    writer = korpy.File(path, korpy.File.Write)
    writer.write(filled(np.uint8, [2]))
    for mode in (korpy.File.Read, korpy.File.Write, korpy.File.Append):
        assert outcome(korpy.File, path, mode) == open_refused(errno.EWOULDBLOCK)
    del writer
    for holder_mode in (korpy.File.Read, korpy.File.Append):
        holder = korpy.File(path, holder_mode)
        for mode in (korpy.File.Read, korpy.File.Write, korpy.File.Append):
            assert outcome(korpy.File, path, mode) == open_refused(errno.EWOULDBLOCK)
        del holder
        # A refused writer emptied nothing.
        assert korpy.File(path, korpy.File.Read).number_of_stacks() == 1


def test_chained_init_closes_both_files(tmp_path):
    one, two = str(tmp_path / "one.zbf"), str(tmp_path / "two.zbf")
    file = korpy.File(one, korpy.File.Write)
    file.__init__(two, korpy.File.Write)
    assert outcome(korpy.File, one, korpy.File.Read) == open_refused(errno.EWOULDBLOCK)
    assert outcome(korpy.File, two, korpy.File.Read) == open_refused(errno.EWOULDBLOCK)
    del file
    gc.collect()
    for path in (one, two):
        assert korpy.File(path, korpy.File.Read).number_of_stacks() == 0


def test_paths_beyond_ascii(tmp_path):
    korpy.File(str(tmp_path / "dätä.zbf"), korpy.File.Write)
    gc.collect()
    assert os.listdir(tmp_path) == ["dätä.zbf"]
    raw = os.fsencode(tmp_path / "raw.zbf")
    korpy.File(raw, korpy.File.Write).write(filled(np.uint8, [3]))
    gc.collect()
    assert korpy.File(os.fsdecode(raw), korpy.File.Read).number_of_stacks() == 1
    # Bytes that are not UTF-8 name no file rather than another one.
    bad = os.fsencode(tmp_path) + b"/bad\xff.zbf"
    assert outcome(korpy.File, bad, korpy.File.Write)[0] is RuntimeError
    assert sorted(os.listdir(tmp_path)) == ["dätä.zbf", "raw.zbf"]


def test_modes_and_arguments(path, tmp_path):
    missing = str(tmp_path / "missing.zbf")
    cases = [
        ((path, 3), zarn("Invalid file mode when opening file.")),
        ((path, -1), zarn("Invalid file mode when opening file.")),
        ((path, "1"), (TypeError, "in method 'new_File', argument 2 of type 'Remote::File::Mode'")),
        ((path, 2**31), (OverflowError, "in method 'new_File', argument 2 of type 'Remote::File::Mode'")),
        ((5, 1), (RuntimeError, "bad cast")),
        ((path + "\0x", 1), (RuntimeError, "Path contains a zero byte")),
        ((path.encode() + b"\0x", 1), (RuntimeError, "Path contains a zero byte")),
        ((missing, korpy.File.Read), open_refused(errno.ENOENT)),
        ((missing, korpy.File.Append), open_refused(errno.ENOENT)),
    ]
    for args, expected in cases:
        assert outcome(korpy.File, *args) == expected, args
    assert not os.path.exists(missing) and not os.path.exists(path)
    assert (korpy.File.Read, korpy.File.Write, korpy.File.Append) == (0, 1, 2)


def test_reading_and_writing_errors(path, tmp_path):
    stack = filled(np.uint8, [4])
    target = korpy.File(path, korpy.File.Write)
    target.write(stack, False)
    assert outcome(target.write, None) == zarn("No stack given!")
    assert outcome(target.set_description, "late") == zarn("Header already written. Cannot set file description!")
    cases = [
        ((stack, 0), NotImplementedError),
        ((stack, 1), NotImplementedError),
        ((), NotImplementedError),
        ((stack, True, True), NotImplementedError),
        (("stack",), NotImplementedError),
    ]
    for args, kind in cases:
        assert outcome(target.write, *args) == (kind, WRITE_TEXT), args
    assert outcome(target.write, stack, compression=False)[0] is TypeError
    assert target.number_of_stacks() == 1
    del target
    source = korpy.File(path, korpy.File.Read)
    assert source.number_of_stacks() == 1
    assert outcome(source.read, 1) == zarn("Invalid stack index 1!")
    assert outcome(source.read, -1) == (OverflowError, method_error("read", 2, "std::size_t"))
    assert outcome(source.read, 2**32) == (TypeError, method_error("read", 2, "std::size_t"))
    assert outcome(source.read, "0") == (TypeError, method_error("read", 2, "std::size_t"))
    assert outcome(source.write, stack) == zarn("File not open for writing!")
    assert outcome(source.set_description, "x") == zarn("Read-only handle specified in write function!")
    assert outcome(source.set_description, 5) == (RuntimeError, "bad cast")
    assert outcome(source.description, 1) == (TypeError, "File_description takes no arguments")
    assert outcome(source.number_of_stacks, 1) == (TypeError, "File_number_of_stacks takes no arguments")
    empty = korpy.File.__new__(korpy.File)
    for method, text in [("description", "Remote::File const *"), ("number_of_stacks", "Remote::File const *"),
                         ("read", "Remote::File const *"), ("set_description", "Remote::File *")]:
        args = (0,) if method == "read" else ("x",) if method == "set_description" else ()
        assert outcome(getattr(empty, method), *args) == (TypeError, method_error(method, 1, text))
    text = tmp_path / "text.zbf"
    text.write_bytes(b"not a stack file at all" * 10)
    assert outcome(korpy.File, str(text), korpy.File.Read) == zarn("No ZBF file header found!")


def test_a_damaged_compressed_stack_fails_or_reads_right(tmp_path):
    """Damage in a compressed stack's data can make a block decode to more
    bytes than it held: the read must check the stream's end and checksum,
    so every flipped bit gives an error or the samples, never wrong ones."""
    good = str(tmp_path / "good.zbf")
    samples = np.random.default_rng(7).poisson(20, size=(8, 256, 256)).astype(np.uint16)
    stack = korpy.Stack(np.uint16, [256, 256, 8])
    stack.data()[...] = samples
    target = korpy.File(good, korpy.File.Write)
    target.write(stack, True)
    del target
    image = open(good, "rb").read()
    (link,) = struct.unpack_from("<Q", image, 14)
    name_length, description_length = struct.unpack_from("<II", image, link + 336)
    (data_length,) = struct.unpack_from("<Q", image, link + 352)
    start = link + 368 + name_length + description_length
    rng = np.random.default_rng(8)
    # Anywhere in the deflate data, and in its last stretch, whose extra
    # output shows only at the stream's end.
    bits = [int(b) for b in rng.integers((start + 2) * 8, (start + data_length - 4) * 8, 60)]
    bits += [int(b) for b in rng.integers((start + data_length - 3000) * 8, (start + data_length - 4) * 8, 30)]
    bad = str(tmp_path / "bad.zbf")
    wrong, failed = [], 0
    for bit in bits:
        damaged = bytearray(image)
        damaged[bit // 8] ^= 1 << (bit % 8)
        with open(bad, "wb") as out:
            out.write(damaged)
        try:
            read = korpy.File(bad, korpy.File.Read).read(0).data()
        except RuntimeError as error:
            assert "Zip error" in str(error) or "Inconsistency in segment!" in str(error), str(error)
            failed += 1
            continue
        if not np.array_equal(read, samples):
            wrong.append(bit)
    assert wrong == []
    assert failed > len(bits) // 2


def test_docstrings():
    assert korpy.File.read.__doc__ == "read(std::size_t position) -> Remote::Stack::Shared"
    assert korpy.File.write.__doc__ == ("\nwrite(Remote::Stack::Shared stack, bool const compression=True)\n"
                                        "write(Remote::Stack::Shared stack)\n")


FAILING_CLOSE = """
import os, resource, signal, sys
import numpy as np
import korpy
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
stack = korpy.Stack(np.uint16, [256, 256])
stack.data()[...] = 3
target = korpy.File(sys.argv[1], korpy.File.Write)
target.write(stack, False)
# Whatever is still to come (the file-level metadata) cannot be written.
limit = os.path.getsize(sys.argv[1])
resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
del target
print("closed")
"""


def test_errors_of_the_closing_are_reported(path):
    done = subprocess.run([sys.executable, "-c", FAILING_CLOSE, path], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0 and done.stdout == "closed\n", done.stderr
    assert "Exception ignored in: 'delete_File'" in done.stderr
    assert "RuntimeError" in done.stderr


def test_closing_reports_through_the_unraisable_hook(monkeypatch, tmp_path):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    good = korpy.File(str(tmp_path / "good.zbf"), korpy.File.Write)
    good.write(filled(np.uint8, [2]))
    del good
    assert seen == []


@pytest.mark.parametrize("single", [False, True])
def test_legacy_dbl_file_reads_as_a_stack(tmp_path, single):
    samples = np.arange(24, dtype=np.float32 if single else np.float64).reshape(2, 3, 4) / 4
    path = tmp_path / "old.dbl"
    path.write_bytes(zbf_model.dbl_bytes([4, 3, 2, 1], [8.0, 6.0, 2.0, 1.0], samples.astype("<" + samples.dtype.char)
                                         .tobytes(), single))
    source = korpy.File(str(path), korpy.File.Read)
    assert source.number_of_stacks() == 1
    stack = source.read(0)
    assert stack.type() is samples.dtype.type and stack.sizes() == [4, 3, 2]
    assert stack.lengths() == [8.0, 6.0, 2.0]
    assert np.array_equal(stack.data(), samples)


def test_zbf_file_named_dbl_reads_back(tmp_path):
    path = str(tmp_path / "stacks.dbl")
    written = filled(np.int16, [5, 4], 9)
    target = korpy.File(path, korpy.File.Write)
    target.write(written)
    del target
    source = korpy.File(path, korpy.File.Read)
    assert source.number_of_stacks() == 1
    stack = source.read(0)
    assert stack.type() is np.int16 and stack.sizes() == [5, 4]
    assert np.array_equal(stack.data(), written.data())


def test_other_threads_run_while_a_file_is_written(path):
    """Writing releases the interpreter lock: the main thread keeps ticking
    while another thread writes (holding the lock, it would tick about once)."""
    stack = filled(np.uint16, [1024, 1024, 16])
    started, finished = threading.Event(), threading.Event()

    def write():
        f = korpy.File(path, korpy.File.Write)
        started.set()
        f.write(stack, True)
        del f  # closing completes the file
        finished.set()

    writer = threading.Thread(target=write)
    writer.start()
    started.wait()
    ticks = 0
    while not finished.is_set():
        ticks += 1
        time.sleep(0)
    writer.join()
    assert ticks > 20
    assert np.array_equal(korpy.File(path, korpy.File.Read).read(0).data(), stack.data())


def test_calls_on_one_file_from_many_threads_take_turns(path):
    stacks = [filled(np.uint8, [64, 32, 4], seed) for seed in range(8)]
    f = korpy.File(path, korpy.File.Write)
    threads = [threading.Thread(target=f.write, args=(s, i % 2 == 0)) for i, s in enumerate(stacks)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert f.number_of_stacks() == len(stacks)
    del f
    f = korpy.File(path, korpy.File.Read)
    read = [None] * len(stacks)

    def read_one(i):
        read[i] = f.read(i).data().copy()

    readers = [threading.Thread(target=read_one, args=(i,)) for i in range(len(stacks))]
    for t in readers:
        t.start()
    for t in readers:
        t.join()
    # Every stack is whole, in whatever order the threads wrote them.
    assert sorted(r.tobytes() for r in read) == sorted(s.data().tobytes() for s in stacks)


def test_a_stack_shared_and_renamed_on_several_threads():
    stack = korpy.Stack(np.uint8, [1 << 20])
    names = []
    threads = [threading.Thread(target=lambda: names.append(stack.share())) for _ in range(4)]
    threads += [threading.Thread(target=stack.set_name, args=(str(i),)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(set(names)) == 1 and stack.name() in {"0", "1", "2", "3"}
