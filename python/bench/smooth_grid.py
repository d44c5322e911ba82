#!/usr/bin/env python3
"""smooth_grid on a global 0.5 degree grid of ten years against the program's
batch run on the same data, in one run, with the ratios the targets name.

    PYTHONPATH=build/python python3 python/bench/smooth_grid.py [--queens build/driver/queens]

The grid (720 x 360 grid points, 120 months) is made once, written through
queens.write_monthly as the program's text files and read back, so that both
smooth the same single-precision values under weighting 2 with the wrap on.
Timed, each the best of --repeat runs after one that warms it up:
  program   the whole batch run: reading both text files, smoothing, writing
  python    smooth_grid on the DataArray in memory
  dask      smooth_grid on it in 4 chunks of longitude, computed by dask's threads
Targets: python <= 1.2 x program, dask <= 1.5 x python. The load of the
machine (uptime) is printed before and after.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import queens

FORMAT = "(i5,12f7.2)"
FIRST, LAST = 1991, 2000


def load():
    return " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


def grid(folder):
    """The grid's text files, and the DataArray read back from them."""
    import xarray as xr

    rng = np.random.default_rng(0)
    lat = np.arange(89.75, -90, -0.5)
    lon = np.arange(0.25, 360, 0.5)
    nmon = 12 * (LAST - FIRST + 1)
    months = np.arange(nmon)
    base = 25 * np.cos(np.deg2rad(lat))[:, None] + 3 * np.sin(np.deg2rad(lon))[None, :]
    cycle = 10 * np.sin(2 * np.pi * months / 12)
    values = np.empty((lat.size * lon.size, nmon), dtype=np.float32)
    for row in range(lat.size):
        at = slice(row * lon.size, (row + 1) * lon.size)
        noise = rng.normal(0, 2, size=(lon.size, nmon))
        values[at] = np.round(base[row][:, None] + np.sin(np.deg2rad(lat[row])) * cycle + noise, 2)
    lons, lats = np.meshgrid(lon, lat)
    table = xr.DataArray(
        values,
        dims=("point", "time"),
        coords={"lon": ("point", lons.ravel()), "lat": ("point", lats.ravel()), "year": ("time", FIRST + months // 12)},
    )
    coords, data = folder / "grid.coord", folder / "grid.monthly"
    started = time.perf_counter()
    queens.write_monthly(table, coords, data, FORMAT)
    wrote = time.perf_counter() - started
    started = time.perf_counter()
    read = queens.read_monthly(coords, data, FORMAT, FIRST, LAST)
    took = time.perf_counter() - started
    print(f"files: {data.stat().st_size / 1e6:.0f} MB written in {wrote:.1f} s, read back in {took:.1f} s")
    da = xr.DataArray(
        read.values.T.reshape(nmon, lat.size, lon.size),
        dims=("time", "lat", "lon"),
        coords={
            "time": ("time", read.time.values, {"standard_name": "time"}),
            "lat": ("lat", lat, {"units": "degrees_north"}),
            "lon": ("lon", lon, {"units": "degrees_east"}),
        },
        name="tas",
    )
    return coords, data, da


def best(run, repeat):
    """The best time of `repeat` runs after one more that is not timed: the
    files are then in the page cache, and each of dask's worker threads has
    started its OpenMP threads at its first task."""
    run()
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - started)
    return min(times), result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = pathlib.Path(__file__).resolve().parents[2]
    parser.add_argument("--queens", default=str(here / "build/driver/queens"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--folder", help="where the text files go (default: a temporary folder)")
    args = parser.parse_args()
    import dask

    print(f"load before: {load()} ({os.cpu_count()} cores); threads: {os.environ.get('QUEENS_THREADS', 'all')}")
    with tempfile.TemporaryDirectory(dir=args.folder) as scratch:
        folder = pathlib.Path(scratch)
        coords, data, da = grid(folder)
        command = [
            args.queens, "--coords", str(coords), "--data", str(data), "--first-year", str(FIRST),
            "--last-year", str(LAST), "--format", FORMAT, "--output", str(folder / "grid.smoothed"),
            "--weighting", "2", "--spacing", "0.5", "--wrap", "--quiet",
        ]  # fmt: skip
        program, _ = best(lambda: subprocess.run(command, check=True, stdin=subprocess.DEVNULL), args.repeat)
        python, whole = best(lambda: queens.smooth_grid(da, weighting=2), args.repeat)
        chunked = da.chunk({"time": -1, "lon": da.sizes["lon"] // 4})
        with dask.config.set(scheduler="threads"):
            lazy, result = best(lambda: queens.smooth_grid(chunked, weighting=2).compute(), args.repeat)
        same = np.array_equal(whole.values.view(np.uint32), result.values.view(np.uint32))
    print(f"program: {program:.2f} s (the whole batch run, text in and out)")
    print(f"python:  {python:.2f} s (smooth_grid in memory)  ratio to the program {python / program:.2f} (target <= 1.2)")
    print(f"dask:    {lazy:.2f} s (4 chunks, threads)         ratio to python {lazy / python:.2f} (target <= 1.5)")
    print(f"dask and in memory give the same bits: {same}")
    print(f"load after: {load()}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
