"""queens.smooth against the program's batch runs on the same grids: the
smoothed values bit for bit (written and read back under hex editing) and
the weights file row for row."""

import numpy as np
import pytest

import queens
from conftest import assert_same_weights, bits, grid_with_holes, run_program, series


def example(source_dir):
    da = queens.read_monthly(
        source_dir / "examples/grid.coord", source_dir / "examples/grid.monthly", "(i5,12f7.2)", 1981, 1983
    )
    return da.values, da.coords["lon"].values, da.coords["lat"].values


def holes(seed, nx=12, ny=9, spacing=0.5, x0=10.25, y0=45.25, nyrs=4, missing=None, skip=0, decimals=None):
    """A grid with holes in a random order; `missing` marks 5% of its months;
    `skip` leading months of its first grid point hold -10.0."""
    rng = np.random.default_rng(seed)
    lon, lat = grid_with_holes(rng, nx, ny, spacing, x0, y0, holes=nx * ny // 8, decimals=decimals)
    values = series(rng, lon.size, nyrs)
    if missing is not None:
        values[rng.random(values.shape) < 0.05] = missing
    values[0, :skip] = -10.0
    return values, lon, lat


def wrapped(seed, spacing=0.5):
    """Columns on both sides of the date line, `spacing` apart across it."""
    rng = np.random.default_rng(seed)
    d = np.float64(spacing)
    x = np.array([f"{v:.2f}" for v in (180 - 2.5 * d, 180 - 1.5 * d, 180 - 0.5 * d, -180 + 0.5 * d, -180 + 1.5 * d)], dtype=np.float32)
    y = np.array([f"{v:.2f}" for v in (np.arange(5) - 2) * d], dtype=np.float32)
    lon, lat = (a.ravel() for a in np.meshgrid(x, y))
    order = rng.permutation(lon.size)
    return series(rng, lon.size, 3), lon[order], lat[order]


# name, grid, smooth's options, the program's options
CASES = [
    ("example-0", lambda s: example(s), dict(weighting=0), []),
    ("example-1", lambda s: example(s), dict(weighting=1), []),
    ("example-2", lambda s: example(s), dict(weighting=2), []),
    ("holes-0", lambda s: holes(1), dict(weighting=0), []),
    ("holes-1-skip", lambda s: holes(2, skip=5), dict(weighting=1), []),
    ("holes-2", lambda s: holes(3), dict(weighting=2), []),
    ("spacing-0.25", lambda s: holes(4, spacing=0.25, x0=-3.125), dict(weighting=1, spacing=0.25), ["--spacing", "0.25"]),
    ("spacing-2", lambda s: holes(5, spacing=2, x0=-20, y0=30), dict(weighting=2, spacing=2.0), ["--spacing", "2"]),
    ("spacing-0.1", lambda s: holes(11, nx=40, ny=25, spacing=0.1, x0=10.05, y0=45.05, nyrs=2, decimals=2), dict(weighting=1, spacing=0.1), ["--spacing", "0.1"]),
    ("spacing-0.05", lambda s: holes(12, nx=20, ny=15, spacing=0.05, x0=-3.125, y0=60.025, nyrs=2, decimals=3), dict(weighting=2, spacing=0.05), ["--spacing", "0.05"]),
    ("spacing-1/12", lambda s: holes(13, nx=15, ny=12, spacing=1 / 12, x0=5 + 1 / 24, y0=40 + 1 / 24, nyrs=2, decimals=6), dict(weighting=1, spacing=1 / 12), ["--spacing", "0.083333336"]),
    ("wrap-1", lambda s: wrapped(6), dict(weighting=1, wrap=True), ["--wrap"]),
    ("wrap-0.1", lambda s: wrapped(14, 0.1), dict(weighting=2, wrap=True, spacing=0.1), ["--wrap", "--spacing", "0.1"]),
    ("wrap-unwrapped", lambda s: wrapped(7), dict(weighting=1), []),
    ("missing-0", lambda s: holes(8, missing=-999), dict(weighting=0, missing=-999), ["--missing", "-999"]),
    ("missing-1", lambda s: holes(9, missing=-999), dict(weighting=1, missing=-999), ["--missing", "-999"]),
    ("missing-2-skip", lambda s: holes(10, missing=-99.5, skip=3), dict(weighting=2, missing=-99.5), ["--missing", "-99.5"]),
    ("missing-example", lambda s: example(s), dict(weighting=1, missing=-10), ["--missing", "-10"]),
    ("anomalies-example-1", lambda s: example(s), dict(weighting=1, anomalies=True), ["--anomalies"]),
    ("anomalies-example-2", lambda s: example(s), dict(weighting=2, anomalies=True), ["--anomalies"]),
    ("anomalies-skip", lambda s: holes(15, skip=5), dict(weighting=1, anomalies=True), ["--anomalies"]),
    ("anomalies-missing", lambda s: holes(16, missing=-999), dict(weighting=2, anomalies=True, missing=-999), ["--anomalies", "--missing", "-999"]),
    ("anomalies-0.1-wrap", lambda s: wrapped(17, 0.1), dict(weighting=1, anomalies=True, spacing=0.1, wrap=True), ["--anomalies", "--spacing", "0.1", "--wrap"]),
    ("min-members-2", lambda s: holes(18, missing=-999), dict(weighting=1, missing=-999, min_members=2), ["--missing", "-999", "--min-members", "2"]),
    ("min-members-5", lambda s: holes(18, missing=-999), dict(weighting=0, missing=-999, min_members=5), ["--missing", "-999", "--min-members", "5"]),
    ("min-members-9", lambda s: holes(18, missing=-999), dict(weighting=2, missing=-999, min_members=9), ["--missing", "-999", "--min-members", "9"]),
    ("min-members-anomalies", lambda s: holes(19, missing=-999, skip=2), dict(weighting=1, missing=-999, min_members=4, anomalies=True), ["--missing", "-999", "--min-members", "4", "--anomalies"]),
]  # fmt: skip


@pytest.mark.parametrize("name,grid,options,flags", CASES, ids=[c[0] for c in CASES])
def test_same_bits_as_the_program(program, source_dir, tmp_path, name, grid, options, flags):
    values, lon, lat = grid(source_dir)
    smoothed, members, raw, normalized = queens.smooth(values, lon, lat, weights=True, threads=3, **options)
    theirs, rows = run_program(program, tmp_path, values, lon, lat, options["weighting"], flags)
    assert np.array_equal(bits(smoothed), bits(theirs))
    assert_same_weights(rows, members, raw, normalized)


def test_the_options_change_the_results(source_dir):
    """Anomalies change the weights of the example, and a higher floor on
    members leaves more months missing."""
    values, lon, lat = example(source_dir)
    plain = queens.smooth(values, lon, lat, weighting=1, weights=True)[2]
    anomalies = queens.smooth(values, lon, lat, weighting=1, anomalies=True, weights=True)[2]
    assert not np.array_equal(bits(plain), bits(anomalies))
    values, lon, lat = holes(18, missing=-999)
    left = [(queens.smooth(values, lon, lat, missing=-999, min_members=n) == -999).sum() for n in (1, 2, 5, 9)]
    assert left == sorted(left) and left[0] < left[2] < left[3]


def test_the_grids_are_not_trivial(source_dir):
    """The cases above meet neighbourhoods of every size, the wrap, missing months and the skip."""
    values, lon, lat = holes(2, skip=5)
    _, members, _, _ = queens.smooth(values, lon, lat, weights=True)
    sizes = set((members >= 0).sum(axis=1))
    assert 9 in sizes and len(sizes) >= 4
    values, lon, lat = wrapped(6)
    across = queens.smooth(values, lon, lat, wrap=True, weights=True)[1]
    plain = queens.smooth(values, lon, lat, weights=True)[1]
    assert (across >= 0).sum() > (plain >= 0).sum()
