"""DataArrays on latitude and longitude grids for the tests of smooth_grid."""

import numpy as np

LON = dict(units="degrees_east", standard_name="longitude")
LAT = dict(units="degrees_north", standard_name="latitude")


def global_grid(seed=0, spacing=10.0, nyrs=3, descending=True, east=True, name="tas"):
    """A whole-circle grid: latitude north to south, longitude on 0..360
    (or -180..180 when not `east`)."""
    import xarray as xr

    rng = np.random.default_rng(seed)
    half = spacing / 2
    lat = np.arange(-90 + half, 90, spacing)
    if descending:
        lat = lat[::-1]
    lon = np.arange(half, 360, spacing) if east else np.arange(-180 + half, 180, spacing)
    nmon = 12 * nyrs
    months = np.arange(nmon)
    values = (
        15 * np.cos(np.deg2rad(lat))[None, :, None]
        + 8 * np.sin(2 * np.pi * months / 12)[:, None, None] * np.sin(np.deg2rad(lat))[None, :, None]
        + rng.normal(0, 2, size=(nmon, lat.size, lon.size))
    ).astype(np.float32)
    time = np.datetime64("1981-01", "M") + months
    return xr.DataArray(
        values,
        dims=("time", "lat", "lon"),
        coords={
            "time": ("time", time.astype("datetime64[ns]"), {"standard_name": "time"}),
            "lat": ("lat", lat, LAT),
            "lon": ("lon", lon, LON),
            "height": ((), 2.0, {"units": "m"}),
        },
        attrs={"units": "degC", "long_name": "near-surface air temperature", "history": "made by the tests"},
        name=name,
    )


def table(da):
    """The grid's points numbered latitude outer, longitude inner: the
    values as (points, months), and their coordinates."""
    grid = da.transpose("time", "lat", "lon")
    lon, lat = np.meshgrid(grid["lon"].values, grid["lat"].values)
    values = grid.values.reshape(grid.sizes["time"], -1).T
    return values, lon.ravel().astype(np.float32), lat.ravel().astype(np.float32)


def untable(smoothed, da):
    """(points, months) back to the grid's (time, lat, lon)."""
    grid = da.transpose("time", "lat", "lon")
    return smoothed.T.reshape(grid.shape)
