"""Monte Carlo from Python gives the command's: the same files beside the run's, the same
paths and summary, and the command's checks of its settings."""

import pandas as pd
import pytest

import brindlemoxie
from conftest import ROOT, SAMPLE, command

DEMO = ROOT / "data" / "portfolio" / "portfolio.toml"
MONTECARLO = ("montecarlo.csv", "montecarlo.json", "montecarlo.html")


@pytest.mark.parametrize("method", ["trades", "days"])
def test_a_run_writes_the_commands_files(method, tmp_path):
    folder = tmp_path / "command"
    command("run", str(SAMPLE), "--out", str(folder), "--clock", "bar")
    command("montecarlo", str(folder), "--paths", "300", "--seed", "5", "--method", method,
            "--block", "9", "--report")
    result = brindlemoxie.run(SAMPLE, clock="bar", progress=False,
                              montecarlo=dict(paths=300, seed=5, method=method, block=9, jobs=3))
    result.write(tmp_path / "python")
    for name in MONTECARLO:
        assert (tmp_path / "python" / name).read_bytes() == (folder / name).read_bytes(), name
    paths = pd.read_csv(folder / "montecarlo.csv", float_precision="round_trip",
                        keep_default_na=False, na_values=[""])
    pd.testing.assert_frame_equal(result.montecarlo.paths, paths)
    assert result.montecarlo.summary["method"] == method
    assert "final equity" in repr(result.montecarlo)
    daily = pd.read_csv(folder / "daily.csv", float_precision="round_trip")
    assert list(result.daily["equity"]) == list(daily["equity"])
    assert result.summary["statistics"]["trading_days"] == len(daily)


def test_a_portfolio_draws_the_accounts_trades(tmp_path):
    folder = tmp_path / "command"
    command("portfolio", str(DEMO), "--out", str(folder), "--report")
    command("montecarlo", str(folder), "--paths", "200", "--report")
    book = brindlemoxie.portfolio(DEMO, progress=False, montecarlo=dict(paths=200))
    book.write(tmp_path / "python")
    for name in MONTECARLO:
        assert (tmp_path / "python" / name).read_bytes() == (folder / name).read_bytes(), name
    assert len(book.montecarlo.paths) == 200
    assert str(DEMO) in repr(book.montecarlo)
    assert brindlemoxie.portfolio(DEMO, progress=False).montecarlo is None


@pytest.mark.parametrize("settings, error, message", [
    (dict(paths=0), ValueError, "montecarlo: paths must be at least 1"),
    (dict(method="bars"), ValueError, "montecarlo: method must be \"trades\" or \"days\""),
    (dict(seeds=3), TypeError, "montecarlo: unknown setting 'seeds'"),
    (dict(block=2.5), TypeError, "montecarlo: block must be a whole number"),
    ("paths", TypeError, "montecarlo is True or a dict"),
])
def test_bad_settings_are_refused(settings, error, message):
    with pytest.raises(error, match=message):
        brindlemoxie.run(SAMPLE, clock="bar", progress=False, montecarlo=settings)
