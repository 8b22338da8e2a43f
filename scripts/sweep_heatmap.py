"""Draws docs/sweep-heatmap.png: net profit over the entry and exit channels, from a sweep of
the bundled sample. Run it after make:

    PYTHONPATH=build/python python3 scripts/sweep_heatmap.py [OUT.png]
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import brindlemoxie  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]


def main() -> None:
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "docs" / "sweep-heatmap.png"
    table = brindlemoxie.sweep(ROOT / "data" / "sample.csv", entry_length=range(10, 61, 5),
                               exit_length=range(5, 31, 5), clock="bar", progress=False)
    grid = table.pivot(index="ExitLength", columns="EntryLength", values="return_percent")

    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    image = axes.imshow(grid.to_numpy(), origin="lower", aspect="auto", cmap="RdYlGn")
    axes.set_xticks(range(len(grid.columns)), [f"{v:g}" for v in grid.columns])
    axes.set_yticks(range(len(grid.index)), [f"{v:g}" for v in grid.index])
    axes.set_xlabel("entry_length (bars)")
    axes.set_ylabel("exit_length (bars)")
    axes.set_title("Return in percent over data/sample.csv")
    for y, exit_length in enumerate(grid.index):
        for x, entry_length in enumerate(grid.columns):
            axes.text(x, y, f"{grid.loc[exit_length, entry_length]:.0f}", ha="center",
                      va="center", fontsize=7)
    figure.colorbar(image, ax=axes, label="return_percent")
    figure.tight_layout()
    figure.savefig(out, metadata={"Software": None})
    print(out)


if __name__ == "__main__":
    main()
