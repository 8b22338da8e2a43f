"""A portfolio from Python writes the command's files and holds their rows."""

import _thread
import json
import pathlib
import threading

import pytest

import brindlemoxie
from conftest import ROOT, SAMPLE, command

DEMO = ROOT / "data" / "portfolio" / "portfolio.toml"


def tree(folder: pathlib.Path) -> dict:
    return {path.relative_to(folder).as_posix(): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


@pytest.fixture(scope="module")
def demo():
    return brindlemoxie.portfolio(DEMO, jobs=2, progress=False)


@pytest.mark.parametrize("report", [True, False])
def test_write_gives_the_command_files(report, demo, tmp_path):
    command("portfolio", str(DEMO), "--out", str(tmp_path / "command"),
            *(["--report"] if report else []))
    demo.write(tmp_path / "python", report=report)
    written = tree(tmp_path / "python")
    assert written.keys() == tree(tmp_path / "command").keys()
    assert any(name.endswith("report.html") for name in written) == report
    assert written == tree(tmp_path / "command")


def test_results_hold_the_account_and_each_chart(demo, tmp_path):
    demo.write(tmp_path, report=False)
    summary = json.loads((tmp_path / "summary.json").read_text())
    assert demo.summary == summary
    assert list(demo.charts) == [chart["name"] for chart in summary["charts"]]
    assert len(demo.equity) == summary["timestamps"]
    assert len(demo.trades) == sum(len(chart.trades) for chart in demo.charts.values())
    for listed in summary["charts"]:
        chart = demo.charts[listed["name"]]
        assert chart.summary["net_profit"] == listed["net_profit"]
        assert chart.equity["equity"].iloc[-1] == chart.summary["final_equity"]
        assert len(chart.equity) == listed["bars"]


def portfolio_file(folder: pathlib.Path, text: str) -> pathlib.Path:
    path = folder / "book.toml"
    path.write_text(text)
    return path


CHART = f'[[chart]]\nname = "a"\ndata = "{SAMPLE}"\n'
BAD = [
    (CHART + "colour = 3\n", ValueError, r"book\.toml:4: "),
    ('capital = "many"\n' + CHART, ValueError, r"book\.toml:1: "),
    ('[[chart]]\nname = "a"\ndata = "none.csv"\n', FileNotFoundError,
     "chart 'a': .*none.csv: cannot read: No such file or directory$"),
]


@pytest.mark.parametrize("text, kind, message", BAD)
def test_bad_portfolio_raises_with_the_command_message(text, kind, message, tmp_path):
    with pytest.raises(kind, match=message):
        brindlemoxie.portfolio(portfolio_file(tmp_path, text), progress=False)


def test_missing_portfolio_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError, match="none.toml"):
        brindlemoxie.portfolio(tmp_path / "none.toml", progress=False)


def test_interrupt_stops_the_portfolio(tmp_path):
    # Four charts of many bars: only a run that stops ends before the test's time limit.
    command("generate", "--bars", "200000", "--out", str(tmp_path / "bars.csv"))
    charts = "".join(f'[[chart]]\nname = "{name}"\ndata = "bars.csv"\n' for name in "abcd")
    path = portfolio_file(tmp_path, 'clock = "bar"\n' + charts)
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            brindlemoxie.portfolio(path, progress=False)
    finally:
        timer.cancel()
