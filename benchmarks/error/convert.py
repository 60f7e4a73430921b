#!/usr/bin/python3
"""Runs bench_convert and times numpy on the same pairs and sizes.

usage: /usr/bin/python3 convert.py path/to/bench_convert

Prints, per pair, the MB/s of zarn_dt_convert in the program (bytes read
plus bytes written) and its ratio to memcpy of 64 MiB measured in the same
run; then the MB/s of numpy converting into a preallocated destination, the
MB/s of zarn_dt_convert on the very same numpy buffers (the program's
libZarnIo.so, called through ctypes) and the ratio of those two, beside the
goal for that pair.

The machine may be shared, so numpy and the library take turns on the same
buffers in one process and each figure is the best run: the one least
disturbed by other work. Every figure is the best of its repetitions.
"""
import ctypes
import json
import os
import subprocess
import sys
import time

import numpy as np

MIB64 = 64 << 20
REPEATS = 5
ROUNDS = 2


def source(dtype, count):
    """The same values the C++ program converts."""
    dtype = np.dtype(dtype)
    if dtype.base == np.float64 or dtype == np.complex128:
        n = count * dtype.itemsize // 8
        return (np.fmod(np.arange(n) * 0.37, 100000.0) - 1000.0).view(dtype)
    i = np.arange(count * dtype.itemsize, dtype=np.uint64)
    return ((i * 131 + (i >> 8)) & 0xFF).astype(np.uint8).view(dtype)


# Data-type codes of the library.
UINT8, INT16, UINT16, INT32, SINGLE, DOUBLE, UINT32, UINT64 = (
    0x1, 0x8, 0x4, 0x20, 0x40, 0x80, 0x10, 0x1000)
RGB, RGB_PACKED, COMPLEX = 0x400, 0x800, 0x40000000
CODES = {np.uint8: UINT8, np.int16: INT16, np.uint16: UINT16, np.int32: INT32,
         np.float32: SINGLE, np.float64: DOUBLE, np.uint64: UINT64,
         np.complex64: SINGLE | COMPLEX, np.complex128: DOUBLE | COMPLEX}

LIB = None


def convert(src_code, dst_code, s, d, count, si=None, di=None):
    """One call of zarn_dt_convert on numpy buffers."""
    ptr = lambda a: None if a is None else a.ctypes.data_as(ctypes.c_void_p)
    rc = LIB.zarn_dt_convert(src_code, dst_code, ptr(s), ptr(d), count, ptr(si), ptr(di))
    assert rc == 0


def race(numpy_fn, zarn_fn, traffic):
    """Best MB/s of numpy and of zarn_dt_convert, taking turns."""
    numpy_fn()
    zarn_fn()
    best = [float("inf"), float("inf")]
    for _ in range(REPEATS * ROUNDS):
        for k, fn in enumerate((numpy_fn, zarn_fn)):
            t = time.perf_counter()
            fn()
            best[k] = min(best[k], time.perf_counter() - t)
    return traffic / best[0] / 1e6, traffic / best[1] / 1e6


def plain(src_t, dst_t):
    count = MIB64 // max(np.dtype(src_t).itemsize, np.dtype(dst_t).itemsize)
    s = source(src_t, count)
    d = np.ones(count, dtype=dst_t)

    def run():
        with np.errstate(invalid="ignore"):
            np.copyto(d, s, casting="unsafe")

    return race(run, lambda: convert(CODES[src_t], CODES[dst_t], s, d, count),
                s.nbytes + d.nbytes)


def split():
    count = MIB64 // 16
    s = source(np.complex128, count)
    re, im = np.ones(count), np.ones(count)

    def run():
        np.copyto(re, s.real)
        np.copyto(im, s.imag)

    return race(run, lambda: convert(DOUBLE | COMPLEX, DOUBLE, s, re, count, di=im),
                s.nbytes + re.nbytes + im.nbytes)


def join():
    count = MIB64 // 16
    re, im = source(np.float64, count), source(np.float64, count)
    d = np.ones(count, dtype=np.complex128)

    def run():
        np.copyto(d.real, re)
        np.copyto(d.imag, im)

    return race(run, lambda: convert(DOUBLE, DOUBLE | COMPLEX, re, d, count, si=im),
                re.nbytes + im.nbytes + d.nbytes)


def rgb_pack():
    count = MIB64 // 4
    s = source(np.uint8, 3 * count).reshape(-1, 3)
    d = np.ones(count, dtype=np.uint32)
    d4 = d.view(np.uint8).reshape(-1, 4)

    def run():
        np.copyto(d4[:, :3], s)
        d4[:, 3] = 0

    return race(run, lambda: convert(RGB, RGB_PACKED, s, d, count), s.nbytes + d.nbytes)


def rgb_unpack():
    count = MIB64 // 4
    s = source(np.uint32, count)
    d = np.ones((count, 3), dtype=np.uint8)

    def run():
        np.copyto(d, s.view(np.uint8).reshape(-1, 4)[:, :3])

    return race(run, lambda: convert(RGB_PACKED, RGB, s, d, count), s.nbytes + d.nbytes)


# name in the C++ program, numpy timing, goal kind
PAIRS = [
    ("double_double", lambda: plain(np.float64, np.float64), "same"),
    ("uint16_double", lambda: plain(np.uint16, np.float64), "widening"),
    ("uint8_single", lambda: plain(np.uint8, np.float32), "widening"),
    ("int16_cplx_single", lambda: plain(np.int16, np.complex64), "widening"),
    ("double_uint16", lambda: plain(np.float64, np.uint16), "narrowing"),
    ("double_int32", lambda: plain(np.float64, np.int32), "narrowing"),
    ("double_uint64", lambda: plain(np.float64, np.uint64), "narrowing"),
    ("cplx_double_split", split, None),
    ("double_join_cplx", join, None),
    ("rgb_pack", rgb_pack, None),
    ("rgb_unpack", rgb_unpack, None),
]


def run_program(binary):
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={REPEATS}"],
        check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].split("/")[-1]
        rates[name] = max(rates.get(name, 0.0), b["bytes_per_second"] / 1e6)
    return rates


def load_library(binary):
    global LIB
    lib = os.path.join(os.path.dirname(os.path.abspath(binary)), "..", "libZarnIo.so")
    LIB = ctypes.CDLL(lib)
    LIB.zarn_dt_convert.restype = ctypes.c_int
    LIB.zarn_dt_convert.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p,
                                    ctypes.c_void_p]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rates = run_program(sys.argv[1])
    load_library(sys.argv[1])
    mem = rates["memcpy_64mib"]
    print(f"memcpy of 64 MiB: {mem:9.0f} MB/s (read + written)")
    print(f"{'pair':20} {'MB/s':>8} {'x memcpy':>9} | {'numpy MB/s':>10} {'same-process':>12} "
          f"{'x numpy':>8}  goal")
    for name, race_fn, kind in PAIRS:
        z = rates[name]
        n, zp = race_fn()
        ratio = zp / n
        if kind == "same":
            goal, met = ">= 0.9x memcpy", z / mem >= 0.9
        elif kind == "widening":
            goal, met = ">= 1.0x numpy", ratio >= 1.0
        elif kind == "narrowing":
            goal, met = ">= 0.5x numpy", ratio >= 0.5
        else:
            goal, met = "(none)", None
        mark = "" if met is None else ("met" if met else "MISSED")
        print(f"{name:20} {z:8.0f} {z / mem:9.2f} | {n:10.0f} {zp:12.0f} {ratio:8.2f}  "
              f"{goal} {mark}")


if __name__ == "__main__":
    main()
