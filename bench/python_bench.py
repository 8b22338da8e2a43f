"""`brindlemoxie.run` from a DataFrame, results as DataFrames, against the command's `run` over
the same bars writing its files: both from one process, in turns, so that the machine's load
weighs on both alike. The package's time is taken twice: when run returns (its DataFrames are
made on first use) and once every DataFrame is made.

    PYTHONPATH=BUILD/python python3 bench/python_bench.py BUILD [BARS] [REPEATS]

The frame is read before the timing starts; the command reads its file inside its time. Each
turn of the package makes every DataFrame of the result (orders, trades, equity, commentary,
registry) and the summary.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import brindlemoxie

CLOCK = "2000-01-01 23:30:00"


def main() -> None:
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    bars = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    command = os.path.join(build, "brindlemoxie")
    with tempfile.TemporaryDirectory(prefix="brindlemoxie-bench-") as scratch:
        data = os.path.join(scratch, "bars.csv")
        subprocess.run([command, "generate", "--bars", str(bars), "--period", "1m", "--out", data],
                       check=True, stdout=subprocess.DEVNULL)
        frame = brindlemoxie.read_bars(data)
        timings = {"command": [], "run": [], "package": []}
        for turn in range(repeats):
            started = time.perf_counter()
            subprocess.run([command, "run", data, "--out", os.path.join(scratch, "out"),
                            "--clock", CLOCK], check=True, stdout=subprocess.DEVNULL)
            timings["command"].append(time.perf_counter() - started)

            started = time.perf_counter()
            result = brindlemoxie.run(frame, clock=CLOCK, progress=False)
            timings["run"].append(time.perf_counter() - started)
            made = (result.orders, result.trades, result.equity, result.commentary,
                    result.registry, result.summary)
            timings["package"].append(time.perf_counter() - started)
            rows = sum(len(part) for part in made[:5])
            del result, made
    print(f"load: {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} {os.getloadavg()[2]:.1f} "
          f"on {os.cpu_count()} cores")
    print(f"{bars} one-minute bars, {rows} result rows, {repeats} turns each")
    for name, label in (("command", "brindlemoxie run, files"),
                        ("run", "brindlemoxie.run, no frame yet"),
                        ("package", "brindlemoxie.run, DataFrames")):
        seconds = timings[name]
        print(f"  {label:<30} best {min(seconds):.3f} s  median {statistics.median(seconds):.3f} s")
    for name, label in (("run", "no frame yet / command"), ("package", "DataFrames / command")):
        ratios = [p / c for p, c in zip(timings[name], timings["command"])]
        best = min(timings[name]) / min(timings["command"])
        print(f"  {label:<30} best {best:.2f}  median of turns {statistics.median(ratios):.2f}")


if __name__ == "__main__":
    main()
