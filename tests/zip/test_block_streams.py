"""Level-1 flush blocks read with Python's zlib: the whole stream inflates to
the input with its check, and raw decoding from every block start gives
exactly that block."""
import os
import random
import subprocess
import tempfile
import zlib

import pytest

TOOL = os.path.join(os.environ.get("ZARN_BUILD_DIR", "build/test"), "tests", "block_tool")


def counts(size, seed):
    """16-bit photon counts (a Poisson-like spread around 20)."""
    rng = random.Random(seed)
    return b"".join(min(65535, int(rng.gammavariate(20, 1))).to_bytes(2, "little") for _ in range(size // 2))


@pytest.mark.parametrize("size,block", [
    (0, 4), (10, 4), (8, 4), (65536 * 3, 65536), (65536 * 3 + 1001, 65536), (300000, 262144),
])
def test_blocks_read_with_pythons_zlib(size, block):
    data = counts(size, size) if size % 3 else os.urandom(size)
    with tempfile.TemporaryDirectory(prefix="zarn-blocks-") as folder:
        path = os.path.join(folder, "s")
        out = subprocess.run([TOOL, str(block), path], input=data, capture_output=True, check=True).stdout
        with open(path, "rb") as f:
            stream = f.read()
    table = [int(x) for x in out.split()]
    assert len(table) == size // block
    assert zlib.decompress(stream) == data
    starts = [2] + table
    for k, start in enumerate(starts):
        raw = zlib.decompressobj(-zlib.MAX_WBITS)
        end = starts[k + 1] if k + 1 < len(starts) else len(stream) - 4
        # Each block alone decodes to its own bytes and nothing more.
        assert raw.decompress(stream[start:end]) == data[k * block:(k + 1) * block], k
