"""A run from Python gives the command's results: as files through write, and as frames."""

import os

import numpy as np
import pandas as pd
import pytest

import brindlemoxie
from conftest import SAMPLE, command, summary_without_timings

FILES = ("orders.csv", "trades.csv", "equity.csv", "commentary.csv", "registry.csv",
         "daily.csv", "report.html")
FILLS = ("immediate", "checkout")


@pytest.fixture(scope="module", params=FILLS)
def command_run(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp("command")
    command("run", str(SAMPLE), "--out", str(folder), "--clock", "bar", "--fill", request.param,
            "--report")
    return request.param, folder


@pytest.mark.parametrize("source", ["frame", "path"])
def test_write_gives_the_command_files(command_run, source, sample_frame, tmp_path):
    fill, expected = command_run
    if source == "frame":
        result = brindlemoxie.run(sample_frame, name=str(SAMPLE), clock="bar", fill=fill)
    else:
        result = brindlemoxie.run(SAMPLE, clock="bar", fill=fill)
    result.write(tmp_path / "out")
    for name in FILES:
        assert (tmp_path / "out" / name).read_bytes() == (expected / name).read_bytes(), name
    assert (summary_without_timings(tmp_path / "out" / "summary.json") ==
            summary_without_timings(expected / "summary.json"))
    assert not (tmp_path / "no-report").exists()
    result.write(tmp_path / "no-report", report=False)
    assert sorted(os.listdir(tmp_path / "no-report")) == sorted(
        set(FILES) - {"report.html"} | {"summary.json"})


def stamps(frame: pd.DataFrame, date: str, time: str) -> pd.Series:
    text = frame[date].astype(str) + frame[time].astype(str).str.zfill(6)
    return pd.to_datetime(text, format="%Y%m%d%H%M%S")


def test_frames_hold_the_files_values(command_run, sample_frame):
    fill, folder = command_run
    result = brindlemoxie.run(sample_frame, clock="bar", fill=fill)

    def read(name):
        return pd.read_csv(folder / name, float_precision="round_trip", keep_default_na=False,
                           na_values={"fill_price": [""]}, dtype={"time": str})

    equity = read("equity.csv")
    expected = equity.drop(columns=["date", "time"]).assign(
        timestamp=stamps(equity, "date", "time"))
    pd.testing.assert_frame_equal(result.equity, expected[result.equity.columns],
                                  check_dtype=False)

    orders = read("orders.csv")
    expected = orders.drop(columns=["date", "time"]).assign(
        timestamp=stamps(orders, "date", "time"))
    pd.testing.assert_frame_equal(result.orders, expected[result.orders.columns],
                                  check_dtype=False)

    trades = read("trades.csv")
    for column in ("entry_date", "exit_date"):
        trades[column] = pd.to_datetime(trades[column].astype(str), format="%Y%m%d")
    pd.testing.assert_frame_equal(result.trades, trades, check_dtype=False)

    commentary = read("commentary.csv")
    expected = commentary.drop(columns=["date", "time"]).assign(
        timestamp=stamps(commentary, "date", "time"), text=commentary["text"].astype(str))
    pd.testing.assert_frame_equal(result.commentary, expected[result.commentary.columns],
                                  check_dtype=False)

    pd.testing.assert_frame_equal(result.registry, read("registry.csv"), check_dtype=False)
    assert result.summary["final_equity"] == result.equity["equity"].iloc[-1]
    assert result.summary["trades"] == len(result.trades)


def test_read_bars_gives_the_file_values(sample_frame):
    raw = pd.read_csv(SAMPLE, float_precision="round_trip")
    assert list(sample_frame.columns) == ["open", "high", "low", "close", "volume",
                                          "open_interest"]
    assert sample_frame.index[0] == pd.Timestamp(raw["Date"][0] + " " + raw["Time"][0])
    np.testing.assert_array_equal(sample_frame["close"].to_numpy(), raw["Close"].to_numpy())
    np.testing.assert_array_equal(sample_frame["open_interest"].to_numpy(),
                                  raw["OpenInterest"].to_numpy())


@pytest.mark.parametrize("shape", ["date and time columns", "datetime column",
                                   "upper-case names", "no volume"])
def test_frame_shapes_run_alike(shape, sample_frame):
    frame = sample_frame.head(3000)
    if shape == "date and time columns":
        frame = frame.reset_index(drop=True).assign(
            Date=frame.index.strftime("%Y-%m-%d"), Time=frame.index.strftime("%H:%M:%S"))
    elif shape == "datetime column":
        frame = frame.reset_index().rename(columns={"timestamp": "DateTime"})
    elif shape == "upper-case names":
        frame = frame.rename(columns=str.upper)
    else:
        frame = frame.drop(columns=["volume", "open_interest"])
    expected = brindlemoxie.run(sample_frame.head(3000), clock="bar", entry_length=15)
    result = brindlemoxie.run(frame, clock="bar", entry_length=15)
    pd.testing.assert_frame_equal(result.equity, expected.equity)
    pd.testing.assert_frame_equal(result.orders, expected.orders)


def test_keywords_are_the_options(sample_frame, tmp_path):
    options = dict(entry_length=30, exit_length=12.5, last_trade_filter=False,
                   margin_check=False, slippage_ticks=2, commission_per_lot=3, capital=5e5,
                   max_units_per_chart=3, max_units_total=2)
    command("run", str(SAMPLE), "--out", str(tmp_path), "--clock", "bar", "--entry-length", "30",
            "--exit-length", "12.5", "--last-trade-filter", "false", "--margin-check", "off",
            "--slippage-ticks", "2", "--commission-per-lot", "3", "--capital", "500000",
            "--max-units-per-chart", "3", "--max-units-total", "2")
    result = brindlemoxie.run(SAMPLE, clock="bar", **options)
    expected = summary_without_timings(tmp_path / "summary.json")
    assert {key: result.summary[key] for key in expected} == expected


def test_warm_up_volume_cap_and_close_today_keywords_are_the_options(tmp_path):
    command("run", str(SAMPLE), "--out", str(tmp_path), "--exchange", "SHFE",
            "--commission-per-lot", "3", "--close-today-commission-per-lot", "5",
            "--warm-up", "10", "--max-volume-share", "0.5")
    result = brindlemoxie.run(SAMPLE, exchange="shfe", commission_per_lot=3,
                              close_today_commission_per_lot=5, warm_up=10,
                              max_volume_share=0.5)
    expected = summary_without_timings(tmp_path / "summary.json")
    assert {key: result.summary[key] for key in expected} == expected
    assert expected["host"]["warm_up"] == 10
    assert expected["instrument"]["exchange"] == "上海期货交易所"
