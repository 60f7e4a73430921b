"""What a small stack costs with Python's resource tracker and without it.

A script makes a 64 x 64 uint16 stack, takes data() once and drops it, again
and again: each stack's block is registered with the tracker when it is
made and unregistered when it goes. The baseline is the same loop where the
tracker would start a program that is no Python (sys.executable and
multiprocessing's executable name another program), so nothing is
registered. Both run as processes of their own, one after the other in
each round, on two cores (the script's and the tracker's; goal <= 1.2) and
on one core (for information: the tracker then takes turns with the
script). Each ratio is the median of the rounds' ratios.

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/binding/stack_cost.py

ZARN_BENCH_ROUNDS sets the rounds (default 7).
"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastest_runs import print_goal  # noqa: E402

ROUNDS = int(os.environ.get("ZARN_BENCH_ROUNDS", "7"))
STACKS = 20000

# Prints the microseconds per stack of the timed loop.
LOOP = r"""
import multiprocessing, sys, time, numpy, korpy
if sys.argv[1] == "without":
    sys.executable = "/opt/korvel/bin/korvel"
    multiprocessing.set_executable(sys.executable)
count = int(sys.argv[2])
for _ in range(1000):
    korpy.Stack(numpy.uint16, [64, 64]).data()
start = time.perf_counter()
for _ in range(count):
    korpy.Stack(numpy.uint16, [64, 64]).data()
print((time.perf_counter() - start) / count * 1e6)
"""


def per_stack_us(mode, cores):
    run = subprocess.run([sys.executable, "-c", LOOP, mode, str(STACKS)], check=True, capture_output=True,
                         text=True, preexec_fn=lambda: os.sched_setaffinity(0, cores))
    return float(run.stdout)


def compare(cores):
    """The median over the rounds of each round's ratio: the two runs of a
    round follow each other (in turns first), so that both meet the same
    state of the machine, whose speed drifts by a third on some virtual
    machines."""
    with_tracker, without, ratios = [], [], []
    for round_ in range(ROUNDS):
        order = ["with", "without"] if round_ % 2 == 0 else ["without", "with"]
        times = {mode: per_stack_us(mode, cores) for mode in order}
        with_tracker.append(times["with"])
        without.append(times["without"])
        ratios.append(times["with"] / times["without"])
    print(f"  with the tracker {statistics.median(with_tracker):8.1f} us per stack, "
          f"without {statistics.median(without):8.1f} us (medians); "
          f"round ratios {min(ratios):.2f} to {max(ratios):.2f}")
    return statistics.median(ratios)


def main():
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) >= 2:
        print(f"== two cores ({ROUNDS} rounds of {STACKS} stacks)")
        print_goal("  time with the tracker over time without", compare(set(cores[:2])), 1.2, higher=False)
    print(f"== one core ({ROUNDS} rounds of {STACKS} stacks)")
    print(f"  {'time with the tracker over time without':50s} {compare({cores[0]}):6.2f}  (for information)")


if __name__ == "__main__":
    main()
