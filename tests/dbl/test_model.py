""".dbl files against the independent model, both ways: what zarn_dbl_write
makes with each precision is byte for byte the file the model writes, and
every request word of zarn_dbl_read on float and double files the model
writes gives the result, extents, lengths and samples the model says,
short files included."""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import zbf_model as m  # noqa: E402

TOOL = os.path.join(os.environ.get("ZARN_BUILD_DIR", "build/test"), "tests", "dbl_tool")
WORDS = [160, 173, 170, 171, 172, 174, 175, 0, 1, 999, -3]
EXTENTS = [(3, 2, 1, 1), (256, 128, 1, 1), (2, 1, 3, 2), (0, 5, 1, 1), (1, 1, 1, 1)]


def tool(*args):
    out = subprocess.run([TOOL, *map(str, args)], capture_output=True, check=True)
    return json.loads(out.stdout)


def samples_for(extents, seed, floats):
    """Doubles with the narrowing's edges among them: beyond the float range
    both ways, below its smallest value, a negative zero; or values a float
    holds exactly."""
    rng = random.Random(seed)
    count = extents[0] * extents[1] * extents[2] * extents[3]
    edges = [1e300, -1e300, 1e-310, -0.0, 3.0e38, 0.1]
    values = [edges[i] if i < len(edges) else rng.uniform(-1e6, 1e6) for i in range(count)]
    return [m.to_float32(v) for v in values] if floats else values


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory() as d:
        yield d


@pytest.mark.parametrize("precision", [0, 1, 2])
@pytest.mark.parametrize("extents", EXTENTS)
def test_what_the_library_writes_is_the_model_file(folder, precision, extents):
    lengths = [m.to_float32(x) for x in (1.5, -2.25, 1e-3, 6.0e4)]
    samples = samples_for(extents, 7, precision == 2)
    kind = "f" if precision == 2 else "d"
    given = os.path.join(folder, "in.bin")
    with open(given, "wb") as f:
        f.write(struct.pack("<4i4f", *extents, *lengths))
        f.write(struct.pack("<%d%s" % (len(samples), kind), *samples))
    path = os.path.join(folder, "w.dbl")
    assert tool("write", path, precision, given)["result"] == 1
    image = open(path, "rb").read()
    assert image == m.write_dbl(extents, lengths, samples, precision)
    parsed = m.parse_dbl(image)
    assert parsed["extents"] == list(extents)
    assert parsed["lengths"] == lengths
    assert parsed["floats"] == (precision != 0)


@pytest.mark.parametrize("floats", [True, False])
@pytest.mark.parametrize("word", WORDS)
def test_every_request_word_reads_as_the_model_says(folder, floats, word):
    extents = (3, 2, 2, 1)
    lengths = [0.5, 1.0, -2.0, 8.0]
    image = m.write_dbl(extents, lengths, samples_for(extents, 11, floats), 2 if floats else 0)
    path = os.path.join(folder, "r.dbl")
    open(path, "wb").write(image)
    got = tool("read", path, word)
    want = m.read_dbl(image, word)
    assert got["result"] == want["result"]
    assert got["extents"] == want["extents"]
    assert bytes.fromhex(got["lengths"]) == struct.pack("<4f", *want["lengths"])
    if want["samples"] is None:
        assert not got["replaced"]
    else:
        assert got["replaced"]
        assert got["caller"] == (word in m.DBL_CALLER_WORDS)
        assert bytes.fromhex(got["samples"]) == want["samples"]


@pytest.mark.parametrize("cut", ["header", "samples", "one byte"])
@pytest.mark.parametrize("word", [160, 170, 175, 0])
def test_short_files_read_as_the_model_says(folder, cut, word):
    image = m.write_dbl((4, 3, 1, 1), [1, 1, 1, 1], samples_for((4, 3, 1, 1), 3, False), 0)
    image = {"header": image[:127], "samples": image[:128 + 40], "one byte": image[:-1]}[cut]
    path = os.path.join(folder, "s.dbl")
    open(path, "wb").write(image)
    got = tool("read", path, word)
    want = m.read_dbl(image, word)
    assert got["result"] == want["result"]
    if want["result"] == 0:
        assert not got["replaced"]
    else:
        assert got["extents"] == want["extents"]
