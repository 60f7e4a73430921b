"""Python values to JSON values and back, seen through the JSON writer's text
and the reader (Probe.value_text, Probe.from_text), and the text and vector
typemaps."""
import json
import random

import pytest

import _korpy_testing as testing


@pytest.fixture(scope="module")
def probe():
    return testing.Probe()


def outcome(call, *args):
    try:
        return call(*args)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)


class IntLike(int):
    pass


class FloatLike(float):
    pass


class StrLike(str):
    pass


class DictLike(dict):
    pass


BAD_CAST = (RuntimeError, "bad cast")
UNSUPPORTED = (RuntimeError, "Unsupported value type")

# Python value -> the writer's text of its JSON value.
TO_JSON = [
    (None, b"null"),
    (True, b"true"),
    (False, b"false"),
    (1, b"1"),
    (IntLike(7), b"7"),
    (-2**31, b"-2147483648"),
    (2**31 - 1, b"2147483647"),
    (2**31, BAD_CAST),
    (-2**31 - 1, BAD_CAST),
    (2**63 - 1, BAD_CAST),
    (2**64, (RuntimeError, "Value conversion overflow")),
    (-2**63 - 1, (RuntimeError, "Value conversion overflow")),
    (1.0, b"1.0"),
    (FloatLike(2.5), b"2.5"),
    (b"abc", b'"abc"'),
    (b"a\x00b", b'"a"'),
    ("a\x00b", b'"a"'),
    ("\u00e9", '"\u00e9"'.encode()),
    (StrLike("s"), b'"s"'),
    ((1, "a", None), b'[1,"a",null]'),
    ([], b"[]"),
    (range(3), b"[0,1,2]"),
    (bytearray(b"ab"), b"[97,98]"),
    ([[1], [[]]], b"[[1],[[]]]"),
    ({}, b"{}"),
    ({b"b": 1, b"a": [True]}, b'{"a":[true],"b":1}'),
    ({"k": 1}, b'{"k":1}'),
    (DictLike(x=None), b'{"x":null}'),
    # Keys that agree up to their zero byte: the one visited last stays.
    ({b"k\x00a": 1, "k\x00b": 2}, b'{"k":2}'),
    ({1, 2}, UNSUPPORTED),
    (object(), UNSUPPORTED),
    ({1: 2}, (RuntimeError, "Unsupported key type")),
    ({(1,): 2}, (RuntimeError, "Unsupported key type")),
    ([1, 2**31], BAD_CAST),
]


@pytest.mark.parametrize("value,expected", TO_JSON)
def test_python_to_json(probe, value, expected):
    assert outcome(probe.value_text, value) == expected


# A JSON text -> its Python value.
FROM_JSON = [
    (b"null", None),
    (b"true", True),
    (b"-2147483648", -2**31),
    (b"2.5", 2.5),
    (b'"\xc3\xa9"', "\u00e9"),
    (b"[]", []),
    (b'[1,"a",null]', [1, "a", None]),
    (b"{}", {}),
    (b'{"a":{"b":[1]}}', {b"a": {b"b": [1]}}),
    # A member name gives the part after its first ':'.
    (b'{"a:b:c":1,"x:":2}', {b"b:c": 1, b"": 2}),
    # The members of an object under the empty name stand in its place;
    # later members with the same key replace them.
    (b'{"":{"x":1},"a:x":2,"b:y":3}', {b"x": 2, b"y": 3}),
    (b'{"":null,"k":1}', {b"k": 1}),
    (b'{"":5}', BAD_CAST),
    (b'{"a:x":1,"b:x":2}', {b"x": 2}),
    # Bytes that are not UTF-8 come through as lone surrogates.
    (b'"\xff"', "\udcff"),
    (b'["ok","\xc3"]', ["ok", "\udcc3"]),
    (b'{"":{"z":"\xff"}}', {b"z": "\udcff"}),
]


@pytest.mark.parametrize("text,expected", FROM_JSON)
def test_json_to_python(probe, text, expected):
    assert outcome(probe.from_text, text) == expected


@pytest.mark.parametrize("text", [b'"\xff"', b'["ok","\xe9 x"]', b'{"a":"ok","b":"\xc3"}'])
def test_bytes_that_are_not_utf8_survive_the_round_trip(probe, text):
    assert probe.value_text(probe.from_text(text)) == text


def test_round_trip_of_objects(probe):
    value = {b"a": [1, 2.5, "x", None, True, {b"b": {}}], b"c": (1,), b"d": b"bytes"}
    assert probe.object_round(value) == {b"a": [1, 2.5, "x", None, True, {b"b": {}}], b"c": [1], b"d": "bytes"}
    assert outcome(probe.object_round, None) == UNSUPPORTED
    assert outcome(probe.object_round, [(b"a", 1)]) == UNSUPPORTED
    assert probe.object_text({}) == b"{}"


def nested_list(depth):
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value


def nested_dict(depth):
    value = {}
    for _ in range(depth - 1):
        value = {b"a": value}
    return value


DEEP = (RuntimeError, "Value nested too deeply")


def test_nesting_is_bounded(probe):
    assert probe.value_text(nested_list(512)).count(b"[") == 512
    assert outcome(probe.value_text, nested_list(513)) == DEEP
    assert probe.object_text(nested_dict(512)).count(b"{") == 512
    assert outcome(probe.object_text, nested_dict(513)) == DEEP
    assert outcome(probe.value_text, [nested_dict(512)]) == DEEP
    cycle = [1]
    cycle.append(cycle)
    assert outcome(probe.value_text, cycle) == DEEP
    loop = {}
    loop[b"self"] = loop
    assert outcome(probe.value_text, loop) == DEEP
    # The reader's object around the value counts as the outermost level.
    assert probe.from_text(b"[" * 511 + b"]" * 511) == nested_list(511)


class BadLength:
    def __len__(self):
        raise KeyError("no length")

    def __getitem__(self, index):
        return 1


class BadItem:
    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index == 1:
            raise LookupError("no item")
        return 1


def test_python_failures_pass_through(probe):
    assert outcome(probe.value_text, "\ud800") == (
        UnicodeEncodeError, "'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed")
    assert outcome(probe.value_text, {"\ud800": 1})[0] is UnicodeEncodeError
    assert outcome(probe.value_text, BadLength()) == (KeyError, "'no length'")
    assert outcome(probe.value_text, [BadItem()]) == (LookupError, "no item")
    assert outcome(probe.text_arg, "\ud800")[0] is UnicodeEncodeError


# The typemaps of texts and vectors: (method, argument, result).
TYPEMAPS = [
    ("strings_arg", ["a", None, b"c"], ["a", "", "c"]),
    ("strings_arg", "one", ["one"]),
    ("strings_arg", None, []),
    ("strings_arg", ["a", 1], BAD_CAST),
    ("doubles_arg", [1, 2.5], [1.0, 2.5]),
    ("doubles_arg", 2.5, [2.5]),
    ("doubles_arg", [None], BAD_CAST),
    ("doubles_arg", [True], BAD_CAST),
    ("doubles_arg", ["1"], BAD_CAST),
    ("sizes_arg", [2, 3.0], [2, 3]),
    ("sizes_arg", 64, [64]),
    ("sizes_arg", (), []),
    ("sizes_arg", [4294967295.0], BAD_CAST),  # the argument is fine, the list result is not
    ("sizes_arg", [2147483647.0], [2147483647]),
    ("sizes_arg", [4294967296.0], BAD_CAST),
    ("sizes_arg", [2, 3.5], BAD_CAST),
    ("sizes_arg", [-1], BAD_CAST),
    ("sizes_arg", ["2"], BAD_CAST),
    ("sizes_arg", [2**31], BAD_CAST),
    ("sizes_arg", [2**64], (RuntimeError, "Value conversion overflow")),
    ("sizes_arg", {b"a": 1}, BAD_CAST),
    ("text_round", b"caf\xc3\xa9", "caf\u00e9"),
    ("text_round", b"\xff", "\udcff"),
]


@pytest.mark.parametrize("method,argument,expected", TYPEMAPS)
def test_typemaps(probe, method, argument, expected):
    assert outcome(getattr(probe, method), argument) == expected


# Seeded values both ways against Python's own json module.
CHARACTERS = "ab xyz09\"\\/\u00e9\u2192\U0001f600"


def random_text(rng):
    return "".join(rng.choice(CHARACTERS) for _ in range(rng.randrange(6)))


def random_value(rng, depth=0):
    kind = rng.randrange(9 if depth < 4 else 6)
    if kind == 0:
        return None
    if kind == 1:
        return rng.random() < 0.5
    if kind == 2:
        return rng.randrange(-2**31, 2**31)
    if kind == 3:
        return rng.choice([0.0, -0.5, 1e-300, 1e300, rng.uniform(-1e6, 1e6), rng.random() * 10 ** rng.randrange(-20, 20)])
    if kind in (4, 5):
        return random_text(rng)
    if kind in (6, 7):
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    # No ':' in names and no empty name: those keys are read specially.
    return {random_text(rng).replace(":", "") or "k": random_value(rng, depth + 1) for _ in range(rng.randrange(4))}


def with_bytes_keys(value):
    if isinstance(value, dict):
        return {key.encode(): with_bytes_keys(item) for key, item in value.items()}
    if isinstance(value, list):
        return [with_bytes_keys(item) for item in value]
    return value


def test_differential_against_python_json(probe):
    rng = random.Random(20261217)
    for _ in range(500):
        value = random_value(rng)
        # Ours to text, Python's reader back.
        assert json.loads(probe.value_text(value).decode(), strict=False) == value
        # Python's writer to text, ours back.
        text = json.dumps(value, ensure_ascii=False).encode()
        assert probe.from_text(text) == with_bytes_keys(value)
