"""Runs the shared-memory benchmark and prints share against one memcpy into
fresh memory (ratio at most 1.2 at 1 GiB is the goal) and opening by name at
1 GiB against 1 MiB (about 1: opening does not grow with the size). Each
figure is the fastest of five repetitions, the one least disturbed by other
work on the machine."""
import collections
import json
import subprocess
import sys

out = subprocess.run([sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=5"],
                     check=True, capture_output=True, text=True).stdout
runs = collections.defaultdict(list)
skipped = {}
for b in json.loads(out)["benchmarks"]:
    if b.get("error_occurred"):
        skipped[b["run_name"]] = b.get("error_message", "skipped")
    elif b.get("run_type") == "iteration":
        runs[b["run_name"]].append((b["real_time"], b["time_unit"]))
times = {name: min(t) for name, t in runs.items()}
for name, (t, unit) in times.items():
    print(f"{name:34s} {t:11.3f} {unit}")
for name, note in skipped.items():
    print(f"{name:34s} {note}")

MIB, GIB = 1 << 20, 1 << 30
for size, label in [(GIB, "1 GiB"), (MIB, "1 MiB")]:
    share, memcpy = f"BM_Share/{size}/manual_time", f"BM_MemcpyFresh/{size}/manual_time"
    if share in times and memcpy in times:
        print(f"share / fresh memcpy at {label}: {times[share][0] / times[memcpy][0]:.2f}")
    else:
        print(f"share / fresh memcpy at {label}: not measured (skipped)")
small, large = f"BM_OpenByName/{MIB}", f"BM_OpenByName/{GIB}"
if small in times and large in times:
    print(f"open by name, 1 GiB / 1 MiB: {times[large][0] / times[small][0]:.2f}")
else:
    print("open by name, 1 GiB / 1 MiB: not measured (skipped)")
