#!/usr/bin/env bash
# Whole runs of queens, answers piped in, weighting option 2, on two sets:
#   capacity  15000 grid points (150 x 100), 1851-2000, (i5,12f7.2), ~204 MB
#   global    720 x 360 grid points, 1991-2000, ~237 MB
# beside two floors, `cat` of the monthly data file (the page cache's own
# copy) and the file copied line by line, and beside peer.f90, the same
# dialogue and arithmetic written plainly in Fortran and built with gfortran
# -O2 (the compiler's own formatted I/O). Every kind of run is made once in
# each of RUNS rounds, one kind after another, so that a change of the
# machine's load falls on all of them alike; the medians count. Prints each
# median, the peak memory against the bytes of the store's tables
# (coordinates, headers, monthly values), the machine's load average
# before and after, and the targets as ratios:
#   capacity, all cores, against cat                      at most 3
#   QUEENS_THREADS=1 over 2, 4, 8 cores (taskset, the     at least 1.9, 3.5, 6
#     default thread count), where the machine has them
#   the gfortran peer against QUEENS_THREADS=1            at least 15
#   global against capacity, seconds per input byte      at most 1.1
#   peak memory against the tables, both sets            at most 1.2
# Then checks that the capacity output and transcript are the same for
# QUEENS_THREADS = 1, 2, 3 and all cores, and the same as those of a
# reference build when one is given.
#
#   driver/bench/wholerun.sh [options] [path/to/queens]
#     --runs N          rounds (default 3)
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

# One run of the rest of the line with standard input $in and output $out;
# appends "seconds kilobytes" to the file $label.log. Every run writes fresh
# files: $out and the files named in $made are removed first, so that no
# run pays for discarding the pages of the one before.
# The seconds are the shell's clock around the run (GNU time's own count
# has only hundredths), the peak from GNU time.
timed() { # label command...
  local label=$1 start end
  shift
  rm -f "$out" ${made:-}
  start=$EPOCHREALTIME
  /usr/bin/time -v -o time.txt "$@" <"$in" >"$out" 2>/dev/null || true
  end=$EPOCHREALTIME
  awk -F': ' -v s="$(echo "$end - $start" | bc -l)" '/Maximum resident/ { kb = $2 } END { print s, kb }' \
    time.txt >>"$label.log"
}

cores=$(nproc)
# The kinds of run: label, then how to run it (with its $in, $out, $made).
kinds=()
kind() { kinds+=("$*"); : >"$1.log"; }
for s in "${sets[@]}"; do
  read -r name _ <<<"$s"
  answers "$name" "$name.out" >"$name.answers"
done
kind capacity_cat       'in=capacity.monthly out=capacity.copy made= timed capacity_cat cat'
kind capacity_floor     'in=capacity.monthly out=capacity.copy made= timed capacity_floor ./linecopy'
kind capacity_all       'in=capacity.answers out=capacity.console made=capacity.out timed capacity_all env -u QUEENS_THREADS "$queens"'
kind capacity_one       'in=capacity.answers out=capacity.console made=capacity.out timed capacity_one env QUEENS_THREADS=1 "$queens"'
for n in 2 4 8; do
  ((n <= cores)) || continue
  kind "capacity_cores$n" "in=capacity.answers out=capacity.console made=capacity.out timed capacity_cores$n taskset -c 0-$((n - 1)) env -u QUEENS_THREADS \"\$queens\""
done
if ((global)); then
  kind global_cat       'in=global.monthly out=global.copy made= timed global_cat cat'
  kind global_all       'in=global.answers out=global.console made=global.out timed global_all env -u QUEENS_THREADS "$queens"'
  kind global_one       'in=global.answers out=global.console made=global.out timed global_one env QUEENS_THREADS=1 "$queens"'
fi
if ((peer)); then
  answers capacity capacity.peer.out >capacity.peer.answers
  kind capacity_peer    'in=capacity.peer.answers out=capacity.peer.console made=capacity.peer.out timed capacity_peer ./peer'
fi

loadbefore=$(cut -d" " -f1-3 /proc/loadavg)
for ((r = 0; r < runs; r++)); do
  for k in "${kinds[@]}"; do
    read -r _ cmd <<<"$k"
    eval "$cmd"
  done
done
loadafter=$(cut -d" " -f1-3 /proc/loadavg)

# The median seconds and the largest peak of a log.
median() { sort -n "$1.log" | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'; }
for k in "${kinds[@]}"; do
  read -r label _ <<<"$k"
  read -r "sec_$label" "kb_$label" <<<"$(median "$label")"
done

tables() { # set: bytes of coordinates, headers and monthly values
  read -r _ nx ny first last <<<"$(grep -h . "$1.made")"
  echo $(( nx * ny * (2 * 4 + 100 + 4 * 12 * (last - first + 1)) ))
}
ratio() { echo "$1 / $2" | bc -l; }
row() { # label set text
  local sec=sec_$1 kb=kb_$1 cat=sec_${2}_cat
  printf '%-40s %8.3f %8.2fx %9.0f %8.2f\n' "$3" "${!sec}" "$(ratio "${!sec}" "${!cat}")" \
    "$(echo "${!kb} / 1024" | bc -l)" "$(echo "${!kb} * 1024 / $(tables "$2")" | bc -l)"
}
echo
echo "queens $queens, $cores cores, median of $runs rounds, OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-unset}"
echo "load average before $loadbefore, after $loadafter"
printf '%-40s %8s %9s %9s %8s\n' run seconds /cat peak_MB /tables
for k in "${kinds[@]}"; do
  read -r label _ <<<"$k"
  set=${label%%_*}
  case $label in
    *_cat) text="$set: cat (the page cache's copy)" ;;
    *_floor) text="$set: line-by-line copy" ;;
    *_all) text="$set: queens, all cores" ;;
    *_one) text="$set: queens, QUEENS_THREADS=1" ;;
    *_cores*) text="$set: queens, taskset ${label##*cores} cores" ;;
    *_peer) text="$set: gfortran peer" ;;
  esac
  row "$label" "$set" "$text"
done

echo
target() { # text value comparison limit
  local verdict
  verdict=$(echo "$2 $3 $4" | bc -l)
  printf '%-58s %7.2f  (target %s %s: %s)\n' "$1" "$2" "$3" "$4" "$( ((verdict)) && echo met || echo NOT met)"
}
target "capacity, all cores / cat" "$(ratio "$sec_capacity_all" "$sec_capacity_cat")" '<=' 3
for n in 2 4 8; do
  ((n <= cores)) || continue
  sec=sec_capacity_cores$n
  target "capacity, QUEENS_THREADS=1 / taskset $n cores" "$(ratio "$sec_capacity_one" "${!sec}")" '>=' \
    "$(case $n in 2) echo 1.9 ;; 4) echo 3.5 ;; 8) echo 6 ;; esac)"
done
((peer)) && target "capacity, gfortran peer / QUEENS_THREADS=1" "$(ratio "$sec_capacity_peer" "$sec_capacity_one")" '>=' 15
if ((global)); then
  bytes() { stat -c %s "$1.coord" "$1.monthly" | paste -sd+ | bc; }
  target "global / capacity, seconds per input byte, all cores" \
    "$(echo "($sec_global_all / $(bytes global)) / ($sec_capacity_all / $(bytes capacity))" | bc -l)" '<=' 1.1
  target "global, peak memory / tables" "$(echo "$kb_global_all * 1024 / $(tables global)" | bc -l)" '<=' 1.2
fi
target "capacity, peak memory / tables" "$(echo "$kb_capacity_all * 1024 / $(tables capacity)" | bc -l)" '<=' 1.2

# The same bytes whatever the thread count.
same() { cmp -s "$1" "$2" && echo same || echo DIFFERENT; }
answers capacity capacity.t.out >capacity.t.answers
for t in 1 2 3 "$cores"; do
  QUEENS_THREADS=$t "$queens" <capacity.t.answers >"capacity.t$t.console" 2>/dev/null || true
  mv capacity.t.out "capacity.t$t.out"
done
echo
for t in 2 3 "$cores"; do
  echo "QUEENS_THREADS=$t against 1: output $(same capacity.t1.out "capacity.t$t.out"), transcript $(same capacity.t1.console "capacity.t$t.console")"
done
if [[ -n $reference ]]; then
  "$reference" <capacity.t.answers >capacity.ref.console 2>/dev/null || true
  mv capacity.t.out capacity.ref.out
  echo "reference $reference against QUEENS_THREADS=1: output $(same capacity.ref.out capacity.t1.out), transcript $(same capacity.ref.console capacity.t1.console)"
fi
