"""Runs the JSON text benchmark and prints our reader and writer against
nlohmann-json on the same 10 MB text (ratio above 1: ours is faster), from
the fastest of seven repetitions."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs  # noqa: E402

times = fastest_runs(sys.argv[1], 7)
for name, t in times.items():
    print(f"{name:26s} {t:9.2f} ms")
shapes = {0: "objects", 1: "objects+arrays"}
for arg, shape in shapes.items():
    for label, ours, theirs in [("read, whole", "BM_ZarnReadWhole", "BM_NlohmannParse"),
                                ("read, 4 KiB pieces", "BM_ZarnRead4KiB", "BM_NlohmannParse"),
                                ("write", "BM_ZarnWrite", "BM_NlohmannWrite")]:
        ratio = times[f"{theirs}/{arg}"] / times[f"{ours}/{arg}"]
        print(f"{shape:15s} {label:20s} nlohmann/ours = {ratio:.2f}")
