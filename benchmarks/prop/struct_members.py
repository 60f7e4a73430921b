"""Runs the struct members benchmark and prints adding members through
paths against std::vector appends after the same linear search (ratio:
paths / vector; the goal is at most 3 at 100,000 members), from the fastest
of two repetitions (100,000 members take half a minute per run)."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs, print_goal  # noqa: E402

times = fastest_runs(sys.argv[1], 2)
for name, t in times.items():
    print(f"{name:24s} {t:10.1f} ms")
ratio = {n: times[f"paths/{n}/iterations:1"] / times[f"vector_appends/{n}/iterations:1"] for n in (10000, 100000)}
print(f"{'10000 members: paths / vector appends':52s} {ratio[10000]:6.2f}")
print_goal("100000 members: paths / vector appends", ratio[100000], 3, higher=False)
