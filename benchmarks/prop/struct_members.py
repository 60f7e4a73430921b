"""Runs the struct members benchmark and prints adding members through
paths against std::vector appends after the same linear search (ratio:
paths / vector; the goal is at most 3 at 100,000 members), from the fastest
of two repetitions (100,000 members take half a minute per run)."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs  # noqa: E402

times = fastest_runs(sys.argv[1], 2)
for name, t in times.items():
    print(f"{name:24s} {t:10.1f} ms")
for n in (10000, 100000):
    ratio = times[f"paths/{n}/iterations:1"] / times[f"vector_appends/{n}/iterations:1"]
    goal = "" if n != 100000 else f" (goal <= 3: {'met' if ratio <= 3 else 'MISSED'})"
    print(f"{n:6d} members: paths / vector appends = {ratio:.2f}{goal}")
