#!/usr/bin/python3
"""Runs bench_block_codec and prints one core's speeds on 256 KiB flush blocks
of 16-bit photon counts, against zlib at level 1.

usage: /usr/bin/python3 block_codec.py path/to/bench_block_codec

Speeds in MB/s of uncompressed data; the figure of each is the fastest of 5
runs. Goals: the level-1 block encoder at least 3 times zlib's deflate, its
output at most 1.12 times zlib's; the block decoder at least 1.3 times
zlib's raw inflate on the blocks of either encoder.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import print_goal  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = subprocess.run([sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=5"],
                         check=True, capture_output=True, text=True).stdout
    speed, ratio = {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        speed[name] = max(speed.get(name, 0), b["bytes_per_second"] / 1e6)
        ratio[name] = b.get("ratio", 0)
    for name in sorted(speed):
        extra = f"  compressed/raw {ratio[name]:.3f}" if "Deflate" in name else ""
        print(f"{name:36s} {speed[name]:9.0f} MB/s{extra}")
    print()
    print_goal("deflate per core, block encoder / zlib", speed["BM_FastDeflate"] / speed["BM_ZlibDeflate"], 3)
    print_goal("output size, block encoder / zlib", ratio["BM_FastDeflate"] / ratio["BM_ZlibDeflate"], 1.12,
               higher=False)
    for blocks in ("zlib_blocks", "fast_blocks"):
        print_goal(f"inflate per core of {blocks}, block decoder / zlib",
                   speed[f"BM_FastInflate/{blocks}"] / speed[f"BM_ZlibInflate/{blocks}"], 1.3)


if __name__ == "__main__":
    main()
