"""A walk-forward analysis from Python writes the command's files and holds their values."""

import _thread
import threading

import numpy as np
import pandas as pd
import pytest

import brindlemoxie
from conftest import SAMPLE, command

GRID = dict(entry_length=[10, 20, 40], exit_length=[5, 10])

# (bars given as, train, test, anchored, objective, report)
CASES = [
    ("path", "2000", "1000", False, "net-profit", True),
    ("frame", "20d", "10d", True, "sharpe", True),
    ("path", "1500", "15d", False, "return-over-drawdown", False),
]


@pytest.mark.parametrize("given, train, test, anchored, objective, report", CASES)
def test_write_gives_the_command_files(given, train, test, anchored, objective, report,
                                       tmp_path, sample_frame):
    args = ["walkforward", str(SAMPLE), "--out", str(tmp_path / "command"), "--train", train,
            "--test", test, "--objective", objective, "--clock", "bar", "--entry-length",
            "10,20,40", "--exit-length", "5,10"]
    command(*args, *(["--anchored"] if anchored else []), *(["--report"] if report else []))
    bars = SAMPLE if given == "path" else sample_frame
    name = None if given == "path" else str(SAMPLE)
    walk = brindlemoxie.walkforward(bars, name=name, train=train, test=test, anchored=anchored,
                                    objective=objective, clock="bar", jobs=2, progress=False,
                                    **GRID)
    walk.write(tmp_path / "python", report=report)
    files = sorted(path.name for path in (tmp_path / "command").iterdir())
    assert files == sorted(path.name for path in (tmp_path / "python").iterdir())
    assert ("report.html" in files) == report
    for file in files:
        assert (tmp_path / "python" / file).read_bytes() == \
            (tmp_path / "command" / file).read_bytes(), file


def test_frames_hold_the_files_values(tmp_path):
    walk = brindlemoxie.walkforward(SAMPLE, train=2000, test=1000, clock="bar", progress=False,
                                    **GRID)
    walk.write(tmp_path, report=False)
    windows = pd.read_csv(tmp_path / "windows.csv", float_precision="round_trip")
    for column in windows:
        values = windows[column]
        if column.endswith("_date"):
            values = pd.to_datetime(values.astype(str), format="%Y%m%d")
        np.testing.assert_array_equal(walk.windows[column].to_numpy(), values.to_numpy(),
                                      err_msg=column)
    equity = pd.read_csv(tmp_path / "oos-equity.csv", float_precision="round_trip",
                         dtype={"date": str, "time": str})
    np.testing.assert_array_equal(walk.equity["equity"].to_numpy(), equity["equity"].to_numpy())
    np.testing.assert_array_equal(walk.equity["bar"].to_numpy(), equity["bar"].to_numpy())
    stamps = pd.to_datetime(equity["date"] + equity["time"], format="%Y%m%d%H%M%S")
    np.testing.assert_array_equal(walk.equity["timestamp"].to_numpy(), stamps.to_numpy())
    assert walk.summary["windows"] == len(walk.windows)
    assert walk.summary["oos_net_profit"] == walk.equity["equity"].iloc[-1] - \
        walk.summary["initial_capital"]


BAD = [
    (dict(train="3q", test=100), ValueError, "^train: "),
    (dict(train=100, test="x"), ValueError, "^test: "),
    (dict(train=100, test=100, objective="profit"),
     ValueError, "^objective must be net-profit, return-over-drawdown, profit-factor, sharpe, "
                 "cagr, sortino or calmar, not 'profit'$"),
    (dict(train=10**6, test=100), ValueError, "leaves no bar to test on"),
    (dict(train=100, test=100, entry_length="5:4:1"), ValueError, "entry_length"),
    (dict(train=100, test=100, module="/nonexistent/lib.so"), RuntimeError, "/nonexistent"),
    (dict(train=100, test=100, fast=True), TypeError, "'fast'"),
]


@pytest.mark.parametrize("keywords, kind, message", BAD)
def test_bad_options_raise_with_the_command_message(keywords, kind, message):
    with pytest.raises(kind, match=message):
        brindlemoxie.walkforward(SAMPLE, progress=False, **keywords)


def test_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        brindlemoxie.walkforward(tmp_path / "none.csv", train=100, test=100, progress=False)


def test_interrupt_stops_the_analysis():
    # Thousands of runs in each window: only an analysis that stops ends before the test's
    # time limit.
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            brindlemoxie.walkforward(SAMPLE, train=2000, test=500, entry_length="5:100:1",
                                     exit_length="5:100:1", jobs=2, progress=False)
    finally:
        timer.cancel()
