"""korpy's stack samples and ZBF files from Python beside what users would
pick instead: tifffile, h5py, numpy.save/load, and the machine's own floors.

The stack: 512 planes of 1024 x 1024 uint16 photon counts (Poisson, mean 20;
1 GiB; the same samples for every writer), files in one folder, warm page
cache, every write a new file. Each time is the fastest of several runs;
every read is checked equal to the samples. Floors measured in the same run:
a copy of the samples into memory already paged in (memcpy), and a fresh
shared-memory block of the stack's size created and paged in (the kernel
clears every page of a new block), and numpy's own memory of that size paged
in, for the cost of the block's 4 KiB pages against the huge pages numpy's
memory may get.

Goals, printed beside their figures:
 - compressed write at level 1 at least 3 x faster than tifffile's threaded
   zlib level 1, the file at most 1.12 x zlib level 1's size (the planes
   compressed on their own); compressed read at least 3 x faster than
   tifffile's;
 - all workers at least 5 x one (a process held to one core), writing and
   reading compressed;
 - stored read into numpy at most 1.2 x (numpy.load + a fresh block); stored
   write at least 0.95 x numpy.save's speed;
 - peak memory of every read at most 1.15 x the stack's bytes (each read in a
   fresh process); a new korpy.Stack filled through data() at most 1.2 x
   (a fresh block + the same fill); data() of a shared stack copies nothing
   (1 GiB at most 1.5 x 1 MiB).

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/binding/stack_io.py [folder]

ZARN_BENCH_PLANES sets the number of planes (512) for a quick run.
"""
import concurrent.futures
import gc
import mmap
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import best_s, print_goal  # noqa: E402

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
SHAPE = (PLANES, 1024, 1024)
RUNS = 3


# madvise's MADV_POPULATE_WRITE (Linux 5.14): allocates a mapping's pages in
# one call, cheaper than a fault per page.
POPULATE_WRITE = getattr(mmap, "MADV_POPULATE_WRITE", 23)


def fresh_block(nbytes):
    """A new shared-memory block in /dev/shm, mapped, its pages allocated
    and each written once: on a virtual machine the first write to a page can
    cost more than the kernel's allocation."""
    path = f"/dev/shm/stack_io-{os.getpid()}"
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        os.ftruncate(fd, nbytes)
        block = mmap.mmap(fd, nbytes)
    finally:
        os.close(fd)
        os.unlink(path)
    block.madvise(POPULATE_WRITE)
    view = np.frombuffer(block, np.uint8)
    view[::4096] = 0
    return block, view


def floors(samples):
    """memcpy, a fresh block, and a fresh block filled with the samples."""
    target = np.empty_like(samples)
    target[...] = 0
    t_copy = best_s(lambda: np.copyto(target, samples), RUNS)
    del target

    def fresh(fill):
        block, view = fresh_block(samples.nbytes)
        if fill:
            np.copyto(view.view(np.uint16).reshape(samples.shape), samples)
        del view
        block.close()

    def fresh_private():
        # numpy's own memory of the same size, each page written once: where
        # the system backs it with huge pages, the difference to a fresh
        # block is what a block's 4 KiB pages cost on this machine.
        view = np.empty(samples.nbytes, np.uint8)
        view[::4096] = 0

    t_block = best_s(lambda: fresh(False), RUNS)
    t_filled = best_s(lambda: fresh(True), RUNS)
    t_private = best_s(fresh_private, RUNS)
    print(f"floors: memcpy {t_copy:7.3f} s, fresh block {t_block:7.3f} s, fresh block + copy {t_filled:7.3f} s")
    print(f"        fresh private memory {t_private:7.3f} s (numpy.empty, each page written once)")
    return t_copy, t_block, t_filled


def shared_stack(elements):
    stack = korpy.Stack(np.uint16, [elements])
    stack.data()
    return stack


def new_stacks(samples, t_filled):
    print("== new stacks")
    small, large = shared_stack(MIB // 2), shared_stack(samples.size)
    t_small = best_s(small.data, 20)
    t_large = best_s(large.data, 20)
    print(f"data() of a shared stack: 1 MiB {t_small * 1e6:9.1f} us, 1 GiB {t_large * 1e6:9.1f} us")
    print_goal("data() shared, 1 GiB / 1 MiB", t_large / t_small, 1.5, higher=False)
    del small, large
    gc.collect()

    def make_and_fill(_):
        stack = korpy.Stack(np.uint16, list(reversed(SHAPE)))
        stack.data()[...] = samples

    t_new = best_s(make_and_fill, RUNS, setup=lambda: None)
    print(f"new korpy.Stack filled through data() {t_new:7.3f} s")
    print_goal("new Stack + fill / (fresh block + fill)", t_new / t_filled, 1.2, higher=False)


def remover(path):
    """Removes the last run's file and lets the system write back what the
    runs before left dirty, so that no write is held up by an earlier one's
    write-back (a gigabyte of dirty pages throttles whoever writes next)."""
    def remove():
        if os.path.exists(path):
            os.remove(path)
        os.sync()
    return remove


def check(read, samples):
    if not np.array_equal(read, samples):
        raise SystemExit("samples read back differ")


class Korpy:
    name = "korpy"

    def __init__(self, stack):
        self.stack = stack

    def write(self, path, samples, compressed):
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
                             compressionargs={"level": 1}, maxworkers=os.cpu_count())
        else:
            tifffile.imwrite(path, samples, photometric="minisblack")

    def read(self, path):
        return tifffile.imread(path, maxworkers=os.cpu_count())


class Numpy:
    name = "numpy"

    def write(self, path, samples, compressed):
        with open(path, "wb") as f:
            np.save(f, samples)

    def read(self, path):
        return np.load(path)


# A read in a process of its own: its peak resident memory beyond what the
# process held before the read, in bytes.
PEAK_SCRIPT = r"""
import sys
sys.path.insert(0, sys.argv[3])
import stack_io
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
who = {c.name: c for c in (stack_io.Korpy, stack_io.H5, stack_io.Tiff, stack_io.Numpy)}[sys.argv[1]]
reader = who(None) if who is stack_io.Korpy else who()
before = status("VmRSS")
samples = reader.read(sys.argv[2])
print(status("VmHWM") - before)
"""

# Compressed read then write in a process held to one core: the pool's
# workers, started there, share that core with the caller.
ONE_CORE_SCRIPT = r"""
import os, sys, time, gc
os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})
import korpy
path, out = sys.argv[1], sys.argv[2]
best_read = best_write = float("inf")
for _ in range(int(sys.argv[3])):
    gc.collect()
    start = time.perf_counter()
    stack = korpy.File(path, korpy.File.Read).read(0)
    stack.data()
    best_read = min(best_read, time.perf_counter() - start)
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    target = korpy.File(out, korpy.File.Write)
    target.write(stack, True)
    del target
    best_write = min(best_write, time.perf_counter() - start)
    del stack
print(best_read, best_write)
"""


def peak_bytes(who, path):
    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run([sys.executable, "-c", PEAK_SCRIPT, who, path, here], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(done.stderr)
    return int(done.stdout)


def zlib1_size(samples):
    """zlib level 1's size of the samples, each plane on its own."""
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        return sum(pool.map(lambda plane: len(zlib.compress(plane.tobytes(), 1)), samples))


def files(folder, samples, t_block):
    print(f"== files: {PLANES} planes of 1024 x 1024 uint16, Poisson mean 20")
    stack = korpy.Stack(np.uint16, list(reversed(SHAPE)))
    stack.data()[...] = samples  # shared now: writing copies nothing first
    ours = Korpy(stack)
    everyone = [ours]
    for module, baseline in ((tifffile, Tiff), (h5py, H5)):
        if module is None:
            print(f"{baseline.name}: missing (cannot be imported)")
        else:
            everyone.append(baseline())
    zlib1 = zlib1_size(samples)
    print(f"zlib level 1 of the planes: {zlib1 / MIB:8.1f} MiB")

    times, sizes, peaks = {}, {}, {}
    for compressed in (True, False):
        kind = "compressed" if compressed else "stored"
        contenders = everyone if compressed else everyone + [Numpy()]
        for who in contenders:
            path = os.path.join(folder, f"{who.name}-{kind}")
            times[who.name, kind, "write"] = best_s(lambda _: who.write(path, samples, compressed), RUNS,
                                                    setup=remover(path))
            check(who.read(path), samples)
            times[who.name, kind, "read"] = best_s(lambda: who.read(path), RUNS)
            sizes[who.name, kind] = os.path.getsize(path)
            peaks[who.name, kind] = peak_bytes(who.name, path)
            print(f"{who.name:9s} {kind:10s} write {times[who.name, kind, 'write']:7.3f} s  "
                  f"read {times[who.name, kind, 'read']:7.3f} s  file {sizes[who.name, kind] / MIB:8.1f} MiB  "
                  f"read's peak {peaks[who.name, kind] / samples.nbytes:5.2f} x the samples")
            if who is ours and compressed:
                one_core = os.path.join(folder, "one-core")
                done = subprocess.run([sys.executable, "-c", ONE_CORE_SCRIPT, path, one_core, str(RUNS)],
                                      capture_output=True, text=True)
                if done.returncode != 0:
                    raise SystemExit(done.stderr)
                times["one core", "read"], times["one core", "write"] = map(float, done.stdout.split())
                print(f"korpy     one core   write {times['one core', 'write']:7.3f} s  "
                      f"read {times['one core', 'read']:7.3f} s")
                remover(one_core)()
            os.remove(path)

    print()
    if tifffile is not None:
        print_goal("compressed write, tifffile / korpy",
                   times["tifffile", "compressed", "write"] / times["korpy", "compressed", "write"], 3)
        print_goal("compressed read, tifffile / korpy",
                   times["tifffile", "compressed", "read"] / times["korpy", "compressed", "read"], 3)
    print_goal("compressed file, korpy / zlib level 1", sizes["korpy", "compressed"] / zlib1, 1.12, higher=False)
    print_goal(f"compressed write, one core / {os.cpu_count()} workers",
               times["one core", "write"] / times["korpy", "compressed", "write"], 5)
    print_goal(f"compressed read, one core / {os.cpu_count()} workers",
               times["one core", "read"] / times["korpy", "compressed", "read"], 5)
    print_goal("stored read, korpy / (numpy.load + fresh block)",
               times["korpy", "stored", "read"] / (times["numpy", "stored", "read"] + t_block), 1.2, higher=False)
    print_goal("stored write, numpy.save / korpy",
               times["numpy", "stored", "write"] / times["korpy", "stored", "write"], 0.95)
    for kind in ("compressed", "stored"):
        print_goal(f"peak memory of a {kind} read / the samples", peaks["korpy", kind] / samples.nbytes, 1.15,
                   higher=False)


def make_samples():
    samples = np.empty(SHAPE, np.uint16)
    rng = np.random.default_rng(20)
    for plane in samples:  # plane by plane: no 64-bit copy of the whole stack
        plane[...] = rng.poisson(20, size=plane.shape)
    return samples


def main():
    print(f"load: {' '.join(f'{x:.2f}' for x in os.getloadavg())} on {os.cpu_count()} hardware threads")
    samples = make_samples()
    t_copy, t_block, t_filled = floors(samples)
    new_stacks(samples, t_filled)
    folder = tempfile.mkdtemp(prefix="stack_io-", dir=sys.argv[1] if len(sys.argv) > 1 else None)
    try:
        files(folder, samples, t_block)
    finally:
        shutil.rmtree(folder)
    print(f"load: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
