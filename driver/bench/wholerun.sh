#!/usr/bin/env bash
# Times whole runs of queens, answers piped in, against peer.f90: the same
# dialogue and arithmetic written plainly in Fortran, as a user would compile
# it with gfortran -O2 (a scan of every grid point for every centre, the
# compiler's own formatted I/O). Prints the seconds of each and their ratio.
#
#   driver/bench/wholerun.sh [path/to/queens] [--global]
#
# --global adds the 720 x 360 grid of 259,200 points, where the peer needs
# several minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
queens=$(realpath "${1:-$here/../../build-bench/driver/queens}")
grids=("150 100 30" "360 180 3")
[[ " $* " == *" --global "* ]] && grids+=("720 360 3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
gfortran -O2 -ffp-contract=off -o peer "$here/peer.f90"

seconds() { # best of $1 runs of the rest of the line, in seconds
  local runs=$1 best="" t
  shift
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -f %e -o time.txt "$@" >/dev/null 2>&1
    t=$(tail -n 1 time.txt)
    if [[ -z $best ]] || (( $(echo "$t < $best" | bc) )); then best=$t; fi
  done
  echo "$best"
}

printf '%-22s %10s %10s %8s\n' grid queens peer ratio
for g in "${grids[@]}"; do
  read -r nx ny nyrs <<<"$g"
  name=g${nx}x${ny}
  python3 "$here/makegrid.py" "$nx" "$ny" "$nyrs" "$name"
  answers() { printf '%s\n' "$name.coord" "$name.monthly" 1901 $((1900 + nyrs)) '(i5,12f7.2)' "$1" 1 ''; }
  answers q.out >q.answers
  answers p.out >p.answers
  tq=$(seconds 3 sh -c "'$queens' < q.answers")
  tp=$(seconds 1 sh -c "./peer < p.answers")
  printf '%-22s %10s %10s %7.1fx\n' "$nx x $ny, $nyrs years" "$tq" "$tp" "$(echo "$tp / $tq" | bc -l)"
done
