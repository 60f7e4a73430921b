"""The wrapper runtime: module contents, argument rules, self texts, overloads,
ownership, chains, comparisons and exception translation.

Probe (of the test-only extension, built from the same sources) hands its
arguments back, so each rule is seen at its edges."""
import gc
import subprocess
import sys
import weakref

import numpy as np
import pytest

import korpy
import _korpy_testing as testing
from korpy import _korpy

Probe = testing.Probe


@pytest.fixture
def probe():
    return Probe()


def outcome(call, *args):
    try:
        return call(*args)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)


def test_module_contents():
    assert _korpy.__all__ == ["instance_method", "SHARED_PTR_DISOWN", "Stack", "File", "Configuration",
                              "Measurement", "Korvel"]
    assert _korpy.SHARED_PTR_DISOWN == 0
    assert _korpy.__doc__ is None
    assert korpy.Stack is _korpy.Stack and korpy.Korvel is _korpy.Korvel
    assert (korpy.File.Read, korpy.File.Write, korpy.File.Append) == (0, 1, 2)
    assert not hasattr(_korpy, "Read") and not hasattr(korpy.Stack, "Read")
    for word in ("Stack", "File", "Configuration", "Measurement", "Korvel"):
        kind = getattr(_korpy, word)
        assert kind.__name__ == word and kind.__module__ == "korpy"
        assert kind.__doc__ == "Remote::" + word
        for name in ("this", "thisown", "__dict__", "disown", "acquire", "own", "append", "next"):
            assert hasattr(kind, name)
    assert _korpy.instance_method(len).__func__ is len


def test_import_without_numpy_fails():
    script = "\n".join([
        "import sys",
        "sys.modules['numpy'] = None",
        "try:",
        "    import korpy",
        "except ImportError as error:",
        "    print('ImportError:', error)",
    ])
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ImportError: numpy.core.multiarray failed to import"


@pytest.mark.parametrize("kind", [korpy.Measurement, korpy.Configuration])
def test_types_without_constructor(kind):
    with pytest.raises(TypeError) as error:
        kind()
    assert str(error.value) == "Cannot create new instances of type '%s'" % kind.__qualname__.join(["korpy.", ""])


# Each argument rule at its edges: (method, argument, result or (exception, text)).
def arg_error(method, number, text, kind=TypeError):
    return kind, "in method 'Probe_%s', argument %d of type '%s'" % (method, number, text)


RULES = [
    ("int_arg", 5, 5),
    ("int_arg", True, 1),
    ("int_arg", -2**31, -2**31),
    ("int_arg", 2**31 - 1, 2**31 - 1),
    ("int_arg", 2**31, arg_error("int_arg", 2, "int", OverflowError)),
    ("int_arg", -2**31 - 1, arg_error("int_arg", 2, "int", OverflowError)),
    ("int_arg", 2**70, arg_error("int_arg", 2, "int", OverflowError)),
    ("int_arg", 1.5, arg_error("int_arg", 2, "int")),
    ("int_arg", "1", arg_error("int_arg", 2, "int")),
    ("int_arg", np.int32(1), arg_error("int_arg", 2, "int")),
    ("size_arg", 0, 0),
    ("size_arg", True, 1),
    ("size_arg", 2**32 - 1, 2**32 - 1),
    ("size_arg", -1, arg_error("size_arg", 2, "std::size_t", OverflowError)),
    ("size_arg", -2**70, arg_error("size_arg", 2, "std::size_t", OverflowError)),
    ("size_arg", 2**32, arg_error("size_arg", 2, "std::size_t")),
    ("size_arg", 2**70, arg_error("size_arg", 2, "std::size_t")),
    ("size_arg", 1.0, arg_error("size_arg", 2, "std::size_t")),
    ("size_arg", np.uint32(1), arg_error("size_arg", 2, "std::size_t")),
    ("double_arg", 1.5, 1.5),
    ("double_arg", 3, 3.0),
    ("double_arg", True, 1.0),
    ("double_arg", 2**53 + 1, float(2**53 + 1)),
    ("double_arg", 2**64, float(2**64)),
    ("double_arg", 10**400, arg_error("double_arg", 2, "double", OverflowError)),
    ("double_arg", np.float64(2.5), 2.5),
    ("double_arg", np.float32(2.5), arg_error("double_arg", 2, "double")),
    ("double_arg", "1", arg_error("double_arg", 2, "double")),
    ("double_arg", None, arg_error("double_arg", 2, "double")),
    ("bool_arg", True, True),
    ("bool_arg", False, False),
    ("bool_arg", 1, arg_error("bool_arg", 2, "bool")),
    ("bool_arg", 0, arg_error("bool_arg", 2, "bool")),
    ("bool_arg", np.bool_(True), arg_error("bool_arg", 2, "bool")),
    ("text_arg", "abc", b"abc"),
    ("text_arg", b"\xff\xfe", b"\xff\xfe"),
    ("text_arg", "a\x00b", b"a"),
    ("text_arg", None, b""),
    ("text_arg", 5, (RuntimeError, "bad cast")),
    ("text_arg", [], (RuntimeError, "bad cast")),
    ("text_arg", object(), (RuntimeError, "Unsupported value type")),
    ("path_arg", "dir/file", b"dir/file"),
    ("path_arg", None, b""),
    ("path_arg", "a\x00b", (RuntimeError, "Path contains a zero byte")),
    ("path_arg", b"a\x00b", (RuntimeError, "Path contains a zero byte")),
    ("size_result", 2.0**32 - 1, 2**32 - 1),
    ("size_result", 2.0**32, (RuntimeError, "bad cast")),
]


@pytest.mark.parametrize("method,argument,expected", RULES)
def test_argument_rules(probe, method, argument, expected):
    assert outcome(getattr(probe, method), argument) == expected


def test_arguments_convert_left_to_right(probe):
    assert probe.text_then_int("a", 5) == b"a 5"
    assert probe.int_then_double(2, 0.5) == b"2 0.5"
    # The first failure decides; later arguments are not looked at.
    assert outcome(probe.text_then_int, 5, "x") == (RuntimeError, "bad cast")
    assert outcome(probe.int_then_double, "x", "y") == arg_error("int_then_double", 2, "int")
    assert outcome(probe.int_then_double, 1, "y") == arg_error("int_then_double", 3, "double")


def test_argument_counts(probe):
    assert outcome(probe.nothing, 1) == (TypeError, "Probe_nothing takes no arguments")
    assert outcome(probe.int_arg) == (TypeError, "Probe_int_arg() takes exactly 1 argument (0 given)")
    assert outcome(probe.int_then_double, 1) == (TypeError,
                                                 "Probe_int_then_double() takes exactly 2 arguments (1 given)")
    with pytest.raises(TypeError):
        probe.int_arg(value=1)


def test_self_texts():
    empty = Probe.__new__(Probe)  # allocated, never initialised
    assert outcome(empty.nothing) == (TypeError, "in method 'Probe_nothing', argument 1 of type "
                                                 "'Testing::Probe const *'")
    stack = korpy.Stack.__new__(korpy.Stack)
    assert outcome(stack.set_name, "x") == (TypeError, "in method 'Stack_set_name', argument 1 of type "
                                                       "'Remote::Stack *'")
    # Another type never gets that far: the interpreter refuses it first.
    with pytest.raises(TypeError):
        korpy.Stack.name(5)
    del empty, stack  # releasing what holds nothing releases nothing


def test_subclasses():
    class Initialised(Probe):
        def __init__(self):
            super().__init__()
            self.extra = 1

    class NotInitialised(Probe):
        def __init__(self):
            pass

    assert Initialised().int_arg(3) == 3 and Initialised().extra == 1
    bare = NotInitialised()
    assert outcome(bare.int_arg, 3) == (TypeError, "in method 'Probe_int_arg', argument 1 of type "
                                                   "'Testing::Probe const *'")

    class Local(korpy.Stack):
        pass

    assert Local(np.uint8, [2]).sizes() == [2]


def test_instance_dictionary(probe):
    assert probe.__dict__ == {}
    probe.note = "x"
    assert probe.note == "x" and probe.__dict__ == {"note": "x"}
    probe.__dict__ = {"other": 2}
    assert probe.other == 2 and not hasattr(probe, "note")


def test_comparisons(probe):
    other = Probe()
    assert probe == probe and not probe != probe
    assert probe != other and not probe == other
    assert probe != 5 and not probe == "x"
    assert len({probe, probe, other}) == 2
    with pytest.raises(TypeError):
        probe < other
    stack = testing.stack_double(1, [1], 1, b"", {}, "")
    # Two records of the same stack each hold their own reference.
    assert probe.stack_arg(stack) != stack
    empty_a, empty_b = Probe.__new__(Probe), Probe.__new__(Probe)
    assert empty_a == empty_a and empty_a != empty_b


def live_after(action):
    gc.collect()
    before = testing.live_probes()
    action()
    gc.collect()
    return testing.live_probes() - before


def test_ownership():
    probe = Probe()
    assert probe.thisown is True and probe.own() is True and probe.this is probe
    assert probe.own(False) is True and probe.thisown is False
    probe.acquire()
    assert probe.thisown is True
    probe.disown()
    assert probe.own() is False
    probe.thisown = 1
    assert probe.thisown is True
    with pytest.raises(AttributeError):
        del probe.thisown
    del probe

    def kept():
        disowned = Probe()
        disowned.thisown = False
    # Without the flag the value outlives its Python object.
    assert live_after(kept) == 1
    assert live_after(lambda: Probe()) == 0


def test_chains():
    def reinitialised():
        probe = Probe()
        probe.__init__()
        probe.__init__()
        assert testing.live_probes() >= 3
        first = probe.next()
        assert isinstance(first, Probe) and first.next() is not None and first.next().next() is None
        # Methods use the first value.
        assert probe.int_arg(1) == 1
    # Every chained value with its flag set goes with the first record.
    assert live_after(reinitialised) == 0

    def chained_disowned():
        probe = Probe()
        probe.__init__()
        probe.next().disown()
    assert live_after(chained_disowned) == 1

    probe, other = Probe(), Probe()
    probe.append(other)
    assert probe.next() is other
    with pytest.raises(ValueError):
        other.append(probe)
    with pytest.raises(TypeError):
        probe.append(5)


def test_exception_translation(probe):
    assert outcome(probe.fail, "plain failure") == (RuntimeError, "plain failure")
    assert outcome(probe.fail_zarn, "library failure") == (RuntimeError, "ERROR\n    library failure")


PICK = [
    ((1,), "int 1"),
    ((True,), "int 1"),
    (("x",), "text x"),
    ((None,), "text "),
    ((None, True), "stack empty true"),
    ((testing.stack_double(1, [1], 1, b"", {}, ""), False), "stack held false"),
]

PICK_TEXT = ("Wrong number or type of arguments for overloaded function 'Probe_pick'.\n"
             "  Possible C/C++ prototypes are:\n"
             "    Testing::Probe::pick(int) const\n"
             "    Testing::Probe::pick(std::string const &) const\n"
             "    Testing::Probe::pick(Remote::Stack::Shared,bool) const\n")


@pytest.mark.parametrize("args,expected", PICK)
def test_overloads_pick_the_first_fit(probe, args, expected):
    assert probe.pick(*args) == expected


@pytest.mark.parametrize("args", [(), (2**31,), (1.5,), (b"x",), (np.int32(1),), (1, 2), (None, 1),
                                  (Probe(), True), (1, 2, 3)])
def test_overloads_that_do_not_fit(probe, args):
    assert outcome(probe.pick, *args) == (NotImplementedError, PICK_TEXT)


def test_interface_arguments(probe):
    stack = testing.stack_double(1, [1], 1, b"name", {}, "")
    held = probe.stack_arg(stack)
    assert isinstance(held, testing.Stack) and held.name() == "name"
    # The types themselves take no weak references; subclasses do.
    class Local(testing.Stack):
        pass
    local = Local(np.uint8, [3])
    assert probe.stack_arg(weakref.proxy(local)).sizes() == [3]
    assert probe.stack_arg(None) is None
    assert probe.stack_arg(testing.Stack.__new__(testing.Stack)) is None
    text = arg_error("stack_arg", 2, "Remote::Stack::Shared")
    assert outcome(probe.stack_arg, Probe()) == text
    # A stack of the other module is another type.
    assert outcome(probe.stack_arg, korpy.Stack(np.uint8, [1])) == text
