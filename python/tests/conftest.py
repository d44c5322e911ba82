"""What the tests of the Python package share: the built program run on
grids written through the package, and small grids to run it on."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import queens

# Every value's bits, in the program's files as in memory.
BITS = "(i5,12z9)"
FIRST_YEAR = 1981


def bits(a):
    """The bit patterns of a float32 array, for comparisons where NaN equals itself."""
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


@pytest.fixture(scope="session")
def source_dir():
    return pathlib.Path(os.environ.get("QUEENS_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("QUEENS_PROGRAM")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("QUEENS_PROGRAM does not name the built queens (run the tests through ctest)")
    return path


def table(values, lon, lat, headers=None):
    """A DataArray of grid points and months as read_monthly gives it."""
    import xarray as xr

    npts, nmon = values.shape
    coords = {
        "lon": ("point", np.asarray(lon, dtype=np.float32)),
        "lat": ("point", np.asarray(lat, dtype=np.float32)),
        "year": ("time", FIRST_YEAR + np.arange(nmon) // 12),
    }
    if headers is not None:
        coords["header"] = ("point", np.array(headers, dtype=object))
    return xr.DataArray(np.asarray(values, dtype=np.float32), dims=("point", "time"), coords=coords)


def run_program(program, folder, values, lon, lat, weighting, options=()):
    """The program's batch run on these grid points, at full precision:
    its smoothed values, and its weights file as (point, member, raw,
    normalized) rows."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    coords, data = folder / "grid.coord", folder / "grid.monthly"
    output, weights = folder / "grid.smoothed", folder / "grid.weights"
    queens.write_monthly(table(values, lon, lat), coords, data, BITS)
    nyrs = values.shape[1] // 12
    command = [
        program, "--coords", str(coords), "--data", str(data),
        "--first-year", str(FIRST_YEAR), "--last-year", str(FIRST_YEAR + nyrs - 1),
        "--format", BITS, "--output", str(output), "--weighting", str(weighting),
        "--quiet", "--weights-file", str(weights), *options,
    ]  # fmt: skip
    run = subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    assert run.returncode == 0, run.stderr
    smoothed = queens.read_monthly(coords, output, BITS, FIRST_YEAR, FIRST_YEAR + nyrs - 1)
    rows = np.genfromtxt(weights, delimiter=",", names=True, dtype=None, encoding="ascii")
    return smoothed.values, np.atleast_1d(rows)


def weight_rows(members, raw, normalized):
    """The rows of the program's weights file that smooth's weights make."""
    rows = []
    for p in range(members.shape[0]):
        for k in range(members.shape[1]):
            if members[p, k] >= 0:
                rows.append((p + 1, members[p, k] + 1, raw[p, k], normalized[p, k]))
    return rows


def assert_same_weights(rows, members, raw, normalized):
    """The weights file's rows are smooth's members and weights, bit for bit
    as far as the file's shortest forms read back."""
    expected = weight_rows(members, raw, normalized)
    assert len(rows) == len(expected)
    got_points = np.array([r["point"] for r in rows])
    got_members = np.array([r["member"] for r in rows])
    assert np.array_equal(got_points, [e[0] for e in expected])
    assert np.array_equal(got_members, [e[1] for e in expected])
    for column, k in (("raw", 2), ("normalized", 3)):
        got = np.array([float(r[column]) for r in rows], dtype=np.float32)
        want = np.array([e[k] for e in expected], dtype=np.float32)
        same = (bits(got) == bits(want)) | (np.isnan(got) & np.isnan(want))
        assert same.all(), f"{column} differs at rows {np.flatnonzero(~same)[:5]}"


def grid_with_holes(rng, nx, ny, spacing, x0, y0, holes, shuffle=True, decimals=None):
    """The points of an nx x ny grid less `holes` of them, in a random order.
    With `decimals`, each coordinate is the float nearest its decimal text
    with that many decimals, as a file written so gives it."""
    if decimals is None:
        x = np.float32(x0) + np.arange(nx, dtype=np.float32) * np.float32(spacing)
        y = np.float32(y0) + np.arange(ny, dtype=np.float32) * np.float32(spacing)
    else:
        x = np.array([f"{x0 + k * spacing:.{decimals}f}" for k in range(nx)], dtype=np.float32)
        y = np.array([f"{y0 + k * spacing:.{decimals}f}" for k in range(ny)], dtype=np.float32)
    lon, lat = (a.ravel() for a in np.meshgrid(x, y))
    keep = np.sort(rng.choice(lon.size, lon.size - holes, replace=False))
    if shuffle:
        rng.shuffle(keep)
    return lon[keep], lat[keep]


def series(rng, npts, nyrs):
    """Monthly values with a seasonal cycle, a trend and noise, as float32."""
    months = np.arange(12 * nyrs)
    cycle = 10 * np.sin(2 * np.pi * months / 12)
    noise = rng.normal(0, 2, size=(npts, months.size))
    level = rng.normal(10, 3, size=(npts, 1))
    return (level + cycle + noise).astype(np.float32)
