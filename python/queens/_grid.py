"""queens.smooth_grid: the smoothing of an xarray DataArray on a latitude and
longitude grid, in memory or chunk by chunk through dask."""

import datetime
import functools
import math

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


def _fills(da, missing):
    """The missing-value codes of `da` and the code V the library is given:
    `missing`, else the _FillValue or missing_value of its attributes or
    encoding, else the default single-precision fill."""
    codes = []
    for source in (da.attrs, da.encoding):
        for key in ("_FillValue", "missing_value"):
            if key in source:
                codes.extend(np.atleast_1d(np.asarray(source[key], dtype=np.float64)))
    codes = [np.float32(c) for c in codes if math.isfinite(c)]
    v = missing if missing is not None else (codes[0] if codes else _DEFAULT_FILL)
    return codes, v


def _smooth_block(block, first, iy, ix, hasnan, *, lonv, latv, options, rules, wrap, threads):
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
    opts = dict(options)
    codes, v = rules
    if codes is not None or bool(np.asarray(hasnan).ravel()[0]):
        def marked(values):
            out = np.isnan(values)
            for c in codes or ():
                out |= values == c
            return out

        block = np.where(marked(block), v, block)
        first = np.where(marked(first), v, first)
        opts["missing"] = v
    out = _queens.smooth_block(
        block,
        rowpick,
        colpick,
        rowback,
        colback,
        np.ascontiguousarray(first.ravel(), dtype=np.float32),
        latv[rows],
        lonv[cols],
        rows,
        cols,
        lonv.size,
        **_arrays.library_options(opts, wrap, threads),
    )
    if opts["missing"] is not None:
        out[out == v] = np.nan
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
        longitude axes; other dims must have size 1. Converted to float32.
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
        Values equal to it are missing too.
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
        array whose time axis is in several chunks. A neighbourhood of more
        than nine grid points (a meridian given twice, under the wrap), named
        by its grid point: the first in the grid, or under dask one of the
        chunk that met it first, when the result is computed.

    Notes
    -----
    The spacing D is that of the axes, and positions match within D / 1000,
    as for ``smooth(..., spacing=D)``.

    Missing values: where `da` holds NaN, or its attributes (or encoding)
    name a ``_FillValue`` or ``missing_value``, or `missing` is given, the
    program's missing-value rules apply: those values are left out of the
    correlations and the means, and a month without a smoothed value comes
    back as NaN (a smoothed value that comes out exactly equal to the
    missing-value code too, as any reader of the data would take it).
    Otherwise the plain rules apply. For a dask array that names no
    missing-value code, whether it holds NaN is found by a pass over the
    data in the same graph, before the smoothing; naming `missing` spares it.
    """
    import xarray as xr

    if not isinstance(da, xr.DataArray):
        raise TypeError(f"da: an xarray.DataArray is needed, not {type(da).__name__}")
    options = _arrays.check_options(weighting, None, missing, anomalies, min_members)
    if np.issubdtype(da.dtype, np.integer) and ({"scale_factor", "add_offset"} & set(da.attrs)):
        raise ValueError(
            "da: packed values (scale_factor, add_offset): open the data with mask_and_scale=True"
        )
    time, lat, lon = _axes(da)
    nmon = da.sizes[time]
    if nmon % 12 != 0:
        raise ValueError(f"da: the time axis {time} has {nmon} months, not whole years (a multiple of 12)")
    d, t = _grid(da[lat], da[lon])
    options["spacing"] = d
    if wrap is None:
        wrap = _covers_circle(da[lon], d, t)
    wrap = bool(wrap)

    codes, v = _fills(da, options["missing"])
    named = options["missing"] is not None or bool(codes)
    if options["missing"] is not None:
        codes.append(options["missing"])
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
        rules=(codes if named else None, v),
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
        data = data.astype(np.float32)
        if named:
            hasnan = dsa.zeros((1, 1, 1), dtype=bool)
        else:
            found = data.map_blocks(
                lambda b: np.full((1, 1, 1), _holds_nan(b)),
                chunks=tuple((1,) * len(c) for c in data.chunks),
                dtype=bool,
            )
            hasnan = found.any().reshape(1, 1, 1)
        iy = dsa.arange(nlat, chunks=(data.chunks[1],)).reshape(1, nlat, 1)
        ix = dsa.arange(nlon, chunks=(data.chunks[2],)).reshape(1, 1, nlon)
        around = "periodic" if wrap else "none"
        result = dsa.map_overlap(
            block,
            data,
            data[:, 0:1, 0:1],
            iy,
            ix,
            hasnan,
            depth=[{0: 0, 1: 1, 2: 1}, 0, {0: 0, 1: 1, 2: 0}, {0: 0, 1: 0, 2: 1}, 0],
            boundary=[
                {0: "none", 1: "none", 2: around},
                "none",
                "none",
                {0: "none", 1: "none", 2: around},
                "none",
            ],
            dtype=np.float32,
            meta=np.empty((0, 0, 0), dtype=np.float32),
        )
    else:
        values = np.asarray(data, dtype=np.float32)
        hasnan = np.array(not named and _holds_nan(values))
        result = block(values, values[:, 0:1, 0:1], np.arange(nlat), np.arange(nlon), hasnan)

    if extra:
        result = result.reshape(grid.shape)
    out = grid.copy(data=result).transpose(*da.dims)
    old = out.attrs.get("history")
    line = _history(options | {"missing": v if named else None}, d, wrap, v if named else None)
    out.attrs["history"] = line if not old else f"{line}\n{old}"
    return out


def _holds_nan(values):
    """Whether the values hold NaN: their minimum is NaN exactly then."""
    return values.size > 0 and bool(np.isnan(values.min()))


def _is_dask(data):
    return type(data).__module__.split(".")[0] == "dask"
