#!/usr/bin/python3
"""Runs bench_zbf_stack and prints its figures against the goals.

usage: /usr/bin/python3 zbf_stack.py path/to/bench_zbf_stack

Time ratios (baseline time / our time: 1.0 is as fast as the baseline):
write_stack and read_stack compressed serially against raw zlib with the
same flushes (goal >= 0.95), stored against write()/read() (>= 0.8),
parallel against serial (>= 4 on 8 cores); a read as double against a plain
read plus one zarn_dt_convert (>= 0.9); a random single-sample read against
raw inflate of one flush block (<= 1); the growing stack against one write
of all its planes (its time at most 1.5 times). h5py gzip-1 and threaded
tifffile zlib-1 on the same bytes when they are installed. Peak resident
sizes of a write, a read and a read as double beside what the result holds.
The cost of a fresh zeroed stack is printed too, with the read ratios that
count it: at most what read_stack's fresh result costs beyond the plain
baselines, which reuse one buffer.
Each figure is the fastest of 5 runs.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import best_ms, print_fastest_runs, print_goal  # noqa: E402


def others(lines):
    """h5py and tifffile on the same stack, when installed."""
    try:
        import numpy as np
    except ImportError:
        return
    z, y, x = 128, 512, 512
    rng = np.random.default_rng(20)
    xx = np.arange(x)[None, None, :]
    yy = np.arange(y)[None, :, None]
    zz = np.arange(z)[:, None, None]
    data = (2000 + 1500 * np.sin(xx * 0.02 + zz * 0.1) * np.cos(yy * 0.015)
            + rng.integers(0, 64, (z, y, x))).astype(np.uint16)
    with tempfile.TemporaryDirectory() as d:
        try:
            import h5py
            p = os.path.join(d, "h.h5")

            def h5w():
                with h5py.File(p, "w") as f:
                    f.create_dataset("s", data=data, chunks=(1, 512, 256), compression="gzip",
                                     compression_opts=1)

            def h5r():
                with h5py.File(p, "r") as f:
                    f["s"][...]
            lines.append(("h5py gzip-1 write", best_ms(h5w, 3)))
            lines.append(("h5py gzip-1 read", best_ms(h5r, 3)))
        except ImportError:
            lines.append(("h5py", None))
        try:
            import tifffile
            p = os.path.join(d, "t.tif")

            def tw():
                tifffile.imwrite(p, data, compression=("zlib", 1), tile=(256, 256), maxworkers=os.cpu_count())

            def tr():
                tifffile.imread(p, maxworkers=os.cpu_count())
            lines.append(("tifffile zlib-1 write (threads)", best_ms(tw, 3)))
            lines.append(("tifffile zlib-1 read (threads)", best_ms(tr, 3)))
        except ImportError:
            lines.append(("tifffile", None))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    t = print_fastest_runs(binary, 5)

    print(f"\nworkers: {os.cpu_count()} hardware threads")
    print_goal("serial write_stack / raw deflate", t["BM_RawDeflate"] / t["BM_WriteStack/serial"], 0.95)
    print_goal("serial read_stack / raw inflate", t["BM_RawInflate"] / t["BM_ReadStack/serial"], 0.95)
    print_goal("stored write_stack / write()", t["BM_PlainWrite"] / t["BM_WriteStack/stored"], 0.8)
    print_goal("stored read_stack / read()", t["BM_PlainRead"] / t["BM_ReadStack/stored"], 0.8)
    print_goal("parallel write speed-up", t["BM_WriteStack/serial"] / t["BM_WriteStack/parallel/real_time"], 4)
    print_goal("parallel read speed-up", t["BM_ReadStack/serial"] / t["BM_ReadStack/parallel/real_time"], 4)
    print_goal("read as double / read + convert", t["BM_ReadThenConvert"] / t["BM_ReadStack/double"], 0.9)
    print_goal("single-sample read / inflate of one block", t["BM_RandomSample"] / t["BM_RawInflateBlock"], 1.0,
         higher=False)
    print_goal("growing stack / one write of all planes", t["BM_GrowingStack"] / t["BM_AllPlanesAtOnce"], 1.5,
         higher=False)

    extra = []
    others(extra)
    for label, ms in extra:
        print(f"{label:44s} " + ("not installed" if ms is None else f"{ms:10.3f}"))
    print("parallel write_stack / parallel read_stack (ms): "
          f"{t['BM_WriteStack/parallel/real_time']:.1f} / {t['BM_ReadStack/parallel/real_time']:.1f}")

    # A fresh zeroed stack: at most what read_stack's fresh result costs
    # beyond the plain baselines, which reuse one buffer.
    print(f"new stack uint16 / double (ms): {t['BM_NewStack/uint16']:.1f} / {t['BM_NewStack/double']:.1f}")
    print_goal("serial read_stack / (raw inflate + new stack)",
               (t["BM_RawInflate"] + t["BM_NewStack/uint16"]) / t["BM_ReadStack/serial"], 0.95)
    print_goal("stored read_stack / (read() + new stack)",
               (t["BM_PlainRead"] + t["BM_NewStack/uint16"]) / t["BM_ReadStack/stored"], 0.8)
    print_goal("read as double / (read + convert + new double stack)",
               (t["BM_ReadThenConvert"] + t["BM_NewStack/double"]) / t["BM_ReadStack/double"], 0.9)

    held = {"write": "holds the 64 MiB stack twice", "read": "result 64 MiB", "convert": "result 256 MiB"}
    with tempfile.TemporaryDirectory() as d:
        target = os.path.join(d, "peak.zbf")
        for what in ("write", "read", "convert"):
            kib = int(subprocess.run([binary, "peak", what, target], capture_output=True, text=True,
                                     check=True).stdout)
            print(f"peak resident size, {what:8s} {kib / 1024:8.1f} MiB ({held[what]})")


if __name__ == "__main__":
    main()
