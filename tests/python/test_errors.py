"""Bad bars, options and files raise Python exceptions with the command's messages."""

import re

import numpy as np
import pytest

import brindlemoxie
from conftest import SAMPLE


def high_below_low(frame):
    frame.iloc[3, frame.columns.get_loc("high")] = 1.0
    return frame


def nan_price(frame):
    frame.iloc[5, frame.columns.get_loc("open")] = np.nan
    return frame


def swapped_rows(frame):
    return frame.iloc[[0, 1, 3, 2, 4]]


BAD_FRAMES = [
    (high_below_low, "DataFrame[2024-01-02 09:15:00]: high 1 is below low 3000.55"),
    (nan_price, "DataFrame[2024-01-02 09:25:00]: open is not a finite number: 'nan'"),
    (swapped_rows, "DataFrame[2024-01-02 09:10:00]: timestamp 20240102 09:10:00 is not later "
                   "than the bar before it"),
    (lambda frame: frame.drop(columns="low"), "DataFrame: missing column 'low'"),
    (lambda frame: frame.reset_index(drop=True),
     "DataFrame: the bars need a DatetimeIndex, a datetime column or a date column"),
    (lambda frame: frame.iloc[:0], "DataFrame: no bars"),
]


@pytest.mark.parametrize("spoil, message", BAD_FRAMES)
def test_bad_frame_names_its_row(spoil, message, sample_frame):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        brindlemoxie.run(spoil(sample_frame.head(10).copy()))


BAD_OPTIONS = [
    (dict(entry_length=0), "entry_length: every value must be at least 1, not 0"),
    (dict(clock="noon"), "clock must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not 'noon'"),
    (dict(fill="later"), "fill must be immediate or checkout, not 'later'"),
    (dict(slippage_ticks=-1), "slippage_ticks must be at least 0"),
    (dict(chunk=0), "chunk must be at least 1"),
]


@pytest.mark.parametrize("options, message", BAD_OPTIONS)
def test_bad_option(options, message, sample_frame):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        brindlemoxie.run(sample_frame.head(10), **options)


def test_bad_file_names_its_line(tmp_path):
    path = tmp_path / "bars.csv"
    path.write_text("date,open,high,low,close\n2024-01-02,1,2,1,2\n2024-01-03,1,x,1,2\n")
    message = f"{path}:3: unreadable number 'x' in column 'high'"
    for call in (brindlemoxie.read_bars, brindlemoxie.run, brindlemoxie.sweep):
        with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
            call(path)


def test_missing_file(tmp_path):
    path = tmp_path / "none.csv"
    for call in (brindlemoxie.read_bars, brindlemoxie.run, brindlemoxie.sweep):
        with pytest.raises(FileNotFoundError, match=re.escape(f"{path}: cannot read")):
            call(path)


def test_module_that_cannot_be_loaded(tmp_path, sample_frame):
    for call in (brindlemoxie.run, brindlemoxie.sweep):
        with pytest.raises(RuntimeError, match="^cannot load the module"):
            call(sample_frame.head(10), module=tmp_path / "none.so")


def test_outputs_that_cannot_be_written(tmp_path, sample_frame):
    (tmp_path / "file").write_text("")
    result = brindlemoxie.run(sample_frame.head(10))
    with pytest.raises(OSError, match="cannot create the folder"):
        result.write(tmp_path / "file" / "out")
