"""Brindlemoxie from Python: the channel-breakout system run over pandas bars.

The functions run the same engine as the ``brindlemoxie`` command and give the same results:

>>> import brindlemoxie as bm
>>> bars = bm.read_bars("data/sample.csv")
>>> result = bm.run(bars, entry_length=20, clock="bar")
>>> result.summary["net_profit"]
>>> result.write("out/run")            # the command's files, byte for byte
>>> table = bm.sweep(bars, entry_length=range(10, 61, 5), exit_length=[5, 10, 20])
>>> walk = bm.walkforward(bars, train="6m", test="2m", entry_length=[10, 20, 40])
>>> book = bm.portfolio("data/portfolio/portfolio.toml")

Keywords are the command's options with underscores (``--margin-check off`` is
``margin_check=False``), with the same defaults; ``settings()`` lists them. Bad bars or options
raise ``ValueError``, files that cannot be read or written ``OSError``, a module that cannot be
loaded or run ``RuntimeError``; the messages are the command's.
"""

from __future__ import annotations

import functools
import json
import os
import re
import warnings
from typing import Any, Iterable, Mapping, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core

__all__ = ["read_bars", "run", "sweep", "walkforward", "portfolio", "settings", "Result",
           "WalkForward", "Portfolio"]

_HERE = os.path.dirname(os.path.abspath(__file__))
_MODULE = os.path.join(_HERE, "libBrindlemoxie.so")

Bars = Union[pd.DataFrame, str, "os.PathLike[str]"]
Number = Union[int, float]
Grid = Union[Number, str, Iterable[Number]]

_INPUTS = ("risk_percent", "atr_length", "entry_length", "failsafe_length", "exit_length",
           "last_trade_filter")
_STAMP_NAMES = ("datetime", "date time", "date_time", "timestamp")


# The engine's settings: every keyword of run, sweep, walkforward, read_bars and portfolio
# besides their own, with its kind and help.
_SETTINGS = {row["keyword"]: row for row in _core.settings()}
_RUN_KEYWORDS = frozenset(key for key, row in _SETTINGS.items() if row["run"])
_READ_KEYWORDS = frozenset(key for key, row in _SETTINGS.items() if row["read"])
_PORTFOLIO_KEYWORDS = frozenset(key for key, row in _SETTINGS.items() if row["portfolio"])


def settings() -> dict[str, str]:
    """Every setting keyword the functions take, with its help and default (the command's)."""
    return {key: row["help"] for key, row in _SETTINGS.items()}


def _setting_keywords(function: str, given: Mapping[str, Any],
                      allowed: frozenset[str]) -> dict[str, Any]:
    """The settings among a function's ``**keywords`` in the forms the engine reads."""
    unknown = sorted(set(given) - allowed)
    if unknown:
        raise TypeError(f"{function}() got an unexpected keyword argument '{unknown[0]}'")
    out = {}
    for key, value in given.items():
        if value is None:
            continue
        kind = _SETTINGS[key]["kind"]
        if kind == "switch" and isinstance(value, (bool, np.bool_)):
            value = "on" if value else "off"
        elif kind == "moment" and not isinstance(value, str):
            value = pd.Timestamp(value).strftime("%Y-%m-%d %H:%M:%S")
        elif kind in ("path", "settings file"):
            value = os.fspath(value)
        out[key] = value
    return out


def _keyword_message(message: str) -> str:
    """The command's message with its option names as this package's keywords."""
    return re.sub(r"--([a-z][a-z-]*)", lambda m: m.group(1).replace("-", "_"), message)


def _reraise_value_error(error: ValueError) -> None:
    raise ValueError(_keyword_message(str(error))) from None


def _notes(notes: Iterable[str]) -> None:
    for note in notes:
        if note:
            warnings.warn(note, stacklevel=3)


# Bars in ----------------------------------------------------------------------------------


def _stamps_of(frame: pd.DataFrame) -> tuple[Optional[pd.DatetimeIndex], list[str]]:
    """The frame's timestamps, if it has any, and the columns they came from."""
    if isinstance(frame.index, pd.DatetimeIndex):
        return frame.index, []
    lower = {str(column).strip().lower(): column for column in frame.columns}
    for candidate in _STAMP_NAMES:
        if candidate in lower:
            column = lower[candidate]
            return pd.DatetimeIndex(pd.to_datetime(frame[column])), [column]
    if "date" in lower:
        used = [lower["date"]]
        stamps = pd.to_datetime(frame[lower["date"]])
        if "time" in lower:
            used.append(lower["time"])
            times = frame[lower["time"]]
            if not pd.api.types.is_timedelta64_dtype(times):
                times = pd.to_timedelta(times.astype(str))
            stamps = stamps + times
        return pd.DatetimeIndex(stamps), used
    return None, []


def _date_and_time(stamps: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """Datetimes as YYYYMMDD and HHMMSS."""
    days = stamps.astype("datetime64[D]")
    months = days.astype("datetime64[M]")
    year = months.astype(np.int64) // 12 + 1970
    date = (year * 10000 + months.astype(np.int64) % 12 * 100 + 100 +
            (days - months).astype(np.int64) + 1)
    seconds = (stamps - days).astype("timedelta64[s]").astype(np.int64)
    time = seconds // 3600 * 10000 + seconds // 60 % 60 * 100 + seconds % 60
    return date, time


def _frame(frame: pd.DataFrame, name: str) -> "_core.Frame":
    """The frame's timestamps and numeric columns, for the importer."""
    if len(frame) == 0:
        raise ValueError(f"{name}: no bars")
    try:
        stamps, used = _stamps_of(frame)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{name}: unreadable timestamps: {error}") from None
    if stamps is None:
        raise ValueError(f"{name}: the bars need a DatetimeIndex, a datetime column or a date "
                         "column")
    if stamps.tz is not None:
        stamps = stamps.tz_localize(None)
    missing = np.flatnonzero(np.asarray(stamps.isna()))
    if len(missing):
        raise ValueError(f"{name}[{frame.index[missing[0]]}]: missing timestamp")
    fraction = np.flatnonzero(np.asarray(stamps.asi8 % 1_000_000_000 != 0))
    if len(fraction):
        raise ValueError(f"{name}[{frame.index[fraction[0]]}]: the timestamp has a fraction of "
                         "a second")
    date, time = _date_and_time(stamps.values)
    names, columns = [], []
    for column in frame.columns:
        if column in used:
            continue
        values = frame[column]
        if pd.api.types.is_bool_dtype(values) or not pd.api.types.is_numeric_dtype(values):
            continue
        names.append(str(column))
        columns.append(np.asarray(values, dtype=np.float64))
    return _core.Frame(date, time, names, columns)


def _frame_bars(frame: pd.DataFrame, name: str) -> "_core.Bars":
    arrays = _frame(frame, name)
    try:
        return _core.frame_bars(arrays, name)
    except ValueError as error:
        row, _, message = str(error).partition("\t")
        where = name if int(row) < 0 else f"{name}[{frame.index[int(row)]}]"
        raise ValueError(f"{where}: {message}") from None


def _bars(bars: Bars, name: Optional[str]) -> "_core.Bars":
    if isinstance(bars, pd.DataFrame):
        return _frame_bars(bars, name or "DataFrame")
    if isinstance(bars, (str, os.PathLike)):
        imported = _core.import_bars(os.fspath(bars))
        _notes(imported.notes)
        return imported
    raise TypeError(f"bars must be a DataFrame or a path, not {type(bars).__name__}")


def _timestamps(date: np.ndarray, time: Optional[np.ndarray] = None) -> np.ndarray:
    """YYYYMMDD and HHMMSS as datetimes."""
    date = np.asarray(date, dtype=np.int64)
    months = (date // 10000 - 1970) * 12 + date // 100 % 100 - 1
    stamps = (months.astype("datetime64[M]").astype("datetime64[D]") +
              (date % 100 - 1)).astype("datetime64[s]")
    if time is not None:
        time = np.asarray(time, dtype=np.int64)
        stamps += time // 10000 * 3600 + time // 100 % 100 * 60 + time % 100
    return stamps.astype("datetime64[ns]")


def _bars_frame(columns: Mapping[str, np.ndarray]) -> pd.DataFrame:
    index = pd.DatetimeIndex(_timestamps(columns["date"], columns["time"]), name="timestamp")
    names = ("open", "high", "low", "close", "volume", "open_interest")
    return pd.DataFrame({column: columns[column] for column in names}, index=index)


def read_bars(path: Union[str, "os.PathLike[str]"], **reading: Any) -> pd.DataFrame:
    """Reads a CSV file of bars or ticks as the command does.

    The same columns (any case and order: date or one date-and-time column, an optional time,
    open, high, low, close, optional volume and open interest; or ticks: a price column or bid
    and ask), the same date and time formats and the same errors: a ``ValueError`` saying
    "file:line: message" for a bad row, an ``OSError`` for a file that cannot be read. Notes on
    how the file was read come as warnings.

    The keywords are the command's reading options with underscores: ``date_format`` settles
    dates like 02/03/2010 (``"%d/%m/%Y"``), ``timezone`` an IANA zone for stamps with an offset
    and epoch times, ``price`` "last", "bid", "ask" or "mid" for ticks, ``resample`` a period
    ("1m", "5m", "1h", "1d", ...), ``stamp`` "end" (default) or "start", ``trading_day``
    "exchange" (default) or "calendar"; ``exchange`` names the exchange whose sessions bound
    resampled bars.

    Returns a DataFrame indexed by timestamp with the columns open, high, low, close, volume
    and open_interest (0 where the file has none).
    """
    given = _setting_keywords("read_bars", reading, _READ_KEYWORDS)
    try:
        imported = _core.import_bars(os.fspath(path), given)
    except ValueError as error:
        _reraise_value_error(error)
    _notes(imported.notes)
    return _bars_frame(imported.columns())


# Runs -------------------------------------------------------------------------------------


def _number_text(value: Any) -> str:
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise TypeError(f"expected a number, not {type(value).__name__}")


def _list_text(values: Grid) -> str:
    if isinstance(values, (str, bool, np.bool_, int, float, np.integer, np.floating)):
        return _number_text(values)
    return ",".join(_number_text(value) for value in values)


MonteCarloSettings = Union[bool, Mapping[str, Any], None]


def _montecarlo_keywords(montecarlo: MonteCarloSettings) -> Optional[dict[str, Any]]:
    """The settings of ``montecarlo=``: None or False for none, True for the command's
    defaults, or a mapping of its options' keywords."""
    if montecarlo is None or montecarlo is False:
        return None
    if montecarlo is True:
        return {}
    if not isinstance(montecarlo, Mapping):
        raise TypeError("montecarlo is True or a dict of paths, seed, method, block, "
                        "drawdown_level and jobs")
    return dict(montecarlo)


class MonteCarlo:
    """Monte Carlo over a run's closed trades or blocks of its daily returns, as
    ``brindlemoxie montecarlo`` makes it: ``paths`` (the rows of montecarlo.csv: path,
    final_equity, max_drawdown, longest_drawdown) and ``summary`` (montecarlo.json: the
    percentiles, the drawdown shares and the run's own path). ``repr`` is the command's table.
    """

    def __init__(self, texts: Mapping[str, Any]) -> None:
        self._texts = texts

    @functools.cached_property
    def summary(self) -> dict[str, Any]:
        """The percentiles and the drawdown shares, as montecarlo.json holds them."""
        return json.loads(self._texts["json"])

    @functools.cached_property
    def paths(self) -> pd.DataFrame:
        """A row a path."""
        import io
        return pd.read_csv(io.BytesIO(self._texts["csv"]), float_precision="round_trip",
                           keep_default_na=False, na_values=[""])

    def _write(self, folder: str, report: bool) -> None:
        files = [("montecarlo.csv", self._texts["csv"]),
                 ("montecarlo.json", self._texts["json"].encode("utf-8"))]
        if report:
            files.append(("montecarlo.html", self._texts["html"]))
        for name, data in files:
            _core.write_text(os.path.join(folder, name), data)

    def __repr__(self) -> str:
        return "<brindlemoxie.MonteCarlo\n" + self._texts["summary"].rstrip("\n") + ">"


class Result:
    """One run: its orders, trades, equity, commentary and registry as DataFrames, its
    summary as a dict, and ``write`` for the command's files.

    Numbers come from the engine as they are, timestamps as datetimes (``timestamp``, from a
    bar's date and time; ``entry_date`` and ``exit_date`` of a trade, dates). The DataFrames
    are made on first use.
    """

    def __init__(self, run: "_core.Run", montecarlo: Optional[MonteCarlo] = None) -> None:
        self._run = run
        self.montecarlo = montecarlo
        """Monte Carlo of the run when ``montecarlo=`` asked for it, else None."""

    @functools.cached_property
    def summary(self) -> dict[str, Any]:
        """The figures of the run, as summary.json holds them: the statistics under
        ``statistics``."""
        return json.loads(self._run.summary_json())

    @functools.cached_property
    def daily(self) -> pd.DataFrame:
        """The rows of daily.csv: the trading day (a date), the equity at its last bar, its
        return and its drawdown from the peak (NaN where they divide by zero)."""
        d = self._run.daily()
        return pd.DataFrame({"day": _timestamps(d["day"]), "equity": d["equity"],
                             "return": d["return"], "drawdown": d["drawdown"]}, copy=False)

    @functools.cached_property
    def bars(self) -> pd.DataFrame:
        """The bars as the module saw them, indexed by timestamp."""
        return _bars_frame(self._run.bars())

    @functools.cached_property
    def orders(self) -> pd.DataFrame:
        """Every order sent: bar, timestamp, op, lots, price, status ("filled" or "rejected"),
        filled_lots, fill_price (NaN when not filled) and reason ("" when filled)."""
        o = self._run.orders()
        fill_price = np.where(o["filled"], o["fill_price"], np.nan)
        return pd.DataFrame({
            "bar": o["bar"], "timestamp": self._bar_stamps[o["bar"]], "op": o["op"],
            "lots": o["lots"], "price": o["price"],
            "status": np.where(o["filled"], "filled", "rejected"),
            "filled_lots": o["filled_lots"], "fill_price": fill_price, "reason": o["reason"]})

    @functools.cached_property
    def trades(self) -> pd.DataFrame:
        """Every round trip: side ("long" or "short"), entry_bar, entry_date, exit_bar,
        exit_date, lots, entry_price, exit_price, profit (net of commission), commission."""
        t = self._run.trades()
        return pd.DataFrame({
            "side": np.where(t["side"] > 0, "long", "short"), "entry_bar": t["entry_bar"],
            "entry_date": _timestamps(t["entry_date"]), "exit_bar": t["exit_bar"],
            "exit_date": _timestamps(t["exit_date"]), "lots": t["lots"],
            "entry_price": t["entry_price"], "exit_price": t["exit_price"],
            "profit": t["profit"], "commission": t["commission"]})

    @functools.cached_property
    def equity(self) -> pd.DataFrame:
        """The account at every bar's close: bar, timestamp, close, position (signed lots),
        equity and used_margin."""
        e = self._run.equity()
        return pd.DataFrame({
            "bar": e["bar"], "timestamp": self._bar_stamps[e["bar"]],
            "close": e["close"], "position": e["position"], "equity": e["equity"],
            "used_margin": e["used_margin"]}, copy=False)

    @functools.cached_property
    def commentary(self) -> pd.DataFrame:
        """The module's commentary lines: bar, timestamp (the bar's) and text."""
        c = self._run.commentary()
        return pd.DataFrame({"bar": c["bar"], "timestamp": self._bar_stamps[c["bar"]],
                             "text": c["text"]}, copy=False)

    @functools.cached_property
    def _bar_stamps(self) -> np.ndarray:
        bars = self._run.bars()
        return _timestamps(bars["date"], bars["time"])

    @functools.cached_property
    def registry(self) -> pd.DataFrame:
        """The series the module keeps: key, kind ("numeric", "bool" or "none"), slot and
        length."""
        return pd.DataFrame(self._run.registry())

    def write(self, folder: Union[str, "os.PathLike[str]"], report: bool = True) -> None:
        """Writes the files the command's ``run --out folder`` writes: orders.csv, trades.csv,
        equity.csv, commentary.csv, registry.csv, daily.csv and summary.json, and report.html unless
        ``report`` is false. The folder is created if missing; the files appear whole or not
        at all. Raises ``OSError`` when they cannot be written. With Monte Carlo, also
        montecarlo.csv and montecarlo.json, and montecarlo.html with the report."""
        self._run.write(os.fspath(folder), bool(report))
        if self.montecarlo is not None:
            self.montecarlo._write(os.fspath(folder), bool(report))

    def __repr__(self) -> str:
        lines = self._run.summary_table().splitlines()
        return "\n".join(["<brindlemoxie.Result"] +
                         [line for line in lines if not line.startswith("  outputs")]) + ">"


def run(bars: Bars, *, name: Optional[str] = None,
        risk_percent: Optional[float] = None, atr_length: Optional[float] = None,
        entry_length: Optional[float] = None, failsafe_length: Optional[float] = None,
        exit_length: Optional[float] = None, last_trade_filter: Optional[bool] = None,
        progress: bool = True, montecarlo: MonteCarloSettings = None,
        **settings: Any) -> Result:
    """Runs the system over ``bars`` as ``brindlemoxie run`` does.

    ``bars`` is a DataFrame (columns open, high, low, close and optionally volume and open
    interest, in any case; a DatetimeIndex, or a datetime column, or date and time columns)
    or the path of a CSV file. A frame is checked as a file is, a bad row named by its index
    label. ``name`` stands for a frame in the summary (default "DataFrame"; a file: its path).

    The system inputs (``risk_percent``, ``atr_length``, ``entry_length``, ``failsafe_length``,
    ``exit_length``, ``last_trade_filter``; none given: the module's defaults) and the
    settings are the command's options with underscores, the same defaults and the same
    checks: the instrument and the account (``instrument`` a TOML file, ``exchange``,
    ``min_move``, ``capital``, ``max_units_per_chart``, ``warm_up``, ...) and the host
    (``clock`` "bar", "wall" or a moment, ``fill``, ``slippage_ticks``, ``max_volume_share``,
    ``margin_check``, ``chunk``, ``bar_type``, ``module``); ``settings()`` lists them all.
    ``progress=False`` hides the progress bar the terminal shows on long runs. Notes on the
    settings against the bars come as warnings. ``montecarlo=True``, or a dict of the
    ``brindlemoxie montecarlo`` options (``paths``, ``seed``, ``method`` "trades" or "days",
    ``block``, ``drawdown_level`` in percent, ``jobs``), also runs Monte Carlo over the result
    (``Result.montecarlo``).

    Returns a :class:`Result`. Raises ``ValueError`` for bad bars or options, ``OSError`` for
    a file that cannot be read, ``RuntimeError`` when the module cannot be loaded or run.
    """
    drawing = _montecarlo_keywords(montecarlo)
    host = _host_keywords("run", settings)
    given = dict(risk_percent=risk_percent, atr_length=atr_length, entry_length=entry_length,
                 failsafe_length=failsafe_length, exit_length=exit_length,
                 last_trade_filter=last_trade_filter)
    inputs = {key: _number_text(value) for key, value in given.items() if value is not None}
    if name is not None and not isinstance(bars, pd.DataFrame):
        raise TypeError("name is for a DataFrame; a file is named by its path")
    try:
        ran = _core.run(_bars(bars, name), host, inputs, bool(progress))
    except ValueError as error:
        _reraise_value_error(error)
    _notes(ran.notes)
    return Result(ran, None if drawing is None else MonteCarlo(ran.montecarlo(drawing)))


# Sweeps -----------------------------------------------------------------------------------


def sweep(bars_or_paths: Union[Bars, Sequence[Bars]], *, jobs: Optional[int] = None,
          out: Optional[Union[str, "os.PathLike[str]"]] = None,
          risk_percent: Optional[Grid] = None, atr_length: Optional[Grid] = None,
          entry_length: Optional[Grid] = None, failsafe_length: Optional[Grid] = None,
          exit_length: Optional[Grid] = None, last_trade_filter: Optional[Grid] = None,
          progress: bool = True, **options: Any) -> pd.DataFrame:
    """Runs every combination of the inputs' values over every file, as
    ``brindlemoxie sweep`` does, on ``jobs`` threads (default: one per core).

    Each system input takes a list or range of values (``entry_length=range(10, 61, 5)``,
    ``exit_length=[5, 10]``) or the command's text (``"10:60:5"``); one value is a list of
    one, and an input left out takes the module's default. ``bars_or_paths`` is one path or
    DataFrame or a list of them. The other keywords are the host and instrument options of
    :func:`run`. ``out`` also writes ``sweep.csv`` there, as the command does.

    Returns the rows of sweep.csv as a DataFrame, file by file, then combination by
    combination with the last input varying fastest; ``file`` holds the path (or a frame's
    name, "DataFrame 0", "DataFrame 1", ...), win_rate_percent and profit_factor are NaN
    where the table leaves them empty. Ctrl-C stops the sweep once the runs in progress end
    and raises ``KeyboardInterrupt``.
    """
    host = _host_keywords("sweep", options)
    lists = _lists(risk_percent=risk_percent, atr_length=atr_length, entry_length=entry_length,
                   failsafe_length=failsafe_length, exit_length=exit_length,
                   last_trade_filter=last_trade_filter)
    _check_jobs(jobs)
    many = (isinstance(bars_or_paths, Sequence) and not isinstance(bars_or_paths, str))
    sources = list(bars_or_paths) if many else [bars_or_paths]
    labels = []
    with _FramesAsFiles() as files:
        paths = []
        for number, source in enumerate(sources):
            if isinstance(source, pd.DataFrame):
                label = f"DataFrame {number}"
                _frame_bars(source, label)  # a bad row is named by its label, not a line
                paths.append(files.add(_frame(source, label)))
            else:
                label = os.fspath(source)
                paths.append(label)
            labels.append(label)
        try:
            result = _core.sweep(paths, labels, host, lists, jobs or 0, bool(progress))
        except ValueError as error:
            _reraise_value_error(error)
    _notes(result["notes"].splitlines())
    table = pd.DataFrame(result["table"])
    table["file"] = np.asarray(labels, dtype=object)[table["file"].to_numpy()]
    if out is not None:
        os.makedirs(out, exist_ok=True)
        _core.write_text(os.path.join(os.fspath(out), "sweep.csv"), result["csv"])
    return table


def _host_keywords(function: str, options: dict[str, Any]) -> dict[str, Any]:
    """The settings of :func:`run`, for a function taking them as ``**options``; the module
    is the package's unless one is given."""
    host = _setting_keywords(function, options, _RUN_KEYWORDS)
    host.setdefault("module", _MODULE)
    return host


def _lists(**given: Optional[Grid]) -> dict[str, str]:
    return {key: _list_text(value) for key, value in given.items() if value is not None}


def _check_jobs(jobs: Optional[int]) -> None:
    if jobs is not None and jobs < 1:
        raise ValueError("jobs must be at least 1")


class _FramesAsFiles:
    """Frames given to a sweep, as CSV files in a folder of their own for the sweep's
    importer; the folder goes when the sweep ends."""

    def __enter__(self) -> "_FramesAsFiles":
        self._folder = None
        self._count = 0
        return self

    def add(self, frame: "_core.Frame") -> str:
        import tempfile
        if self._folder is None:
            self._folder = tempfile.TemporaryDirectory(prefix="brindlemoxie-")
        path = os.path.join(self._folder.name, f"{self._count}.csv")
        self._count += 1
        _core.write_frame(frame, path)
        return path

    def __exit__(self, *exc: Any) -> None:
        if self._folder is not None:
            self._folder.cleanup()


# Walk-forward analysis ---------------------------------------------------------------------


class WalkForward:
    """A walk-forward analysis: ``windows`` (the rows of windows.csv), ``equity`` (the
    stitched out-of-sample equity of oos-equity.csv) as DataFrames, ``summary`` as
    summary.json holds it, and ``write`` for the command's files.

    Dates are datetimes (``*_date`` columns of the windows; ``timestamp`` of the equity, from
    the bar's date and time); numbers come from the engine as they are.
    """

    def __init__(self, walk: "_core.WalkForward") -> None:
        self._walk = walk

    @functools.cached_property
    def summary(self) -> dict[str, Any]:
        """The analysis's figures and the choices' counts, as summary.json holds them."""
        return json.loads(self._walk.summary_json())

    @functools.cached_property
    def windows(self) -> pd.DataFrame:
        """One row a window: window (from 1), train_first_bar, train_first_date,
        train_last_date, test_first_bar, test_first_date, test_last_date, train_bars,
        test_bars, the chosen inputs (RiskPercent ... LastTradeFilter), objective (in sample),
        in_sample_net_profit, and oos_net_profit, oos_return_percent, oos_max_drawdown,
        oos_max_drawdown_percent, oos_trades and the statistics oos_cagr, oos_sharpe,
        oos_sortino, oos_calmar, oos_max_drawdown_daily and oos_longest_drawdown_days of the
        test window (NaN where undefined)."""
        columns = self._walk.windows()
        frame = pd.DataFrame({"window": np.arange(1, len(columns["objective"]) + 1)})
        for name, values in columns.items():
            frame[name] = _timestamps(values) if name.endswith("_date") else values
        return frame

    @functools.cached_property
    def equity(self) -> pd.DataFrame:
        """The windows' out-of-sample returns compounded on the capital, at every test bar's
        close: bar (in the data), timestamp and equity."""
        e = self._walk.equity()
        return pd.DataFrame({"bar": e["bar"], "timestamp": _timestamps(e["date"], e["time"]),
                             "equity": e["equity"]}, copy=False)

    def write(self, folder: Union[str, "os.PathLike[str]"], report: bool = True) -> None:
        """Writes the files of ``brindlemoxie walkforward --out folder``: windows.csv,
        oos-equity.csv and summary.json, and report.html unless ``report`` is false. The folder
        is created if missing; the files appear whole or not at all. Raises ``OSError`` when
        they cannot be written."""
        self._walk.write(os.fspath(folder), bool(report))

    def __repr__(self) -> str:
        s = self.summary
        return (f"<brindlemoxie.WalkForward {s['windows']} windows, out of sample "
                f"{s['oos_net_profit']:.2f} ({s['oos_return_percent']:.2f}%)>")


def _length_text(length: Union[int, str]) -> str:
    if isinstance(length, (bool, np.bool_)):
        raise TypeError("a window length is a number of bars or a period such as \"6m\"")
    return str(int(length)) if isinstance(length, (int, np.integer)) else str(length)


def walkforward(bars_or_path: Bars, *, train: Union[int, str], test: Union[int, str],
                anchored: bool = False, objective: str = "net-profit",
                jobs: Optional[int] = None, progress: bool = True,
                risk_percent: Optional[Grid] = None, atr_length: Optional[Grid] = None,
                entry_length: Optional[Grid] = None, failsafe_length: Optional[Grid] = None,
                exit_length: Optional[Grid] = None, last_trade_filter: Optional[Grid] = None,
                name: Optional[str] = None, **options: Any) -> WalkForward:
    """Walk-forward analysis as ``brindlemoxie walkforward`` does it, on ``jobs`` threads
    (default: one per core).

    Window by window, every combination of the inputs' lists runs over the training window,
    the one of highest ``objective`` ("net-profit", "return-over-drawdown", "profit-factor",
    "sharpe", "cagr", "sortino" or "calmar") is chosen and traded on the test window that follows. ``train`` and ``test``
    are a number of bars (``500``) or a period of the bars' dates (``"3y"``, ``"6m"``,
    ``"90d"``); the next window starts ``test`` later. ``anchored`` trains every window from
    the first bar.

    ``bars_or_path`` is a DataFrame (as for :func:`run`; ``name`` stands for it in the
    summary) or a path. The inputs take lists as in :func:`sweep`, the other keywords are the
    host and instrument options of :func:`run`. Ctrl-C stops the analysis once the runs in
    progress end and raises ``KeyboardInterrupt``.

    Returns a :class:`WalkForward`. Raises ``ValueError`` for bad bars or options and for
    windows that do not fit the bars, ``OSError`` for a file that cannot be read,
    ``RuntimeError`` when the module cannot be loaded or run.
    """
    host = _host_keywords("walkforward", options)
    lists = _lists(risk_percent=risk_percent, atr_length=atr_length, entry_length=entry_length,
                   failsafe_length=failsafe_length, exit_length=exit_length,
                   last_trade_filter=last_trade_filter)
    _check_jobs(jobs)
    if name is not None and not isinstance(bars_or_path, pd.DataFrame):
        raise TypeError("name is for a DataFrame; a file is named by its path")
    try:
        walk = _core.walkforward(_bars(bars_or_path, name), _length_text(train),
                                 _length_text(test), bool(anchored), str(objective), host, lists,
                                 jobs or 0, bool(progress))
    except ValueError as error:
        _reraise_value_error(error)
    return WalkForward(walk)


# Portfolios ---------------------------------------------------------------------------------


def _read_csv(path: str) -> pd.DataFrame:
    """A file of the command's, its numbers to the last bit."""
    return pd.read_csv(path, float_precision="round_trip", keep_default_na=False,
                       na_values=[""])


class Chart:
    """One chart of a portfolio: the files of ``brindlemoxie run`` that the portfolio wrote
    for it, as DataFrames of their rows (``orders``, ``trades``, ``equity``, ``commentary``,
    ``registry``) and ``summary`` as a dict."""

    def __init__(self, kept: Any, folder: str) -> None:
        self._kept = kept  # the portfolio's TemporaryDirectory, gone with its last user
        self._folder = folder

    @functools.cached_property
    def summary(self) -> dict[str, Any]:
        """The chart's figures, as its summary.json holds them."""
        with open(os.path.join(self._folder, "summary.json"), encoding="utf-8") as file:
            return json.load(file)

    def _file(self, name: str) -> pd.DataFrame:
        return _read_csv(os.path.join(self._folder, name))

    orders = functools.cached_property(lambda self: self._file("orders.csv"))
    orders.__doc__ = "The rows of the chart's orders.csv."
    trades = functools.cached_property(lambda self: self._file("trades.csv"))
    trades.__doc__ = "The rows of the chart's trades.csv."
    equity = functools.cached_property(lambda self: self._file("equity.csv"))
    equity.__doc__ = "The rows of the chart's equity.csv."
    commentary = functools.cached_property(lambda self: self._file("commentary.csv"))
    commentary.__doc__ = "The rows of the chart's commentary.csv."
    registry = functools.cached_property(lambda self: self._file("registry.csv"))
    registry.__doc__ = "The rows of the chart's registry.csv."

    def __repr__(self) -> str:
        s = self.summary
        return f"<brindlemoxie.Chart {s.get('trades')} trades, net profit {s.get('net_profit')}>"


class Portfolio:
    """A portfolio run on one account: the account's ``equity`` and ``trades`` as DataFrames
    (the rows of the command's equity.csv and trades.csv), ``summary`` as summary.json holds
    it, ``charts`` (name → :class:`Chart`, in the file's order) and ``write`` for the
    command's files."""

    def __init__(self, folder: Any, charts: Sequence[str],
                 montecarlo_summary: Optional[str] = None) -> None:
        self._folder = folder  # a TemporaryDirectory, gone with the result
        self.montecarlo: Optional[MonteCarlo] = None
        """Monte Carlo of the account when ``montecarlo=`` asked for it, else None."""
        texts = {}
        for name, key in (("montecarlo.csv", "csv"), ("montecarlo.json", "json"),
                          ("montecarlo.html", "html")):
            if os.path.exists(os.path.join(folder.name, name)):
                with open(os.path.join(folder.name, name), "rb") as file:
                    texts[key] = file.read()
        if montecarlo_summary is not None:
            texts["json"] = texts["json"].decode("utf-8")
            # The table without the temporary folder's outputs.
            texts["summary"] = "".join(line for line in montecarlo_summary.splitlines(True)
                                       if not line.startswith("  outputs"))
            self.montecarlo = MonteCarlo(texts)
        self.charts: dict[str, Chart] = {
            chart: Chart(folder, os.path.join(folder.name, chart)) for chart in charts}

    @functools.cached_property
    def summary(self) -> dict[str, Any]:
        """The account's figures and each chart's share, as summary.json holds them."""
        with open(os.path.join(self._folder.name, "summary.json"), encoding="utf-8") as file:
            return json.load(file)

    @functools.cached_property
    def equity(self) -> pd.DataFrame:
        """The account at every timestamp of the timeline: date, time, equity, used_margin,
        units and each chart's position (position_NAME)."""
        return _read_csv(os.path.join(self._folder.name, "equity.csv"))

    @functools.cached_property
    def trades(self) -> pd.DataFrame:
        """Every chart's round trips, the chart named in the first column."""
        return _read_csv(os.path.join(self._folder.name, "trades.csv"))

    def write(self, folder: Union[str, "os.PathLike[str]"], report: bool = True) -> None:
        """Writes the files of ``brindlemoxie portfolio --out folder``: equity.csv, trades.csv
        and summary.json, a folder of run files per chart, and the report pages unless
        ``report`` is false. The folder is created if missing; each file appears whole or not
        at all. Raises ``OSError`` when they cannot be written."""
        source = self._folder.name
        target = os.fspath(folder)
        for place, _, files in os.walk(source):
            inside = os.path.relpath(place, source)
            os.makedirs(os.path.join(target, inside), exist_ok=True)
            for file in sorted(files):
                if file in ("report.html", "montecarlo.html") and not report:
                    continue
                with open(os.path.join(place, file), "rb") as read:
                    _core.write_text(os.path.join(target, inside, file), read.read())

    def __repr__(self) -> str:
        s = self.summary
        return (f"<brindlemoxie.Portfolio {len(self.charts)} charts, net profit "
                f"{s.get('net_profit')}>")


def portfolio(path: Union[str, "os.PathLike[str]"], *, jobs: Optional[int] = None,
              progress: bool = True, montecarlo: MonteCarloSettings = None,
              **options: Any) -> Portfolio:
    """Runs the charts of a portfolio file (TOML) on one account, as
    ``brindlemoxie portfolio`` does: bar by bar along the charts' common timeline, the charts
    in the file's order at each timestamp. ``jobs`` threads read the bar files (default: one
    per core); ``module`` is another build of the trading system. Ctrl-C stops the run and
    raises ``KeyboardInterrupt``. ``montecarlo=`` runs Monte Carlo over the account's trades
    or days, as for :func:`run` (``Portfolio.montecarlo``).

    Returns a :class:`Portfolio`. Raises ``ValueError`` for a bad portfolio file or bad bars
    (the message names the file and line), ``OSError`` for a file that cannot be read,
    ``RuntimeError`` when the module cannot be loaded or run.
    """
    import tempfile
    drawing = _montecarlo_keywords(montecarlo)
    given = _setting_keywords("portfolio", options, _PORTFOLIO_KEYWORDS)
    given.setdefault("module", _MODULE)
    _check_jobs(jobs)
    folder = tempfile.TemporaryDirectory(prefix="brindlemoxie-")
    summary = None
    try:
        _core.portfolio_into(os.fspath(path), folder.name, given, jobs or 0, bool(progress))
        if drawing is not None:
            summary = _core.montecarlo_folder(folder.name, drawing)
    except BaseException:
        folder.cleanup()
        raise
    with open(os.path.join(folder.name, "summary.json"), encoding="utf-8") as file:
        charts = [chart["name"] for chart in json.load(file)["charts"]]
    return Portfolio(folder, charts, summary)
