#!/usr/bin/python3
"""Runs bench_prop_cast and prints each array cast beside its baseline.

usage: /usr/bin/python3 prop_cast.py path/to/bench_prop_cast

For each pair of 16,777,216 elements: the fastest time of zarn_prop_cast
into a property array and of zarn_dt_convert of the same source into a
freshly allocated, value-initialised vector, both measured in the same run,
and the cast's speed as a ratio of the baseline's (goal >= 0.9). Then the
logical casts (no goal) and one scalar cast. The machine may be shared:
every figure is the fastest of its repetitions, which run in random order
so that a cast and its baseline meet the same load.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import fastest_runs, print_goal  # noqa: E402

PAIRS = ["double_double", "uint16_double", "double_uint8", "double_uint64",
         "int16_cplx_single", "cplx_double_cplx_single"]
LOGICAL = ["double_logical", "logical_double", "logical_logical"]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ms = fastest_runs(sys.argv[1], 9, interleave=True)

    def find(prefix, name):
        return ms[f"{prefix}/{name}"]

    print(f"{'pair':26} {'cast ms':>8} {'baseline ms':>12}  speed ratio")
    for name in PAIRS:
        c, b = find("cast", name), find("baseline", name)
        print_goal(f"{name:26} {c:8.2f} {b:12.2f}", b / c, 0.9, width=48)
    for name in LOGICAL:
        print(f"{name:26} {find('cast', name):8.2f}")
    print(f"{'one scalar cast':26} {ms['scalar_cast']:8.1f} ns")


if __name__ == "__main__":
    main()
