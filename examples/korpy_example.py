"""korpy without a microscope: a uint16 stack filled from numpy through its
shared-memory samples, written to ZBF files compressed and stored, read back
and checked.

Run from a build tree:  PYTHONPATH=build/release/python /usr/bin/python3 examples/korpy_example.py
"""
import os
import tempfile
import zlib

import numpy as np

import korpy

# 64 planes of 256 x 256 photon counts, X fastest: numpy sees (Z, Y, X).
sizes = [256, 256, 64]
counts = np.random.default_rng(7).poisson(20, size=sizes[::-1]).astype(np.uint16)

stack = korpy.Stack(np.uint16, sizes)
stack.set_name("photon counts")
stack.set_labels(["x", "y", "z"])
samples = stack.data()  # the stack's own samples, no copy
samples[...] = counts

with tempfile.TemporaryDirectory() as folder:
    for compressed in (True, False):
        path = os.path.join(folder, "compressed.zbf" if compressed else "stored.zbf")
        target = korpy.File(path, korpy.File.Write)
        target.set_description("korpy example")
        target.write(stack, compressed)
        del target  # closing completes the file

        source = korpy.File(path, korpy.File.Read)
        copy = source.read(0)
        data = copy.data()
        assert source.number_of_stacks() == 1 and source.description() == "korpy example"
        assert copy.name() == "photon counts" and copy.labels() == ["x", "y", "z"]
        assert np.array_equal(data, counts), "samples differ after reading back"
        kind = "compressed" if compressed else "stored"
        print(f"{kind:10s} {os.path.getsize(path):9d} bytes  shape {data.shape}  "
              f"type {np.dtype(copy.type()).name}  adler32 {zlib.adler32(data.tobytes()):08x}")
