#!/usr/bin/python3
"""Runs bench_convert and times numpy on the same pairs and sizes.

usage: /usr/bin/python3 convert.py path/to/bench_convert

Prints, per pair, the MB/s of zarn_dt_convert (bytes read plus bytes
written), the ratio to memcpy of 64 MiB measured in the same run, the MB/s
of numpy converting into a preallocated destination, and the ratio of the
two, beside the goal for that pair.

The machine may be shared, so each side is measured in several rounds,
program and numpy taking turns, and each figure is the best run: the run
least disturbed by other work.
"""
import json
import subprocess
import sys
import time

import numpy as np

MIB64 = 64 << 20
REPEATS = 3
ROUNDS = 2


def source(dtype, count):
    """The same values the C++ program converts."""
    dtype = np.dtype(dtype)
    if dtype.base == np.float64 or dtype == np.complex128:
        n = count * dtype.itemsize // 8
        return (np.fmod(np.arange(n) * 0.37, 100000.0) - 1000.0).view(dtype)
    i = np.arange(count * dtype.itemsize, dtype=np.uint64)
    return ((i * 131 + (i >> 8)) & 0xFF).astype(np.uint8).view(dtype)


def timed(fn, traffic):
    fn()
    times = []
    for _ in range(REPEATS):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return traffic / min(times) / 1e6


def plain(src_t, dst_t):
    count = MIB64 // max(np.dtype(src_t).itemsize, np.dtype(dst_t).itemsize)
    s = source(src_t, count)
    d = np.ones(count, dtype=dst_t)

    def run():
        with np.errstate(invalid="ignore"):
            np.copyto(d, s, casting="unsafe")

    return timed(run, s.nbytes + d.nbytes)


def split():
    count = MIB64 // 16
    s = source(np.complex128, count)
    re, im = np.ones(count), np.ones(count)

    def run():
        np.copyto(re, s.real)
        np.copyto(im, s.imag)

    return timed(run, s.nbytes + re.nbytes + im.nbytes)


def join():
    count = MIB64 // 16
    re, im = source(np.float64, count), source(np.float64, count)
    d = np.ones(count, dtype=np.complex128)

    def run():
        np.copyto(d.real, re)
        np.copyto(d.imag, im)

    return timed(run, re.nbytes + im.nbytes + d.nbytes)


def rgb_pack():
    count = MIB64 // 4
    s = source(np.uint8, 3 * count).reshape(-1, 3)
    d = np.ones(count, dtype=np.uint32)
    d4 = d.view(np.uint8).reshape(-1, 4)

    def run():
        np.copyto(d4[:, :3], s)
        d4[:, 3] = 0

    return timed(run, s.nbytes + d.nbytes)


def rgb_unpack():
    count = MIB64 // 4
    s = source(np.uint32, count)
    d = np.ones((count, 3), dtype=np.uint8)

    def run():
        np.copyto(d, s.view(np.uint8).reshape(-1, 4)[:, :3])

    return timed(run, s.nbytes + d.nbytes)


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


def best(a, b):
    return {k: max(a.get(k, 0.0), b.get(k, 0.0)) for k in set(a) | set(b)}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rates, numpy_rates = {}, {}
    for _ in range(ROUNDS):
        rates = best(rates, run_program(sys.argv[1]))
        numpy_rates = best(numpy_rates, {name: fn() for name, fn, _ in PAIRS})
    mem = rates["memcpy_64mib"]
    print(f"memcpy of 64 MiB: {mem:9.0f} MB/s (read + written)")
    print(f"{'pair':20} {'zarn MB/s':>10} {'x memcpy':>9} {'numpy MB/s':>11} "
          f"{'x numpy':>8}  goal")
    for name, _, kind in PAIRS:
        z, n = rates[name], numpy_rates[name]
        if kind == "same":
            goal, met = ">= 0.9x memcpy", z / mem >= 0.9
        elif kind == "widening":
            goal, met = ">= 1.0x numpy", z / n >= 1.0
        elif kind == "narrowing":
            goal, met = ">= 0.5x numpy", z / n >= 0.5
        else:
            goal, met = "(none)", None
        mark = "" if met is None else ("met" if met else "MISSED")
        print(f"{name:20} {z:10.0f} {z / mem:9.2f} {n:11.0f} {z / n:8.2f}  {goal} {mark}")


if __name__ == "__main__":
    main()
