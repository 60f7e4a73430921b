"""Runs the JSON text benchmark and prints our reader and writer against
nlohmann-json on the same 10 MB text (ratio above 1: ours is faster). Each
figure is the fastest of seven repetitions, the one least disturbed by other
work on the machine."""
import collections
import json
import subprocess
import sys

out = subprocess.run([sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=7"],
                     check=True, capture_output=True, text=True).stdout
runs = collections.defaultdict(list)
for b in json.loads(out)["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs[b["run_name"]].append(b["real_time"])
times = {name: min(t) for name, t in runs.items()}
for name, t in times.items():
    print(f"{name:26s} {t:9.2f} ms")
shapes = {0: "objects", 1: "objects+arrays"}
for arg, shape in shapes.items():
    for label, ours, theirs in [("read, whole", "BM_ZarnReadWhole", "BM_NlohmannParse"),
                                ("read, 4 KiB pieces", "BM_ZarnRead4KiB", "BM_NlohmannParse"),
                                ("write", "BM_ZarnWrite", "BM_NlohmannWrite")]:
        ratio = times[f"{theirs}/{arg}"] / times[f"{ours}/{arg}"]
        print(f"{shape:15s} {label:20s} nlohmann/ours = {ratio:.2f}")
