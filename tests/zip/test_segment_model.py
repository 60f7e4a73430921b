"""Zipped segments against the independent model, both ways: what the
library writes (levels 1, 6, 9; block sizes 0, 4, 1000, 65536; sizes around
multiples of the block; random write splits) is the same with 1 and 8
workers, inflates with zlib to the data with its check, and raw decoding from
every entry gives the next blocks, each block alone its own bytes; it
equals the model's bytes and table; segments the model writes give the
model's bytes under random seeks and reads."""
import os
import random
import subprocess
import sys
import tempfile
import zlib

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import zbf_model  # noqa: E402

TOOL = os.path.join(os.environ.get("ZARN_BUILD_DIR", "build/test"), "tests", "segment_tool")
CHUNK = 4194304


def sample(size, seed):
    """16-bit samples: a smooth ramp with noise in the low bits."""
    rng = random.Random(seed)
    out = bytearray(size)
    for i in range(size):
        s = ((i // 2) % 4096) * 8 + rng.randrange(8)
        out[i] = (s >> 8) & 0xFF if i & 1 else s & 0xFF
    return bytes(out)


def tool_write(path, data, level, block, workers, chunk=CHUNK, offset=0, splits=None):
    args = [TOOL, "write", path, str(level), str(block), str(workers), str(chunk), str(offset),
            ",".join(map(str, splits)) if splits else "-"]
    out = subprocess.run(args, input=data, capture_output=True, check=True).stdout.split()
    begin, length, table = int(out[0]), int(out[1]), [int(x) for x in out[2:]]
    with open(path, "rb") as f:
        f.seek(begin)
        segment = f.read(length)
    assert len(segment) == length
    return begin, zbf_model.Segment(segment, table, block)


def tool_read(path, level, begin, segment, workers, script, chunk=CHUNK):
    table = ",".join(map(str, segment.table)) if segment.table else "-"
    ops = ",".join(f"{kind}{value}" for kind, value in script)
    args = [TOOL, "read", path, str(level), str(begin), str(len(segment.data)), str(segment.block_size),
            str(workers), str(chunk), table, ops]
    done = subprocess.run(args, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def sizes_around(block):
    if block == 0:
        return [0, 1, 100000]
    return [block * k + d for k in (1, 3) for d in (-1, 0, 1)]


WRITE_CASES = [(level, block, size)
               for level in (1, 6, 9)
               for block in (0, 4, 1000, 65536)
               for size in sizes_around(block)]


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="zarn-model-") as d:
        yield d


@pytest.mark.parametrize("level,block,size", WRITE_CASES)
def test_written_segments_equal_the_model(folder, level, block, size):
    rng = random.Random(size * 31 + level)
    data = sample(size, size + level)
    splits = [rng.randrange(1, 3 * max(block, 1) + 2) for _ in range(rng.randrange(1, 4))]
    written = [tool_write(os.path.join(folder, f"s{workers}"), data, level, block, workers, offset=13,
                          splits=splits) for workers in (1, 8)]
    (begin, ours), (_, parallel) = written
    assert begin == 13
    # One worker or eight, the same bytes.
    assert parallel.data == ours.data
    assert parallel.table == ours.table
    assert zlib.decompress(ours.data) == data
    assert zbf_model.adler32_trailer(ours) == zlib.adler32(data)
    assert zbf_model.check_table(ours, data) == []
    if block > 0:
        assert zbf_model.check_blocks(ours, data) == []
    model = zbf_model.write_segment(data, level, block, splits)
    assert ours.table == model.table
    assert ours.data == model.data


@pytest.mark.parametrize("workers", [1, 8])
@pytest.mark.parametrize("level,block,size", [
    (0, 1000, 50000), (1, 0, 30000), (1, 4, 4001), (6, 1000, 200000),
    (9, 1000, 99999), (1, 65536, 65536 * 12 + 77), (6, 65536, 65536 * 8),
])
def test_model_segments_read_back(folder, level, block, size, workers):
    data = sample(size, size)
    model = zbf_model.write_segment(data, level, block)
    path = os.path.join(folder, "m")
    filler = b"F" * 21
    with open(path, "wb") as f:
        f.write(filler + model.data + b"after")
    rng = random.Random(size + workers)
    script, expected, at = [], b"", 0
    for _ in range(25):
        if rng.randrange(3) == 0:
            at = rng.randrange(size)
            script.append(("s", at))
        if at < size:
            n = rng.randrange(1, min(size - at, 3 * max(block, 1000)) + 1)
            script.append(("r", n))
            expected += zbf_model.read_segment(model, level, at, n)
            at += n
    assert tool_read(path, level, len(filler), model, workers, script) == expected
    # The whole data front to back, in large reads.
    whole = [("s", 0)] + [("r", min(size - i, 300000)) for i in range(0, size, 300000)]
    assert tool_read(path, level, len(filler), model, workers, whole) == data
