"""Runs the stack description benchmark and prints, for 1,000 to 1,000,000
OME planes, each description operation beside its plain-JSON baseline from
the same run (the fastest of five repetitions): constructing against building
the plain planes, copying against copying the plain tree, set_off against
touching the same plane members; the heap and resident bytes per plane of a
description beside the plain planes'; and how the time per plane grows from
10,000 to 1,000,000 planes (about 1: linear).

usage: /usr/bin/python3 info_planes.py path/to/bench_info_planes"""
import json
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs, print_goal  # noqa: E402

COUNTS = (1000, 10000, 100000, 1000000)
PAIRS = (
    ("construct", "BM_ConstructDescription", "BM_BuildPlainPlanes"),
    ("copy", "BM_CopyDescription", "BM_CopyPlainPlanes"),
    ("set_off", "BM_SetZOffset", "BM_TouchPlainPlanes"),
)
GOAL = 1.5


def memory(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_filter=BM_Memory"],
                         check=True, capture_output=True, text=True).stdout
    return {b["run_name"]: b for b in json.loads(out)["benchmarks"]}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    times = fastest_runs(sys.argv[1], 5)
    print(f"{'ns per plane':28}" + "".join(f"{n:>12,}" for n in COUNTS))
    for label, ours, plain in PAIRS:
        for name in (ours, plain):
            per = [times[f"{name}/{n}"] * 1e6 / n for n in COUNTS]
            print(f"{name:28}" + "".join(f"{x:12.1f}" for x in per))
        ratios = [times[f"{ours}/{n}"] / times[f"{plain}/{n}"] for n in COUNTS]
        print(f"{'  ' + label + ' / plain':28}" + "".join(f"{r:12.2f}" for r in ratios))
        print_goal(f"  {label} / plain, the largest of the four", max(ratios), GOAL, higher=False)
        growth = (times[f"{ours}/1000000"] / 1e6) / (times[f"{ours}/10000"] / 1e4)
        print(f"{'  growth 10k -> 1M':28}{growth:12.2f}   (per plane, 1M / 10k)")
    mem = memory(sys.argv[1])
    print(f"\n{'bytes per plane':28}" + "".join(f"{n:>12,}" for n in COUNTS))
    for key in ("description_heap", "plain_heap", "description_resident", "plain_resident"):
        print(f"{key:28}" + "".join(f"{mem[f'BM_Memory/{n}/iterations:1'][key]:12.0f}" for n in COUNTS))
    ratios = [mem[f"BM_Memory/{n}/iterations:1"]["description_resident"]
              / mem[f"BM_Memory/{n}/iterations:1"]["plain_resident"] for n in COUNTS[2:]]
    print(f"{'  resident / plain':28}{'':24}" + "".join(f"{r:12.2f}" for r in ratios))
    print_goal("  resident / plain, 100,000 and 1,000,000 planes", max(ratios), GOAL, higher=False)


main()
