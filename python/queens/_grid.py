"""queens.smooth_grid: the smoothing of an xarray DataArray on a latitude and
longitude grid, in memory or chunk by chunk through dask."""

import datetime
import functools
import math
import typing

import numpy as np

from queens import _arrays, _queens

# CF's units of longitude and latitude.
_LON_UNITS = {"degrees_east", "degree_east", "degree_e", "degrees_e", "degreee", "degreese"}
_LAT_UNITS = {"degrees_north", "degree_north", "degree_n", "degrees_n", "degreen", "degreesn"}

# netCDF's default fill value of single-precision data: the missing-value
# code of data whose attributes name none.
_DEFAULT_FILL = np.float32(9.9692099683868690e36)


def _axis_of(var):
    """What a coordinate variable says it is, in the netCDF reader's order:
    its units, its standard_name, its axis, then units "UNIT since DATE"
    (moved to the encoding when xarray decodes the times) or times."""
    a = {k: str(v).strip().lower() for k, v in var.attrs.items() if isinstance(v, str)}
    units = a.get("units", "")
    if units in _LON_UNITS:
        return "lon"
    if units in _LAT_UNITS:
        return "lat"
    named = {"longitude": "lon", "latitude": "lat", "time": "time"}
    if a.get("standard_name") in named:
        return named[a["standard_name"]]
    axes = {"x": "lon", "y": "lat", "t": "time"}
    if a.get("axis") in axes:
        return axes[a["axis"]]
    encoded = str(var.encoding.get("units", "")).lower()
    times = np.issubdtype(var.dtype, np.datetime64) or (
        var.dtype == object and var.size > 0 and hasattr(var.values.flat[0], "calendar")
    )
    if " since " in units or " since " in encoded or times:
        return "time"
    return None


def _axes(da):
    """The time, latitude and longitude dims of `da`, found as CF says: by
    their coordinate variables' units, axis or standard_name, not by name."""
    found = {"time": [], "lat": [], "lon": []}
    for dim in da.dims:
        if dim not in da.coords:
            continue
        kind = _axis_of(da.coords[dim])
        if kind is not None:
            found[kind].append(dim)
    names = {"time": "time", "lat": "latitude", "lon": "longitude"}
    for kind, dims in found.items():
        if len(dims) > 1:
            raise ValueError(f"da: several {names[kind]} axes: {', '.join(map(str, dims))}")
    for kind, dims in found.items():
        if not dims:
            if kind != "time":
                flat = [
                    str(n)
                    for n, c in da.coords.items()
                    if c.ndim > 1 and _axis_of(c) == kind
                ]
                if flat:
                    raise ValueError(
                        f"da: the {names[kind]} {flat[0]}{da.coords[flat[0]].dims} is two-dimensional:"
                        " only grids of latitude and longitude axes are smoothed"
                    )
            raise ValueError(
                f"da: no {names[kind]} axis among the dims {da.dims}: a coordinate variable with "
                + {
                    "lon": "units 'degrees_east', axis 'X' or standard_name 'longitude'",
                    "lat": "units 'degrees_north', axis 'Y' or standard_name 'latitude'",
                    "time": "axis 'T', standard_name 'time', times or units 'UNIT since DATE'",
                }[kind]
                + " is needed"
            )
    time, lat, lon = found["time"][0], found["lat"][0], found["lon"][0]
    for dim in da.dims:
        if dim not in (time, lat, lon) and da.sizes[dim] != 1:
            raise ValueError(
                f"da: the dim {dim} of size {da.sizes[dim]} is neither time, latitude nor longitude"
                " (other dims must have size 1)"
            )
    return time, lat, lon


def _steps(axis, name, d, t):
    """Refuses an axis whose steps are not all d within t, one way."""
    values = np.asarray(axis.values, dtype=np.float64)
    steps = np.diff(values)
    if steps.size == 0:
        return
    sizes = np.abs(steps).astype(np.float32)
    off = np.abs(sizes - d) > t
    turns = np.sign(steps) != np.sign(steps[0])
    if off.any() or turns.any():
        k = int(np.argmax(off | turns))
        raise ValueError(
            f"da: the {name} axis {axis.name} is not evenly spaced: its step from {values[k]:.9g} to "
            f"{values[k + 1]:.9g} is not {float(d):.9g} within {float(t):.9g}"
        )


def _grid(lat, lon):
    """The spacing D of the axes, with the tolerance T = D / 1000 of a
    position: D is the longitude axis's first step (the latitude axis's for a
    single longitude), in double precision, rounded to single."""
    for axis in (lon, lat):
        if axis.size >= 2:
            v = np.asarray(axis.values[:2], dtype=np.float64)
            d = np.float32(abs(v[1] - v[0]))
            break
    else:
        return None, None
    if not (math.isfinite(d) and d > 0):
        raise ValueError(f"da: the spacing of the axes, {d}, is not a positive finite number")
    t = d / np.float32(1000)
    _steps(lon, "longitude", d, t)
    _steps(lat, "latitude", d, t)
    return d, t


def _covers_circle(lon, d, t):
    """The longitudes go round the circle: their span and one step more make
    360 within the tolerance, in double precision, as the netCDF reader has it."""
    if d is None or lon.size < 2:
        return False
    v = np.asarray(lon.values, dtype=np.float64)
    return bool(abs(abs(v[-1] - v[0]) + float(d) - 360.0) <= float(t))


# The attributes of values stored packed, and of the range of valid values.
_PACKING = ("scale_factor", "add_offset")
_RANGE = ("valid_range", "valid_min", "valid_max")


class _Reading(typing.NamedTuple):
    """How smooth_grid reads the values of a DataArray."""

    codes: list  # the missing-value codes, as the values hold them
    unpack: tuple  # the scale and offset of packed values, or None
    low: float  # values below it are missing, or None
    high: float  # values above it are missing, or None
    rangeunpacked: bool  # low and high are of unpacked values
    also: np.float32  # `missing`, compared once unpacked, or None
    v: np.float32  # the code V of the missing-value rules
    named: bool  # the attributes or the call name missing values


def _numbers(source, key, count):
    value = np.atleast_1d(np.asarray(source[key]))
    if value.size != count:
        raise ValueError(f"da: its {key} is not {'one value' if count == 1 else 'two values'}")
    return value


def _as_stored(code, dtype):
    """A missing-value code as values of `dtype` hold it, as the netCDF
    reader compares them; None when no integer can equal it."""
    if dtype.kind in "iu":
        info = np.iinfo(dtype)
        return dtype.type(code) if code.is_integer() and info.min <= code <= info.max else None
    with np.errstate(over="ignore"):
        return dtype.type(code) if dtype.kind == "f" else code


def _reading(da, missing):
    """How the values of `da` are read, by the netCDF reader's rules: NaN, the
    _FillValue and missing_value of its attributes or encoding (compared as
    the values hold them, before unpacking) and values outside valid_range,
    valid_min or valid_max are missing; values packed, with scale_factor or
    add_offset among the attributes, are unpacked in double precision and
    rounded once. A valid range in the type of scale_factor, not that of the
    values stored, is of unpacked values. Values that xarray has decoded
    (the packing in their encoding, the fill values masked) take their valid
    range of stored values as unpacked. V is `missing`, else the first code
    of values that are not integers, else netCDF's default float fill."""
    attrs, encoding = da.attrs, da.encoding
    decoded = any(k in encoding for k in _PACKING)
    packing = attrs if any(k in attrs for k in _PACKING) else encoding if decoded else {}
    stored = np.dtype(encoding.get("dtype", da.dtype)) if decoded else da.dtype
    scale, offset, scaletype = 1.0, 0.0, None
    for key in _PACKING:
        if key in packing:
            value = _numbers(packing, key, 1)
            scaletype = value.dtype
            scale, offset = (float(value[0]), offset) if key == "scale_factor" else (scale, float(value[0]))

    codes, fills = [], False
    for source in (attrs,) if decoded else (attrs, encoding):
        for key in ("_FillValue", "missing_value"):
            if key in source:
                fills = True
                for c in np.atleast_1d(np.asarray(source[key], dtype=np.float64)):
                    code = _as_stored(float(c), da.dtype)
                    if code is not None and not math.isnan(code):
                        codes.append(code)
    fills = fills or (decoded and any(k in encoding for k in ("_FillValue", "missing_value")))

    bounds = attrs if any(k in attrs for k in _RANGE) else encoding
    low = high = rangetype = None
    if "valid_range" in bounds:
        value = _numbers(bounds, "valid_range", 2)
        low, high, rangetype = float(value[0]), float(value[1]), value.dtype
    else:
        for key in ("valid_min", "valid_max"):
            if key in bounds:
                value = np.atleast_1d(np.asarray(bounds[key]))
                rangetype = value.dtype
                low, high = (float(value[0]), high) if key == "valid_min" else (low, float(value[0]))
    rangeunpacked = bool(packing) and rangetype == scaletype and rangetype != stored
    if decoded and not rangeunpacked:
        # Halfway to the next stored integer, clear of xarray's roundings.
        half = 0.5 if stored.kind in "iu" else 0.0
        low = None if low is None else (low - half) * scale + offset
        high = None if high is None else (high + half) * scale + offset
        if scale < 0:
            low, high = high, low

    if missing is not None:
        v = missing
    else:
        finite = [c for c in codes if math.isfinite(c)]
        v = finite[0] if finite and stored.kind == "f" and not packing else _DEFAULT_FILL
    return _Reading(
        codes=codes,
        unpack=(scale, offset) if packing and not decoded else None,
        low=low,
        high=high,
        rangeunpacked=rangeunpacked,
        also=missing,
        v=np.float32(v),
        named=fills or low is not None or high is not None or missing is not None,
    )


def _decode(values, reading):
    """Values as the netCDF reader gives them to the smoothing, in single
    precision, each missing one given as V."""
    raw = np.asarray(values)
    if reading.unpack is not None:
        scale, offset = reading.unpack
        unpacked = raw.astype(np.float64) * scale + offset
        out = unpacked.astype(np.float32)
    else:
        out = raw.astype(np.float32, copy=False)
    gone = np.isnan(raw) if raw.dtype.kind == "f" and _holds_nan(raw) else np.zeros(raw.shape, dtype=bool)
    for code in reading.codes:
        gone |= raw == code
    if reading.low is not None or reading.high is not None:
        x = unpacked if reading.unpack is not None and reading.rangeunpacked else raw.astype(np.float64)
        if reading.low is not None:
            gone |= x < reading.low
        if reading.high is not None:
            gone |= x > reading.high
    if reading.also is not None:
        gone |= out == reading.also
    if gone.any():
        out = out.copy() if out is raw else out  # the DataArray's own values stay as they are
        out[gone] = reading.v
    return out


def _smooth_block(block, first, iy, ix, *, lonv, latv, options, reading, wrap, threads):
    """Smooths one block (time, lat, lon) of a grid, its ghost cells included.

    `first` is the grid's first grid point, whose leading -10.0 months set
    the months every correlation leaves out; `iy` and `ix` hold the block's
    latitude and longitude indices in the whole grid. The library takes the
    block's grid points in the whole grid's order (latitude outer, longitude
    inner), each once, after the first grid point, which stands at no
    position: each neighbourhood is then listed as in the whole grid.
    """
    if block.size == 0:
        return np.empty(block.shape, dtype=np.float32)
    # A periodic overlap brings columns from the other end of the grid, or
    # a column twice.
    rows, rowpick, rowback = np.unique(iy.ravel(), return_index=True, return_inverse=True)
    cols, colpick, colback = np.unique(ix.ravel(), return_index=True, return_inverse=True)
    block = _decode(block, reading)
    first = _decode(first, reading)
    out = _queens.smooth_block(
        block,
        rowpick,
        colpick,
        rowback,
        colback,
        np.ascontiguousarray(first.ravel()),
        latv[rows],
        lonv[cols],
        rows,
        cols,
        lonv.size,
        **_arrays.library_options(dict(options, missing=reading.v), wrap, threads),
    )
    out[out == reading.v] = np.nan
    return out


def _history(options, d, wrap, v):
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    words = [f"weighting={options['iopt']}", f"spacing={d!s}", f"wrap={wrap}"]
    if v is not None:
        words.append(f"missing={v!s}")
    if options["anomalies"]:
        words.append("anomalies=True")
    if options["min_members"] != 1:
        words.append(f"min_members={options['min_members']}")
    return f"{stamp}: queens.smooth_grid({', '.join(words)})"


def smooth_grid(
    da, *, weighting=1, wrap=None, missing=None, anomalies=False, min_members=1, threads=None
):
    """Smooth a DataArray of monthly values on a latitude and longitude grid.

    The grid's time, latitude and longitude axes are found as the CF
    conventions say, by their coordinate variables' ``units``
    (``degrees_east``, ``degrees_north`` and their variants), ``axis`` or
    ``standard_name`` (a time axis also by its times or ``UNIT since DATE``
    units), in any order; latitude may run north to south and longitude on
    0..360 or -180..180. The grid points are the (longitude, latitude) pairs,
    numbered latitude outer and longitude inner in the array's own index
    order, as the program numbers those of a netCDF file: this fixes each
    neighbourhood's order and so the bits, which are those of
    :func:`smooth` on that table.

    Parameters
    ----------
    da : xarray.DataArray
        Monthly values with a time axis of whole years and latitude and
        longitude axes; other dims must have size 1. Converted to float32
        (unpacked first when packed, see Notes).
        Backed by dask, it is smoothed lazily, chunk by chunk, through
        :func:`dask.array.map_overlap` with an overlap of one grid point
        (periodic in longitude under the wrap), with the same bits as in one
        piece; its time axis must then be one chunk.
    weighting : {0, 1, 2}, optional
        As for :func:`smooth`.
    wrap : bool, optional
        The longitudes are cyclic over 360. None: on when they go round the
        whole circle.
    missing : float, optional
        Values equal to it (once unpacked) are missing too.
    anomalies, min_members : optional
        As for :func:`smooth`.
    threads : int, optional
        The threads each piece is smoothed on. None: QUEENS_THREADS, else the
        cores this process may use, shared among the chunks of a dask array.

    Returns
    -------
    xarray.DataArray of float32
        The smoothed values, of the same shape, dims, coordinates, attributes
        and name as `da`, with a line at the front of ``history`` that gives
        the time and the options. `da` is left as it was.

    Raises
    ------
    ValueError
        An argument the program would refuse; no time, latitude or longitude
        axis, or several; two-dimensional coordinates; axes whose steps are
        not all the spacing D (the first step of the longitude axis) within
        D / 1000; a number of months that is not a multiple of 12; a dask
        array whose time axis is in several chunks; a ``scale_factor`` or
        ``add_offset`` of several values, a ``valid_range`` of other than
        two, as the program refuses them. A neighbourhood of more
        than nine grid points (a meridian given twice, under the wrap), named
        by its grid point: the first in the grid, or under dask one of the
        chunk that met it first, when the result is computed.

    Notes
    -----
    The spacing D is that of the axes, and positions match within D / 1000,
    as for ``smooth(..., spacing=D)``. As :func:`smooth`, it is stopped by
    an interrupt on the interpreter's main thread.

    The values are read as the program reads a netCDF variable. Missing
    are NaN, the ``_FillValue`` and ``missing_value`` of the attributes or
    the encoding (compared as the values hold them), values outside
    ``valid_range``, ``valid_min`` or ``valid_max``, and values equal to
    `missing`. Values stored packed, ``scale_factor`` or ``add_offset``
    among the attributes (a file opened with ``mask_and_scale=False``), are
    unpacked in double precision and rounded once to single, as the program
    unpacks them; a valid range in the type of ``scale_factor``, not that of
    the stored values, is of unpacked values. So opened, a file gives the
    program's bits. xarray's own decoding (``mask_and_scale=True``, its
    default) masks the fill values, leaves the valid range to smooth_grid,
    which takes it as of the stored values unpacked unless it is of
    unpacked ones, and unpacks short integers in single precision, which may
    differ from the program's in the last bits. Packed or integer values
    come back without the attributes and encoding that describe the stored
    values (their packing, fill values, valid range and type).

    The program's missing-value rules apply, as they do to every netCDF
    file it reads: missing values are left out of the correlations and the
    means, a correlation that is NaN (with a constant series, such as a
    desert's rain) weighs 0.0, and a month without a smoothed value comes
    back as NaN (a smoothed value that comes out exactly equal to the
    missing-value code V too, as any reader of the data would take it).
    """
    import xarray as xr

    if not isinstance(da, xr.DataArray):
        raise TypeError(f"da: an xarray.DataArray is needed, not {type(da).__name__}")
    options = _arrays.check_options(weighting, None, missing, anomalies, min_members)
    time, lat, lon = _axes(da)
    nmon = da.sizes[time]
    if nmon % 12 != 0:
        raise ValueError(f"da: the time axis {time} has {nmon} months, not whole years (a multiple of 12)")
    d, t = _grid(da[lat], da[lon])
    options["spacing"] = d
    if wrap is None:
        wrap = _covers_circle(da[lon], d, t)
    wrap = bool(wrap)

    reading = _reading(da, options["missing"])
    options["missing"] = None

    extra = [dim for dim in da.dims if dim not in (time, lat, lon)]
    grid = da.transpose(time, lat, lon, *extra)
    data = grid.data
    if extra:
        data = data.reshape(data.shape[:3])
    nlat, nlon = grid.sizes[lat], grid.sizes[lon]
    lonv = np.asarray(grid[lon].values, dtype=np.float32)
    latv = np.asarray(grid[lat].values, dtype=np.float32)
    # The chunks of a dask array may be smoothed side by side: they share the cores.
    pieces = len(data.chunks[1]) * len(data.chunks[2]) if _is_dask(data) else 1
    workers = _arrays.check_threads(threads, pieces)
    block = functools.partial(
        _smooth_block,
        lonv=lonv,
        latv=latv,
        options=options,
        reading=reading,
        wrap=wrap,
        threads=workers,
    )

    if _is_dask(data):
        import dask.array as dsa

        if len(data.chunks[0]) > 1:
            raise ValueError(
                f"da: the time axis {time} is in {len(data.chunks[0])} chunks: rechunk it into one "
                f"(da.chunk({{{time!r}: -1}})), since each correlation needs a grid point's whole series"
            )
        iy = dsa.arange(nlat, chunks=(data.chunks[1],)).reshape(1, nlat, 1)
        ix = dsa.arange(nlon, chunks=(data.chunks[2],)).reshape(1, 1, nlon)
        around = "periodic" if wrap else "none"
        result = dsa.map_overlap(
            block,
            data,
            data[:, 0:1, 0:1],
            iy,
            ix,
            depth=[{0: 0, 1: 1, 2: 1}, 0, {0: 0, 1: 1, 2: 0}, {0: 0, 1: 0, 2: 1}],
            boundary=[{0: "none", 1: "none", 2: around}, "none", "none", {0: "none", 1: "none", 2: around}],
            dtype=np.float32,
            meta=np.empty((0, 0, 0), dtype=np.float32),
        )
    else:
        values = np.asarray(data)
        result = block(values, values[:, 0:1, 0:1], np.arange(nlat), np.arange(nlon))

    if extra:
        result = result.reshape(grid.shape)
    out = grid.copy(data=result).transpose(*da.dims)
    if reading.unpack is not None or da.dtype.kind in "iu":
        # What describes the stored integers or packing describes these values no more.
        for key in ("_FillValue", "missing_value", "dtype", *_PACKING, *_RANGE):
            out.attrs.pop(key, None)
            out.encoding.pop(key, None)
    v = reading.v if reading.named else None
    old = out.attrs.get("history")
    line = _history(options | {"missing": v}, d, wrap, v)
    out.attrs["history"] = line if not old else f"{line}\n{old}"
    return out


def _holds_nan(values):
    """Whether the values hold NaN: their minimum is NaN exactly then."""
    return values.size > 0 and bool(np.isnan(values.min()))


def _is_dask(data):
    return type(data).__module__.split(".")[0] == "dask"
