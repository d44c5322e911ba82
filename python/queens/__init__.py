"""Queen's case smoothing of gridded monthly data.

Each grid point's monthly series is replaced by the weighted mean of the
series of the grid point and its eight queen's-case neighbours, weighted
equally, by their correlation with the centre, or by that correlation
squared: the kernels of the ``queens`` program, in single precision, bit
for bit.

- :func:`smooth` smooths numpy arrays of grid points and months.
- :func:`smooth_grid` smooths an :class:`xarray.DataArray` on a latitude and
  longitude grid, also one backed by dask.
- :func:`read_monthly` and :func:`write_monthly` read and write the
  program's coordinate and monthly data files.
"""

import os

# Threads waiting at the end of a smoothing sleep rather than spin, as in
# the program; the OpenMP runtime reads this once, when it is loaded.
os.environ.setdefault("OMP_WAIT_POLICY", "passive")

from queens._arrays import smooth  # noqa: E402
from queens._files import read_monthly, write_monthly  # noqa: E402
from queens._grid import smooth_grid  # noqa: E402

__all__ = ["smooth", "smooth_grid", "read_monthly", "write_monthly"]
