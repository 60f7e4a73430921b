#!/usr/bin/python3
"""Runs bench_region_copy and times numpy on the same copies.

usage: /usr/bin/python3 region_copy.py path/to/bench_region_copy

A 512 x 512 x 64 uint16 stack (axis 0 fastest, so numpy's shape is
(64, 512, 512)) is copied into float: a 384 x 384 x 48 crop, and the whole
stack with axes 0 and 1 swapped. Prints the fastest time of each copy in
the program (the library's copy loops, the plain one-get-per-element walk
and a hand-written nested loop), numpy's slice or transpose with astype and
with copyto into a preallocated array, and the ratios; the goals are the
copy loops within 2x of the hand-written loop, and the axis-swapping copy
(which goes through both stacks in tiles) within 2x of numpy's copyto.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import best_ms, fastest_runs, print_goal  # noqa: E402

REPEATS = 5


def numpy_times():
    i = np.arange(512 * 512 * 64, dtype=np.uint64)
    stack = ((i * 2654435761) >> 7).astype(np.uint16).reshape(64, 512, 512)
    crop_view = stack[8:56, 64:448, 64:448]
    crop_out = np.empty(crop_view.shape, np.float32)
    swap_view = stack.transpose(0, 2, 1)  # stack axes 0 and 1 swapped
    swap_out = np.empty(swap_view.shape, np.float32)
    return {
        "crop astype": best_ms(lambda: crop_view.astype(np.float32)),
        "crop copyto": best_ms(lambda: np.copyto(crop_out, crop_view)),
        "swap astype": best_ms(lambda: np.ascontiguousarray(swap_view).astype(np.float32)),
        "swap copyto": best_ms(lambda: np.copyto(swap_out, swap_view)),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    runs = fastest_runs(sys.argv[1], REPEATS)
    ms = {name: t for name, t in runs.items()}  # the program reports milliseconds
    npy = numpy_times()
    for name in sorted(ms):
        print(f"{name:24s} {ms[name]:9.2f} ms")
    for name in sorted(npy):
        print(f"numpy {name:18s} {npy[name]:9.2f} ms")
    for kind, loops, hand in [("crop", "crop_read_elements", "crop_hand_loop"),
                              ("swap", "swap_copy_elements", "swap_hand_loop")]:
        print_goal(f"{kind}: copy loops / hand loop", ms[loops] / ms[hand], 2, higher=False)
        print(f"{kind}: copy loops / numpy copyto {ms[loops] / npy[kind + ' copyto']:5.2f}; "
              f"/ numpy astype {ms[loops] / npy[kind + ' astype']:5.2f}")
    print_goal("swap: copy loops / numpy copyto", ms["swap_copy_elements"] / npy["swap copyto"], 2, higher=False)
    print(f"crop: one virtual get per element / hand loop {ms['crop_walk_get'] / ms['crop_hand_loop']:5.2f}")


if __name__ == "__main__":
    main()
