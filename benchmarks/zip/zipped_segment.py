#!/usr/bin/python3
"""Runs bench_zipped_segment and prints its figures against the goals.

usage: /usr/bin/python3 zipped_segment.py path/to/bench_zipped_segment

Throughputs are compared as time ratios (baseline time / our time, so 1.0
is as fast as the baseline): serial compressed write and read against raw
zlib deflate/inflate with the same flushes (goal >= 0.95), stored write and
read against write()/read() (goal >= 0.8), parallel against serial (goal >=
4 on 8 cores), and a random 2-byte read against raw inflate of one block
(goal: at most 1.5 times its time). Each figure is the fastest of 5 runs.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import print_fastest_runs, print_goal  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    t = print_fastest_runs(sys.argv[1], 5, width=40)

    print(f"\nworkers: {os.cpu_count()} hardware threads")
    print_goal("serial write / raw deflate", t["BM_RawDeflate"] / t["BM_SegmentWrite/serial"], 0.95)
    print_goal("serial read / raw inflate", t["BM_RawInflate"] / t["BM_SegmentRead/serial"], 0.95)
    print_goal("stored write / write()", t["BM_PlainWrite"] / t["BM_SegmentWrite/stored"], 0.8)
    print_goal("stored read / read()", t["BM_PlainRead"] / t["BM_SegmentRead/stored"], 0.8)
    print_goal("parallel write speed-up", t["BM_SegmentWrite/serial"] / t["BM_SegmentWrite/parallel/real_time"], 4)
    print_goal("parallel read speed-up", t["BM_SegmentRead/serial"] / t["BM_SegmentRead/parallel/real_time"], 4)
    print_goal("random 2-byte read / raw inflate of a block", t["BM_RandomRead2"] / t["BM_RawInflateBlock"], 1.5,
         higher=False)


if __name__ == "__main__":
    main()
