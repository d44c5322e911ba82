"""queens.smooth: the smoothing of numpy arrays, and the checks of its arguments."""

import math
import operator
import os
import warnings

import numpy as np

from queens import _queens


def _integer(value, name):
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name}: an integer is needed, not {type(value).__name__}") from None


def _floats(value, name):
    """An array as a contiguous float32 one; what cannot be converted, named."""
    try:
        return np.ascontiguousarray(value, dtype=np.float32)
    except (TypeError, ValueError) as e:
        raise type(e)(f"{name}: {e}") from None


def check_weighting(weighting):
    """The weighting option 0, 1 or 2; ValueError otherwise."""
    if isinstance(weighting, bool) or _integer(weighting, "weighting") not in (0, 1, 2):
        raise ValueError(f"weighting: '{weighting}' is not 0, 1 or 2")
    return operator.index(weighting)


def _single(value, name):
    """A real as a single-precision value (rounded to nearest)."""
    try:
        with np.errstate(over="ignore"):
            return np.float32(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name}: a real number is needed, not {type(value).__name__}") from None


def check_spacing(spacing):
    """None, or the spacing as a positive finite single-precision value."""
    if spacing is None:
        return None
    d = _single(spacing, "spacing")
    if not (math.isfinite(d) and d > 0):
        raise ValueError(f"spacing: '{spacing}' is not a positive finite number")
    return d


def check_missing(missing):
    """None, or the missing-value code as a finite single-precision value."""
    if missing is None:
        return None
    v = _single(missing, "missing")
    if not math.isfinite(v):
        raise ValueError(f"missing: '{missing}' is not a finite number")
    return v


def check_min_members(min_members):
    """The floor on members present, 1 to 9."""
    n = _integer(min_members, "min_members")
    if isinstance(min_members, bool) or not 1 <= n <= _queens.maxnbr:
        raise ValueError(f"min_members: '{min_members}' is not a whole number from 1 to 9")
    return n


def check_threads(threads, pieces=1):
    """The threads of a smoothing: the argument, else QUEENS_THREADS, else
    as many as the cores this process may use, as in the program; those
    cores shared among `pieces` smoothed at once, at least one each."""
    if threads is not None:
        n = _integer(threads, "threads")
        if isinstance(threads, bool) or n < 1:
            raise ValueError(f"threads: '{threads}' is not a positive integer")
        return min(n, _queens.maxthreads)
    asked = _queens.threads_of(os.environ.get("QUEENS_THREADS"))
    if asked > 0:
        return asked
    cores = max(len(os.sched_getaffinity(0)), 1)
    if asked < 0:
        warnings.warn(
            f"QUEENS_THREADS is not a positive integer; using {cores} threads",
            RuntimeWarning,
            stacklevel=3,
        )
    return max(cores // max(pieces, 1), 1)


def check_options(weighting, spacing, missing, anomalies, min_members):
    """The options as the library takes them, each checked."""
    options = dict(
        iopt=check_weighting(weighting),
        spacing=check_spacing(spacing),
        missing=check_missing(missing),
        anomalies=bool(anomalies),
        min_members=check_min_members(min_members),
    )
    if options["anomalies"] and options["iopt"] == 0:
        warnings.warn(
            "anomalies has no effect under weighting option 0: every member weighs the same",
            RuntimeWarning,
            stacklevel=3,
        )
    return options


def library_options(options, wrap, threads):
    """The checked options as the extension's functions take them."""
    return dict(options, wrap=bool(wrap), threads=threads)


def smooth(
    values,
    lon,
    lat,
    *,
    weighting=1,
    spacing=None,
    wrap=False,
    missing=None,
    anomalies=False,
    min_members=1,
    threads=None,
    weights=False,
):
    """Smooth the monthly series of grid points over their queen's case neighbourhoods.

    Each grid point's series becomes the weighted mean of its own series and
    those of the grid points one spacing away from it in longitude, latitude
    or both, as the ``queens`` program computes it: bit for bit the values
    that the program writes for the same inputs, before their editing.

    Parameters
    ----------
    values : array_like, shape (points, months)
        Each grid point's monthly values, from January of the first year;
        months a multiple of 12. Converted to float32 (a float64 is rounded
        to nearest), as the program holds them.
    lon, lat : array_like, shape (points,)
        The first and second coordinate of each grid point, converted to
        float32. The grid points' order fixes each neighbourhood's list
        order, and so the bits of the sums.
    weighting : {0, 1, 2}, optional
        0 equal weights; 1 the Pearson correlation of each neighbour's series
        with the centre's; 2 that correlation squared. The centre weighs 1.
    spacing : float, optional
        The grid's spacing D. None: the program without ``--spacing``,
        neighbours exactly 0.5 away. A number is ``--spacing D``: positions
        match within D / 1000.
    wrap : bool, optional
        The first coordinate is a longitude in degrees, cyclic over 360
        (``--wrap``).
    missing : float, optional
        Values equal to it are missing (``--missing V``): left out of the
        correlations and the means; a month at which the centre is missing
        is given as `missing`. None: no value is missing.
    anomalies : bool, optional
        Correlate the anomalies from each calendar month's mean rather than
        the values (``--anomalies``), under weightings 1 and 2; a correlation
        that is NaN then weighs 0. Under weighting 0 it changes nothing, and
        a RuntimeWarning says so.
    min_members : int, optional
        Under `missing`, a month at which fewer than this many members (the
        centre counted) have a value is given as `missing`
        (``--min-members``); 1 to 9. Without `missing` it changes nothing.
    threads : int, optional
        The threads to share the grid points among. None: QUEENS_THREADS,
        else as many as the cores this process may use.
    weights : bool, optional
        Return each grid point's members and weights as well.

    Returns
    -------
    smoothed : numpy.ndarray of float32, shape (points, months)
    members : numpy.ndarray of int, shape (points, 9)
        With `weights` only: each grid point's neighbourhood as 0-based grid
        point indices in the search's list order (ascending, the centre at
        its own place), padded with -1.
    raw, normalized : numpy.ndarray of float32, shape (points, 9)
        With `weights` only: the members' weights before and after
        normalising to sum to one, padded with NaN.

    Raises
    ------
    ValueError
        An argument that the program would refuse, or values, lon or lat
        that are not numbers, named in the message; a neighbourhood of more
        than nine grid points (two grid points at one position).

    Notes
    -----
    The computation runs without the global interpreter lock, on `threads`
    OpenMP threads; when the system will not start that many, on as many as
    it starts, with a RuntimeWarning. Memory that runs out is a MemoryError.
    Called on the interpreter's main thread, it is stopped by an interrupt
    (Ctrl-C, a notebook's Interrupt) within a fraction of a second, with
    KeyboardInterrupt.

    Examples
    --------
    >>> import numpy as np, queens
    >>> lon = np.array([10.25, 10.75], dtype=np.float32)
    >>> lat = np.array([45.25, 45.25], dtype=np.float32)
    >>> values = np.arange(24, dtype=np.float32).reshape(2, 12)
    >>> queens.smooth(values, lon, lat, weighting=0)[0, 0]
    6.0
    """
    options = check_options(weighting, spacing, missing, anomalies, min_members)
    table = _floats(values, "values")
    if table.ndim != 2:
        raise ValueError(f"values: shape (points, months) needed, not {table.shape}")
    npts, nmon = table.shape
    if nmon % 12 != 0:
        raise ValueError(f"values: {nmon} months are not whole years (a multiple of 12)")
    lons = _floats(lon, "lon")
    lats = _floats(lat, "lat")
    for name, axis in (("lon", lons), ("lat", lats)):
        if axis.shape != (npts,):
            raise ValueError(f"{name}: shape ({npts},) needed for {npts} grid points, not {axis.shape}")
    return _queens.smooth(
        table, lons, lats, weights=bool(weights), **library_options(options, wrap, check_threads(threads))
    )
