"""Runs the property XML benchmark and checks its two goals, from the fastest
of seven repetitions: export within TinyXML's print plus 1.5 times the
to_chars loop, import within TinyXML's parse plus 3 times the from_chars
loop (a figure of 1.00 or less meets a goal)."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs, print_goal  # noqa: E402

t = fastest_runs(sys.argv[1], 7)
for name, ms in t.items():
    print(f"{name:18s} {ms:9.2f} ms")
export_goal = t["BM_TinyXmlPrint"] + 1.5 * t["BM_ToCharsLoop"]
import_goal = t["BM_TinyXmlParse"] + 3 * t["BM_FromCharsLoop"]
print()
print_goal("export / (print + 1.5 to_chars)", t["BM_Export"] / export_goal, 1, higher=False)
print_goal("import / (parse + 3 from_chars)", t["BM_Import"] / import_goal, 1, higher=False)
print(f"export beyond print, in to_chars loops    "
      f"{(t['BM_Export'] - t['BM_TinyXmlPrint']) / t['BM_ToCharsLoop']:6.2f}")
print(f"import beyond parse, in from_chars loops  "
      f"{(t['BM_Import'] - t['BM_TinyXmlParse']) / t['BM_FromCharsLoop']:6.2f}")
