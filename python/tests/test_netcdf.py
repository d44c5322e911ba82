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


@pytest.mark.parametrize("gaps", [False, True])
def test_a_netcdf_file_as_the_program_reads_it(program, tmp_path, gaps):
    if shutil.which("ncgen") is None:
        pytest.skip("ncgen is missing (Debian: netcdf-bin)")
    pytest.importorskip("netCDF4")
    da = global_grid(21, spacing=30.0)
    if gaps:
        da = da.where(np.random.default_rng(21).random(da.shape) >= 0.05).fillna(-999.0)
        da.attrs["_FillValue"] = -999.0
    (tmp_path / "grid.cdl").write_text(cdl(da, "tas"))
    subprocess.run(["ncgen", "-k", "classic", "-o", str(tmp_path / "grid.nc"), str(tmp_path / "grid.cdl")], check=True)
    missing = ["--missing", "-999"] if gaps else []
    run = subprocess.run(
        [program, "--data", str(tmp_path / "grid.nc"), "--output", str(tmp_path / "grid.smoothed"),
         "--format", BITS, "--weighting", "2", "--quiet", *missing],
        capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL,
    )  # fmt: skip
    assert run.returncode == 0, run.stderr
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
    run = subprocess.run(
        [program, "--data", str(tmp_path / "grid.nc"), "--output", str(tmp_path / "smoothed.nc"),
         "--weighting", "2", "--quiet"],
        capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL,
    )  # fmt: skip
    assert run.returncode == 0, run.stderr
    written = xr.open_dataset(tmp_path / "smoothed.nc", engine="netcdf4")["tas"]
    assert written.dims == ours.dims
    assert np.array_equal(bits(written.values), bits(ours.values))
