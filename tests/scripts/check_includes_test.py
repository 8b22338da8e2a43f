"""scripts/check-includes over small trees of its own: what it accepts, what it names, and the
tables it refuses."""

import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes"

TABLE = """# Working here

## Layout

| folder | what lives there | rests on |
|---|---|---|
| `low/` | the floor | — |
| `mid/` | on the floor | `low/` |
| `top/` | on the middle | `mid/` |
| `tests/` | the tests | everything |
"""


def make_tree(root, files, table=TABLE):
    (root / "CONTRIBUTING.md").write_text(table)
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)


def check(root):
    return subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True,
                          text=True, check=False)


FLOOR = {"low/a.h": "#pragma once\n", "mid/b.h": '#include "low/a.h"\n'}


@pytest.mark.parametrize("files, expected", [
    # Downward, through the middle, from the tests, and the tree's own headers are kept to.
    ({"top/c.cc": '#include "mid/b.h"\n#include "low/a.h"\n#include <vector>\n',
      "tests/t.cc": '#include "top/c.h"\n', "top/c.h": ""}, []),
    # Headers that are not the tree's, and build folders, are no one's room.
    ({"low/d.cc": '#include "fmt/format.h"\n#include "low/a.h"\n',
      "build/CMakeCache.txt": "", "build/gen.cc": '#include "top/c.h"\n', "top/c.h": ""}, []),
    ({"low/d.cc": '// up\n#include "low/a.h"\n  #  include "mid/b.h"\n'},
     ["low/d.cc:3: room low includes room mid"]),
    ({"mid/e.cc": '#include "top/c.h"\n#include "tests/u.h"\n', "top/c.h": "", "tests/u.h": ""},
     ["mid/e.cc:1: room mid includes room top", "mid/e.cc:2: room mid includes room tests"]),
    ({"top/f.cc": '#include "new/g.h"\n', "new/g.h": ""},
     ["new/g.h: in no room of CONTRIBUTING.md's table",
      "top/f.cc:1: includes new/g.h, in no room of CONTRIBUTING.md's table"]),
])
def test_names_each_include_that_reaches_up(tmp_path, files, expected):
    make_tree(tmp_path, {**FLOOR, **files})
    result = check(tmp_path)
    assert result.stdout.splitlines()[:len(expected)] == expected
    assert result.returncode == (1 if expected else 0), result.stderr
    if not expected:
        assert "keep to the rooms" in result.stdout


@pytest.mark.parametrize("table, message", [
    (TABLE.replace("| the floor | — |", "| the floor | `top/` |"),
     "CONTRIBUTING.md:7: rooms rest on each other in a ring: low on top on mid on low"),
    (TABLE.replace("`mid/` |\n| `tests/`", "`middle/` |\n| `tests/`"),
     "CONTRIBUTING.md:9: top rests on middle, which has no row"),
    (TABLE.replace(" rests on |", " uses |"), "no table of rooms with a column 'rests on'"),
])
def test_refuses_a_table_it_cannot_follow(tmp_path, table, message):
    make_tree(tmp_path, FLOOR, table)
    result = check(tmp_path)
    assert result.returncode == 2
    assert message in result.stderr
