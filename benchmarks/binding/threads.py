"""korpy's file I/O beside other Python threads.

Ticker: a thread that sleeps 1 ms and counts, run alone and then during one
compressed write of a 1 GiB uint16 stack; its rate during the write over its
idle rate (goal >= 0.9: the write leaves the interpreter to other threads).

Parallel writes: 4 stacks of 256 MiB, each to its own file, from 4 threads
at once against one after another; ratio serial time over threaded time.
Compressed (goal >= 1.0: threads never make it slower) and stored into a
tmpfs folder, /dev/shm unless a folder is given (goal >= 2.0: the disk is
not the limit there, so the threads' copies overlap).

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/binding/threads.py [tmpfs folder]

ZARN_BENCH_MIB scales the stacks (1024 and 256 MiB) down for a quick run.
Each figure is the fastest of a few runs; the machine's load goes with them.
"""
import os
import shutil
import sys
import tempfile
import threading
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import best_s, print_goal  # noqa: E402

import korpy  # noqa: E402

MIB = 1 << 20
SCALE = int(os.environ.get("ZARN_BENCH_MIB", "1024"))
RUNS = 3


def photon_counts(mib, seed):
    """A shared uint16 stack of mib MiB, Poisson mean 20, plane by plane."""
    planes = max(1, mib // 2)
    stack = korpy.Stack(np.uint16, [1024, 512, planes])
    data = stack.data()
    rng = np.random.default_rng(seed)
    for plane in data:
        plane[...] = rng.poisson(20, size=plane.shape)
    return stack


def write(stack, path, compressed):
    f = korpy.File(path, korpy.File.Write)
    f.write(stack, compressed)
    del f  # closing completes the file
    os.remove(path)


class Ticker:
    def __init__(self):
        self.ticks = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            time.sleep(0.001)
            self.ticks += 1

    def rate_during(self, work):
        """Ticks per second while work() runs."""
        self.thread.start()
        start, before = time.perf_counter(), self.ticks
        work()
        rate = (self.ticks - before) / (time.perf_counter() - start)
        self.stop.set()
        self.thread.join()
        return rate


def ticker(folder):
    print(f"== ticker during a compressed write of {SCALE} MiB")
    stack = photon_counts(SCALE, 1)
    path = os.path.join(folder, "ticker.zbf")
    idle = max(Ticker().rate_during(lambda: time.sleep(2)) for _ in range(RUNS))
    busy = 0.0
    for _ in range(RUNS):
        seconds = []

        def timed_write():
            start = time.perf_counter()
            write(stack, path, True)
            seconds.append(time.perf_counter() - start)

        busy = max(busy, Ticker().rate_during(timed_write))
    print(f"idle {idle:8.1f} ticks/s, during the write {busy:8.1f} ticks/s (write {min(seconds):6.2f} s)")
    print_goal("ticker rate during the write / idle", busy / idle, 0.9)


def parallel(folder, compressed):
    kind = "compressed" if compressed else "stored"
    mib = SCALE // 4
    print(f"== 4 threads x {mib} MiB {kind} into {folder}")
    stacks = [photon_counts(mib, seed) for seed in range(4)]
    paths = [os.path.join(folder, f"{kind}-{i}.zbf") for i in range(4)]

    def serial():
        for stack, path in zip(stacks, paths):
            write(stack, path, compressed)

    def threaded():
        threads = [threading.Thread(target=write, args=(s, p, compressed)) for s, p in zip(stacks, paths)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    t_serial, t_threads = best_s(serial, RUNS), best_s(threaded, RUNS)
    print(f"one after another {t_serial:7.3f} s, 4 threads {t_threads:7.3f} s")
    print_goal(f"{kind}: serial / 4 threads", t_serial / t_threads, 2.0 if not compressed else 1.0)


def main():
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    tmpfs = sys.argv[1] if len(sys.argv) > 1 else "/dev/shm"
    disk = tempfile.mkdtemp(prefix="threads-")
    fast = tempfile.mkdtemp(prefix="threads-", dir=tmpfs)
    try:
        ticker(disk)
        parallel(disk, True)
        parallel(fast, False)
    finally:
        shutil.rmtree(disk)
        shutil.rmtree(fast)
    print(f"load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
