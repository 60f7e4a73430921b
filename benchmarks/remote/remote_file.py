#!/usr/bin/python3
"""Runs bench_remote_file and prints its figures against the goals.

usage: /usr/bin/python3 remote_file.py path/to/bench_remote_file

Time ratios on the 64 MiB stack, stored: Remote::File.write of a stack in a
shared-memory block against write_stack of the same samples in memory
(baseline time / ours, goal >= 0.95: the block is written in place);
Remote::File.read followed by share against read_stack plus one memcpy
(our time / baseline, goal <= 1.1: at most one copy on the way to numpy);
zarn_dbl_read with request 175 against read() of the same bytes (baseline
time / ours, goal >= 0.8). Each figure is the fastest of 5 runs.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import print_fastest_runs, print_goal  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    t = print_fastest_runs(sys.argv[1], 5)
    print()
    print_goal("Remote::File write / write_stack", t["BM_WriteStack"] / t["BM_RemoteWrite"], 0.95)
    print_goal("Remote::File read + share / (read_stack + memcpy)",
               t["BM_RemoteReadThenShare"] / t["BM_ReadStackThenCopy"], 1.1, higher=False)
    print_goal("zarn_dbl_read 175 / read()", t["BM_PlainReadDbl"] / t["BM_DblRead175"], 0.8)


if __name__ == "__main__":
    main()
