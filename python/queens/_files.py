"""queens.read_monthly and queens.write_monthly: the program's files as DataArrays."""

import os
import warnings

import numpy as np

from queens import _queens
from queens._arrays import _integer

# The span of years whose months datetime64[ns] can hold.
_TIMESPAN = (1678, 2261)


def _check_format(format):
    if not isinstance(format, str):
        raise TypeError(f"format: a text is needed, not {type(format).__name__}")
    fault = _queens.format_fault(format)
    if fault:
        raise ValueError(f"format: '{format}' does not parse: {fault}")


def _year(value, name):
    year = _integer(value, name)
    if not -(2**31) <= year < 2**31:
        raise ValueError(f"{name}: '{value}' is not a 32-bit integer")
    return year


def _time(first_year, nmon):
    """The months' coordinates: year and month, and the time of each
    month's first day where datetime64[ns] holds it."""
    months = np.arange(nmon)
    coords = {
        "year": ("time", (first_year + months // 12).astype(np.int32)),
        "month": ("time", (months % 12 + 1).astype(np.int32)),
    }
    last_year = first_year + (nmon - 1) // 12
    if nmon > 0 and _TIMESPAN[0] <= first_year and last_year <= _TIMESPAN[1]:
        start = np.datetime64(f"{first_year:04d}-01", "M")
        coords["time"] = ("time", (start + months).astype("datetime64[ns]"))
    return coords


def read_monthly(coords, data, format, first_year, last_year):
    """Read a coordinate file and a monthly data file as the program reads them.

    The coordinate file holds one grid point a record: two numbers, read
    free-form (separated by blanks or a comma). The monthly data file holds
    a block for each grid point in that order: a header line, then one
    record a year from `first_year` to `last_year`, read under `format`: the
    year, then the twelve monthly values. Both are read through the
    program's own record I/O, so the values are the program's, bit for bit.

    Parameters
    ----------
    coords, data : str or os.PathLike
        The coordinate file and the monthly data file.
    format : str
        The record format of a year, in Fortran edit-descriptor notation,
        such as ``"(i5,12f7.2)"``.
    first_year, last_year : int
        The years each block holds. As in the program, a record's year field
        is read and not used; the first that names another year is told in a
        RuntimeWarning.

    Returns
    -------
    xarray.DataArray of float32, dims (point, time)
        The monthly values, with the coordinates ``lon(point)`` and
        ``lat(point)`` (the first and second value of each pair),
        ``header(point)`` (each header line as read, without its line end),
        ``year(time)`` and ``month(time)``, and ``time(time)``, the first day
        of each month, where the years lie from 1678 to 2261.

    Raises
    ------
    ValueError
        A format that does not parse, or a last year before the first.
    OSError
        A file that cannot be opened or read, or a record that does not
        match its format, with the program's diagnostic: the file, its line,
        the field, the grid point and year, and the reason.

    See Also
    --------
    write_monthly : writes the two files back.
    """
    import xarray as xr

    _check_format(format)
    first = _year(first_year, "first_year")
    last = _year(last_year, "last_year")
    if last < first:
        raise ValueError(f"last_year: {last} is before first_year, {first}")
    lon, lat = _queens.read_coords(_path(coords, "coords"))
    headers, values, note = _queens.read_monthly(_path(data, "data"), len(lon), format, first, last)
    if note is not None:
        count, words = note
        more = f" ({count} such records in all)" if count > 1 else ""
        warnings.warn(words + more, RuntimeWarning, stacklevel=2)
    return xr.DataArray(
        values,
        dims=("point", "time"),
        coords={
            "lon": ("point", lon),
            "lat": ("point", lat),
            "header": ("point", np.array(headers, dtype=object)),
            **_time(first, values.shape[1]),
        },
    )


def _path(name, argument):
    """A file name as the system takes it: any bytes but NUL."""
    try:
        return os.fsencode(os.fspath(name))
    except TypeError:
        raise TypeError(f"{argument}: a file name is needed, not {type(name).__name__}") from None


def _one_file(a, b):
    """Whether two file names name one file, as the program refuses its
    outputs: the same file, or the same path where there is none yet."""
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def _first_year(da):
    if "year" in da.coords:
        return _year(da.coords["year"].values[0], "da.year")
    if "time" in da.coords:
        t = da.coords["time"].values[0]
        if np.issubdtype(np.asarray(t).dtype, np.datetime64):
            return int(np.datetime64(t, "Y").astype(int)) + 1970
        if hasattr(t, "year"):
            return _year(t.year, "da.time")
    raise ValueError("da: no year or time coordinate gives the first year")


def _header(ig, lon, lat):
    return f"{ig:5d}{lon:8.2f}{lat:8.2f}"


def write_monthly(da, coords, data, format):
    """Write a DataArray of grid points and months as the program's two files.

    The coordinate file gets one line a grid point, its two coordinates each
    in the shortest form that reads back to the same single-precision value,
    right-aligned in eight columns (or more). The monthly data file gets, for
    each grid point, its header line and one record a year under `format`,
    the years counted from the first. Both are written through the program's
    own record I/O: what :func:`read_monthly` read from files written so (the
    bundled example's) is written back byte for byte.

    Parameters
    ----------
    da : xarray.DataArray, dims (point, time)
        The monthly values, converted to float32, with the coordinates
        ``lon(point)`` and ``lat(point)``, and ``year(time)`` or a ``time``
        coordinate that gives the first year. ``header(point)`` gives the
        header lines; without it each is made from the grid point's number
        and coordinates (``i5,2f8.2``).
    coords, data : str or os.PathLike
        The coordinate file and the monthly data file, created or replaced.
    format : str
        The record format of a year, such as ``"(i5,12f7.2)"``. A value too
        wide for its field is written as asterisks, as in the program.

    Raises
    ------
    ValueError
        A format that does not parse, a DataArray without the dims,
        coordinates or whole years needed, or a data file that is the
        coordinate file (under any name).
    OSError
        A file that cannot be created or written, with the program's
        diagnostic.
    """
    _check_format(format)
    if set(da.dims) != {"point", "time"}:
        raise ValueError(f"da: dims (point, time) needed, not {da.dims}")
    da = da.transpose("point", "time")
    for name in ("lon", "lat"):
        if name not in da.coords or da.coords[name].dims != ("point",):
            raise ValueError(f"da: the coordinate {name}(point) is needed")
    nmon = da.sizes["time"]
    if nmon % 12 != 0:
        raise ValueError(f"da: {nmon} months are not whole years (a multiple of 12)")
    first = _first_year(da) if nmon > 0 else 0
    lon = np.ascontiguousarray(da.coords["lon"].values, dtype=np.float32)
    lat = np.ascontiguousarray(da.coords["lat"].values, dtype=np.float32)
    if "header" in da.coords:
        headers = [str(h) for h in da.coords["header"].values]
    else:
        headers = [_header(ig, x, y) for ig, (x, y) in enumerate(zip(lon, lat), start=1)]
    # Bytes that were not UTF-8 when read go back as they were.
    headers = [h.encode("utf-8", "surrogateescape") for h in headers]
    values = np.ascontiguousarray(da.values, dtype=np.float32)
    coordfile, datafile = _path(coords, "coords"), _path(data, "data")
    if _one_file(coordfile, datafile):
        raise ValueError(f"data: '{os.fsdecode(datafile)}' is the coordinate file '{os.fsdecode(coordfile)}'")
    _queens.write_coords(coordfile, lon, lat)
    _queens.write_monthly(datafile, headers, values, format, first)
