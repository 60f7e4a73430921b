#!/usr/bin/python3
"""Runs bench_stack_copy and times numpy on the same conversions.

usage: /usr/bin/python3 stack_copy.py path/to/bench_stack_copy

Prints the fastest time of each whole-stack copy (2048 x 2048 x 8), the
same-type copy against memcpy of the same 64 MiB (goal >= 0.9x memcpy's
throughput) and the two conversions against numpy's copyto into a
preallocated array.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import best_ms, fastest_runs  # noqa: E402

N = 2048 * 2048 * 8



def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ms = fastest_runs(sys.argv[1], 5)
    i = np.arange(N, dtype=np.uint64)
    u16 = ((i * 131 + (i >> 8)) & 0xFFFF).astype(np.uint16)
    dbl = ((i * 37) % 1000).astype(np.float64) * 0.25
    to_double = np.empty(N, np.float64)
    to_u8 = np.empty(N, np.uint8)
    numpy_ms = {
        "uint16_double": best_ms(lambda: np.copyto(to_double, u16, casting="unsafe")),
        "double_uint8": best_ms(lambda: np.copyto(to_u8, dbl, casting="unsafe")),
    }
    for name, t in sorted(ms.items()):
        print(f"{name:32s} {t:9.2f} ms")
    same = ms["copy_stack/uint16_uint16"]
    mem = ms["BM_Memcpy64MiB"]
    print(f"same-type copy throughput / memcpy: {mem / same:5.2f} (goal >= 0.9: {'met' if mem / same >= 0.9 else 'MISSED'})")
    for pair, t in numpy_ms.items():
        ours = ms[f"copy_stack/{pair}"]
        print(f"{pair}: numpy copyto {t:8.2f} ms; stack copy / numpy time {ours / t:5.2f}")


if __name__ == "__main__":
    main()
