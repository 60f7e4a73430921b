"""Runs the stack description benchmark and prints the time per plane from
1,000 to 100,000 planes (the fastest of five repetitions) and the ratio of
100,000 to 10,000: about 1 means the work grows linearly with the number of
planes; a rise from cache misses shows as a step once the tree outgrows the
processor's caches, not as a trend."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs  # noqa: E402

COUNTS = (1000, 10000, 30000, 100000)
times = fastest_runs(sys.argv[1], 5)
print(f"{'us per plane':24}" + "".join(f"{n:>10,}" for n in COUNTS) + f"{'100k/10k':>10}")
for name in ("BM_ConstructDescription", "BM_RecreateDescription", "BM_SetZOffset"):
    per = [times[f"{name}/{n}"] * 1000 / n for n in COUNTS]
    print(f"{name:24}" + "".join(f"{x:10.3f}" for x in per) + f"{per[3] / per[1]:10.2f}")
