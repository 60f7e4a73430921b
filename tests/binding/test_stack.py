"""korpy.Stack over local stacks, and over stack doubles of the test-only
extension for what no local stack can hold (codes outside the table, sizes
beyond 32 bits, host failures, texts that are not UTF-8)."""
import resource

import numpy as np
import pytest

import korpy
import _korpy_testing as testing


def outcome(call, *args):
    try:
        return call(*args)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)


UNSUPPORTED = (RuntimeError, "Unsupported stack type")
BAD_CAST = (RuntimeError, "bad cast")

# numpy type number -> the stack's element type code. On this platform the
# 32-bit integers are numbers 5 and 6; the long numbers 7 and 8 are 64-bit.
ACCEPTED = {2: 0x1, 1: 0x2, 4: 0x4, 3: 0x8, 6: 0x10, 5: 0x20, 11: 0x40, 12: 0x80, 14: 0x40000040, 15: 0x40000080}


@pytest.mark.parametrize("char", sorted(set(np.typecodes["All"])))
def test_every_numpy_type_number(char):
    dtype = np.dtype(char)
    for given in (char, dtype, dtype.type):
        result = outcome(korpy.Stack, given, [2])
        if dtype.num in ACCEPTED:
            assert result.type() is dtype.type, given
            assert np.dtype(result.type()).itemsize == dtype.itemsize
        else:
            assert result == UNSUPPORTED, given


@pytest.mark.parametrize("given,expected", [
    (np.int32, np.int32), (np.uint32, np.uint32), (np.dtype(">u2"), np.uint16), (np.dtype("<u2"), np.uint16),
    (None, np.float64), (float, np.float64), (complex, np.complex128), ("f4", np.float32),
])
def test_element_types(given, expected):
    assert korpy.Stack(given, [1]).type() is expected


@pytest.mark.parametrize("given", [np.int64, np.uint64, int, "l", "L", np.bool_, bool, np.float16, np.longdouble,
                                   "no such type", object(), 5.5, [("a", "u1")]])
def test_refused_element_types(given):
    assert outcome(korpy.Stack, given, [1]) == UNSUPPORTED


def test_a_new_stack():
    stack = korpy.Stack(np.uint16, [512, 256])
    assert stack.type() is np.uint16
    assert stack.sizes() == [512, 256]
    assert (stack.number_of_dimensions(), stack.number_of_elements()) == (2, 131072)
    assert (stack.size(0), stack.size(1)) == (512, 256)
    again = korpy.Stack(stack.type(), stack.sizes())
    assert (again.type(), again.sizes()) == (np.uint16, [512, 256])


@pytest.mark.parametrize("sizes,expected", [
    (10, [10]),
    ((3, 4), [3, 4]),
    ([512.0, 256.0], [512, 256]),
    ([2, 3.0], [2, 3]),
    ([512.0, 2.5], BAD_CAST),
    ([-1], BAD_CAST),
    (["2"], BAD_CAST),
    ([2**31], BAD_CAST),
    ([2**64], (RuntimeError, "Value conversion overflow")),
    (object(), (RuntimeError, "Unsupported value type")),
])
def test_sizes_argument(sizes, expected):
    result = outcome(korpy.Stack, np.uint8, sizes)
    assert (result.sizes() if isinstance(result, korpy.Stack) else result) == expected


def test_constructor_arguments():
    assert outcome(korpy.Stack, np.uint8) == (TypeError, "new_Stack() takes exactly 2 arguments (1 given)")
    # The library's own refusal of sizes it cannot hold.
    kind, text = outcome(korpy.Stack, np.uint8, [65536, 65536, 65536])
    assert kind is RuntimeError and text.startswith("ERROR\n")


def test_texts():
    stack = korpy.Stack(np.float32, [4, 3])
    stack.set_name("caf\u00e9")
    assert stack.name() == "caf\u00e9"
    stack.set_name(b"raw")
    assert stack.name() == "raw"
    stack.set_name(None)
    assert stack.name() == ""
    assert outcome(stack.set_name, 5) == BAD_CAST
    stack.set_description("a\x00b")
    assert stack.description() == "a"
    stack.set_label(1, "Y axis")
    assert stack.label(1) == "Y axis"
    stack.set_labels(["a", None])
    assert stack.labels() == ["a", ""]
    stack.set_labels("one")
    assert stack.labels()[0] == "one"
    assert outcome(stack.set_labels, [1]) == BAD_CAST


def test_lengths_and_offsets():
    stack = korpy.Stack(np.float64, [4, 3])
    stack.set_lengths([1, 2.5])
    assert stack.lengths() == [1.0, 2.5]
    stack.set_length(0, 3)
    assert stack.length(0) == 3.0 and isinstance(stack.length(0), float)
    stack.set_offsets((0.5, -1))
    assert stack.offsets() == [0.5, -1.0]
    stack.set_offset(1, 2.25)
    assert stack.offset(1) == 2.25
    stack.set_lengths(2.5)
    assert stack.lengths()[0] == 2.5
    assert outcome(stack.set_lengths, [None]) == BAD_CAST
    assert outcome(stack.set_offsets, [True]) == BAD_CAST


def method_error(method, number, text, kind=TypeError):
    return kind, "in method 'Stack_%s', argument %d of type '%s'" % (method, number, text)


def test_argument_errors():
    stack = korpy.Stack(np.uint8, [4, 3])
    for method, args in [("size", ()), ("label", ()), ("set_label", ("x",)), ("length", ()),
                         ("set_length", (1.0,)), ("offset", ()), ("set_offset", (1.0,))]:
        call = getattr(stack, method)
        assert outcome(call, "0", *args) == method_error(method, 2, "int")
        assert outcome(call, 2**31, *args) == method_error(method, 2, "int", OverflowError)
        assert outcome(call, np.int32(0), *args) == method_error(method, 2, "int")
    assert outcome(stack.set_length, 0, "1") == method_error("set_length", 3, "double")
    assert outcome(stack.set_offset, 0, None) == method_error("set_offset", 3, "double")
    for dimension in (2, -1):
        assert outcome(stack.size, dimension) == (RuntimeError, "ERROR\n    Invalid axis specified!")
        assert outcome(stack.set_label, dimension, "x") == (RuntimeError, "ERROR\n    Invalid axis specified!")
    for method in ("name", "description", "type", "number_of_elements", "number_of_dimensions", "sizes",
                   "labels", "lengths", "offsets", "meta_data", "share"):
        assert outcome(getattr(stack, method), 1) == (TypeError, "Stack_%s takes no arguments" % method)
    assert korpy.Stack.name.__doc__ == "name() -> std::string"
    assert korpy.Stack.set_label.__doc__ == "set_label(int dimension, std::string const & to)"


def test_meta_data():
    stack = korpy.Stack(np.uint8, [5, 7])
    meta = stack.meta_data()
    assert all(isinstance(key, bytes) for key in meta)
    pixels = meta[b"Pixels"]
    assert (pixels[b"SizeX"], pixels[b"SizeY"], pixels[b"Type"]) == (5, 7, "uint8")
    # A double's metadata passes its own keys as they are.
    double = testing.stack_double(1, [1], 1, b"", {b"a:key": 1, "": {b"x": [2]}}, "")
    assert double.meta_data() == {b"key": 1, b"x": [2]}


def test_share():
    stack = korpy.Stack(np.int16, [8, 8])
    name = stack.share()
    assert isinstance(name, str) and len(name) == 36
    assert stack.share() == name
    assert korpy.Stack(np.int16, [8, 8]).share() != name


def test_thousands_of_live_stacks_under_the_usual_descriptor_limit(tmp_path):
    """A mapped block needs no descriptor: 3,000 new stacks and 1,500 read
    from one file live at once under the usual limit of 1,024."""
    path = str(tmp_path / "frames.zbf")
    target = korpy.File(path, korpy.File.Write)
    for i in range(1500):
        frame = korpy.Stack(np.uint8, [16])
        frame.data()[...] = i % 251
        target.write(frame, i % 2 == 0)
    del target
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))
    try:
        made = []
        for i in range(3000):
            made.append(korpy.Stack(np.uint8, [16]))
            made[-1].data()[...] = i % 251
        source = korpy.File(path, korpy.File.Read)
        read = [source.read(i) for i in range(1500)]
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    assert all((stack.data() == i % 251).all() for i, stack in enumerate(made))
    assert all((stack.data() == i % 251).all() for i, stack in enumerate(read))


def test_shared_data_attribute():
    stack = korpy.Stack(np.uint8, [4])
    held = stack.shared_data_
    assert "'boost::shared_ptr< Zarn::SharedMemory > *'" in repr(held)
    assert korpy.Stack.shared_data_.__doc__ == "Remote::Stack.shared_data_"
    other = korpy.Stack(np.uint8, [4])
    other.shared_data_ = held
    other.shared_data_ = None
    del stack  # the object keeps its own reference
    other.shared_data_ = held
    refused = method_error("shared_data__set", 2, "boost::shared_ptr< Zarn::SharedMemory > *")
    for value in (5, korpy.Stack(np.uint8, [1]), testing.Probe()):
        with pytest.raises(TypeError) as error:
            other.shared_data_ = value
        assert (type(error.value), str(error.value)) == refused
    with pytest.raises(TypeError) as error:
        del other.shared_data_
    assert str(error.value) == refused[1]
    empty = korpy.Stack.__new__(korpy.Stack)
    with pytest.raises(TypeError) as error:
        empty.shared_data_
    assert str(error.value) == "in method 'Stack_shared_data__get', argument 1 of type 'Remote::Stack *'"


def test_results_no_local_stack_gives():
    big = testing.stack_double(0x4, [2**32 - 1, 2**32], 2**33, b"\xff", {}, "")
    assert big.size(0) == 2**32 - 1
    # Sizes are 32-bit in Python, and 31-bit in lists: refused, never cut.
    assert outcome(big.size, 1) == BAD_CAST
    assert outcome(big.sizes) == BAD_CAST
    assert outcome(big.number_of_elements) == BAD_CAST
    assert big.name() == "\udcff"
    assert outcome(testing.stack_double(0x3, [1], 1, b"", {}, "").type) == UNSUPPORTED
    numpy_types = {np.dtype(char).num: np.dtype(char).type for char in np.typecodes["All"]}
    for number, code in ACCEPTED.items():
        assert testing.stack_double(code, [1], 1, b"", {}, "").type() is numpy_types[number]


def test_host_failures_keep_their_text():
    failing = testing.stack_double(0x1, [1], 1, b"", {}, "Timed out waiting for reply")
    for call, args in [(failing.name, ()), (failing.set_label, (0, "x")), (failing.meta_data, ()),
                       (failing.share, ())]:
        assert outcome(call, *args) == (RuntimeError, "Timed out waiting for reply")
