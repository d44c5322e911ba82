"""queens.smooth_grid on dask-backed DataArrays: lazily, chunk by chunk,
with the bits of the array in one piece, and on a local cluster."""

import numpy as np
import pytest

import queens
from conftest import bits
from gridcases import global_grid

pytest.importorskip("xarray")
dask = pytest.importorskip("dask")


def gappy(seed):
    da = global_grid(seed)
    holes = np.random.default_rng(seed).random(da.shape) < 0.05
    return da.where(~holes)


# grid, its chunks along latitude and longitude (the time axis whole), options
CHUNKINGS = [
    ("global", dict(lat=5, lon=7), dict(weighting=1)),
    ("global", dict(lat=9, lon=18), dict(weighting=2)),
    ("global", dict(lat=1, lon=1), dict(weighting=1)),
    ("global", dict(lat=-1, lon=35), dict(weighting=0)),
    ("global", dict(lat=(3, 15), lon=(1, 34, 1)), dict(weighting=2)),
    ("global", dict(lat=4, lon=9), dict(weighting=1, wrap=False)),
    ("gappy", dict(lat=6, lon=12), dict(weighting=1)),
    ("gappy", dict(lat=5, lon=10), dict(weighting=2, missing=-999.0)),
    ("gappy", dict(lat=4, lon=8), dict(weighting=1, anomalies=True, min_members=6)),
    ("skip", dict(lat=7, lon=11), dict(weighting=1)),
]


def grid(kind):
    if kind == "gappy":
        return gappy(8)
    da = global_grid(9)
    if kind == "skip":
        # Leading -10.0 months of the first grid point set the months every
        # correlation leaves out, also in the chunks that do not hold it.
        da[:4, 0, 0] = -10.0
    return da


@pytest.mark.parametrize("kind,chunks,options", CHUNKINGS)
def test_the_same_bits_in_chunks(kind, chunks, options):
    da = grid(kind)
    whole = queens.smooth_grid(da, **options)
    lazy = queens.smooth_grid(da.chunk(dict(time=-1, **chunks)), **options)
    assert dask.is_dask_collection(lazy.data), "the smoothing waits for compute"
    assert lazy.dims == whole.dims and lazy.attrs.keys() == whole.attrs.keys()
    assert np.array_equal(bits(lazy.compute().values), bits(whole.values))


def test_a_chunked_time_axis_is_refused():
    da = global_grid(10).chunk(dict(time=12, lat=6, lon=6))
    with pytest.raises(ValueError, match=r"the time axis time is in 3 chunks: rechunk it into one \(da.chunk\(\{'time': -1\}\)\)"):
        queens.smooth_grid(da)


def test_on_a_local_cluster_of_two_worker_processes():
    distributed = pytest.importorskip("distributed")
    da = gappy(11)
    whole = queens.smooth_grid(da, weighting=2)
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=50,
    ) as cluster, distributed.Client(cluster) as client:
        lazy = queens.smooth_grid(da.chunk(dict(time=-1, lat=6, lon=9)), weighting=2, threads=2)
        result = client.compute(lazy.data).result()
        workers = client.run(lambda: __import__("os").getpid())
        addresses = [cluster.scheduler_address, *workers]
    assert len(set(workers.values())) == 2
    assert all(a.startswith("tcp://127.0.0.1:") for a in addresses), addresses
    assert np.array_equal(bits(result), bits(whole.values))
