#!/usr/bin/env python3
"""Writes the bundled example: a 12 x 8 grid of 0.5 degree cells with a few
holes, and three years of monthly mean temperatures for every grid point.
Deterministic: running it again gives the same files."""
import math
import random

random.seed(1981)
holes = {(3, 2), (4, 2), (8, 5), (0, 7), (11, 0)}
points = [(10.25 + 0.5 * i, 45.25 + 0.5 * j)
          for j in range(8) for i in range(12) if (i, j) not in holes]

with open("grid.coord", "w") as f:
    for lon, lat in points:
        f.write(f"{lon:8.2f}{lat:8.2f}\n")

years = (1981, 1982, 1983)
with open("grid.monthly", "w") as f:
    for n, (lon, lat) in enumerate(points, start=1):
        f.write(f"{n:5d}{lon:8.2f}{lat:8.2f}  monthly mean temperature, deg C\n")
        base = 14.0 - 0.9 * (lat - 45.0) - 0.15 * (lon - 10.0)
        for k, year in enumerate(years):
            values = []
            for m in range(12):
                season = -9.5 * math.cos(2.0 * math.pi * (m + 0.5) / 12.0)
                v = base + season + random.gauss(0.0, 0.8)
                # The first grid point's record starts with missing months.
                if n == 1 and k == 0 and m < 3:
                    v = -10.0
                values.append(v)
            f.write(f"{year:5d}" + "".join(f"{v:7.2f}" for v in values) + "\n")
