"""What the package's tests share: the built command, the bundled sample and its frame."""

import json
import os
import pathlib
import subprocess

import pytest

import brindlemoxie

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "data" / "sample.csv"
BUILD = pathlib.Path(os.environ.get("BRINDLEMOXIE_BUILD_DIR", ROOT / "build"))

# Timing figures differ from one run to the next.
TIMINGS = ("elapsed_seconds", "bars_per_second")


def command(*args: str) -> None:
    subprocess.run([str(BUILD / "brindlemoxie"), *args], check=True, stdout=subprocess.DEVNULL)


def summary_without_timings(path: pathlib.Path) -> dict:
    summary = json.loads(path.read_text())
    for key in TIMINGS:
        summary.pop(key)
    return summary


@pytest.fixture(scope="session")
def sample_frame():
    return brindlemoxie.read_bars(SAMPLE)
