#!/usr/bin/env bash
# The bundled example answered by typing into the window under a virtual X
# server: the smoothed series file must be the terminal run's byte for byte,
# and the console text the window saves at the end must be the terminal's
# transcript with the typed answers in it. Pictures of the window during the
# dialogue, at the pause, and with diagnostics below the console text stay
# in the work folder.
#
# Usage: endtoend.sh QUEENS SCREENSHOT EXAMPLES WORK
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail

queens=$1
screenshot=$2
examples=$3
work=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian packages xvfb and xdotool)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work/terminal" "$work/window" "$work/config"
for run in terminal window; do
  cp "$examples/grid.coord" "$examples/grid.monthly" "$work/$run"
done
(cd "$work/terminal" && "$queens" <"$examples/answers.txt" >transcript) ||
  fail "the terminal run ended with status $?"

xvfb=
program=
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display"
export DISPLAY=:$(head -n 1 "$work/display")

# The host notes each line request on standard error, so that keys are typed
# only when a line is awaited (keys typed while the program computes are
# dropped).
run= # the folder of the window run going on
launch() { # launch NAME: starts queens --window in $work/NAME
  run=$work/$1
  mkdir -p "$run"
  cp "$examples/grid.coord" "$examples/grid.monthly" "$run"
  (cd "$run" &&
    exec env QUEENS_CONSOLE_SAVE=console.txt QUEENS_CONSOLE_TRACE=1 \
      XDG_CONFIG_HOME="$work/config" "$queens" --window 2>trace) &
  program=$!
  awaited take 1
  # The window may be mapped a moment after the first request.
  local window= _
  for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name '^queens$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no window named queens could be focused"
}

awaited() { # awaited KIND COUNT: waits until the host has had COUNT requests of KIND
  for _ in $(seq 300); do
    [ "$(grep -c "^queens-window: $1\$" "$run/trace" || true)" -ge "$2" ] && return 0
    kill -0 "$program" 2>/dev/null || fail "queens ended early: $(cat "$run/trace")"
    sleep 0.1
  done
  fail "no request '$1' number $2 came: $(cat "$run/trace")"
}

answer() { # answer COUNT: types the first COUNT answers, each when it is asked for
  local asked=0 line
  for line in "${answers[@]:0:$1}"; do
    asked=$((asked + 1))
    awaited take "$asked"
    [ "$asked" -ne 6 ] || [ -s "$work/dialogue.png" ] || "$screenshot" "$work/dialogue.png"
    xdotool type --delay 5 -- "$line"
    xdotool key Return
  done
}

ended() { # ended STATUS: the run ends with STATUS
  local status=0
  wait "$program" || status=$?
  program=
  [ $status -eq "$1" ] || fail "$run: queens --window ended with status $status, not $1: $(cat "$run/trace")"
}

mapfile -t answers < <(grep -v '^$' "$examples/answers.txt")

launch window
answer ${#answers[@]}
awaited pause 1
"$screenshot" "$work/window.png" || fail "no screenshot"
xdotool key Return
ended 0

cmp "$work/terminal/grid.smoothed" "$work/window/grid.smoothed" ||
  fail "the window run's grid.smoothed differs from the terminal run's"
# The terminal's transcript with each answer after its prompt, and the line
# end of the Return at the pause.
perl -0777 -e 'open my $f, "<", $ARGV[0] or die; my @a = split /\n/, <$f>;
  $_ = <STDIN>; s/==> /"==> " . shift(@a) . "\n"/ge; print $_, "\n"' \
  "$examples/answers.txt" <"$work/terminal/transcript" >"$work/expected.txt"
cmp "$work/expected.txt" "$work/window/console.txt" ||
  fail "the window's text differs from the terminal transcript with the answers (diff $work/expected.txt $work/window/console.txt)"
# Closing the window at the pause ends the run as the stop does; the
# interrupt key at a question ends it as Ctrl-C; the end-of-input key at the
# pause meets the end of the input: the error report, and a close there ends
# the run as the report does.
launch quit-at-pause
answer ${#answers[@]}
awaited pause 1
xdotool key ctrl+q
ended 0
cmp "$work/terminal/grid.smoothed" "$run/grid.smoothed" || fail "$run/grid.smoothed differs"

launch interrupt
answer 2
awaited take 3
xdotool key ctrl+period
ended 130

launch end-at-pause
answer ${#answers[@]}
awaited pause 1
xdotool key ctrl+d
awaited take $((${#answers[@]} + 1))
xdotool key ctrl+q
ended 255
grep -q '^Press RETURN to quit the program\.$' "$run/console.txt" ||
  fail "$run/console.txt has no error report"

# The system asking the window to quit is a quit request: at a question
# the run ends as at Ctrl-C, at the pause as at the stop.
launch term-at-question
answer 1
awaited take 2
kill -TERM "$(pgrep -P "$program" -x queens-window)"
ended 130

launch term-at-pause
answer ${#answers[@]}
awaited pause 1
kill -TERM "$(pgrep -P "$program" -x queens-window)"
ended 0

# The diagnostics stand below the console text, apart from it: the years
# asked for are not the data file's, so that queens: lines come; they go to
# standard error as well, and not into the saved text.
answers=(grid.coord grid.monthly 1980 1982 '(i5,12f7.2)' grid.smoothed 1)
launch messages
answer ${#answers[@]}
awaited pause 1
"$screenshot" "$work/messages.png" || fail "no screenshot"
xdotool key Return
ended 0
grep -q '^queens: grid.monthly, line 2: ' "$run/trace" || fail "no diagnostic on standard error: $(cat "$run/trace")"
! grep -q 'queens:' "$run/console.txt" || fail "a diagnostic in the saved console text"

# A window that goes away while a line is awaited is a console that hung up.
launch host-gone
kill -KILL "$(pgrep -P "$program" -x queens-window)"
ended 129

echo "window end-to-end: $(wc -l <"$work/window/grid.smoothed") lines of grid.smoothed agree; screenshots $work/dialogue.png, $work/window.png, $work/messages.png"
