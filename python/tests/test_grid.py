"""queens.smooth_grid on in-memory DataArrays: the axes found as CF says,
the table it smooths, what it keeps of the DataArray, missing values."""

import numpy as np
import pytest

import queens
from conftest import bits, run_program
from gridcases import LAT, LON, global_grid, table, untable

xr = pytest.importorskip("xarray")


def test_a_descending_latitude_0_to_360_grid_against_the_program(program, tmp_path):
    da = global_grid(1)
    values, lon, lat = table(da)
    theirs, _ = run_program(program, tmp_path, values, lon, lat, 1, ["--spacing", "10", "--wrap"])
    smoothed = queens.smooth_grid(da, weighting=1)
    assert np.array_equal(bits(smoothed.transpose("time", "lat", "lon").values), bits(untable(theirs, da)))


@pytest.mark.parametrize("weighting", [0, 1, 2])
@pytest.mark.parametrize("east", [True, False])
def test_the_table_it_smooths(weighting, east):
    """Grid points latitude outer, longitude inner, spacing from the axes,
    the wrap on for longitudes round the circle."""
    da = global_grid(2, east=east)
    values, lon, lat = table(da)
    expected = queens.smooth(values, lon, lat, weighting=weighting, spacing=10.0, wrap=True)
    smoothed = queens.smooth_grid(da, weighting=weighting)
    assert np.array_equal(bits(smoothed.values), bits(untable(expected, da)))
    unwrapped = queens.smooth(values, lon, lat, weighting=weighting, spacing=10.0)
    assert np.array_equal(bits(queens.smooth_grid(da, weighting=weighting, wrap=False).values), bits(untable(unwrapped, da)))
    assert not np.array_equal(bits(expected), bits(unwrapped))


def test_a_tenth_of_a_degree_grid_matches_within_the_tolerance():
    """Axes written with two decimals: the spacing is their first step, and
    positions match within a thousandth of it."""
    da = global_grid(12, spacing=10.0).isel(lat=slice(0, 6), lon=slice(0, 8))
    da = da.assign_coords(
        lat=("lat", np.round(45.05 + 0.1 * np.arange(6), 2), LAT),
        lon=("lon", np.round(-0.35 + 0.1 * np.arange(8), 2), LON),
    )
    values, lon, lat = table(da)
    expected = queens.smooth(values, lon, lat, spacing=np.float32(0.1))
    smoothed = queens.smooth_grid(da)
    assert np.array_equal(bits(smoothed.values), bits(untable(expected, da)))
    assert "spacing=0.1," in smoothed.attrs["history"].split("\n")[0]
    exact = queens.smooth(values, lon, lat, spacing=np.float32(0.1), weights=True)[1]
    assert (exact >= 0).sum(axis=1).max() == 9


def test_a_round_trip_keeps_dims_coordinates_attributes_and_name():
    da = global_grid(3).transpose("lat", "time", "lon")
    da.coords["station"] = ("lat", np.arange(da.sizes["lat"]))
    before = da.copy(deep=True)
    smoothed = queens.smooth_grid(da)
    assert smoothed.dims == da.dims and smoothed.shape == da.shape
    assert smoothed.name == "tas" and smoothed.dtype == np.float32
    assert set(smoothed.coords) == set(da.coords)
    for name, coord in da.coords.items():
        assert coord.identical(smoothed.coords[name]), name
    history = smoothed.attrs.pop("history").split("\n")
    assert history[1:] == ["made by the tests"]
    assert history[0].endswith(": queens.smooth_grid(weighting=1, spacing=10.0, wrap=True)")
    assert history[0][:20].count("-") == 2 and history[0][19] == "Z"
    assert smoothed.attrs == {k: v for k, v in da.attrs.items() if k != "history"}
    assert da.identical(before), "the input is left untouched"
    assert not np.array_equal(smoothed.values, da.values)


def test_axes_are_found_by_their_attributes_not_their_names():
    da = global_grid(4)
    renamed = da.rename(time="t", lat="y", lon="x")
    renamed["x"].attrs = {"axis": "X"}
    renamed["y"].attrs = {"standard_name": "latitude"}
    assert np.array_equal(bits(queens.smooth_grid(renamed).values), bits(queens.smooth_grid(da).values))
    bare = da.copy()
    bare["lon"].attrs = {}
    with pytest.raises(ValueError, match="da: no longitude axis among the dims"):
        queens.smooth_grid(bare)


def test_a_size_one_dim_is_carried_along():
    da = global_grid(5)
    deep = da.expand_dims(level=[850.0], axis=1)
    smoothed = queens.smooth_grid(deep)
    assert smoothed.dims == deep.dims
    assert np.array_equal(bits(smoothed.isel(level=0).values), bits(queens.smooth_grid(da).values))


def refusals():
    da = global_grid(6)
    uneven = da.assign_coords(lon=("lon", np.r_[da.lon.values[:-1], 359.0], LON))
    turning = da.assign_coords(lat=("lat", np.r_[da.lat.values[:2], da.lat.values[:2][::-1] - 20, da.lat.values[4:]], LAT))
    flat = da.rename(lat="y", lon="x").drop_vars(["x", "y"])
    flat.coords["lat2d"] = (("y", "x"), np.zeros((flat.sizes["y"], flat.sizes["x"])), LAT)
    return [
        ("uneven", uneven, "the longitude axis lon is not evenly spaced: its step from 345 to 359 is not 10 within 0.00999999978"),
        ("turning", turning, "the latitude axis lat is not evenly spaced"),
        ("level", da.expand_dims(level=[1.0, 2.0], axis=0), "the dim level of size 2 is neither time, latitude nor longitude"),
        ("months", da.isel(time=slice(0, 30)), "da: the time axis time has 30 months, not whole years"),
        ("twodimensional", flat, "the latitude lat2d('y', 'x') is two-dimensional"),
        ("two-longitudes", da.assign_coords(lat=("lat", da.lat.values, LON)), "da: several longitude axes: lat, lon"),
        ("range", da.assign_attrs(valid_range=[0.0]), "da: its valid_range is not two values"),
        ("scale", da.astype(np.int16).assign_attrs(scale_factor=[0.1, 0.2]), "da: its scale_factor is not one value"),
    ]


@pytest.mark.parametrize("name,da,words", refusals(), ids=[r[0] for r in refusals()])
def test_grids_it_refuses(name, da, words):
    with pytest.raises(ValueError) as caught:
        queens.smooth_grid(da)
    assert words in str(caught.value)


def test_packed_values_are_unpacked_in_double_precision_and_rounded_once():
    da = global_grid(14)
    gappy = da.where(np.random.default_rng(14).random(da.shape) >= 0.05)
    scale, offset = np.float32(0.01), np.float32(12.5)
    stored = np.round((gappy.fillna(-10000 * scale + offset) - offset) / scale).astype(np.int16)
    packed = stored.assign_attrs(scale_factor=scale, add_offset=offset, _FillValue=np.int16(-10000))
    unpacked = (stored.values.astype(np.float64) * float(scale) + float(offset)).astype(np.float32)
    single = (stored.values.astype(np.float32) * scale + offset).astype(np.float32)
    assert not np.array_equal(unpacked, single), "rounded once, not at each step"
    expected = queens.smooth_grid(gappy.copy(data=np.where(stored.values == -10000, np.nan, unpacked)))
    smoothed = queens.smooth_grid(packed)
    assert np.array_equal(bits(smoothed.values), bits(expected.values))
    assert np.array_equal(np.isnan(smoothed.values), np.isnan(gappy.values))
    assert not {"scale_factor", "add_offset", "_FillValue"} & set(smoothed.attrs)


def test_an_overfull_neighbourhood_is_named_in_the_grid():
    """A meridian twice, at 0 and 360, with the wrap on: the grid points
    next to it have both in their neighbourhoods."""
    da = global_grid(13, spacing=30.0).isel(lat=slice(0, 3))
    da = da.assign_coords(lon=("lon", np.arange(0.0, 331, 30), LON))
    twice = xr.concat([da, da.isel(lon=[0]).assign_coords(lon=("lon", [360.0], LON))], dim="lon")
    with pytest.raises(ValueError) as caught:
        queens.smooth_grid(twice, wrap=True)
    assert str(caught.value) == (
        "da: Grid point 15 at (30, 45) has 12 grid points in its queen's case neighbourhood;"
        " at most 9 fit the neighbour list. More than one grid point stands within 0.03 of one of"
        " its neighbouring positions."
    )
    # In chunks, the grid point of the chunk that met one first.
    lazy = queens.smooth_grid(twice.chunk(dict(time=-1, lat=2, lon=5)), wrap=True)
    with pytest.raises(ValueError, match=r"da: Grid point (15|25) at \((30|330), 45\) has 12 grid points"):
        lazy.compute()


def test_not_a_dataarray():
    with pytest.raises(TypeError, match="da: an xarray.DataArray is needed"):
        queens.smooth_grid(np.zeros((12, 2, 2)))


def test_nan_is_missing_and_comes_back_as_nan():
    da = global_grid(7)
    rng = np.random.default_rng(7)
    holes = rng.random(da.shape) < 0.05
    gappy = da.where(~holes)
    smoothed = queens.smooth_grid(gappy, weighting=1)
    values, lon, lat = table(gappy.fillna(-999.0))
    expected = queens.smooth(values, lon, lat, weighting=1, spacing=10.0, wrap=True, missing=-999.0)
    expected[expected == -999.0] = np.nan
    assert np.array_equal(bits(smoothed.values), bits(untable(expected, da)))
    assert np.array_equal(np.isnan(smoothed.values), holes)
    # The same data with a fill value in place of NaN, the way a file holds them.
    filled = gappy.fillna(-999.0).assign_attrs(_FillValue=-999.0)
    assert np.array_equal(bits(queens.smooth_grid(filled, weighting=1).values), bits(smoothed.values))
    # A floor on members leaves months missing where too few have values.
    floor = queens.smooth_grid(gappy, weighting=1, min_members=8, anomalies=True)
    expected = queens.smooth(values, lon, lat, weighting=1, spacing=10.0, wrap=True, missing=-999.0, min_members=8, anomalies=True)
    expected[expected == -999.0] = np.nan
    assert np.array_equal(bits(floor.values), bits(untable(expected, da)))
    assert np.isnan(floor.values).sum() > holes.sum()
    assert "anomalies=True, min_members=8" in floor.attrs["history"].split("\n")[0]
    # Data without a missing value smooth under the same rules: a constant
    # series' NaN correlations weigh 0.0, as in the program's netCDF runs.
    desert = da.copy()
    desert[:, 2:4, 5:8] = 0.0
    values, lon, lat = table(desert)
    expected = queens.smooth(values, lon, lat, weighting=1, spacing=10.0, wrap=True, missing=-999.0)
    smoothed = queens.smooth_grid(desert, weighting=1)
    assert np.array_equal(bits(smoothed.values), bits(untable(expected, da)))
    assert not np.isnan(smoothed.values).any() and "missing" not in smoothed.attrs["history"].split("\n")[0]
