"""Shared by the benchmark scripts: runs a Google Benchmark program with
repetitions and returns the fastest real time of each benchmark, the figure
least disturbed by other work on the machine."""
import collections
import gc
import json
import subprocess
import time


def fastest_runs(binary, repetitions, interleave=False):
    """interleave: run the repetitions of all benchmarks in random order, so
    that a benchmark and its baseline meet the same load on a busy machine."""
    args = [binary, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}"]
    if interleave:
        args.append("--benchmark_enable_random_interleaving=true")
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    runs = collections.defaultdict(list)
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs[b["run_name"]].append(b["real_time"])
    return {name: min(t) for name, t in runs.items()}


def print_fastest_runs(binary, repetitions, width=44):
    """Runs the program, prints each benchmark's fastest time in ms (the
    fixture's cleanup step left out) and returns them by name."""
    t = fastest_runs(binary, repetitions)
    for name, ms in sorted(t.items()):
        if name != "Cleanup":
            print(f"{name:{width}s} {ms:10.3f}")
    return t


def best_s(run, repeats, setup=None):
    """The fastest of repeats timed calls of run() (run(setup()) with a
    setup, which is not timed), in seconds; garbage is collected before
    each call, so that no call pays for the one before."""
    best = float("inf")
    for _ in range(repeats):
        argument = setup() if setup else None
        gc.collect()
        start = time.perf_counter()
        run(argument) if setup else run()
        best = min(best, time.perf_counter() - start)
        del argument
    return best


def best_ms(fn, repeats=10):
    """The fastest of repeats calls of fn (after one warm-up call), in ms."""
    fn()
    return best_s(fn, repeats) * 1e3


def print_goal(label, ratio, goal, higher=True, width=52):
    """One figure against its goal: met or MISSED."""
    met = ratio >= goal if higher else ratio <= goal
    sign = ">=" if higher else "<="
    print(f"{label:{width}s} {ratio:6.2f}  (goal {sign} {goal}: {'met' if met else 'MISSED'})")
