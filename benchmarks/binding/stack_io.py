"""korpy's stack samples and ZBF files from Python beside numpy, h5py and
tifffile.

Zero copies: data() of an already shared uint16 stack at 1 GiB against 1 MiB
(goal <= 1.5: no copy), and the first data() of a never-shared 1 GiB stack
against one numpy copy of 1 GiB into a new array (goal <= 1.2: one copy).

Files: 512 planes of 1024 x 1024 uint16 photon counts (Poisson, mean 20; the
same samples for every writer), in one folder, warm page cache; every write makes a new file. Each figure
is the fastest of several runs; every read is checked equal to the samples.
Ratios are the faster baseline's time over korpy's (higher is better) for
compressed reads and writes (goal >= 1.0) and stored writes (goal >= 0.95);
stored reads compare korpy's time with the faster baseline's read plus one
numpy copy of the samples (goal <= 1.1), since read fills the stack's own
buffer and data() moves it into a block once. A baseline that cannot be
imported is reported missing.

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/binding/stack_io.py [folder]

ZARN_BENCH_PLANES sets the number of planes (512) for a quick run.
"""
import gc
import os
import shutil
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import print_goal  # noqa: E402

import korpy  # noqa: E402

try:
    import h5py
except ImportError:
    h5py = None
try:
    import tifffile
except ImportError:
    tifffile = None

MIB, GIB = 1 << 20, 1 << 30
PLANES = int(os.environ.get("ZARN_BENCH_PLANES", "512"))
RUNS = 3


def best_s(run, repeats=RUNS, setup=None):
    """The fastest of repeats timed calls of run(setup()), in seconds."""
    best = float("inf")
    for _ in range(repeats):
        argument = setup() if setup else None
        gc.collect()
        start = time.perf_counter()
        run(argument) if setup else run()
        best = min(best, time.perf_counter() - start)
        del argument
    return best


def shared_stack(elements):
    stack = korpy.Stack(np.uint16, [elements])
    stack.data()
    return stack


def zero_copies():
    print("== zero copies")
    small, large = shared_stack(MIB // 2), shared_stack(GIB // 2)
    t_small = best_s(small.data, repeats=20)
    t_large = best_s(large.data, repeats=20)
    print(f"data() of a shared stack: 1 MiB {t_small * 1e6:9.1f} us, 1 GiB {t_large * 1e6:9.1f} us")
    print_goal("data() shared, 1 GiB / 1 MiB", t_large / t_small, 1.5, higher=False)
    del small, large
    gc.collect()

    source = np.ones(GIB // 2, np.uint16)
    t_first = best_s(lambda stack: stack.data(), setup=lambda: korpy.Stack(np.uint16, [GIB // 2]))
    t_copy = best_s(lambda: np.array(source, copy=True))
    print(f"first data() of 1 GiB {t_first:7.3f} s, numpy copy of 1 GiB {t_copy:7.3f} s")
    print_goal("first data() / numpy copy, 1 GiB", t_first / t_copy, 1.2, higher=False)


def remover(path):
    def remove():
        if os.path.exists(path):
            os.remove(path)
    return remove


def check(read, samples):
    if not np.array_equal(read, samples):
        raise SystemExit("samples read back differ")


class Korpy:
    name = "korpy"

    def __init__(self, stack):
        self.stack = stack

    def write(self, path, compressed):
        target = korpy.File(path, korpy.File.Write)
        target.write(self.stack, compressed)
        del target

    def read(self, path):
        source = korpy.File(path, korpy.File.Read)
        return source.read(0).data()


class H5:
    name = "h5py"

    def write(self, path, samples, compressed):
        with h5py.File(path, "w") as f:
            if compressed:
                f.create_dataset("s", data=samples, chunks=(1,) + samples.shape[1:], compression="gzip",
                                 compression_opts=1)
            else:
                f.create_dataset("s", data=samples)

    def read(self, path):
        with h5py.File(path, "r") as f:
            return f["s"][()]


class Tiff:
    name = "tifffile"

    def write(self, path, samples, compressed):
        if compressed:
            tifffile.imwrite(path, samples, photometric="minisblack", compression="zlib",
                             compressionargs={"level": 1})
        else:
            tifffile.imwrite(path, samples, photometric="minisblack")

    def read(self, path):
        return tifffile.imread(path)


def files(folder):
    print(f"== files: {PLANES} planes of 1024 x 1024 uint16, Poisson mean 20")
    samples = np.empty((PLANES, 1024, 1024), np.uint16)
    rng = np.random.default_rng(20)
    for plane in samples:  # plane by plane: no 64-bit copy of the whole stack
        plane[...] = rng.poisson(20, size=plane.shape)
    stack = korpy.Stack(np.uint16, [1024, 1024, PLANES])
    stack.data()[...] = samples  # shared now: writing copies nothing first
    ours = Korpy(stack)
    baselines = []
    for module, baseline in ((h5py, H5), (tifffile, Tiff)):
        if module is None:
            print(f"{baseline.name}: missing (cannot be imported)")
        else:
            baselines.append(baseline())
    t_copy = best_s(lambda: np.array(samples, copy=True))
    print(f"numpy copy of the samples: {t_copy:7.3f} s")

    for compressed in (True, False):
        kind = "compressed" if compressed else "stored"
        times = {}
        for who in [ours] + baselines:
            path = os.path.join(folder, f"{who.name}-{kind}")
            # Every write makes a new file, as a measurement would.
            if who is ours:
                times[who.name, "write"] = best_s(lambda _: ours.write(path, compressed), setup=remover(path))
            else:
                times[who.name, "write"] = best_s(lambda _: who.write(path, samples, compressed),
                                                  setup=remover(path))
            check(who.read(path), samples)
            times[who.name, "read"] = best_s(lambda: who.read(path))
            print(f"{who.name:9s} {kind:10s} write {times[who.name, 'write']:7.3f} s  "
                  f"read {times[who.name, 'read']:7.3f} s  file {os.path.getsize(path) / MIB:8.1f} MiB")
            os.remove(path)
        if not baselines:
            continue
        fastest = {op: min(times[b.name, op] for b in baselines) for op in ("read", "write")}
        if compressed:
            print_goal("compressed read, faster baseline / korpy", fastest["read"] / times["korpy", "read"], 1.0)
            print_goal("compressed write, faster baseline / korpy", fastest["write"] / times["korpy", "write"], 1.0)
        else:
            print_goal("stored write, faster baseline / korpy", fastest["write"] / times["korpy", "write"], 0.95)
            print_goal("stored read, korpy / (faster baseline + copy)",
                       times["korpy", "read"] / (fastest["read"] + t_copy), 1.1, higher=False)


def main():
    zero_copies()
    folder = tempfile.mkdtemp(prefix="stack_io-", dir=sys.argv[1] if len(sys.argv) > 1 else None)
    try:
        files(folder)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
