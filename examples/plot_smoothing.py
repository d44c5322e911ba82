#!/usr/bin/env python3
"""One month of the bundled example before and after smoothing under each
weighting, and each grid point's weight on its own value, as a PNG.

    python3 plot_smoothing.py [--month 1982-07] [--output plot_smoothing.png]

Needs the Python package queens (on PYTHONPATH, or installed) and
matplotlib. The coordinate and monthly data files are the bundled example's,
beside this script, unless --coords and --data name others (then give
--format, --first-year and --last-year too).
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import queens  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
WEIGHTINGS = {0: "equal weights", 1: "by correlation r", 2: "by r squared"}


def on_grid(lon, lat, values):
    """The grid points' values on the rectangle of their coordinates, NaN
    where the grid has a hole."""
    xs, ix = np.unique(lon, return_inverse=True)
    ys, iy = np.unique(lat, return_inverse=True)
    field = np.full((ys.size, xs.size), np.nan)
    field[iy, ix] = values
    return xs, ys, field


def draw(ax, lon, lat, values, title, **style):
    xs, ys, field = on_grid(lon, lat, values)
    ax.set_facecolor("0.75")  # the grid's holes
    mesh = ax.pcolormesh(xs, ys, field, shading="nearest", **style)
    ax.set_title(title, fontsize=9)
    ax.set_aspect("equal")
    ax.tick_params(labelsize=7)
    return mesh


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--coords", default=HERE / "grid.coord")
    parser.add_argument("--data", default=HERE / "grid.monthly")
    parser.add_argument("--format", default="(i5,12f7.2)")
    parser.add_argument("--first-year", type=int, default=1981)
    parser.add_argument("--last-year", type=int, default=1983)
    parser.add_argument("--month", default="1982-07", help="the month drawn, YEAR-MM")
    parser.add_argument("--output", default="plot_smoothing.png")
    args = parser.parse_args()

    da = queens.read_monthly(args.coords, args.data, args.format, args.first_year, args.last_year)
    year, month = (int(part) for part in args.month.split("-"))
    at = int(np.flatnonzero((da.year.values == year) & (da.month.values == month))[0])
    lon, lat = da.lon.values, da.lat.values

    smoothed, centre, members = {}, {}, None
    for weighting in WEIGHTINGS:
        out, listed, _, normalized = queens.smooth(da.values, lon, lat, weighting=weighting, weights=True)
        smoothed[weighting] = out[:, at]
        own = listed == np.arange(lon.size)[:, None]
        centre[weighting] = normalized[own]
        members = (listed >= 0).sum(axis=1)

    fig, axes = plt.subplots(2, 4, figsize=(13, 6.4), constrained_layout=True)
    month_name = f"{year}-{month:02d}"
    low = min(np.nanmin(da.values[:, at]), *(np.nanmin(v) for v in smoothed.values()))
    high = max(np.nanmax(da.values[:, at]), *(np.nanmax(v) for v in smoothed.values()))
    values = dict(cmap="RdYlBu_r", vmin=low, vmax=high)
    mesh = draw(axes[0, 0], lon, lat, da.values[:, at], f"{month_name} as read", **values)
    for col, (weighting, name) in enumerate(WEIGHTINGS.items(), start=1):
        draw(axes[0, col], lon, lat, smoothed[weighting], f"smoothed, option {weighting}: {name}", **values)
    fig.colorbar(mesh, ax=axes[0, :], shrink=0.85, label="monthly value")

    count = draw(axes[1, 0], lon, lat, members, "members of each neighbourhood", cmap="Greys", vmin=0, vmax=9)
    axes[1, 0].set_facecolor("white")
    fig.colorbar(count, ax=axes[1, 0], shrink=0.85, ticks=[1, 4, 6, 9])
    # 1/9 inside the grid, 1/6 on its edges, 1/4 in its corners under equal weights.
    weight = dict(cmap="viridis", vmin=0.1, vmax=0.26)
    for col, (weighting, name) in enumerate(WEIGHTINGS.items(), start=1):
        mesh = draw(axes[1, col], lon, lat, centre[weighting], f"weight on its own value, option {weighting}", **weight)
    fig.colorbar(mesh, ax=axes[1, 1:], shrink=0.85, extend="max", label="normalised weight of the centre")
    fig.suptitle("queens: queen's case smoothing of the bundled example", fontsize=11)
    fig.savefig(args.output, dpi=80)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
