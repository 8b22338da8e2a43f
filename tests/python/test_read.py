"""read_bars takes the command's reading options: ticks, resampling, dates that need a format."""

import pandas as pd
import pytest

import brindlemoxie
from conftest import command

TICKS = """timestamp,price,volume
2015-09-23T20:57:42.146,100.5,1
2015-09-23T20:57:59.900,101.0,2
2015-09-23T20:58:00.000,99.5,3
2015-09-23T20:58:30.250,100.0,4
"""


@pytest.fixture
def ticks(tmp_path):
    path = tmp_path / "ticks.csv"
    path.write_text(TICKS)
    return path


def test_ticks_are_bars_of_one_price(ticks):
    frame = brindlemoxie.read_bars(ticks)
    assert len(frame) == 4
    assert (frame.open == frame.close).all() and (frame.high == frame.low).all()


def test_resampled_ticks_match_the_command(ticks, tmp_path):
    frame = brindlemoxie.read_bars(ticks, resample="1m")
    # Minutes on the clock, stamped at their end: 20:58:00.000 opens the second.
    assert list(frame.index) == [pd.Timestamp("2015-09-23 20:58"), pd.Timestamp("2015-09-23 20:59")]
    assert list(frame.open) == [100.5, 99.5] and list(frame.close) == [101.0, 100.0]
    assert list(frame.high) == [101.0, 100.0] and list(frame.low) == [100.5, 99.5]
    assert list(frame.volume) == [3, 7]
    command("run", str(ticks), "--resample", "1m", "--out", str(tmp_path / "out"))
    equity = pd.read_csv(tmp_path / "out" / "equity.csv")
    assert len(equity) == len(frame)


@pytest.mark.parametrize("keywords, message", [
    (dict(price="close"), "price: 'close' is not one of last|bid|ask|mid"),
    (dict(resample="7q"), "resample"),
    (dict(timezone="Mars/Olympus"), "timezone 'Mars/Olympus'"),
])
def test_bad_reading_keyword(ticks, keywords, message):
    with pytest.raises(ValueError, match=message):
        brindlemoxie.read_bars(ticks, **keywords)


def test_dates_that_need_a_format(tmp_path):
    path = tmp_path / "quotes.csv"
    path.write_text("TIMESTAMP,BID,ASK\n02/03/2010 16:53:50,1.5,1.7\n02/03/2010 16:54:10,1.6,1.8\n")
    with pytest.raises(ValueError, match="date_format"):
        brindlemoxie.read_bars(path)
    frame = brindlemoxie.read_bars(path, date_format="%d/%m/%Y", price="mid")
    assert frame.index[0] == pd.Timestamp("2010-03-02 16:53:50")
    assert list(frame.close) == [1.6, 1.7000000000000002]


FORMS = "tests/app/fixtures/import/"


@pytest.mark.parametrize("file, keywords", [
    ("gbk.csv", dict(encoding="gbk")),
    ("no-header.csv", dict(columns="date,time,open,high,low,close,volume,oi")),
])
def test_encoding_and_columns(file, keywords):
    plain = brindlemoxie.read_bars(FORMS + "plain.csv")
    pd.testing.assert_frame_equal(brindlemoxie.read_bars(FORMS + file, **keywords), plain)
