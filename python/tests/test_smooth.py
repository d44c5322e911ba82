"""queens.smooth on its own: its arguments, its results' shapes and
padding, its threads, the interpreter lock and interrupts."""

import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import queens
from conftest import bits, grid_with_holes, series


@pytest.fixture
def grid():
    rng = np.random.default_rng(11)
    lon, lat = grid_with_holes(rng, 8, 6, 0.5, 10.25, 45.25, holes=5)
    return series(rng, lon.size, 3), lon, lat


# arguments, the exception, words its message holds
REFUSED = [
    (dict(weighting=3), ValueError, "weighting: '3' is not 0, 1 or 2"),
    (dict(weighting=-1), ValueError, "weighting: '-1' is not 0, 1 or 2"),
    (dict(weighting=True), ValueError, "weighting: 'True' is not 0, 1 or 2"),
    (dict(weighting=1.0), TypeError, "weighting: an integer is needed"),
    (dict(spacing=0), ValueError, "spacing: '0' is not a positive finite number"),
    (dict(spacing=-0.5), ValueError, "spacing: '-0.5' is not a positive finite number"),
    (dict(spacing=float("inf")), ValueError, "spacing: 'inf' is not a positive finite number"),
    (dict(spacing=1e-50), ValueError, "spacing: '1e-50' is not a positive finite number"),
    (dict(spacing="half"), TypeError, "spacing: a real number is needed"),
    (dict(missing=float("nan")), ValueError, "missing: 'nan' is not a finite number"),
    (dict(missing=1e39), ValueError, "missing: '1e+39' is not a finite number"),
    (dict(min_members=0), ValueError, "min_members: '0' is not a whole number from 1 to 9"),
    (dict(min_members=10), ValueError, "min_members: '10' is not a whole number from 1 to 9"),
    (dict(threads=0), ValueError, "threads: '0' is not a positive integer"),
    (dict(threads=2.5), TypeError, "threads: an integer is needed"),
]


@pytest.mark.parametrize("options,error,words", REFUSED, ids=[w.split(":")[0] + "-" + str(i) for i, (_, _, w) in enumerate(REFUSED)])
def test_refused_arguments_are_named(grid, options, error, words):
    with pytest.raises(error) as caught:
        queens.smooth(*grid, **options)
    assert words in str(caught.value)


def test_shapes_are_checked(grid):
    values, lon, lat = grid
    with pytest.raises(ValueError, match=r"values: 30 months are not whole years"):
        queens.smooth(values[:, :30], lon, lat)
    with pytest.raises(ValueError, match=r"values: shape \(points, months\) needed"):
        queens.smooth(values[0], lon, lat)
    with pytest.raises(ValueError, match=r"lon: shape \(43,\) needed for 43 grid points"):
        queens.smooth(values, lon[:-1], lat)
    with pytest.raises(ValueError, match=r"lat: shape"):
        queens.smooth(values, lon, lat[:, None])


def test_values_that_are_not_numbers_are_named(grid):
    values, lon, lat = grid
    with pytest.raises(ValueError, match=r"^values: could not convert string to float: 'a'"):
        queens.smooth(np.full(values.shape, "a"), lon, lat)
    with pytest.raises(ValueError, match=r"^values: setting an array element with a sequence"):
        queens.smooth([[1.0] * 12, [1.0] * 24], lon[:2], lat[:2])
    with pytest.raises(ValueError, match=r"^lat: could not convert string to float: 'north'"):
        queens.smooth(values, lon, ["north"] * lat.size)
    with pytest.raises(TypeError, match=r"^lon: float\(\) argument must be"):
        queens.smooth(values, [{}] * lon.size, lat)


def test_other_dtypes_are_converted_to_float32(grid):
    values, lon, lat = grid
    wide = values.astype(np.float64) + 1e-9  # rounds back to the float32 values
    assert np.array_equal(bits(queens.smooth(wide, lon.astype(np.float64), lat)), bits(queens.smooth(values, lon, lat)))
    strided = np.asfortranarray(values)
    assert np.array_equal(bits(queens.smooth(strided, lon, lat)), bits(queens.smooth(values, lon, lat)))


def test_weights_are_padded(grid):
    values, lon, lat = grid
    smoothed, members, raw, normalized = queens.smooth(values, lon, lat, weights=True)
    assert smoothed.dtype == np.float32 and smoothed.shape == values.shape
    assert members.shape == raw.shape == normalized.shape == (lon.size, 9)
    assert raw.dtype == normalized.dtype == np.float32
    nn = (members >= 0).sum(axis=1)
    for p in range(lon.size):
        assert np.all(members[p, nn[p] :] == -1) and np.all(np.isnan(raw[p, nn[p] :]))
        listed = members[p, : nn[p]]
        assert np.all(np.diff(listed) > 0) and p in listed
        assert raw[p, list(listed).index(p)] == 1.0
    # Each neighbour is half a cell away in one coordinate or both.
    for p in range(lon.size):
        for j in members[p, : nn[p]]:
            assert max(abs(lon[j] - lon[p]), abs(lat[j] - lat[p])) in (0.0, 0.5)


@pytest.mark.parametrize("spacing,decimals", [(0.1, 2), (0.05, 3), (0.2, 1), (1 / 12, 6)])
def test_positions_written_with_decimals_match_within_the_tolerance(spacing, decimals):
    """A complete grid whose coordinates binary fractions cannot hold: 9
    members inside, 6 on the edges, 4 in the corners; exactly, few match."""
    rng = np.random.default_rng(4)
    lon, lat = grid_with_holes(rng, 30, 20, spacing, 10 + spacing / 2, 45 + spacing / 2, holes=0, decimals=decimals)
    values = series(rng, lon.size, 1)
    _, members, _, _ = queens.smooth(values, lon, lat, spacing=spacing, weights=True)
    nn = (members >= 0).sum(axis=1)
    inside = (lon > lon.min()) & (lon < lon.max()) & (lat > lat.min()) & (lat < lat.max())
    corner = (lon == lon.min()) | (lon == lon.max())
    corner &= (lat == lat.min()) | (lat == lat.max())
    assert np.all(nn[inside] == 9) and np.all(nn[corner] == 4) and np.all(nn[~inside & ~corner] == 6)


def test_anomalies_under_equal_weights_are_warned_of(grid):
    with pytest.warns(RuntimeWarning, match="anomalies has no effect under weighting option 0: every member weighs the same"):
        smoothed = queens.smooth(*grid, weighting=0, anomalies=True)
    assert np.array_equal(bits(smoothed), bits(queens.smooth(*grid, weighting=0)))


def test_a_floor_on_members_needs_missing_values(grid):
    """Without a missing-value code every member has every month: the floor changes nothing."""
    assert np.array_equal(bits(queens.smooth(*grid, min_members=9)), bits(queens.smooth(*grid)))


def test_equal_weights_by_hand():
    lon = np.array([10.25, 10.75, 30.0], dtype=np.float32)
    lat = np.array([45.25, 45.25, 0.0], dtype=np.float32)
    values = np.arange(36, dtype=np.float32).reshape(3, 12)
    smoothed = queens.smooth(values, lon, lat, weighting=0)
    assert np.array_equal(smoothed[0], (np.float32(0.5) * values[0] + np.float32(0.5) * values[1]))
    assert np.array_equal(smoothed[2], values[2])


def test_same_bits_on_any_number_of_threads(grid, monkeypatch):
    values, lon, lat = grid
    one = queens.smooth(values, lon, lat, weighting=2, threads=1, weights=True)
    for threads in (2, 7):
        many = queens.smooth(values, lon, lat, weighting=2, threads=threads, weights=True)
        assert all(np.array_equal(bits(a), bits(b)) for a, b in zip(one[::2], many[::2]))
        assert np.array_equal(one[1], many[1])
    monkeypatch.setenv("QUEENS_THREADS", "3")
    assert np.array_equal(bits(queens.smooth(values, lon, lat, weighting=2)), bits(one[0]))


def test_a_bad_queens_threads_is_warned_of(grid, monkeypatch):
    monkeypatch.setenv("QUEENS_THREADS", "many")
    with pytest.warns(RuntimeWarning, match=r"QUEENS_THREADS is not a positive integer; using \d+ threads"):
        queens.smooth(*grid)


def test_two_grid_points_at_one_position_are_refused():
    x, y = np.meshgrid(np.float32([0, 0.5, 1]), np.float32([0, 0.5, 1]))
    lon = np.append(x.ravel(), np.float32(1))  # a second grid point east of the centre
    lat = np.append(y.ravel(), np.float32(0.5))
    values = np.ones((10, 12), dtype=np.float32)
    with pytest.raises(ValueError) as caught:
        queens.smooth(values, lon, lat)
    assert str(caught.value) == (
        "lon, lat: Grid point 5 at (0.5, 0.5) has 10 grid points in its queen's case"
        " neighbourhood; at most 9 fit the neighbour list. More than one grid point stands at one"
        " of its neighbouring positions."
    )


def test_empty_grids(grid):
    values, lon, lat = grid
    assert queens.smooth(values[:0], lon[:0], lat[:0]).shape == (0, 36)
    assert queens.smooth(values[:, :0], lon, lat).shape == (lon.size, 0)


def test_the_interpreter_runs_on_while_it_smooths():
    """The smoothing releases the interpreter lock: another thread counts on meanwhile."""
    rng = np.random.default_rng(3)
    lon, lat = grid_with_holes(rng, 300, 200, 0.5, 0.25, -49.75, holes=0, shuffle=False)
    values = series(rng, lon.size, 10)
    done = threading.Event()
    counts = []

    def count():
        n = 0
        while not done.is_set():
            n += 1
            time.sleep(0)
        counts.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        started = time.perf_counter()
        queens.smooth(values, lon, lat, weighting=2, threads=1)
        took = time.perf_counter() - started
    finally:
        done.set()
        counter.join()
    # Held all along, the lock would let the counter run only between the
    # interpreter's switches (every 5 ms), not thousands of times a second.
    assert counts[0] > 2000 * took, (counts, took)


# A smoothing in a process whose address space leaves `room` MB beyond what
# it holds: the months of three grid points and the threads are given.
SCARCE = """
import resource, sys, warnings, numpy as np, queens
room, nmon, threads = (int(a) for a in sys.argv[1:])
values = np.random.default_rng(0).normal(size=(3, nmon)).astype(np.float32)
values[0, 5] = -999.0
lon, lat = np.float32([0, 0.5, 1.0]), np.float32([0, 0, 0])
size = next(int(l.split()[1]) * 1024 for l in open("/proc/self/status") if l.startswith("VmSize"))
resource.setrlimit(resource.RLIMIT_AS, (size + room * 2**20, resource.RLIM_INFINITY))
warnings.simplefilter("always")
try:
    queens.smooth(values, lon, lat, weighting=1, missing=-999.0, anomalies=True, threads=threads)
    print("smoothed")
except MemoryError as e:
    print("MemoryError", e)
"""

needs_address_space = pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizers' shadow memory needs the address space"
)


def scarce(room, nmon, threads):
    run = subprocess.run(
        [sys.executable, "-c", SCARCE, str(room), str(nmon), str(threads)], capture_output=True, text=True, timeout=120
    )
    assert run.returncode == 0, run.stderr
    return run.stdout.strip(), run.stderr


@needs_address_space
def test_memory_that_runs_out_on_a_thread_is_a_memory_error():
    """Room for the series and the result but not for the weights' scratch
    of a long series: a MemoryError, not an exception that ends the
    interpreter."""
    said = [scarce(room, 12 * 200000, 2)[0] for room in (32, 40, 48)]
    assert "MemoryError std::bad_alloc" in said, said


@needs_address_space
def test_threads_the_system_will_not_start_are_fewer():
    """No room for the stacks of more threads: the smoothing runs on fewer,
    with a warning, where the OpenMP runtime would end the interpreter."""
    said, warned = scarce(4, 24, 4)
    assert said == "smoothed"
    assert "RuntimeWarning: only 1 of 4 threads could be started (Resource temporarily unavailable); using 1" in warned


# A long smoothing in a process of its own, through `call` on `threads`
# threads: it says when the extension's call has begun, then how the
# KeyboardInterrupt came: raised by the call (the profiler's "c_exception"),
# or only once the call had returned, every grid point done.
INTERRUPTED = """
import sys, threading, numpy as np, queens
from queens import _queens
call, threads = sys.argv[1], int(sys.argv[2])
# 200 years of a 120 x 100 grid: a smoothing of a good part of a second.
lat, lon = np.arange(100) * 0.5 + 20.25, np.arange(120) * 0.5 + 0.25
rng = np.random.default_rng(0)
options = dict(weighting=2, anomalies=True, threads=threads)
if call == "smooth":
    x, y = np.meshgrid(lon, lat)
    values = rng.standard_normal((x.size, 2400), dtype=np.float32)
    target, run = _queens.smooth, lambda: queens.smooth(values, x.ravel(), y.ravel(), **options)
else:
    import xarray as xr
    da = xr.DataArray(
        rng.standard_normal((2400, lat.size, lon.size), dtype=np.float32),
        dims=("time", "lat", "lon"),
        coords=dict(time=("time", np.arange(2400), dict(axis="T")),
                    lat=("lat", lat, dict(units="degrees_north")), lon=("lon", lon, dict(units="degrees_east"))),
    )
    target, run = _queens.smooth_block, lambda: queens.smooth_grid(da, **options)
# Said once the call has let go of the interpreter's lock: a signal before
# it would be handled before the call.
began, ended = threading.Event(), []
def tell():
    began.wait()
    print("smoothing", flush=True)
def watch(frame, event, arg):
    if arg is target:
        if event == "c_call":
            began.set()
        else:
            ended.append(event)
threading.Thread(target=tell).start()
sys.setprofile(watch)
try:
    run()
    print("not interrupted")
except KeyboardInterrupt:
    print("KeyboardInterrupt", "from the call" if ended == ["c_exception"] else f"after the call {ended}")
"""


@pytest.mark.parametrize("call,threads", [("smooth", 1), ("smooth", 3), ("smooth_grid", 2)])
def test_an_interrupt_stops_a_smoothing(call, threads):
    """Ctrl-C while the grid points are smoothed: a KeyboardInterrupt from
    the call, which stops soon, not once every grid point is done."""
    child = subprocess.Popen(
        [sys.executable, "-c", INTERRUPTED, call, str(threads)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    began = child.stdout.readline()
    if began == "smoothing\n":
        child.send_signal(signal.SIGINT)
    try:
        said, err = child.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        said, err = child.communicate()
    assert began + said == "smoothing\nKeyboardInterrupt from the call\n", err
