"""smooth_grid on a netCDF file opened by xarray against the program's runs
on the same file, with text and netCDF output: one numbering of the grid
points, one spacing, one wrap, the same bits."""

import shutil
import subprocess

import numpy as np
import pytest

import queens
from conftest import BITS, bits
from gridcases import global_grid

xr = pytest.importorskip("xarray")


def cdl(da, name):
    """The CDL text of a (time, lat, lon) DataArray, every value in its
    shortest exact form, the months as days since the first."""
    days = (da.time.values - da.time.values[0]).astype("timedelta64[D]").astype(int)
    first = str(da.time.values[0])[:10]

    def numbers(values):
        return ", ".join(repr(float(np.float32(v))) if np.isfinite(v) else "NaNf" for v in np.ravel(values))

    fill = f'\t\t{name}:_FillValue = {repr(float(da.attrs["_FillValue"]))}f ;\n' if "_FillValue" in da.attrs else ""
    return (
        f"netcdf grid {{\ndimensions:\n\ttime = {da.sizes['time']} ;\n\tlat = {da.sizes['lat']} ;\n"
        f"\tlon = {da.sizes['lon']} ;\nvariables:\n"
        f'\tdouble time(time) ;\n\t\ttime:units = "days since {first}" ;\n\t\ttime:calendar = "standard" ;\n'
        f'\tdouble lat(lat) ;\n\t\tlat:units = "degrees_north" ;\n'
        f'\tdouble lon(lon) ;\n\t\tlon:units = "degrees_east" ;\n'
        f'\tfloat {name}(time, lat, lon) ;\n\t\t{name}:units = "degC" ;\n{fill}'
        f"data:\n time = {', '.join(map(str, days))} ;\n lat = {numbers(da.lat.values)} ;\n"
        f" lon = {numbers(da.lon.values)} ;\n {name} = {numbers(da.values)} ;\n}}\n"
    )


def run_program_on(program, data, output, *options):
    """The program's batch run on a netCDF data file."""
    run = subprocess.run(
        [program, "--data", str(data), "--output", str(output), "--quiet", *options],
        capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL,
    )  # fmt: skip
    assert run.returncode == 0, run.stderr


@pytest.mark.parametrize("gaps", [False, True])
def test_a_netcdf_file_as_the_program_reads_it(program, tmp_path, gaps):
    if shutil.which("ncgen") is None:
        pytest.skip("ncgen is missing (Debian: netcdf-bin)")
    pytest.importorskip("netCDF4")
    da = global_grid(21, spacing=30.0)
    da[:, 1:3, 4:6] = 0.0  # constant series, as rain in a desert: their correlations are NaN
    if gaps:
        da = da.where(np.random.default_rng(21).random(da.shape) >= 0.05).fillna(-999.0)
        da.attrs["_FillValue"] = -999.0
    (tmp_path / "grid.cdl").write_text(cdl(da, "tas"))
    subprocess.run(["ncgen", "-k", "classic", "-o", str(tmp_path / "grid.nc"), str(tmp_path / "grid.cdl")], check=True)
    missing = ["--missing", "-999"] if gaps else []
    run_program_on(program, tmp_path / "grid.nc", tmp_path / "grid.smoothed", "--format", BITS, "--weighting", "2", *missing)
    # The program's grid points, latitude outer and longitude inner, as a coordinate file.
    lon, lat = np.meshgrid(da.lon.values, da.lat.values)
    (tmp_path / "grid.coord").write_text("".join(f"{x} {y}\n" for x, y in zip(lon.ravel(), lat.ravel())))
    theirs = queens.read_monthly(tmp_path / "grid.coord", tmp_path / "grid.smoothed", BITS, 1981, 1983).values
    if gaps:
        theirs[theirs == -999.0] = np.nan

    opened = xr.open_dataset(tmp_path / "grid.nc", engine="netcdf4")["tas"]
    ours = queens.smooth_grid(opened, weighting=2)
    assert np.array_equal(bits(ours.values), bits(theirs.T.reshape(ours.shape)))
    assert np.isnan(ours.values).any() == gaps

    # The program's netCDF output, read by xarray, holds the same values.
    run_program_on(program, tmp_path / "grid.nc", tmp_path / "smoothed.nc", "--weighting", "2")
    written = xr.open_dataset(tmp_path / "smoothed.nc", engine="netcdf4")["tas"]
    assert written.dims == ours.dims
    assert np.array_equal(bits(written.values), bits(ours.values))


def write_stored(path, da, stored, attrs):
    """A netCDF file of `da` with its values stored as `stored` under the
    variable's attributes `attrs`: packed by their scale_factor and
    add_offset, NaN stored as the _FillValue or else the missing_value."""
    netCDF4 = pytest.importorskip("netCDF4")
    with netCDF4.Dataset(path, "w") as nc:
        for dim in da.dims:
            nc.createDimension(dim, da.sizes[dim])
        time = nc.createVariable("time", "f8", ("time",))
        time.units = f"days since {str(da.time.values[0])[:10]}"
        time[:] = (da.time.values - da.time.values[0]).astype("timedelta64[D]").astype(int)
        for name, units in (("lat", "degrees_north"), ("lon", "degrees_east")):
            nc.createVariable(name, "f8", (name,)).units = units
            nc[name][:] = da[name].values
        fill = attrs.get("_FillValue")
        var = nc.createVariable("tas", stored, da.dims, fill_value=fill)
        var.set_auto_maskandscale(False)
        var.setncatts({"units": "degC", **{k: v for k, v in attrs.items() if k != "_FillValue"}})
        values = da.values.astype(np.float64)
        packed = (values - attrs.get("add_offset", 0.0)) / attrs.get("scale_factor", 1.0)
        if np.dtype(stored).kind == "i":
            packed = np.round(packed)
        if np.isnan(values).any():
            packed[np.isnan(values)] = fill if fill is not None else np.atleast_1d(attrs["missing_value"])[0]
        var[:] = packed.astype(stored)


# stored type, the variable's attributes: a valid range of the stored type,
# of the unpacked values (in the type of scale_factor), packing in double
# precision, missing values named by missing_value
STORED = [
    ("f4", dict(_FillValue=np.float32(-999), valid_range=np.float32([-4, 20]))),
    ("f4", dict(valid_min=np.float32(-3))),
    ("f8", dict(missing_value=-999.0, valid_max=18.5)),
    ("i2", dict(_FillValue=np.int16(-32767), scale_factor=np.float32(0.01), add_offset=np.float32(5), valid_range=np.int16([-900, 1300]))),
    ("i2", dict(_FillValue=np.int16(-32767), scale_factor=np.float32(0.002), valid_min=np.float32(-3))),
    ("i4", dict(missing_value=np.int32([-1, -2]), scale_factor=0.001, add_offset=-40.0)),
    ("i2", dict(scale_factor=np.float32(0.01))),
]


@pytest.mark.parametrize("stored,attrs", STORED, ids=[f"{s}-{'-'.join(a)}" for s, a in STORED])
def test_stored_values_as_the_program_reads_them(program, tmp_path, stored, attrs):
    """The netCDF reader's rules: fill values and missing_value compared as
    stored, values outside the valid range missing, packed values unpacked
    in double precision and rounded once. Opened as stored, smooth_grid
    gives the program's bits; decoded by xarray, its missing months, and
    values within xarray's unpacking."""
    da = global_grid(22, spacing=30.0)
    da[0, 1, :2] = [-4.0, 18.0]  # on the bounds of the valid ranges, stored or unpacked
    if "_FillValue" in attrs or "missing_value" in attrs:
        da = da.where(np.random.default_rng(22).random(da.shape) >= 0.05)
    write_stored(tmp_path / "grid.nc", da, stored, attrs)
    run_program_on(program, tmp_path / "grid.nc", tmp_path / "smoothed.nc", "--weighting", "1")
    theirs = xr.open_dataset(tmp_path / "smoothed.nc")["tas"].values
    assert np.isnan(theirs).any() == bool(set(attrs) - {"scale_factor", "add_offset"})

    as_stored = xr.open_dataset(tmp_path / "grid.nc", mask_and_scale=False)["tas"]
    assert as_stored.dtype == np.dtype(stored)
    ours = queens.smooth_grid(as_stored, weighting=1)
    assert np.array_equal(bits(ours.values), bits(theirs))
    # Its values are no longer those the attributes describe.
    if np.dtype(stored).kind == "i":
        kept = {"_FillValue", "missing_value", "scale_factor", "add_offset", "valid_range", "valid_min", "valid_max"}
        assert not kept & set(ours.attrs) and ours.attrs["units"] == as_stored.attrs["units"]
    chunked = xr.open_dataset(tmp_path / "grid.nc", mask_and_scale=False, chunks=dict(lat=4, lon=5))["tas"]
    assert np.array_equal(bits(queens.smooth_grid(chunked, weighting=1).values), bits(theirs))

    decoded = queens.smooth_grid(xr.open_dataset(tmp_path / "grid.nc")["tas"], weighting=1)
    assert np.array_equal(np.isnan(decoded.values), np.isnan(theirs))
    if np.dtype(stored).kind == "f":
        assert np.array_equal(bits(decoded.values), bits(theirs))
    else:
        assert np.allclose(decoded.values, theirs, rtol=1e-5, atol=1e-4, equal_nan=True)
