#!/usr/bin/env bash
# Times whole runs of queens with the grid options (the spacing matched
# within its tolerance, the wrap, missing values, anomalies and a floor on
# the members) against the same run without them, answers piped in,
# weighting by correlation. Prints the machine's load before and after, the
# best of ROUNDS runs of each, in seconds of processor time (user and
# system) of a run on one thread (QUEENS_THREADS=1 unless set: a busy
# machine stretches wall time far more, and idle threads count as processor
# time), and the ratio to the run without the option it adds.
#
#   [ROUNDS=5] driver/bench/options.sh [path/to/queens]
#
# Two grids: 15000 points over 30 years, and the global 720 x 360 grid over
# 3 years, where --wrap gives the points at the date line their neighbours
# across it. Each once with complete data, and once with 2% of the values,
# scattered at random, the missing-value code -999.00, which only --missing
# treats as such: the worst case for the correlations over kept months.
set -euo pipefail
export QUEENS_THREADS=${QUEENS_THREADS:-1}
bench=$(cd "$(dirname "$0")" && pwd)
queens=$(realpath "${1:-$bench/../../build-bench/driver/queens}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The processor time of one run, to the microsecond (GNU time's hundredths
# are too coarse for runs of a fraction of a second).
cputime='
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % (usage.ru_utime + usage.ru_stime))'

# The option sets, each timed in turn round after round so that a change of
# the machine's load falls on all of them alike; the best round counts.
# Each is set against the run without the option it adds: bases[k] is that
# run's set.
optsets=("" "--spacing 0.5" "--wrap" "--missing -999" "--spacing 0.5 --wrap --missing -999"
  "--anomalies" "--missing -999 --anomalies" "--missing -999 --min-members 5")
bases=(0 0 0 0 0 0 3 3)
rounds=${ROUNDS:-5}

echo "load before: $(uptime)"
printf '%-30s %-36s %8s %7s  %s\n' grid options cpu-s ratio "against"
for g in "150 100 30 0" "150 100 30 0.02" "720 360 3 0" "720 360 3 0.02"; do
  read -r nx ny nyrs missing <<<"$g"
  name=g${nx}x${ny}
  python3 "$bench/makegrid.py" "$nx" "$ny" "$nyrs" "$name" "$missing"
  printf '%s\n' "$name.coord" "$name.monthly" 1901 $((1900 + nyrs)) '(i5,12f7.2)' out 1 '' >answers
  best=()
  for ((r = 0; r < rounds; r++)); do
    for k in "${!optsets[@]}"; do
      # shellcheck disable=SC2086
      t=$(python3 -c "$cputime" "$queens" ${optsets[k]} <answers)
      if [[ -z ${best[k]:-} ]] || (( $(echo "$t < ${best[k]}" | bc) )); then best[k]=$t; fi
    done
  done
  for k in "${!optsets[@]}"; do
    base=${bases[k]}
    printf '%-30s %-36s %8.4f %6.3fx  %s\n' "$nx x $ny, $nyrs years, $missing missing" \
      "${optsets[k]:-(none)}" "${best[k]}" "$(echo "${best[k]} / ${best[base]}" | bc -l)" \
      "${optsets[base]:-(none)}"
  done
done
echo "load after: $(uptime)"
