"""Runs the OME plane benchmark and prints the time per plane for each count
beside building plain JSON objects (the fastest of five repetitions): flat
per-plane figures mean linear growth."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs  # noqa: E402

times = fastest_runs(sys.argv[1], 5)
print(f"{'planes':>8} {'append (us/plane)':>18} {'bind (us/plane)':>16} {'plain (us/plane)':>17} {'append/plain':>13}")
for n in (1000, 10000, 100000):
    append = times[f"BM_ViewAppendPlanes/{n}"] * 1000 / n
    bind = times[f"BM_ViewOverExistingPlanes/{n}"] * 1000 / n
    plain = times[f"BM_PlainJsonPlanes/{n}"] * 1000 / n
    print(f"{n:8d} {append:18.3f} {bind:16.3f} {plain:17.3f} {append / plain:13.2f}")
