"""Runs the client benchmark and prints the rate of a call round trip
against a raw blocking-socket ping-pong of the same bytes (goal: at least
0.5), of a stack's sizes asked through its proxy against the same request
sent with the client directly (goal: at least 0.9), and of a call taking a
4 MB reply against nlohmann-json parsing the same text from memory (goal:
at least 0.7), from the fastest of seven repetitions."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from fastest_runs import fastest_runs  # noqa: E402

times = {name.replace("/real_time", ""): t for name, t in fastest_runs(sys.argv[1], 7).items()}
for name, t in times.items():
    unit = "us" if "Large" not in name else "ms"
    print(f"{name:30s} {t:9.2f} {unit}")
print(f"call round trip / raw ping-pong rate  = {times['BM_RawPingPong'] / times['BM_CallRoundTrip']:.2f} (goal >= 0.5)")
print(f"sizes by proxy / by call rate         = {times['BM_CallSizes'] / times['BM_ProxySizes']:.2f} (goal >= 0.9)")
print(f"4 MB reply by call / nlohmann rate    = "
      f"{times['BM_NlohmannParseLargeReply'] / times['BM_CallLargeReply']:.2f} (goal >= 0.7)")
