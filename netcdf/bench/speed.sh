#!/usr/bin/env bash
# The speed and memory of a netCDF run: a global 720 x 360 grid of 10 years
# of monthly values in netCDF-4 (one month a chunk, deflate level 1 with
# shuffle), smoothed under option 2 on all cores into a netCDF-4 output at
# --deflate 1, against nccopy -d1 -s of the same file, the library's own
# floor for reading and writing it, in the same run. Prints the times, the
# ratio (target: at most 2), the run's peak memory and its ratio to 1.5 x the
# store plus 64 MiB (target: at most 1). Uses the bench preset's build
# (cmake --workflow --preset bench is not needed: the script builds it).
# Needs netCDF-C, nccopy (netcdf-bin) and GNU time.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target queens netcdf_makeglobal >/dev/null
queens=build-bench/driver/queens
work=$(mktemp -d "${TMPDIR:-/tmp}/queens-netcdf-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
nlon=720 nlat=360 years=10
build-bench/netcdf/netcdf_makeglobal "$work/in.nc" $nlon $nlat $years
timed() { # timed LOG COMMAND...: GNU time's seconds and peak KiB into LOG
  local log=$1
  shift
  /usr/bin/time -f '%e %M' -o "$log" "$@"
}
echo "machine: $(nproc) cores; $(uptime | sed 's/.*load/load/')"
best() { sort -n "$1" | head -1; }
: > "$work/copy.times"
: > "$work/run.times"
for round in 1 2 3; do
  timed "$work/t" nccopy -d1 -s "$work/in.nc" "$work/copy.nc"
  cat "$work/t" >> "$work/copy.times"
  rm -f "$work/out.nc"
  timed "$work/t" "$queens" --data "$work/in.nc" --output "$work/out.nc" --weighting 2 --quiet
  cat "$work/t" >> "$work/run.times"
done
read -r copy copykib < <(best "$work/copy.times")
read -r run runkib < <(best "$work/run.times")
# The store: 12 x years months, a header line of 100 characters and two
# coordinates for every grid point.
store=$(( nlon * nlat * (12 * years * 4 + 100 + 8) ))
limit=$(( store * 3 / 2 + 64 * 1024 * 1024 ))
peak=$(sort -n -k2 "$work/run.times" | tail -1 | cut -d' ' -f2)
awk -v copy="$copy" -v run="$run" -v peak="$peak" -v store="$store" -v limit="$limit" \
    -v size="$(stat -c %s "$work/in.nc")" -v out="$(stat -c %s "$work/out.nc")" 'BEGIN {
  printf "input %.1f MB, output %.1f MB\n", size / 1e6, out / 1e6
  printf "nccopy -d1 -s: %.2f s; queens option 2, all cores: %.2f s; ratio %.2f (target <= 2)\n", copy, run, run / copy
  printf "peak memory %.1f MiB; store %.1f MiB; 1.5 x store + 64 MiB = %.1f MiB; ratio %.2f (target <= 1)\n",
         peak / 1024, store / 1048576, limit / 1048576, peak * 1024 / limit
}'
