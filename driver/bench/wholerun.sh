#!/usr/bin/env bash
# Whole runs of queens, answers piped in, weighting option 2, on two sets:
#   capacity  15000 grid points (150 x 100), 1851-2000, (i5,12f7.2), ~204 MB
#   global    720 x 360 grid points, 1991-2000, ~237 MB
# beside the floor (the monthly data file copied line by line) and peer.f90,
# the same dialogue and arithmetic written plainly in Fortran and built with
# gfortran -O2 (the compiler's own formatted I/O). Prints the median of
# RUNS runs of each, ratios, and the peak memory against the bytes of the
# store's tables (coordinates, headers, monthly values). Then checks that the
# capacity output and transcript are the same for QUEENS_THREADS = 1, 2 and
# all cores, and the same as those of a reference build when one is given.
#
#   driver/bench/wholerun.sh [options] [path/to/queens]
#     --runs N          runs of each (default 3)
#     --scratch DIR     where the generated sets and outputs go (default
#                       $TMPDIR/queens-bench; kept for the next run)
#     --reference PATH  another queens build whose output must be the same
#     --no-peer         leave the peer out (it takes about 20 s a run)
#     --no-global       leave the global set out
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=3 scratch=${TMPDIR:-/tmp}/queens-bench reference="" peer=1 global=1 queens=""
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    --reference) reference=$(realpath "$2"); shift 2 ;;
    --no-peer) peer=0; shift ;;
    --no-global) global=0; shift ;;
    *) queens=$1; shift ;;
  esac
done
queens=$(realpath "${queens:-$here/../../build-bench/driver/queens}")
mkdir -p "$scratch"
cd "$scratch"

g++ -O2 -o linecopy "$here/linecopy.cpp"
((peer)) && gfortran -O2 -ffp-contract=off -o peer "$here/peer.f90"

# name nx ny first last
sets=("capacity 150 100 1851 2000")
((global)) && sets+=("global 720 360 1991 2000")
for s in "${sets[@]}"; do
  read -r name nx ny first last <<<"$s"
  if [[ ! -s $name.monthly || ! -s $name.coord || $(cat "$name.made" 2>/dev/null) != "$s" ]]; then
    python3 "$here/makegrid.py" "$nx" "$ny" $((last - first + 1)) "$name" 0 "$first"
    echo "$s" >"$name.made"
  fi
done

answers() { # set output-file
  read -r _ _ _ first last <<<"$(grep -h . "$1.made")"
  printf '%s\n' "$1.coord" "$1.monthly" "$first" "$last" '(i5,12f7.2)' "$2" 2 ''
}

# One run of the rest of the line with standard input $in and output
# $out; appends "seconds kilobytes" to the file $log. Every run writes fresh
# files: $out and the files named in $made are removed first, so that no run
# pays for discarding the pages of the one before.
timed() {
  rm -f "$out" ${made:-}
  /usr/bin/time -v -o time.txt "$@" <"$in" >"$out" 2>/dev/null || true
  awk -F': ' '/Elapsed/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident/ { kb = $2 } END { print s, kb }' time.txt >>"$log"
}

# The median seconds and the largest peak of a log.
median() { sort -n "$1" | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'; }

measure() { # label threads(or -) command...
  local label=$1 threads=$2
  shift 2
  log=$label.log
  : >"$log"
  for ((r = 0; r < runs; r++)); do
    if [[ $threads == - ]]; then
      timed env -u QUEENS_THREADS "$@"
    else
      timed env QUEENS_THREADS="$threads" "$@"
    fi
  done
  read -r "sec_$label" "kb_$label" <<<"$(median "$log")"
}

cores=$(nproc)
tables() { # set: bytes of coordinates, headers and monthly values
  read -r _ nx ny first last <<<"$(grep -h . "$1.made")"
  echo $(( nx * ny * (2 * 4 + 100 + 4 * 12 * (last - first + 1)) ))
}

for s in "${sets[@]}"; do
  read -r name _ <<<"$s"
  answers "$name" "$name.out" >"$name.answers"
  in=$name.monthly out=$name.copy made= measure "${name}_floor" - ./linecopy
  in=$name.answers out=$name.console made=$name.out measure "${name}_all" - "$queens"
  in=$name.answers out=$name.console1 made=$name.out measure "${name}_one" 1 "$queens"
done
if ((peer)); then
  answers capacity capacity.peer.out >capacity.peer.answers
  in=capacity.peer.answers out=capacity.peer.console made=capacity.peer.out measure capacity_peer - ./peer
fi

row() { # label name
  local sec=sec_$1 kb=kb_$1 floor=sec_${2}_floor
  printf '%-34s %8.2f %8.1fx %9.0f %8.2f\n' "$3" "${!sec}" "$(echo "${!sec} / ${!floor}" | bc -l)" \
    "$(echo "${!kb} / 1024" | bc -l)" "$(echo "${!kb} * 1024 / $(tables "$2")" | bc -l)"
}
echo
echo "queens $queens, $cores cores, median of $runs, OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-unset}, load average $(cut -d" " -f1-3 /proc/loadavg)"
printf '%-34s %8s %9s %9s %8s\n' run seconds floor peak_MB /tables
for s in "${sets[@]}"; do
  read -r name _ <<<"$s"
  row "${name}_floor" "$name" "$name: line copy (floor)"
  row "${name}_all" "$name" "$name: queens, all cores"
  row "${name}_one" "$name" "$name: queens, QUEENS_THREADS=1"
done
((peer)) && row capacity_peer capacity "capacity: gfortran peer"
echo
((peer)) && printf 'peer / queens with QUEENS_THREADS=1 (capacity): %.1fx\n' \
  "$(echo "$sec_capacity_peer / $sec_capacity_one" | bc -l)"
if ((global)); then
  bytes() { stat -c %s "$1.coord" "$1.monthly" | paste -sd+ | bc; }
  printf 'global / capacity, seconds per input byte, all cores: %.2fx\n' \
    "$(echo "($sec_global_all / $(bytes global)) / ($sec_capacity_all / $(bytes capacity))" | bc -l)"
fi

# The same bytes whatever the thread count.
same() { cmp -s "$1" "$2" && echo same || echo DIFFERENT; }
answers capacity capacity.t.out >capacity.t.answers
for t in 1 2 "$cores"; do
  QUEENS_THREADS=$t "$queens" <capacity.t.answers >"capacity.t$t.console" 2>/dev/null || true
  mv capacity.t.out "capacity.t$t.out"
done
for t in 2 "$cores"; do
  echo "QUEENS_THREADS=$t against 1: output $(same capacity.t1.out "capacity.t$t.out"), transcript $(same capacity.t1.console "capacity.t$t.console")"
done
if [[ -n $reference ]]; then
  "$reference" <capacity.t.answers >capacity.ref.console 2>/dev/null || true
  mv capacity.t.out capacity.ref.out
  echo "reference $reference against QUEENS_THREADS=1: output $(same capacity.ref.out capacity.t1.out), transcript $(same capacity.ref.console capacity.t1.console)"
fi
