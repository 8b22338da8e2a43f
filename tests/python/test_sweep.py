"""A sweep from Python gives the command's table, and Ctrl-C stops it."""

import _thread
import threading

import numpy as np
import pandas as pd
import pytest

import brindlemoxie
from conftest import SAMPLE, command

GRID = dict(entry_length=[10, 20], exit_length="5:15:5", last_trade_filter=[True, False])


def test_sweep_gives_the_command_table(tmp_path):
    command("sweep", str(SAMPLE), str(SAMPLE), "--out", str(tmp_path / "command"), "--clock",
            "bar", "--entry-length", "10,20", "--exit-length", "5:15:5", "--last-trade-filter",
            "true,false")
    table = brindlemoxie.sweep([SAMPLE, SAMPLE], out=tmp_path / "python", clock="bar",
                               jobs=2, **GRID)
    expected = (tmp_path / "command" / "sweep.csv").read_bytes()
    assert (tmp_path / "python" / "sweep.csv").read_bytes() == expected
    written = pd.read_csv(tmp_path / "command" / "sweep.csv", float_precision="round_trip")
    pd.testing.assert_frame_equal(table, written, check_dtype=False)


def test_frames_sweep_as_their_files(sample_frame):
    frame = sample_frame.head(4000)
    by_frame = brindlemoxie.sweep([frame, frame], clock="bar", **GRID)
    assert list(by_frame["file"].unique()) == ["DataFrame 0", "DataFrame 1"]
    single = brindlemoxie.run(frame, clock="bar", entry_length=20, exit_length=10,
                              last_trade_filter=False)
    row = by_frame[(by_frame["EntryLength"] == 20) & (by_frame["ExitLength"] == 10) &
                   ~by_frame["LastTradeFilter"]].iloc[0]
    assert row["net_profit"] == single.summary["net_profit"]
    assert row["final_equity"] == single.summary["final_equity"]


def test_interrupt_stops_the_sweep(sample_frame):
    # Thousands of runs: only a sweep that stops ends before the test's time limit.
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            brindlemoxie.sweep(SAMPLE, entry_length="5:100:1", exit_length="5:100:1", jobs=2,
                               progress=False)
    finally:
        timer.cancel()
