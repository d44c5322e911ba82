#!/usr/bin/env python3
"""Writes a complete nx x ny grid of 0.5 degree cells and nyrs years of
monthly values for every cell, from the year FIRST (default 1901):
NAME.coord and NAME.monthly, read by queens under the format (i5,12f7.2).
With MISSING, that fraction of the values is the missing-value code -999.00.
Usage: makegrid.py nx ny nyrs NAME [MISSING [FIRST]]"""
import random
import sys

nx, ny, nyrs, name = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
missing = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
first = int(sys.argv[6]) if len(sys.argv) > 6 else 1901
random.seed(5)
gap = random.Random(6)
with open(name + ".coord", "w") as f:
    for j in range(ny):
        f.write("".join(f"{-179.75 + 0.5 * i:8.2f}{-89.75 + 0.5 * j:8.2f}\n" for i in range(nx)))
values = [f"{random.uniform(-30, 30):7.2f}" for _ in range(5000)]
years = [f"{first + k:5d}" for k in range(nyrs)]
with open(name + ".monthly", "w", buffering=1 << 20) as f:
    n = 0
    for j in range(ny):
        for i in range(nx):
            n += 1
            lines = [f"{n:7d}  cell\n"]
            for y in years:
                s = random.randrange(0, len(values) - 12)
                year = values[s:s + 12]
                if missing > 0.0:
                    year = ["-999.00" if gap.random() < missing else v for v in year]
                lines.append(y + "".join(year) + "\n")
            f.write("".join(lines))
